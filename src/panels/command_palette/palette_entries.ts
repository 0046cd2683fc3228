import type { EditorCommand } from "../../canvas/editor/command_table/command_table";
import { OFFSET_STEP } from "../../canvas/editor/path_operations/path_operations";
import type { PaletteEntry } from "./palette_search";

// The palette's two sources made into entries: the editor's commands that
// take no arguments, and the actions the page offers (tools, view, language).

export type Translate = (key: string, values?: Readonly<Record<string, unknown>>) => string;

/** The label keys of the commands that have one; others show their summary. */
export const COMMAND_LABEL_KEYS: Readonly<Record<string, string>> = {
  duplicate_selected: "editor.menu.duplicate",
  delete_selected: "editor.menu.delete",
  group_selection: "editor.menu.group",
  ungroup_selection: "editor.menu.ungroup",
  frame_selection: "editor.menu.frameSelection",
  dozaze_clipping_mask: "editor.menu.dozazeClipMask",
  release_clipping_mask: "editor.menu.releaseClipMask",
  bring_to_front: "editor.shortcut.toFront",
  send_to_back: "editor.shortcut.toBack",
  bring_forward: "editor.menu.bringForward",
  send_backward: "editor.menu.sendBackward",
  select_all: "editor.menu.selectAll",
  toggle_lock: "editor.menu.toggleLock",
  copy_properties: "editor.menu.copyProperties",
  paste_properties: "editor.menu.pasteProperties",
  layer_via_copy: "editor.menu.layerFromSelection",
  stroke_selection: "editor.menu.strokeSelection",
  convert_to_path: "editor.history.entry.convertToPath",
  expand_stroke: "editor.history.entry.expandStroke",
  outset_path: "editor.menu.outsetPath",
  inset_path: "editor.menu.insetPath",
  combine_union: "editor.menu.unionSelection",
  combine_subtract: "editor.menu.subtractSelection",
  combine_intersect: "editor.menu.intersectSelection",
  combine_exclude: "editor.menu.excludeSelection",
  type_on_path: "editor.history.entry.typeOnPath",
  attach_text_to_path: "editor.menu.putTextOnPath",
  detach_text_from_path: "editor.history.entry.detachTextFromPath",
  simplify_path: "editor.menu.simplifyPath",
  smooth_path: "editor.menu.smoothPath",
  reverse_path: "editor.menu.reversePath",
  toggle_close_path: "editor.menu.closeOrOpenPath",
  join_paths: "editor.menu.joinPaths",
  align_left: "editor.align.left",
  align_center: "editor.align.center",
  align_right: "editor.align.right",
  align_top: "editor.align.top",
  align_middle: "editor.align.middle",
  align_bottom: "editor.align.bottom",
  distribute_horizontal_centres: "editor.align.centresHorizontal",
  distribute_vertical_centres: "editor.align.centresVertical",
  distribute_horizontal_spacing: "editor.align.gapsHorizontal",
  distribute_vertical_spacing: "editor.align.gapsVertical",
};

/** The values the labels' placeholders take: the outset and inset amount. */
export const COMMAND_LABEL_VALUES = { amount: OFFSET_STEP };

/** The translation of a key, or null when the dictionaries have none. */
function translated(translate: Translate, key: string | undefined): string | null {
  if (!key) return null;
  const text = translate(key, COMMAND_LABEL_VALUES);
  return text && text !== key ? text : null;
}

/** Entries for the commands a palette can run as they are: kind "action", no required argument. */
export function commandEntries(commands: readonly EditorCommand[], translate: Translate, shortcutOf: (keymapCommand: string, chord?: string) => string | null): PaletteEntry[] {
  return commands
    .filter((c) => c.kind === "action" && !c.arguments.some((a) => a.required))
    .map((c) => ({
      id: `command:${c.id}`,
      kind: "command" as const,
      group: "commands" as const,
      sourceId: c.id,
      label: translated(translate, COMMAND_LABEL_KEYS[c.id]) ?? (c.summary || c.id),
      description: c.summary,
      shortcut: c.keymapCommand ? shortcutOf(c.keymapCommand, c.keymapChord) : null,
      keywords: [c.id.replaceAll("_", " "), c.summary],
    }));
}

/** An action the page offers: its label is a message key or a text of its own. */
export interface PaletteAction {
  readonly id: string;
  readonly labelKey?: string;
  readonly label?: string;
  readonly description?: string;
  readonly shortcut?: string | null;
  /** The keymap command whose chord is its shortcut when it has none of its own. */
  readonly keymapCommand?: string;
  readonly keywords?: readonly string[];
  readonly run?: () => void;
}

/** Entries for the actions; one without a run function, or with an id seen before, is left out. */
export function actionEntries(actions: readonly PaletteAction[], translate: Translate, shortcutOf: (keymapCommand: string) => string | null): PaletteEntry[] {
  const seen = new Set<string>();
  const out: PaletteEntry[] = [];
  for (const action of actions) {
    if (!action.run || seen.has(action.id)) continue;
    seen.add(action.id);
    const label = translated(translate, action.labelKey) ?? action.label ?? action.id;
    out.push({
      id: `action:${action.id}`,
      kind: "action",
      group: "actions",
      sourceId: action.id,
      label,
      description: action.description ?? "",
      shortcut: action.shortcut ?? (action.keymapCommand ? shortcutOf(action.keymapCommand) : null),
      keywords: [action.id.replaceAll("-", " "), ...(action.keywords ?? []), label],
      run: action.run,
    });
  }
  return out;
}
