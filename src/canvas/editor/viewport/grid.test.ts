import { describe, expect, it } from "vitest";
import { getSetting, setSetting } from "../../../shell/settings/settings_store";
import {
  DEFAULT_GRID,
  SHOW_GUIDES_SETTING,
  gridFromSettings,
  isometricColumnSpacing,
  nearestIsometricPoint,
  normalizeGrid,
  readShowGuides,
  saveGridSettings,
  saveShowGuides,
  toggleGridVisible,
} from "./grid";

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

describe("grid settings", () => {
  it.each([
    { stored: {}, expected: { enabled: false, size: 32 } },
    { stored: { "qel.editor.snapToGrid": true, "qel.editor.gridSize": 16 }, expected: { enabled: true, size: 16 } },
    { stored: { "qel.editor.snapToGrid": "true", "qel.editor.gridSize": 0 }, expected: { enabled: false, size: 32 } },
    { stored: { "qel.editor.gridSize": "8" }, expected: { enabled: false, size: 32 } },
  ])("reads $stored", ({ stored, expected }) => {
    const read = (key: string) => (stored as Record<string, unknown>)[key] ?? null;
    expect(gridFromSettings({ ...DEFAULT_GRID, type: "isometric", visible: true }, read)).toEqual({ ...expected, type: "isometric", visible: true });
  });

  it("keeps snap to grid, the grid size and the guides' visibility in the settings store", () => {
    saveGridSettings({ enabled: true, size: 20, type: "rectangular", visible: true });
    expect([getSetting("qel.editor.snapToGrid"), getSetting("qel.editor.gridSize")]).toEqual([true, 20]);
    expect(gridFromSettings()).toEqual({ ...DEFAULT_GRID, enabled: true, size: 20 });

    setSetting(SHOW_GUIDES_SETTING, null);
    expect(readShowGuides()).toBe(true);
    saveShowGuides(false);
    expect(readShowGuides()).toBe(false);
    saveShowGuides(true);
    expect(readShowGuides()).toBe(true);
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
