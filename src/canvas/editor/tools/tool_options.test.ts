import { describe, expect, it } from "vitest";
import { DEFAULT_TOOL_OPTIONS, withToolOption, type ToolOptions } from "./tool_options";

describe("each tool option is clamped as its row says", () => {
  it.each([
    ["colour takes any colour", "colour", "rgb(10, 20, 30)", "rgb(10, 20, 30)"],
    ["colour refuses what is not one", "colour", "url(x)", "#D4D4D4"],
    ["the background is stored in upper case", "backgroundColour", "#a1b2c3", "#A1B2C3"],
    ["the background refuses a short form", "backgroundColour", "#abc", "#000000"],
    ["the shape stroke colour refuses anything else", "shapeStrokeColour", "red", "#FFFFFF"],
    ["pen width rounds", "penStrokeWidth", 2.6, 3],
    ["pen width below 1 is ignored", "penStrokeWidth", 0.2, 1],
    ["arrow size must be above 0", "arrowSize", 0, 24],
    ["arrow ends are booleans only", "arrowStart", "yes", false],
    ["stroke width clamps to 100", "shapeStrokeWidth", 400, 100],
    ["stroke width not a number gives 1", "shapeStrokeWidth", Number.NaN, 1],
    ["dash is solid or dashed", "shapeDash", "dotted", "solid"],
    ["opacity clamps to 1", "shapeOpacity", 3, 1],
    ["opacity not a number gives 1", "shapeOpacity", "x", 1],
  ] as const)("%s", (_name, key, value, expected) => {
    expect(withToolOption(DEFAULT_TOOL_OPTIONS, key as keyof ToolOptions, value)[key as keyof ToolOptions]).toBe(expected);
  });

  it("a refused value leaves the very same record, so nothing is told of a change", () => {
    expect(withToolOption(DEFAULT_TOOL_OPTIONS, "shapeDash", "dotted")).toBe(DEFAULT_TOOL_OPTIONS);
  });
});
