import type { BooleanOperation, GeometryKernel } from "../../geometry_kernel/geometry_kernel";
import { readyGeometryKernel, whenGeometryKernelReady } from "../../geometry_kernel/ready_kernel";
import type { CanvasDocument, CanvasNode } from "../../nodes";
import { isLockedByGroup } from "../../queries";
import type { EditorEngine } from "../editor_engine";
import { registerCommandAction } from "../history/action_registry";
import { isPenPath, penAnchorsOf } from "../pen/pen_path";
import { joinSelectedPaths, reverseSelectedPath, simplifySelectedPath, smoothSelectedPath, toggleCloseSelectedPath } from "../pen/path_commands";
import { ALIGN_KINDS, align, canAlignSelection, distributeCentres, distributeSpacing, layoutSelection, selectionItems, type AlignKind, type LayoutAxis } from "../layout_selection/layout_selection";
import {
  attachTextToPath,
  combineSelected,
  convertSelectedToPath,
  detachTextFromPath,
  expandSelectedStroke,
  offsetSelectedPath,
  OFFSET_STEP,
  pathOperationsAvailable,
  pathToShape,
  typeOnSelectedPath,
} from "../path_operations/path_operations";
import { groupedNodes, lockToggled, reorderedNodes, ungroupedNodes, type OrderMove } from "../selection/arrangement";
import { SELECT_SAME_CRITERIA, type SelectSameCriterion } from "../selection/select_same";

// The editor's commands by name: what the palette, the context menu and other
// callers run instead of a gesture. Each undoable command runs inside its own
// action `editor.command.<id>`, and the entry it leaves is tagged with the
// command id and its arguments, so the history says which command made it.

export type CommandKind = "action" | "query";
export type CommandErrorCode = "EDITOR_NOT_OPEN" | "NO_SELECTION" | "UNKNOWN_COMMAND" | "INVALID_ARGUMENTS" | "GEOMETRY_NOT_READY";

export interface CommandArgument {
  readonly name: string;
  readonly type: "string" | "number" | "boolean";
  readonly required: boolean;
  readonly summary: string;
  /** The only values a string argument takes, when it is a choice. */
  readonly values?: readonly string[];
}

export type CommandArgs = Readonly<Record<string, unknown>>;

export interface EditorCommand {
  readonly id: string;
  readonly kind: CommandKind;
  readonly summary: string;
  readonly arguments: readonly CommandArgument[];
  /** The history label of the entry it makes; none for a command that changes no document. */
  readonly historyLabel?: string;
  /** The keymap command that runs the same operation, whose chord is the command's shortcut. */
  readonly keymapCommand?: string;
  /** Which of that command's chords, when it has several that do different things (the align keys). */
  readonly keymapChord?: string;
  /** Whether it needs a selection; without one it fails with "NO_SELECTION". */
  readonly needsSelection: boolean;
  /** Whether it needs the geometry kernel, which loads on first use; until then it fails with "GEOMETRY_NOT_READY". */
  readonly needsGeometry?: boolean;
  /** Whether it would change anything now (a menu enables its item by this). */
  applies(engine: EditorEngine, args: CommandArgs): boolean;
  /** Runs it: true when something changed, false when nothing applied. A command that needs geometry is given the kernel. */
  run(engine: EditorEngine, args: CommandArgs, kernel: GeometryKernel | null): boolean;
}

export type CommandResult = { readonly ok: true; readonly changed: boolean } | { readonly ok: false; readonly code: CommandErrorCode; readonly message: string };

const ENTRY = "editor.history.entry.";

/** The selection's units: the selected group, else the selected nodes. */
function selectedUnits(engine: EditorEngine): string[] {
  const group = engine.getSelectedGroupId();
  return group ? [group] : [...engine.getSelectedIds()];
}

/** Sets a new document as one entry of the running action, with the selection it leaves recorded in that entry. */
function landDocument(engine: EditorEngine, doc: CanvasDocument | null, select?: readonly string[]): boolean {
  if (!doc) return false;
  engine.setDoc(doc, { commit: false });
  if (select) engine.mute(() => engine.selectExactly(select));
  engine.commit();
  return true;
}

type Draft = Omit<EditorCommand, "arguments" | "needsSelection" | "kind"> & Partial<Pick<EditorCommand, "arguments" | "needsSelection" | "kind">>;

function command(draft: Draft): EditorCommand {
  return Object.freeze({ kind: "action" as const, arguments: [], needsSelection: true, ...draft });
}

/** A command made from a pure change of the document, so that whether it applies and what it does are one computation. */
function documentCommand(
  id: string,
  summary: string,
  historyLabel: string,
  keymapCommand: string,
  change: (engine: EditorEngine) => { doc: CanvasDocument; select?: readonly string[] } | null,
): EditorCommand {
  return command({
    id,
    summary,
    historyLabel,
    keymapCommand,
    applies: (engine) => change(engine) !== null,
    run: (engine) => {
      const next = change(engine);
      return next !== null && landDocument(engine, next.doc, next.select);
    },
  });
}

function orderCommand(id: string, summary: string, move: OrderMove, keymapCommand: string): EditorCommand {
  return documentCommand(id, summary, ENTRY + "layerOrder", keymapCommand, (engine) => {
    const doc = reorderedNodes(engine.getDocument(), selectedUnits(engine), move);
    return doc ? { doc } : null;
  });
}

/** The selected nodes a path operation may change: neither locked nor inside a locked group. */
function editableSelection(engine: EditorEngine): CanvasNode[] {
  const doc = engine.getDocument();
  return engine.getSelectedNodes().filter((n) => n.locked !== true && !isLockedByGroup(doc, n));
}

/** A pen path is closed when its last anchor closes it. */
export const closesPath = (n: CanvasNode) => n.closed === true || penAnchorsOf(n).at(-1)?.close === true;
/** Shapes the kernel turns into pen paths: rectangles, ellipses, and the plain paths of polygons, stars, lines and arrows. */
const convertible = (n: CanvasNode) => n.kind === "rect" || n.kind === "ellipse" || (n.kind === "path" && n.pen !== true && (n.poly != null || n.line != null || n.closed === true || n.arrow != null));
const stroked = (n: CanvasNode) => typeof n.stroke === "string" && n.stroke !== "" && n.stroke !== "transparent" && typeof n.strokeWidth === "number" && n.strokeWidth > 0;

/** A command that runs a path operation of the geometry kernel. */
function geometryCommand(draft: Omit<Draft, "run"> & { run: (engine: EditorEngine, kernel: GeometryKernel) => boolean }): EditorCommand {
  return command({ ...draft, needsGeometry: true, run: (engine, _args, kernel) => kernel !== null && draft.run(engine, kernel) });
}

function combineCommand(operation: BooleanOperation, summary: string): EditorCommand {
  return geometryCommand({
    id: `combine_${operation}`,
    summary,
    historyLabel: ENTRY + "boolean",
    applies: (engine) => engine.getSelectedIds().length >= 2 && pathOperationsAvailable(engine).combine,
    run: (engine, kernel) => combineSelected(engine, kernel, operation),
  });
}

function offsetCommand(id: string, summary: string, distance: number): EditorCommand {
  return geometryCommand({
    id,
    summary,
    historyLabel: ENTRY + "pen",
    applies: (engine) => {
      const nodes = editableSelection(engine);
      return engine.getSelectedIds().length === 1 && nodes.length === 1 && isPenPath(nodes[0]!) && closesPath(nodes[0]!);
    },
    // A refused offset (the path turned, or the kernel's reason) changes nothing.
    run: (engine, kernel) => offsetSelectedPath(engine, kernel, distance) === true,
  });
}

/** The one selected pen path a whole-path command changes, when it is editable and has at least `anchors` anchors. */
function onePenPath(engine: EditorEngine, anchors: number): boolean {
  const nodes = editableSelection(engine);
  return engine.getSelectedIds().length === 1 && nodes.length === 1 && isPenPath(nodes[0]!) && penAnchorsOf(nodes[0]!).length >= anchors;
}

function penPathCommand(id: string, summary: string, anchors: number, run: (engine: EditorEngine, kernel: GeometryKernel) => boolean): EditorCommand {
  return geometryCommand({ id, summary, historyLabel: ENTRY + "pen", applies: (engine) => onePenPath(engine, anchors), run });
}

const ALIGN_CHORD: Readonly<Record<AlignKind, string>> = { left: "Alt+A", right: "Alt+D", top: "Alt+W", bottom: "Alt+S", center: "Alt+H", middle: "Alt+V" };

const ALIGN_SUMMARY: Readonly<Record<AlignKind, string>> = {
  left: "Align the selected layers' left edges.",
  center: "Align the selected layers' horizontal centres.",
  right: "Align the selected layers' right edges.",
  top: "Align the selected layers' top edges.",
  middle: "Align the selected layers' vertical centres.",
  bottom: "Align the selected layers' bottom edges.",
};

function distributeCommand(id: string, summary: string, axis: LayoutAxis, spacing: boolean): EditorCommand {
  return command({
    id,
    summary,
    historyLabel: ENTRY + "align",
    applies: (engine) => selectionItems(engine).length >= 3,
    run: (engine) => (spacing ? layoutSelection(engine, distributeSpacing, { axis }) : layoutSelection(engine, distributeCentres, axis)),
  });
}

const CRITERION: CommandArgument = { name: "criterion", type: "string", required: true, summary: "The property the other layers share.", values: SELECT_SAME_CRITERIA };

const COMMANDS: readonly EditorCommand[] = [
  command({
    id: "duplicate_selected",
    summary: "Duplicate the selected layers.",
    historyLabel: ENTRY + "clipboard",
    keymapCommand: "duplicate",
    applies: (engine) => engine.getSelectedIds().length > 0,
    run: (engine) => engine.clipboard.duplicateSelected(),
  }),
  command({
    id: "delete_selected",
    summary: "Delete the selected layers.",
    historyLabel: ENTRY + "delete",
    keymapCommand: "delete",
    applies: (engine) => engine.getSelectedIds().length > 0,
    run: (engine) => engine.clipboard.deleteSelected(),
  }),
  documentCommand("group_selection", "Group the selected layers.", ENTRY + "group", "group", (engine) => {
    const grouped = groupedNodes(engine.getDocument(), selectedUnits(engine));
    return grouped && { doc: grouped.doc, select: [grouped.groupId] };
  }),
  documentCommand("frame_selection", "Put the selected layers in a new frame.", ENTRY + "group", "frameSelection", (engine) => {
    const framed = groupedNodes(engine.getDocument(), selectedUnits(engine), true);
    return framed && { doc: framed.doc, select: [framed.groupId] };
  }),
  documentCommand("ungroup_selection", "Ungroup the selected groups and frames.", ENTRY + "group", "ungroup", (engine) => {
    const released = ungroupedNodes(engine.getDocument(), selectedUnits(engine));
    return released && { doc: released.doc, select: released.released };
  }),
  orderCommand("bring_to_front", "Bring the selected layers to the front.", "front", "bringToFront"),
  orderCommand("send_to_back", "Send the selected layers to the back.", "back", "sendToBack"),
  orderCommand("bring_forward", "Bring the selected layers one step forward.", "forward", "bringForward"),
  orderCommand("send_backward", "Send the selected layers one step backward.", "backward", "sendBackward"),
  documentCommand("toggle_lock", "Lock the selected layers, or unlock them when all are locked.", ENTRY + "layer", "toggleLock", (engine) => {
    const doc = lockToggled(engine.getDocument(), selectedUnits(engine));
    return doc ? { doc } : null;
  }),
  command({
    id: "select_all",
    summary: "Select every layer of the page.",
    keymapCommand: "selectAll",
    needsSelection: false,
    applies: () => true,
    run: (engine) => (engine.selectAll(), true),
  }),
  command({
    id: "copy_properties",
    summary: "Copy the selected layer's properties.",
    keymapCommand: "copyStyle",
    applies: (engine) => engine.getSelected() !== null,
    run: (engine) => engine.clipboard.copyStyle(),
  }),
  command({
    id: "paste_properties",
    summary: "Paste the copied properties onto the selected layers.",
    historyLabel: ENTRY + "pasteStyle",
    keymapCommand: "pasteStyle",
    applies: (engine) => engine.clipboard.hasStyleClipboard() && engine.getSelectedIds().length > 0,
    run: (engine) => engine.clipboard.pasteStyle(),
  }),
  command({
    id: "select_same",
    summary: "Select the layers that share a property with the selected one.",
    arguments: [CRITERION],
    applies: (engine) => engine.getSelectedId() !== null,
    run: (engine, args) => engine.clipboard.selectSame(args.criterion as SelectSameCriterion),
  }),
  geometryCommand({
    id: "convert_to_path",
    summary: "Turn the selected shapes into editable paths.",
    historyLabel: ENTRY + "convertToPath",
    keymapCommand: "convertToPath",
    applies: (engine) => editableSelection(engine).some(convertible),
    run: (engine, kernel) => convertSelectedToPath(engine, kernel),
  }),
  command({
    id: "path_to_shape",
    summary: "Fill the selected pen path with a colour, fully opaque.",
    historyLabel: ENTRY + "fill",
    arguments: [{ name: "colour", type: "string", required: true, summary: "The fill colour, as the document writes colours." }],
    applies: (engine) => editableSelection(engine).some(isPenPath),
    run: (engine, args) => pathToShape(engine, args.colour as string),
  }),
  geometryCommand({
    id: "expand_stroke",
    summary: "Turn the selected layer's stroke into a filled outline.",
    historyLabel: ENTRY + "expandStroke",
    keymapCommand: "expandStroke",
    applies: (engine) => engine.getSelectedIds().length === 1 && editableSelection(engine).some(stroked),
    run: (engine, kernel) => expandSelectedStroke(engine, kernel),
  }),
  offsetCommand("outset_path", `Offset the selected closed path outward by ${OFFSET_STEP} px.`, OFFSET_STEP),
  offsetCommand("inset_path", `Offset the selected closed path inward by ${OFFSET_STEP} px.`, -OFFSET_STEP),
  combineCommand("union", "Combine the selected shapes into their union."),
  combineCommand("subtract", "Combine the selected shapes, the upper ones cut from the lowest."),
  combineCommand("intersect", "Combine the selected shapes into their overlap."),
  combineCommand("exclude", "Combine the selected shapes, leaving out where they overlap."),
  geometryCommand({
    id: "type_on_path",
    summary: "Start a new text along the selected path.",
    historyLabel: ENTRY + "typeOnPath",
    applies: (engine) => engine.getSelectedNodes().some((n) => n.kind === "path"),
    run: (engine, kernel) => typeOnSelectedPath(engine, kernel),
  }),
  geometryCommand({
    id: "attach_text_to_path",
    summary: "Run the selected text along the selected path.",
    historyLabel: ENTRY + "attachTextToPath",
    applies: (engine) => {
      const nodes = engine.getSelectedNodes();
      return nodes.length === 2 && nodes.some((n) => n.kind === "text") && nodes.some((n) => n.kind === "path");
    },
    run: (engine, kernel) => attachTextToPath(engine, kernel),
  }),
  command({
    id: "detach_text_from_path",
    summary: "Set the selected text straight again.",
    historyLabel: ENTRY + "detachTextFromPath",
    applies: (engine) => editableSelection(engine).some((n) => n.kind === "text" && n.textPath != null),
    run: (engine) => detachTextFromPath(engine),
  }),
  penPathCommand("simplify_path", "Remove the anchors the selected pen path's shape does not need.", 3, (engine, kernel) => simplifySelectedPath(engine, kernel)),
  penPathCommand("smooth_path", "Smooth the selected pen path's corners into curves.", 2, (engine, kernel) => smoothSelectedPath(engine, kernel)),
  penPathCommand("reverse_path", "Reverse the selected pen path's direction.", 2, (engine, kernel) => reverseSelectedPath(engine, kernel)),
  penPathCommand("toggle_close_path", "Close the selected open pen path, or open the closed one.", 2, (engine, kernel) => toggleCloseSelectedPath(engine, kernel)),
  geometryCommand({
    id: "join_paths",
    summary: "Join the selected pen paths into one.",
    historyLabel: ENTRY + "pen",
    applies: (engine) => {
      const nodes = editableSelection(engine);
      return nodes.length >= 2 && nodes.length === engine.getSelectedIds().length && nodes.every(isPenPath);
    },
    run: (engine, kernel) => joinSelectedPaths(engine, kernel),
  }),
  ...ALIGN_KINDS.map((kind) =>
    command({
      id: `align_${kind}`,
      summary: ALIGN_SUMMARY[kind],
      historyLabel: ENTRY + "align",
      keymapCommand: "align",
      keymapChord: ALIGN_CHORD[kind],
      applies: (engine) => canAlignSelection(engine),
      run: (engine) => layoutSelection(engine, align, kind),
    }),
  ),
  distributeCommand("distribute_horizontal_centres", "Space the selected layers' centres evenly across.", "horizontal", false),
  distributeCommand("distribute_vertical_centres", "Space the selected layers' centres evenly down.", "vertical", false),
  distributeCommand("distribute_horizontal_spacing", "Make the gaps between the selected layers even across.", "horizontal", true),
  distributeCommand("distribute_vertical_spacing", "Make the gaps between the selected layers even down.", "vertical", true),
];

const BY_ID: ReadonlyMap<string, EditorCommand> = new Map(COMMANDS.map((c) => [c.id, c]));
for (const c of COMMANDS) if (c.historyLabel) registerCommandAction(c.id, c.historyLabel);

/** Every command, in table order. */
export function editorCommands(): readonly EditorCommand[] {
  return COMMANDS;
}

export function editorCommand(id: string): EditorCommand | null {
  return BY_ID.get(id) ?? null;
}

/** The first problem with the arguments, or null when they fit the command's list. */
export function argumentProblem(cmd: EditorCommand, args: CommandArgs): string | null {
  for (const arg of cmd.arguments) {
    const value = args[arg.name];
    if (value === undefined) {
      if (arg.required) return `Missing argument "${arg.name}"`;
      continue;
    }
    if (typeof value !== arg.type || (arg.type === "number" && !Number.isFinite(value))) return `Argument "${arg.name}" must be a ${arg.type}`;
    if (arg.values && !arg.values.includes(value as string)) return `Argument "${arg.name}" must be one of ${arg.values.join(", ")}`;
  }
  return null;
}

function failure(code: CommandErrorCode, message: string): CommandResult {
  return { ok: false, code, message: `${code}: ${message}` };
}

/** The id of the entry history stands on, which a pushed entry changes even when the history is full. */
function currentEntryId(engine: EditorEngine): string | null {
  return engine.getHistoryEntries()[engine.getCurrentHistoryIndex()]?.id ?? null;
}

/**
 * Runs a command on the page's editor. An undoable command runs inside
 * `editor.command.<id>`; the entry it pushes is tagged with the id and the
 * arguments. A command that changed nothing leaves no entry and no tag.
 */
export function executeEditorCommand(engine: EditorEngine | null, id: string, args: CommandArgs = {}): CommandResult {
  const cmd = BY_ID.get(id);
  if (!cmd) return failure("UNKNOWN_COMMAND", `unknown command ${id}`);
  if (!engine || engine.isDisposed) return failure("EDITOR_NOT_OPEN", "no page is open in the editor");
  const problem = argumentProblem(cmd, args);
  if (problem) return failure("INVALID_ARGUMENTS", problem);
  if (cmd.needsSelection && engine.getSelectedIds().length === 0) return failure("NO_SELECTION", "nothing is selected");
  const kernel = cmd.needsGeometry ? readyGeometryKernel() : null;
  if (cmd.needsGeometry && !kernel) return failure("GEOMETRY_NOT_READY", "the geometry kernel is still loading");
  if (!cmd.historyLabel) return { ok: true, changed: cmd.run(engine, args, kernel) };
  const before = currentEntryId(engine);
  const changed = engine.runAction(`editor.command.${id}`, () => cmd.run(engine, args, kernel));
  if (changed && currentEntryId(engine) !== before) engine.tagLastHistoryEntry(id, { ...args });
  return { ok: true, changed };
}

/**
 * Runs a command as `executeEditorCommand` does, first waiting for the
 * geometry kernel when the command needs it and it is still loading (the
 * first path operation after start). A kernel that fails to load leaves the
 * "GEOMETRY_NOT_READY" failure.
 */
export async function executeEditorCommandWhenReady(engine: EditorEngine | null, id: string, args: CommandArgs = {}): Promise<CommandResult> {
  if (BY_ID.get(id)?.needsGeometry && !readyGeometryKernel()) await whenGeometryKernelReady().catch(() => null);
  return executeEditorCommand(engine, id, args);
}

/** Whether the command would change something now; false without an editor or a needed selection. */
export function commandApplies(engine: EditorEngine | null, id: string, args: CommandArgs = {}): boolean {
  const cmd = BY_ID.get(id);
  if (!cmd || !engine || engine.isDisposed || argumentProblem(cmd, args)) return false;
  if (cmd.needsSelection && engine.getSelectedIds().length === 0) return false;
  return cmd.applies(engine, args);
}
