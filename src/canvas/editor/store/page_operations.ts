import type { CanvasDocument } from "../../nodes";
import {
  DEFAULT_ARTBOARD,
  addPage,
  deletePage,
  duplicatePage,
  moveArtboard,
  projectPagesOf,
  renamePage,
  reorderPage,
  type Camera,
  type PageRecord,
  type ProjectPages,
  type Rect,
} from "../../pages";
import type { DesignFields, EditorPageDocumentReader, StoreContext } from "./design_state";
import { focusPatch } from "./page_focus";
import { WORKSPACE_ACTION, pushWorkspaceAction } from "./workspace_actions";

// The page operations of the active document. The rules of each operation
// belong to the page model (pages.ts); this module adds what the store keeps
// beside it: the live documents of open editors, the camera and focus, and
// the workspace undo records.

export interface AddPageOptions {
  label?: string;
  canvasType?: string;
  width?: number;
  height?: number;
}

export interface DuplicatePageOptions {
  /** The localised word appended to the label (default "Copy"). */
  copySuffix?: string;
  /** The localised label used when the page has none (default "Page"). */
  defaultLabel?: string;
}

export interface MoveArtboardOptions {
  /** Record the move on the workspace undo stack (default true). Drags record once, on release. */
  record?: boolean;
  /** Where the artboard was before the gesture began; the current layout by default. */
  previousLayout?: Rect;
}

export interface PageOperationActions {
  /** Appends a page and shows it alone; returns its id, or null without an active document. */
  addEditorPage(options?: AddPageOptions): string | null;
  /** Deletes a page, undoably; the only page of a document is never deleted. */
  deleteEditorPage(pageId: string): boolean;
  /** Inserts a copy of the page's latest document after it; returns the copy's id. */
  duplicateEditorPage(pageId: string, options?: DuplicatePageOptions): string | null;
  renameEditorPage(pageId: string, name: string): boolean;
  reorderEditorPage(pageId: string, step: 1 | -1): boolean;
  setEditorArtboardLayout(pageId: string, layout: Rect): boolean;
  setEditorArtboardLayouts(layouts: Readonly<Record<string, Rect>>): boolean;
  /** Moves an artboard to a rounded position as the undoable action "workflow.editor.moveArtboard". */
  moveEditorArtboard(pageId: string, x: number, y: number, options?: MoveArtboardOptions): boolean;
  /** Marks the active document as changed, or as saved. */
  setDirty(isDirty: boolean): void;
}

/** The page with the document its editor holds now, when that differs from the stored one. */
export function withLiveDocument(page: PageRecord, reader: EditorPageDocumentReader | null): PageRecord {
  let live: CanvasDocument | null = null;
  try {
    live = reader?.(page.id) ?? null;
  } catch (error) {
    // A failing editor must not block a tab switch or a save; the stored document stands.
    console.error("[QEL] Could not read the page document:", page.id, error);
  }
  return live && live !== page.data.editorDoc ? { ...page, data: { ...page.data, editorDoc: live } } : page;
}

export function withLiveDocuments(pages: readonly PageRecord[], reader: EditorPageDocumentReader | null): readonly PageRecord[] {
  if (!reader) return pages;
  const next = pages.map((page) => withLiveDocument(page, reader));
  return next.every((page, i) => page === pages[i]) ? pages : next;
}

function isUsableLayout(layout: unknown): layout is Rect {
  if (layout === null || typeof layout !== "object") return false;
  const { x, y, width, height } = layout as Record<string, unknown>;
  return Number.isFinite(x) && Number.isFinite(y) && Number.isFinite(width) && Number.isFinite(height) && (width as number) > 0 && (height as number) > 0;
}

function sameRect(a: Rect | undefined, b: Rect | undefined): boolean {
  return a === b || (!!a && !!b && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height);
}

function changed(before: ProjectPages, after: ProjectPages): Partial<DesignFields> | null {
  return before === after ? null : after;
}

export function createPageOperationActions(ctx: StoreContext): PageOperationActions {
  const hasPage = (pageId: string): boolean => ctx.get().nodes.some((page) => page.id === pageId);

  const setLayout = (pageId: string, layout: Rect): void => {
    ctx.set((state) => ({ editorArtboardLayouts: { ...state.editorArtboardLayouts, [pageId]: { ...layout } }, isDirty: true }));
  };

  const removePage = (pageId: string): void => {
    ctx.get().flushCameraBatch();
    ctx.set((state) => {
      const deleted = deletePage(projectPagesOf(state), pageId);
      const next = { ...deleted, pendingArtboardFitId: state.pendingArtboardFitId === pageId ? null : state.pendingArtboardFitId };
      if (state.editingNodeId !== pageId || next.editingNodeId === "") return next;
      // The page being left is gone, so there is no camera to remember for it.
      const shown = next.editingNodeIds.length > 0 ? next.editingNodeIds : [next.editingNodeId];
      return { ...next, ...focusPatch({ ...next, editingNodeIds: shown }, next.editingNodeId, { rememberCamera: false }) };
    });
  };

  return {
    addEditorPage(options = {}) {
      const state = ctx.get();
      if (state.activeDocumentId === null) return null;
      const width = options.width ?? 1200;
      const height = options.height ?? 800;
      if (!(Number.isFinite(width) && Number.isFinite(height) && width > 0 && height > 0)) throw new RangeError("invalid-page-size");
      state.flushCameraBatch();
      const project = addPage(projectPagesOf(ctx.get()), { ...options, width, height });
      const id = project.nodes[project.nodes.length - 1]!.id;
      ctx.set((current) => ({ ...project, ...focusPatch(current, id, { exclusive: true }) }));
      return id;
    },

    deleteEditorPage(pageId) {
      const state = ctx.get();
      const index = state.nodes.findIndex((page) => page.id === pageId);
      if (index < 0 || state.nodes.length === 1) return false;
      const page = withLiveDocument(state.nodes[index]!, state.editorPageDocumentReader);
      const layout = state.editorArtboardLayouts[pageId];
      const camera: Camera | undefined = state.editorPageCameras[pageId];
      const previousEditingNodeIds = state.editingNodeIds;
      const previousEditingNodeId = state.editingNodeId;
      removePage(pageId);
      const restore = (): void => {
        if (hasPage(pageId)) return;
        ctx.set((current) => {
          const nodes = [...current.nodes];
          nodes.splice(Math.min(index, nodes.length), 0, page);
          const exists = (id: string) => nodes.some((p) => p.id === id);
          const shown = previousEditingNodeIds.filter(exists);
          return {
            nodes,
            editorArtboardLayouts: layout ? { ...current.editorArtboardLayouts, [pageId]: layout } : current.editorArtboardLayouts,
            editorPageCameras: camera ? { ...current.editorPageCameras, [pageId]: camera } : current.editorPageCameras,
            editingNodeIds: shown.length > 0 ? shown : current.editingNodeIds,
            editingNodeId: exists(previousEditingNodeId) ? previousEditingNodeId : current.editingNodeId,
            isDirty: true,
          };
        });
      };
      ctx.set((current) =>
        pushWorkspaceAction(current, {
          actionId: WORKSPACE_ACTION.deleteArtboard,
          timestamp: ctx.now(),
          pageId,
          previousEditingNodeIds,
          undo: restore,
          redo: () => {
            if (hasPage(pageId) && ctx.get().nodes.length > 1) removePage(pageId);
          },
        }),
      );
      return true;
    },

    duplicateEditorPage(pageId, options = {}) {
      const state = ctx.get();
      const index = state.nodes.findIndex((page) => page.id === pageId);
      if (index < 0) return null;
      const live = withLiveDocument(state.nodes[index]!, state.editorPageDocumentReader);
      const source = projectPagesOf(state);
      const withLive = live === state.nodes[index] ? source : { ...source, nodes: source.nodes.map((p, i) => (i === index ? live : p)) };
      const next = duplicatePage(withLive, pageId, options.copySuffix ?? "Copy", options.defaultLabel ?? "Page");
      const copy = next.nodes[index + 1]!;
      // The source keeps the document it had in the store; only the copy takes the live one.
      ctx.set({ ...next, nodes: next.nodes.map((p, i) => (i === index ? state.nodes[index]! : p)) });
      return copy.id;
    },

    renameEditorPage(pageId, name) {
      const before = projectPagesOf(ctx.get());
      const patch = changed(before, renamePage(before, pageId, name));
      if (patch) ctx.set(patch);
      return patch !== null;
    },

    reorderEditorPage(pageId, step) {
      const before = projectPagesOf(ctx.get());
      const patch = changed(before, reorderPage(before, pageId, step));
      if (patch) ctx.set(patch);
      return patch !== null;
    },

    setEditorArtboardLayout(pageId, layout) {
      if (!hasPage(pageId) || !isUsableLayout(layout) || sameRect(ctx.get().editorArtboardLayouts[pageId], layout)) return false;
      setLayout(pageId, layout);
      return true;
    },

    setEditorArtboardLayouts(layouts) {
      const current = ctx.get().editorArtboardLayouts;
      const updates = Object.entries(layouts).filter(([pageId, layout]) => hasPage(pageId) && isUsableLayout(layout) && !sameRect(current[pageId], layout));
      if (updates.length === 0) return false;
      ctx.set((state) => ({
        editorArtboardLayouts: { ...state.editorArtboardLayouts, ...Object.fromEntries(updates.map(([id, rect]) => [id, { ...rect }])) },
        isDirty: true,
      }));
      return true;
    },

    moveEditorArtboard(pageId, x, y, options = {}) {
      const state = ctx.get();
      const before = projectPagesOf(state);
      const next = moveArtboard(before, pageId, x, y);
      if (next === before) return false;
      const previousLayout = options.previousLayout ?? state.editorArtboardLayouts[pageId] ?? DEFAULT_ARTBOARD;
      const nextLayout = next.editorArtboardLayouts[pageId]!;
      if (sameRect(previousLayout, nextLayout)) {
        // Back where the gesture began: put it there, but there is nothing to undo.
        if (!sameRect(state.editorArtboardLayouts[pageId], nextLayout)) ctx.set({ editorArtboardLayouts: next.editorArtboardLayouts });
        return false;
      }
      ctx.set({ editorArtboardLayouts: next.editorArtboardLayouts, isDirty: true });
      if (options.record ?? true) {
        ctx.set((current) =>
          pushWorkspaceAction(current, {
            actionId: WORKSPACE_ACTION.moveArtboard,
            timestamp: ctx.now(),
            pageId,
            previousLayout,
            nextLayout,
            undo: () => {
              if (hasPage(pageId)) setLayout(pageId, previousLayout);
            },
            redo: () => {
              if (hasPage(pageId)) setLayout(pageId, nextLayout);
            },
          }),
        );
      }
      return true;
    },

    setDirty(isDirty) {
      if (ctx.get().isDirty !== isDirty) ctx.set({ isDirty });
    },
  };
}
