import type { DocumentFields, StoreContext } from "./design_state";
import { isStorableCamera } from "./workspace_camera";

// Moving the focus between pages: the page being left keeps its camera, the
// page being entered gets its remembered camera back or is fitted into view
// once its editor is ready.

export interface FocusOptions {
  /** Store the leaving page's camera (default true). */
  rememberCamera?: boolean;
  /** Show only the focused page (default false). */
  exclusive?: boolean;
  /** Keep the current camera instead of the page's remembered one (default false). */
  preserveCamera?: boolean;
}

export interface PageFocusActions {
  /** Focuses a page of the active document; false when there is no such page. */
  focusEditorPage(pageId: string, options?: FocusOptions): boolean;
  /** Opens an existing page on its own, as the page list does. */
  openExistingEditorPage(pageId: string): boolean;
}

type FocusFields = Pick<
  DocumentFields,
  "editingNodeId" | "editingNodeIds" | "editorCamera" | "editorPageCameras" | "pendingArtboardFitId"
>;

/** The fields that change when `pageId` becomes the focused page. */
export function focusPatch(state: FocusFields, pageId: string, options: FocusOptions = {}): FocusFields {
  const leavingPageId = state.editingNodeId;
  const { rememberCamera = true, exclusive = false, preserveCamera = false } = options;
  let cameras = state.editorPageCameras;
  if (rememberCamera && leavingPageId !== "" && isStorableCamera(state.editorCamera)) {
    cameras = { ...cameras, [leavingPageId]: { ...state.editorCamera } };
  }
  let camera = state.editorCamera;
  let pendingFit = state.pendingArtboardFitId;
  if (!preserveCamera) {
    const remembered = cameras[pageId];
    if (remembered && isStorableCamera(remembered)) {
      camera = { ...remembered };
      pendingFit = null;
    } else {
      pendingFit = pageId;
    }
  }
  const shown = exclusive ? [pageId] : state.editingNodeIds.includes(pageId) ? state.editingNodeIds : [...state.editingNodeIds, pageId];
  return { editingNodeId: pageId, editingNodeIds: shown, editorCamera: camera, editorPageCameras: cameras, pendingArtboardFitId: pendingFit };
}

export function createPageFocusActions(ctx: StoreContext): PageFocusActions {
  const focusEditorPage = (pageId: string, options: FocusOptions = {}): boolean => {
    if (!ctx.get().nodes.some((page) => page.id === pageId)) return false;
    ctx.get().flushCameraBatch();
    ctx.set((state) => focusPatch(state, pageId, options));
    return true;
  };
  return {
    focusEditorPage,
    openExistingEditorPage: (pageId) => focusEditorPage(pageId, { exclusive: true }),
  };
}
