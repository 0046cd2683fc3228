import { describe, expect, it } from "vitest";
import { DEFAULT_GRID, isometricColumnSpacing, nearestIsometricPoint, normalizeGrid, toggleGridVisible } from "./grid";

describe("grid record", () => {
  it.each([
    { value: undefined, expected: DEFAULT_GRID },
    { value: { enabled: true, size: 12, type: "isometric", visible: true }, expected: { enabled: true, size: 12, type: "isometric", visible: true } },
    { value: { enabled: "yes", size: -4, type: "hex", visible: 1 }, expected: DEFAULT_GRID },
    { value: { size: Infinity }, expected: DEFAULT_GRID },
  ])("normalises $value", ({ value, expected }) => {
    expect(normalizeGrid(value)).toEqual(expected);
  });

  it("toggles visibility and keeps the size", () => {
    const shown = toggleGridVisible({ enabled: false, size: 24, type: "rectangular", visible: false });
    expect(shown).toEqual({ enabled: false, size: 24, type: "rectangular", visible: true });
    expect(toggleGridVisible(shown).visible).toBe(false);
  });
});

describe("isometric lattice", () => {
  const column = isometricColumnSpacing(30);
  it.each([
    { point: [1, 1], expected: [0, 0] },
    { point: [column - 2, 3], expected: [column, 0] },
    { point: [column / 2 + 1, 14], expected: [column / 2, 15] },
    { point: [-column / 2 - 1, -16], expected: [-column / 2, -15] },
    { point: [3, 29], expected: [0, 30] },
  ])("pulls $point to $expected", ({ point, expected }) => {
    const result = nearestIsometricPoint(point[0]!, point[1]!, 30);
    expect(result.x).toBeCloseTo(expected[0]!, 9);
    expect(result.y).toBeCloseTo(expected[1]!, 9);
  });
});
