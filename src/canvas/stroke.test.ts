import { describe, expect, it } from "vitest";

import { dashPattern, strokeStyle, widthProfileFactor } from "./stroke";

describe("strokes and dashes", () => {
  it.each([
    ["dashed", 2, [6, 4]],
    ["dotted", 0, [0, 2]],
    [[4], 1, [4, 4]],
    [[4, -1, Number.NaN, 2, 1], 1, [4, 2, 1, 4, 2, 1]],
    [[], 1, []],
    ["solid", 3, []],
  ] as const)("%j at width %d draws %j", (dash, width, expected) => {
    expect(dashPattern(dash, width)).toEqual(expected);
  });

  it("always gives dotted strokes round caps and uses the per-kind defaults", () => {
    expect(strokeStyle({ kind: "path", strokeDash: "dotted", strokeCap: "butt" }).cap).toBe("round");
    expect(strokeStyle({ kind: "rect" })).toEqual({ cap: "round", join: "miter", dash: "solid", miterLimit: 4, align: "inside", profile: "uniform" });
    expect(strokeStyle({ kind: "path", strokeMiterLimit: 0.5 })).toMatchObject({ join: "round", align: "center", miterLimit: 4 });
  });

  it.each([
    ["uniform", 0.3, 1],
    ["taperIn", 0, 0],
    ["taperIn", 0.5, 0.5],
    ["taperOut", 0, 1],
    ["taperBoth", 0.5, 1],
    ["taperBoth", 1, 0],
  ])("%s at %d is %d", (profile, t, factor) => {
    expect(widthProfileFactor(profile, t)).toBeCloseTo(factor, 10);
  });
});
