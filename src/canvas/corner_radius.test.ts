import { describe, expect, it } from "vitest";

import { normalizeCornerRadius, resolveCornerRadii, strokeAdjustedRadii } from "./corner_radius";

describe("corner radii", () => {
  it.each([
    [{ tl: 10, tr: 10, br: 10, bl: 10 }, 10],
    [{ tl: 10, tr: -1, br: Number.NaN, bl: 3 }, { tl: 10, tr: 0, br: 0, bl: 3 }],
    [-4, 0],
    ["8", 0],
  ])("normalises %j to %j", (value, expected) => {
    expect(normalizeCornerRadius(value)).toEqual(expected);
  });

  it.each([
    ["80 on 100 × 50 is 25 everywhere", 80, 100, 50, [25, 25, 25, 25]],
    ["uneven radii scale together", { tl: 40, tr: 40, br: 0, bl: 0 }, 60, 200, [30, 30, 0, 0]],
    ["corners sharing a side fit the side", { tl: 50, tr: 0, br: 0, bl: 30 }, 200, 60, [30, 0, 0, 30]],
  ] as const)("%s", (_label, radius, w, h, expected) => {
    const r = resolveCornerRadii(radius, w, h);
    expect(r.asArray.map((v) => Math.round(v * 1000) / 1000)).toEqual(expected);
  });

  it("reports uniform radii and adjusts them for stroke alignment", () => {
    const r = resolveCornerRadii(12, 100, 100);
    expect([r.isUniform, r.uniformRadius]).toEqual([true, 12]);
    expect(strokeAdjustedRadii({ tl: 12, tr: 0, br: 2, bl: 12 }, "inside", 6).asArray).toEqual([9, 0, 0, 9]);
    expect(strokeAdjustedRadii({ tl: 12, tr: 0, br: 2, bl: 12 }, "outside", 6).asArray).toEqual([15, 0, 5, 15]);
  });
});
