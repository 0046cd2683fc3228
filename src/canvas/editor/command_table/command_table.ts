import type { CanvasDocument } from "../../nodes";
import type { EditorEngine } from "../editor_engine";
import { registerCommandAction } from "../history/action_registry";
import { groupedNodes, lockToggled, reorderedNodes, ungroupedNodes, type OrderMove } from "../selection/arrangement";
import { SELECT_SAME_CRITERIA, type SelectSameCriterion } from "../selection/select_same";

// The editor's commands by name: what the palette, the context menu and other
// callers run instead of a gesture. Each undoable command runs inside its own
// action `editor.command.<id>`, and the entry it leaves is tagged with the
// command id and its arguments, so the history says which command made it.

export type CommandKind = "action" | "query";
export type CommandErrorCode = "EDITOR_NOT_OPEN" | "NO_SELECTION" | "UNKNOWN_COMMAND" | "INVALID_ARGUMENTS";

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
  /** Whether it needs a selection; without one it fails with "NO_SELECTION". */
  readonly needsSelection: boolean;
  /** Whether it would change anything now (a menu enables its item by this). */
  applies(engine: EditorEngine, args: CommandArgs): boolean;
  /** Runs it: true when something changed, false when nothing applied. */
  run(engine: EditorEngine, args: CommandArgs): boolean;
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
  if (!cmd.historyLabel) return { ok: true, changed: cmd.run(engine, args) };
  const before = currentEntryId(engine);
  const changed = engine.runAction(`editor.command.${id}`, () => cmd.run(engine, args));
  if (changed && currentEntryId(engine) !== before) engine.tagLastHistoryEntry(id, { ...args });
  return { ok: true, changed };
}

/** Whether the command would change something now; false without an editor or a needed selection. */
export function commandApplies(engine: EditorEngine | null, id: string, args: CommandArgs = {}): boolean {
  const cmd = BY_ID.get(id);
  if (!cmd || !engine || engine.isDisposed || argumentProblem(cmd, args)) return false;
  if (cmd.needsSelection && engine.getSelectedIds().length === 0) return false;
  return cmd.applies(engine, args);
}
