// The application menu of the title bar: its menus, their entries in order,
// and the key each entry's action also answers to ("Mod" is Ctrl, ⌘ on Apple systems).
import { COMMAND_LABEL_KEYS } from "../../panels/command_palette/palette_entries";
import { COMMAND_ACTION_PREFIX } from "../startup/menu_actions";

export type MenuId = "file" | "edit" | "view" | "object" | "help";

export interface MenuEntry {
  /** The menu action it runs (see handleMenuAction). */
  readonly action: string;
  readonly labelKey: string;
  readonly chord?: string;
}

export interface Menu {
  readonly id: MenuId;
  readonly labelKey: string;
  /** Entries in order; null draws a separator between the groups around it. */
  readonly entries: ReadonlyArray<MenuEntry | null>;
}

const entry = (action: string, label: string, chord?: string): MenuEntry => ({ action, labelKey: `shell.menu.${label}`, ...(chord ? { chord } : {}) });

/** An entry running one of the editor's commands by name, labelled as the palette labels it. */
const command = (id: string, chord?: string): MenuEntry => ({ action: `${COMMAND_ACTION_PREFIX}${id}`, labelKey: COMMAND_LABEL_KEYS[id] ?? id, ...(chord ? { chord } : {}) });

export const APP_MENUS: readonly Menu[] = [
  {
    id: "file",
    labelKey: "shell.menu.file",
    entries: [
      entry("file:new", "new", "Mod+N"),
      entry("file:open", "open", "Mod+O"),
      null,
      entry("file:save", "save", "Mod+S"),
      entry("file:saveAs", "saveAs", "Mod+Shift+S"),
      null,
      entry("export:png", "exportPng", "Mod+Shift+E"),
      entry("export:svg", "exportSvg"),
      null,
      entry("file:closeTab", "closeTab"),
    ],
  },
  {
    id: "edit",
    labelKey: "shell.menu.edit",
    entries: [
      entry("edit:undo", "undo", "Mod+Z"),
      entry("edit:redo", "redo", "Mod+Shift+Z"),
      null,
      entry("edit:cut", "cut", "Mod+X"),
      entry("edit:copy", "copy", "Mod+C"),
      entry("edit:duplicate", "duplicate", "Mod+D"),
      entry("edit:delete", "delete", "Delete"),
      null,
      entry("edit:selectAll", "selectAll", "Mod+A"),
      null,
      entry("edit:find", "findReplace", "Mod+F"),
      entry("edit:commandPalette", "commandPalette", "Mod+K"),
    ],
  },
  {
    id: "view",
    labelKey: "shell.menu.view",
    entries: [
      entry("view:zoomIn", "zoomIn", "Mod+="),
      entry("view:zoomOut", "zoomOut", "Mod+-"),
      entry("view:fit", "zoomToFit", "Shift+1"),
      entry("view:actualSize", "actualSize", "Mod+0"),
    ],
  },
  {
    id: "object",
    labelKey: "shell.menu.object",
    entries: [
      entry("object:bringToFront", "bringToFront", "Mod+]"),
      entry("object:sendToBack", "sendToBack", "Mod+["),
      null,
      entry("object:toggleVisible", "toggleVisible"),
      entry("object:toggleLock", "toggleLock", "Mod+Shift+L"),
      null,
      command("group_selection", "Mod+G"),
      command("ungroup_selection", "Mod+Shift+G"),
      command("frame_selection", "Mod+Alt+G"),
      null,
      command("combine_union", "Mod+Alt+U"),
      command("combine_subtract", "Mod+Alt+S"),
      command("combine_intersect", "Mod+Alt+I"),
      command("combine_exclude", "Mod+Alt+X"),
      command("convert_to_path", "Mod+Shift+O"),
      command("expand_stroke", "Mod+Alt+Shift+O"),
      null,
      command("align_left", "Alt+A"),
      command("align_center", "Alt+H"),
      command("align_right", "Alt+D"),
      command("align_top", "Alt+W"),
      command("align_middle", "Alt+V"),
      command("align_bottom", "Alt+S"),
      command("distribute_horizontal_spacing"),
      command("distribute_vertical_spacing"),
    ],
  },
  {
    id: "help",
    labelKey: "shell.menu.help",
    entries: [entry("help:first-run", "firstRun"), entry("help:onboarding", "onboarding"), entry("help:about", "about")],
  },
];

/**
 * The menus with only the entries whose action is available; separators are
 * kept only between two remaining groups, and a menu left empty is dropped.
 */
export function availableMenus(menus: readonly Menu[], available: (action: string) => boolean): Menu[] {
  const out: Menu[] = [];
  for (const menu of menus) {
    const entries: Array<MenuEntry | null> = [];
    for (const item of menu.entries) {
      if (item === null) {
        if (entries.length > 0 && entries.at(-1) !== null) entries.push(null);
      } else if (available(item.action)) entries.push(item);
    }
    if (entries.at(-1) === null) entries.pop();
    if (entries.length > 0) out.push({ ...menu, entries });
  }
  return out;
}

/** A chord as the menu shows it on this system. */
export function chordText(chord: string, apple: boolean): string {
  return chord
    .split("+")
    .map((part) => (part === "Mod" ? (apple ? "⌘" : "Ctrl") : part === "Shift" && apple ? "⇧" : part === "Alt" && apple ? "⌥" : part))
    .join(apple ? "" : "+");
}
