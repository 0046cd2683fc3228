// Records of the workspace undo stack: page-level actions that no single page
// editor owns. Some carry their own undo and redo; the component page record
// is replayed by the store.

export const WORKSPACE_ACTION = {
  presentationEdit: "workflow.presentation.edit",
  moveArtboard: "workflow.editor.moveArtboard",
  deleteArtboard: "workflow.editor.deleteArtboard",
  dozazeComponent: "workflow.editor.dozazeComponent",
} as const;

export interface WorkspaceActionRecord {
  readonly actionId: string;
  /** Epoch milliseconds when the action happened. */
  readonly timestamp: number;
  /**
   * The editor history entry that the action made together with itself. Undo
   * and redo routing orders that entry as the action, never before or after it.
   */
  readonly editorEntryId?: string | null;
  /** The page the action is about (artboard moves and deletions). */
  readonly pageId?: string;
  /** The pages shown before the action. */
  readonly previousEditingNodeIds?: readonly string[];
  /** The presentation an edit belongs to. */
  readonly presentationId?: string;
  readonly undo?: () => void | Promise<void>;
  readonly redo?: () => void | Promise<void>;
  readonly [field: string]: unknown;
}

/** A new action goes on the undo stack and ends every redo. */
export function pushWorkspaceAction(
  stacks: { undoStack: readonly WorkspaceActionRecord[] },
  record: WorkspaceActionRecord,
): { undoStack: readonly WorkspaceActionRecord[]; redoStack: readonly WorkspaceActionRecord[] } {
  return { undoStack: [...stacks.undoStack, record], redoStack: [] };
}
