import { describe, expect, it } from "vitest";
import { acceptNumber, evaluateNumericExpression, formatNumber, roundToPrecision } from "./numeric_expression";

describe("typed expressions", () => {
  it.each<[string, number, number]>([
    ["42", 0, 42],
    ["  42  ", 0, 42],
    ["3.5", 0, 3.5],
    [".5", 0, 0.5],
    ["7.", 0, 7],
    ["1 + 2 * 3", 0, 7],
    ["(1 + 2) * 3", 0, 9],
    ["10 / 4", 0, 2.5],
    ["10 - 2 - 3", 0, 5],
    ["100 / 10 / 2", 0, 5],
    ["2 * -3", 0, -6],
    ["(-4)", 0, -4],
    ["0 - 12", 0, -12],
    ["-(2 + 3) * 2", 0, 0 - 5 * 2],
    ["((((1))))", 0, 1],
  ])("reads %j as %d", (text, current, expected) => {
    expect(evaluateNumericExpression(text, current)).toBeCloseTo(expected, 10);
  });

  it.each<[string, number, number]>([
    ["+10", 50, 60],
    ["-10", 50, 40],
    ["*2", 50, 100],
    ["/4", 50, 12.5],
    [" + 10", 50, 60],
    ["+10*2", 50, 70],
    ["-(5+5)", 50, 40],
    ["*0.5+1", 8, 5],
  ])("continues %j from the current value %d", (text, current, expected) => {
    expect(evaluateNumericExpression(text, current)).toBeCloseTo(expected, 10);
  });

  it.each<[string, string]>([
    ["", "empty"],
    ["   ", "blank"],
    ["abc", "letters"],
    ["1e3", "exponent notation"],
    ["0x10", "hexadecimal"],
    ["Infinity", "a word for infinity"],
    ["NaN", "a word for not-a-number"],
    ["1/0", "division by zero"],
    ["0/0", "zero over zero"],
    ["1 +", "a dangling operator"],
    ["(1 + 2", "an open parenthesis"],
    ["1 + 2)", "a stray closing parenthesis"],
    ["()", "empty parentheses"],
    ["1.2.3", "two decimal points"],
    ["1 2", "two numbers in a row"],
    ["Math.PI", "code"],
    ["alert(1)", "a call"],
    ["2**3", "a power operator"],
    ["1,5", "a decimal comma"],
    ["(".repeat(200) + "1" + ")".repeat(200), "absurd nesting"],
  ])("refuses %j (%s)", (text) => {
    expect(evaluateNumericExpression(text, 10)).toBeNull();
  });

  it("refuses to continue from a current value that is not a number", () => {
    expect(evaluateNumericExpression("+1", Number.NaN)).toBeNull();
    expect(evaluateNumericExpression("5", Number.NaN)).toBe(5);
  });

  it("refuses results beyond the finite numbers", () => {
    expect(evaluateNumericExpression("9".repeat(400), 0)).toBeNull();
    expect(evaluateNumericExpression(`${"9".repeat(300)} * ${"9".repeat(300)}`, 0)).toBeNull();
  });
});

describe("accepting a value", () => {
  it.each<[number, { min?: number; max?: number; precision?: number }, number]>([
    [12.6, {}, 13],
    [12.5, {}, 13],
    [-12.5, {}, -13],
    [12.345, { precision: 2 }, 12.35],
    [1.005, { precision: 2 }, 1.01],
    [0.1 + 0.2, { precision: 3 }, 0.3],
    [150, { min: 0, max: 100 }, 100],
    [-5, { min: 0, max: 100 }, 0],
    [99.6, { max: 99.5, precision: 1 }, 99.5],
    [-0.4, {}, 0],
    [-2.5, {}, -3],
    [-1.005, { precision: 2 }, -1.01],
  ])("turns %d with %j into %d", (value, bounds, expected) => {
    expect(acceptNumber(value, bounds)).toBe(expected);
  });

  it.each<[number, number, string]>([
    [3, 0, "3"],
    [2.5, 2, "2.5"],
    [2.345, 2, "2.35"],
    [-0.001, 2, "0"],
    [Number.NaN, 0, ""],
  ])("shows %d at %d places as %j", (value, precision, text) => {
    expect(formatNumber(value, precision)).toBe(text);
  });

  it("keeps negative zero out of rounded values", () => {
    expect(Object.is(roundToPrecision(-0.2), 0)).toBe(true);
  });
});
