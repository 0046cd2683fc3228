// The page editor's switches as the user's settings keep them. The shell reads
// them here when it opens a page editor and writes them back when the user
// changes them: the editor, the renderer and the model never touch settings.

import { normalizeGrid, type Grid } from "../../canvas/editor/viewport/grid";
import { setSetting } from "./settings_store";
import { GRID_SIZE_SETTING, SNAP_TO_GRID_SETTING, isSnapToGridEnabled, readGridSize } from "./shared_defaults";

/** A new page editor's grid: snap to grid and the size from the settings, the rest the grid's defaults. */
export function gridFromSettings(): Grid {
  return normalizeGrid({ enabled: isSnapToGridEnabled(), size: readGridSize() });
}

/** Keeps snap to grid and the grid size for the pages opened next. */
export function saveGridSettings(grid: Grid): void {
  const current = normalizeGrid(grid);
  setSetting(SNAP_TO_GRID_SETTING, current.enabled);
  setSetting(GRID_SIZE_SETTING, current.size);
}
