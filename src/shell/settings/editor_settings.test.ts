import { afterEach, describe, expect, it } from "vitest";
import { DEFAULT_GRID } from "../../canvas/editor/viewport/grid";
import { gridFromSettings, saveGridSettings } from "./editor_settings";
import { getSetting, setSetting } from "./settings_store";
import { GRID_SIZE_SETTING, SNAP_TO_GRID_SETTING } from "./shared_defaults";

afterEach(() => {
  setSetting(SNAP_TO_GRID_SETTING, null);
  setSetting(GRID_SIZE_SETTING, null);
});

describe("the page grid in the settings", () => {
  it.each([
    { stored: {}, expected: { enabled: false, size: 32 } },
    { stored: { [SNAP_TO_GRID_SETTING]: true, [GRID_SIZE_SETTING]: 16 }, expected: { enabled: true, size: 16 } },
    { stored: { [SNAP_TO_GRID_SETTING]: "true", [GRID_SIZE_SETTING]: 0 }, expected: { enabled: false, size: 32 } },
    { stored: { [GRID_SIZE_SETTING]: "8" }, expected: { enabled: false, size: 32 } },
  ])("reads $stored", ({ stored, expected }) => {
    for (const [key, value] of Object.entries(stored)) setSetting(key, value);
    expect(gridFromSettings()).toEqual({ ...DEFAULT_GRID, ...expected });
  });

  it("keeps snap to grid and the size for the next page, not whether the grid is drawn", () => {
    saveGridSettings({ enabled: true, size: 20, type: "isometric", visible: true });
    expect([getSetting(SNAP_TO_GRID_SETTING), getSetting(GRID_SIZE_SETTING)]).toEqual([true, 20]);
    expect(gridFromSettings()).toEqual({ ...DEFAULT_GRID, enabled: true, size: 20 });
  });
});
