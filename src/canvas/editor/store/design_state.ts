import type { CanvasDocument } from "../../nodes";
import { DEFAULT_CAMERA, DEFAULT_WORKSPACE_BACKGROUND, type Camera, type PageRecord, type Rect } from "../../pages";
import type { EditorPageEngine } from "../editor_types";
import type { DesignState } from "./design_store";
import type { EditorSessionCache } from "./editor_session_cache";
import type { WorkspaceActionRecord } from "./workspace_actions";

// The state of the design store: the application-wide record of open
// documents (tabs), the pages of the active one, the shared camera and the
// workspace undo stacks. The operations live in one module per concept and
// are gathered in design_store.ts.

export const DEFAULT_FILE_NAME = "Untitled.qel";

/** Given a page id, the live document of that page's editor engine (or null when it has none). */
export type EditorPageDocumentReader = (pageId: string) => CanvasDocument | null;

/** The fields that belong to one open document and travel with its tab. */
export interface DocumentFields {
  nodes: readonly PageRecord[];
  edges: readonly unknown[];
  images: readonly unknown[];
  /** The focused page; "" when there is none. */
  editingNodeId: string;
  /** The pages shown at once. */
  editingNodeIds: readonly string[];
  editingGroupId: string | null;
  editorCamera: Camera;
  editorArtboardLayouts: Readonly<Record<string, Rect>>;
  editorPageCameras: Readonly<Record<string, Camera>>;
  editorPageSession: number;
  pendingArtboardFitId: string | null;
  filePath: string | null;
  fileHandle: unknown;
  fileName: string;
  figSource: unknown;
  psdSource: unknown;
  isDirty: boolean;
  canvasBackgroundColor: string;
  editingPresentationId: string | null;
  undoStack: readonly WorkspaceActionRecord[];
  redoStack: readonly WorkspaceActionRecord[];
}

/** Exactly the fields saved with a tab when it is suspended. */
export const PER_DOCUMENT_FIELDS = [
  "nodes",
  "edges",
  "images",
  "editingNodeId",
  "editingNodeIds",
  "editingGroupId",
  "editorCamera",
  "editorArtboardLayouts",
  "editorPageCameras",
  "editorPageSession",
  "pendingArtboardFitId",
  "filePath",
  "fileHandle",
  "fileName",
  "figSource",
  "psdSource",
  "isDirty",
  "canvasBackgroundColor",
  "editingPresentationId",
  "undoStack",
  "redoStack",
] as const satisfies readonly (keyof DocumentFields)[];

/** One tab. The saved fields are present only while the tab is suspended. */
export interface OpenDocument {
  readonly id: string;
  readonly saved?: DocumentFields;
}

export interface DesignFields extends DocumentFields {
  activeDocumentId: string | null;
  openDocuments: readonly OpenDocument[];
  /** True while no document is active and the welcome screen shows. */
  welcomeVisible: boolean;
  editorPageDocumentReader: EditorPageDocumentReader | null;
  /** Editor sessions kept across page and tab switches; the object itself never changes. */
  readonly editorSessionCache: EditorSessionCache;
}

/** The per-document fields of a document that has no pages yet. */
export function emptyDocumentFields(editorPageSession = 0): DocumentFields {
  return {
    nodes: [],
    edges: [],
    images: [],
    editingNodeId: "",
    editingNodeIds: [],
    editingGroupId: null,
    editorCamera: { ...DEFAULT_CAMERA },
    editorArtboardLayouts: {},
    editorPageCameras: {},
    editorPageSession,
    pendingArtboardFitId: null,
    filePath: null,
    fileHandle: null,
    fileName: DEFAULT_FILE_NAME,
    figSource: null,
    psdSource: null,
    isDirty: false,
    canvasBackgroundColor: DEFAULT_WORKSPACE_BACKGROUND,
    editingPresentationId: null,
    undoStack: [],
    redoStack: [],
  };
}

export function pickDocumentFields(state: DocumentFields): DocumentFields {
  const saved = {} as Record<string, unknown>;
  for (const field of PER_DOCUMENT_FIELDS) saved[field] = state[field];
  return saved as unknown as DocumentFields;
}

/** What each group of operations gets from the store that gathers them. */
export interface StoreContext {
  set(patch: Partial<DesignState> | ((state: DesignState) => Partial<DesignState>)): void;
  get(): DesignState;
  /** Epoch milliseconds; the editor engines stamp their history with the same clock. */
  now(): number;
  /** The editor engine of a shown page, if one is registered. */
  engineFor(pageId: string): EditorPageEngine | null;
}
