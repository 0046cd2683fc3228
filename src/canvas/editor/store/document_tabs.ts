import { emptyDocumentFields, pickDocumentFields, type DocumentFields, type OpenDocument, type StoreContext } from "./design_state";
import { withLiveDocuments } from "./page_operations";

// Open documents as tabs. The active document's fields live at the top of the
// store; a suspended tab keeps a copy of exactly its per-document fields,
// with each page holding the latest document of its editor.

/** Asked before a document with unsaved changes is closed. */
export type CloseConfirmation = (documentId: string) => boolean | Promise<boolean>;

export interface DocumentTabActions {
  /** Suspends the active document and starts a new, empty one; returns its id. */
  beginDocument(): string;
  /** Suspends the active document and restores the saved fields of another open one. */
  switchDocument(documentId: string): boolean;
  /** Saves the active document's fields into its tab. */
  suspendDocument(): void;
  /**
   * Closes a tab. A dirty document closes only when `confirm` agrees; without
   * `confirm` it stays open. Resolves to whether the tab was closed.
   */
  closeDocument(documentId: string, confirm?: CloseConfirmation): Promise<boolean>;
}

export function createDocumentTabActions(ctx: StoreContext): DocumentTabActions {
  let documentCounter = 0;

  const savedFields = (): DocumentFields => {
    const state = ctx.get();
    return { ...pickDocumentFields(state), nodes: withLiveDocuments(state.nodes, state.editorPageDocumentReader) };
  };

  const suspendDocument = (): void => {
    const state = ctx.get();
    const activeId = state.activeDocumentId;
    if (activeId === null) return;
    state.flushCameraBatch();
    const saved = savedFields();
    ctx.set((current) => ({ openDocuments: current.openDocuments.map((doc) => (doc.id === activeId ? { id: activeId, saved } : doc)) }));
  };

  /** Makes an open, suspended tab the active one. */
  const activate = (documentId: string, openDocuments: readonly OpenDocument[]): void => {
    const target = openDocuments.find((doc) => doc.id === documentId);
    const saved = target?.saved ?? emptyDocumentFields(ctx.get().editorPageSession);
    ctx.set({
      ...saved,
      activeDocumentId: documentId,
      welcomeVisible: false,
      openDocuments: openDocuments.map((doc) => (doc.id === documentId ? { id: documentId } : doc)),
    });
  };

  const dropClosedSessions = (): void => {
    const state = ctx.get();
    state.editorSessionCache.retainOpen(state.openDocuments.map((doc) => doc.id));
  };

  return {
    beginDocument() {
      suspendDocument();
      documentCounter += 1;
      const id = `document-${documentCounter}`;
      ctx.set((state) => ({
        ...emptyDocumentFields(state.editorPageSession),
        activeDocumentId: id,
        welcomeVisible: false,
        openDocuments: [...state.openDocuments, { id }],
      }));
      dropClosedSessions();
      return id;
    },

    switchDocument(documentId) {
      const state = ctx.get();
      if (documentId === state.activeDocumentId || !state.openDocuments.some((doc) => doc.id === documentId)) return false;
      suspendDocument();
      activate(documentId, ctx.get().openDocuments);
      return true;
    },

    suspendDocument,

    async closeDocument(documentId, confirm) {
      const before = ctx.get();
      const tab = before.openDocuments.find((doc) => doc.id === documentId);
      if (!tab) return false;
      const dirty = documentId === before.activeDocumentId ? before.isDirty : tab.saved?.isDirty === true;
      if (dirty) {
        if (!confirm || !(await confirm(documentId))) return false;
        // The answer may come after the user closed or switched tabs meanwhile.
        if (!ctx.get().openDocuments.some((doc) => doc.id === documentId)) return false;
      }
      const state = ctx.get();
      const remaining = state.openDocuments.filter((doc) => doc.id !== documentId);
      if (documentId !== state.activeDocumentId) {
        ctx.set({ openDocuments: remaining });
      } else if (remaining.length > 0) {
        state.flushCameraBatch();
        activate(remaining[remaining.length - 1]!.id, remaining);
      } else {
        state.flushCameraBatch();
        ctx.set({ ...emptyDocumentFields(state.editorPageSession), activeDocumentId: null, welcomeVisible: true, openDocuments: [] });
      }
      dropClosedSessions();
      return true;
    },
  };
}
