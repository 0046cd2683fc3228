import { createStore, type StoreApi } from "zustand/vanilla";

import type { EditorPageEngine } from "../editor_types";
import { editorEngineFor } from "../engine_registry";
import { createComponentPageActions, type ComponentPageActions } from "./component_page";
import { emptyDocumentFields, type DesignFields, type EditorPageDocumentReader, type StoreContext } from "./design_state";
import { createDocumentTabActions, type DocumentTabActions } from "./document_tabs";
import { EditorSessionCache } from "./editor_session_cache";
import { createPageFocusActions, type PageFocusActions } from "./page_focus";
import { createPageOperationActions, type PageOperationActions } from "./page_operations";
import { createProjectLoadActions, type ProjectLoadActions } from "./project_load";
import { createCameraActions, type CameraActions } from "./workspace_camera";
import { createWorkspaceUndoActions, type WorkspaceUndoActions } from "./workspace_undo";

// The one application-wide design store. It works outside React (the page
// host, agent tools and tests use it directly); components read it through
// useDesignStore.

export interface DesignActions
  extends DocumentTabActions,
    PageFocusActions,
    PageOperationActions,
    ProjectLoadActions,
    ComponentPageActions,
    CameraActions,
    WorkspaceUndoActions {
  /** Registered by the page host; null unregisters. */
  setEditorPageDocumentReader(reader: EditorPageDocumentReader | null): void;
}

export type DesignState = DesignFields & DesignActions;
export type DesignStore = StoreApi<DesignState>;

export interface DesignStoreOptions {
  /** Epoch milliseconds (default `Date.now`); must be the clock the editor engines stamp their history with. */
  now?: () => number;
  /** The editor engine of a page (default: the engine registry). */
  engineFor?: (pageId: string) => EditorPageEngine | null;
}

export function createDesignStore(options: DesignStoreOptions = {}): DesignStore {
  return createStore<DesignState>()((set, get) => {
    const ctx: StoreContext = {
      set: (patch) => set(patch),
      get,
      now: options.now ?? Date.now,
      engineFor: options.engineFor ?? editorEngineFor,
    };
    return {
      ...emptyDocumentFields(),
      activeDocumentId: null,
      openDocuments: [],
      welcomeVisible: true,
      editorPageDocumentReader: null,
      editorSessionCache: new EditorSessionCache(),
      ...createDocumentTabActions(ctx),
      ...createPageFocusActions(ctx),
      ...createPageOperationActions(ctx),
      ...createProjectLoadActions(ctx),
      ...createComponentPageActions(ctx),
      ...createCameraActions(ctx),
      ...createWorkspaceUndoActions(ctx),
      setEditorPageDocumentReader: (reader) => set({ editorPageDocumentReader: reader }),
    };
  });
}

/** The application's design store. */
export const designStore: DesignStore = createDesignStore();
