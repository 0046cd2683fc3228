import { closesPath, commandApplies, executeEditorCommandWhenReady } from "../../canvas/editor/command_table/command_table";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { isPenPath } from "../../canvas/editor/pen/pen_path";
import { SELECT_SAME_CRITERIA } from "../../canvas/editor/selection/select_same";
import type { CanvasNode } from "../../canvas/nodes";

// What the canvas's context menu offers for the selection, in its groups and
// order, each item enabled only when it would do something. Items run the
// editor's commands, so the menu, the palette and the keys make the same
// entries.

export interface MenuItem {
  readonly id: string;
  readonly labelKey: string;
  readonly enabled: boolean;
  readonly run: () => void;
}

export interface MenuGroup {
  readonly id: string;
  /** The group's heading; the first groups have none. */
  readonly titleKey: string | null;
  readonly items: readonly MenuItem[];
}

function commandItem(engine: EditorEngine, id: string, commandId: string, labelKey: string, args: Record<string, unknown> = {}): MenuItem {
  return { id, labelKey, enabled: commandApplies(engine, commandId, args), run: () => void executeEditorCommandWhenReady(engine, commandId, args) };
}

/** The whole-path operations of the pen's edit mode, which the stage lends the menu. */
export interface PenPathOperations {
  simplifySelectedPath(): boolean;
  reverseSelectedPath(): boolean;
  toggleCloseSelectedPath(): boolean;
  joinSelectedPaths(): boolean;
}

// The path commands in the menu's order, each listed only where it applies.
const PATH_COMMANDS: ReadonlyArray<readonly [id: string, commandId: string, labelKey: string]> = [
  ["expandStroke", "expand_stroke", "editor.history.entry.expandStroke"],
  ["convertToPath", "convert_to_path", "editor.history.entry.convertToPath"],
  ["putTextOnPath", "attach_text_to_path", "editor.menu.putTextOnPath"],
  ["typeOnPath", "type_on_path", "editor.history.entry.typeOnPath"],
  ["detachText", "detach_text_from_path", "editor.history.entry.detachTextFromPath"],
  ["union", "combine_union", "editor.menu.unionSelection"],
  ["subtract", "combine_subtract", "editor.menu.subtractSelection"],
  ["intersect", "combine_intersect", "editor.menu.intersectSelection"],
  ["exclude", "combine_exclude", "editor.menu.excludeSelection"],
];

/** The "Path" group: pen path operations for pen paths, then every path command that applies; empty when none does. */
function pathItems(engine: EditorEngine, pen: PenPathOperations | null, colour: string | null): MenuItem[] {
  const selected = engine.getSelectedNodes();
  const items: MenuItem[] = [];
  const penItem = (id: string, labelKey: string, run: () => boolean): MenuItem => ({ id, labelKey, enabled: true, run: () => void run() });
  if (pen && selected.length === 1 && isPenPath(selected[0]!) && selected[0]!.locked !== true) {
    const closed = closesPath(selected[0]!);
    items.push(
      penItem("simplifyPath", "editor.menu.simplifyPath", () => pen.simplifySelectedPath()),
      penItem("reversePath", "editor.menu.reversePath", () => pen.reverseSelectedPath()),
      penItem(closed ? "openPath" : "closePath", closed ? "editor.menu.openPath" : "editor.menu.closePath", () => pen.toggleCloseSelectedPath()),
    );
    if (closed) items.push(commandItem(engine, "outsetPath", "outset_path", "editor.menu.outsetPath"), commandItem(engine, "insetPath", "inset_path", "editor.menu.insetPath"));
  }
  if (pen && selected.length >= 2 && selected.every(isPenPath)) items.push(penItem("joinPaths", "editor.menu.joinPaths", () => pen.joinSelectedPaths()));
  for (const [id, commandId, labelKey] of PATH_COMMANDS) {
    if (commandApplies(engine, commandId)) items.push(commandItem(engine, id, commandId, labelKey));
    // Path to shape fills with the current colour, so it is offered only where there is one.
    if (id === "convertToPath" && colour !== null && commandApplies(engine, "path_to_shape", { colour })) items.push(commandItem(engine, "pathToShape", "path_to_shape", "editor.menu.pathToShape", { colour }));
  }
  return items;
}

/** The menu for the page's current selection; with nothing selected, only what needs no selection. */
export function contextMenuGroups(engine: EditorEngine, pen: PenPathOperations | null = null, colour: string | null = null): MenuGroup[] {
  const selected = engine.getSelectedIds();
  if (selected.length === 0) return [{ id: "page", titleKey: null, items: [commandItem(engine, "selectAll", "select_all", "editor.menu.selectAll")] }];
  const groups: MenuGroup[] = [
    {
      id: "edit",
      titleKey: null,
      items: [
        { id: "cut", labelKey: "editor.menu.cut", enabled: true, run: () => void engine.clipboard.cut() },
        commandItem(engine, "duplicate", "duplicate_selected", "editor.menu.duplicate"),
        commandItem(engine, "delete", "delete_selected", "editor.menu.delete"),
      ],
    },
    {
      id: "structure",
      titleKey: null,
      items: [
        ...(commandApplies(engine, "frame_selection") ? [commandItem(engine, "frameSelection", "frame_selection", "editor.menu.frameSelection")] : []),
        commandItem(engine, "group", "group_selection", "editor.menu.group"),
        commandItem(engine, "ungroup", "ungroup_selection", "editor.menu.ungroup"),
      ],
    },
  ];
  if (selected.length === 1) {
    groups.push({
      id: "selectSame",
      titleKey: "editor.menu.selectSame",
      items: SELECT_SAME_CRITERIA.map((criterion) => commandItem(engine, `selectSame.${criterion}`, "select_same", `editor.menu.selectSame.${criterion}`, { criterion })),
    });
  }
  groups.push(
    {
      id: "properties",
      titleKey: "editor.menu.properties",
      items: [commandItem(engine, "copyProperties", "copy_properties", "editor.menu.copyProperties"), commandItem(engine, "pasteProperties", "paste_properties", "editor.menu.pasteProperties")],
    },
    {
      id: "arrange",
      titleKey: "editor.menu.arrange",
      items: [
        commandItem(engine, "bringForward", "bring_forward", "editor.menu.bringForward"),
        commandItem(engine, "sendBackward", "send_backward", "editor.menu.sendBackward"),
        commandItem(engine, "bringToFront", "bring_to_front", "editor.shortcut.toFront"),
        commandItem(engine, "sendToBack", "send_to_back", "editor.shortcut.toBack"),
      ],
    },
  );
  const path = pathItems(engine, pen, colour);
  if (path.length > 0) groups.push({ id: "path", titleKey: "editor.menu.path", items: path });
  return groups;
}

/**
 * Before the menu opens: a secondary press on a node outside the selection
 * selects that node's click unit first, as a primary press would; a press on
 * the selection keeps it.
 */
export function selectForMenu(engine: EditorEngine, node: CanvasNode | null): void {
  if (!node) return;
  const unit = engine.clickUnitOf(node);
  if (engine.isSelected(node.id) || engine.isSelected(unit) || engine.getSelectedGroupId() === unit) return;
  engine.select(node.id);
}

export const MENU_MARGIN = 8;

/**
 * Where the menu goes: at the pointer, moved so that it stays 8 px inside the
 * window, and no larger than the window less 8 px on each side.
 */
export function menuPlacement(
  pointer: { x: number; y: number },
  menu: { width: number; height: number },
  window: { width: number; height: number },
): { left: number; top: number; maxWidth: number; maxHeight: number } {
  const maxWidth = Math.max(0, window.width - 2 * MENU_MARGIN);
  const maxHeight = Math.max(0, window.height - 2 * MENU_MARGIN);
  const width = Math.min(menu.width, maxWidth);
  const height = Math.min(menu.height, maxHeight);
  const left = Math.max(MENU_MARGIN, Math.min(pointer.x, window.width - MENU_MARGIN - width));
  const top = Math.max(MENU_MARGIN, Math.min(pointer.y, window.height - MENU_MARGIN - height));
  return { left, top, maxWidth, maxHeight };
}
