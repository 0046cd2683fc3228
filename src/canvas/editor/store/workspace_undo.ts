import type { EditorPageEngine, HistoryEntryView } from "../editor_types";
import { isComponentPageRecord, redoComponentPage, undoComponentPage } from "./component_page";
import type { DocumentFields, StoreContext } from "./design_state";
import { WORKSPACE_ACTION, type WorkspaceActionRecord } from "./workspace_actions";

// Undo and redo across the two histories a person sees as one: the workspace
// stack of page-level actions and the focused page editor's history. Whichever
// step happened later is undone first (and whichever is next is redone first).

export type HistoryTarget = "workspace" | "editor";

export interface WorkspaceUndoActions {
  /** Which history the next undo serves. */
  undoTarget(): HistoryTarget;
  /** Which history the next redo serves. */
  redoTarget(): HistoryTarget;
  canUndo(): boolean;
  canRedo(): boolean;
  /** Undoes one step of whichever history serves; resolves to whether anything was undone. */
  undo(): Promise<boolean>;
  redo(): Promise<boolean>;
}

type RoutingFields = Pick<DocumentFields, "editingNodeIds" | "editingPresentationId">;

/** Whether the record concerns what is on screen, so that it may take part in undo and redo. */
export function isWorkspaceAction(record: WorkspaceActionRecord, state: RoutingFields): boolean {
  const shown = (id: unknown): boolean => typeof id === "string" && state.editingNodeIds.includes(id);
  const anyShown = (ids: unknown): boolean => Array.isArray(ids) && ids.some(shown);
  switch (record.actionId) {
    case WORKSPACE_ACTION.presentationEdit:
      return typeof record.presentationId === "string" && record.presentationId === state.editingPresentationId;
    case WORKSPACE_ACTION.moveArtboard:
      return shown(record.pageId);
    case WORKSPACE_ACTION.deleteArtboard:
      // A page deleted while in view took the view with it: its deletion still concerns the screen.
      return shown(record.pageId) || anyShown(record.previousEditingNodeIds) || (Array.isArray(record.previousEditingNodeIds) && record.previousEditingNodeIds.includes(record.pageId));
    case WORKSPACE_ACTION.dozazeComponent:
      return anyShown(record.previousEditingNodeIds);
    default:
      return false;
  }
}

/** The time an editor entry counts as: the entry a workspace action made together with itself counts as the action. */
function orderTime(entry: HistoryEntryView, record: WorkspaceActionRecord): number {
  return record.editorEntryId && entry.id === record.editorEntryId ? record.timestamp : entry.timestamp;
}

export function undoTargetOf(state: RoutingFields & Pick<DocumentFields, "undoStack">, editor: EditorPageEngine | null): HistoryTarget {
  const record = state.undoStack[state.undoStack.length - 1];
  if (!record || !isWorkspaceAction(record, state)) return "editor";
  if (!editor || !editor.canUndo()) return "workspace";
  const current = editor.getHistoryEntries()[editor.getCurrentHistoryIndex()];
  return !current || orderTime(current, record) <= record.timestamp ? "workspace" : "editor";
}

export function redoTargetOf(state: RoutingFields & Pick<DocumentFields, "redoStack">, editor: EditorPageEngine | null): HistoryTarget {
  const record = state.redoStack[state.redoStack.length - 1];
  if (!record || !isWorkspaceAction(record, state)) return "editor";
  if (!editor) return "workspace";
  const entries = editor.getHistoryEntries();
  const index = editor.getCurrentHistoryIndex();
  const next = entries[index + 1];
  const current = entries[index];
  const nextIsNotEarlier = !editor.canRedo() || !next || orderTime(next, record) >= record.timestamp;
  const currentIsNotLater = index === 0 || !current || orderTime(current, record) <= record.timestamp;
  return nextIsNotEarlier && currentIsNotLater ? "workspace" : "editor";
}

export function createWorkspaceUndoActions(ctx: StoreContext): WorkspaceUndoActions {
  const focusedEditor = (): EditorPageEngine | null => {
    const id = ctx.get().editingNodeId;
    return id ? ctx.engineFor(id) : null;
  };

  const undoTarget = (): HistoryTarget => undoTargetOf(ctx.get(), focusedEditor());
  const redoTarget = (): HistoryTarget => redoTargetOf(ctx.get(), focusedEditor());

  return {
    undoTarget,
    redoTarget,
    canUndo: () => (undoTarget() === "workspace" ? true : (focusedEditor()?.canUndo() ?? false)),
    canRedo: () => (redoTarget() === "workspace" ? true : (focusedEditor()?.canRedo() ?? false)),

    async undo() {
      if (undoTarget() === "editor") {
        const editor = focusedEditor();
        if (!editor?.canUndo()) return false;
        await editor.undo();
        return true;
      }
      const record = ctx.get().undoStack[ctx.get().undoStack.length - 1]!;
      // The record moves first, so a second press while this one settles takes the next step.
      ctx.set((state) => ({ undoStack: state.undoStack.slice(0, -1), redoStack: [...state.redoStack, record] }));
      if (isComponentPageRecord(record)) await undoComponentPage(ctx, record);
      else await record.undo?.();
      return true;
    },

    async redo() {
      if (redoTarget() === "editor") {
        const editor = focusedEditor();
        if (!editor?.canRedo()) return false;
        await editor.redo();
        return true;
      }
      const record = ctx.get().redoStack[ctx.get().redoStack.length - 1]!;
      ctx.set((state) => ({ redoStack: state.redoStack.slice(0, -1), undoStack: [...state.undoStack, record] }));
      if (isComponentPageRecord(record)) await redoComponentPage(ctx, record);
      else await record.redo?.();
      return true;
    },
  };
}
