import { describe, expect, it } from "vitest";
import { decimalPlaces, isScrubTap, scrubValue, type ScrubInput } from "./numeric_scrub";

const plain: ScrubInput = { base: 100, dx: 0, step: 1, shift: false, alt: false };

describe("scrubbing a value", () => {
  it.each<[string, Partial<ScrubInput>, number]>([
    ["no travel keeps the base", {}, 100],
    ["15 px right adds 10 steps", { dx: 15 }, 110],
    ["15 px left takes 10 steps", { dx: -15 }, 90],
    ["travel between steps rounds to the nearer step", { dx: 2 }, 101],
    ["Shift moves ten times as far", { dx: 15, shift: true }, 200],
    ["Shift rounds to whole steps", { dx: 1, shift: true }, 107],
    ["Alt moves a tenth as far, in tenths", { dx: 15, alt: true, precision: 1 }, 101],
    ["Alt keeps tenths when the field has decimals", { dx: 4, alt: true, precision: 2 }, 100.3],
    ["Alt on a whole-number field still lands on whole numbers", { dx: 4, alt: true }, 100],
    ["Shift wins over Alt", { dx: 15, shift: true, alt: true }, 200],
    ["a step of 0.25 moves in quarters", { base: 1, step: 0.25, dx: 3, precision: 2 }, 1.5],
    ["a step of 0.1 has no binary noise", { base: 0.1, step: 0.1, dx: 3, precision: 2 }, 0.3],
    ["the range holds at the top", { dx: 300, max: 120 }, 120],
    ["the range holds at the bottom", { dx: -300, min: 0 }, 0],
    ["the Shift snap step snaps to its multiples", { base: 10, dx: 30, shift: true, shiftSnapStep: 15 }, 30],
    ["the Shift snap step ignores the factor of ten", { base: 0, dx: 33, shift: true, shiftSnapStep: 15 }, 15],
    ["the snap step applies only with Shift", { base: 10, dx: 30, shiftSnapStep: 15 }, 30],
    ["a snapped value still respects the range", { base: 80, dx: 60, shift: true, shiftSnapStep: 45, max: 100 }, 100],
  ])("%s", (_case, overrides, expected) => {
    expect(scrubValue({ ...plain, ...overrides })).toBe(expected);
  });

  it("moves the snap step rule without Shift back to plain steps", () => {
    expect(scrubValue({ ...plain, base: 10, dx: 7.5, shiftSnapStep: 15 })).toBe(15);
  });

  it.each<[number, number, boolean]>([
    [0, 0, true],
    [2, 2, true],
    [2.9, 0, true],
    [3, 0, false],
    [0, -3, false],
    [-2.2, 2.2, false],
  ])("treats travel of (%d, %d) as a tap: %s", (dx, dy, tap) => {
    expect(isScrubTap(dx, dy)).toBe(tap);
  });

  it.each<[number, number]>([
    [1, 0],
    [0.1, 1],
    [0.25, 2],
    [1e-7, 7],
    [2.5e-8, 9],
    [10, 0],
  ])("counts %d as %d decimal places", (value, places) => {
    expect(decimalPlaces(value)).toBe(places);
  });
});
