import {
  DEFAULT_CAMERA,
  DEFAULT_WORKSPACE_BACKGROUND,
  FIRST_PAGE_ID,
  initialProjectPages,
  promoteFixedPageToFrame,
  type Camera,
  type PageRecord,
  type Rect,
} from "../../pages";
import { attachUnhostedRegions } from "../../region_hosts";
import { DEFAULT_FILE_NAME, emptyDocumentFields, type DocumentFields, type StoreContext } from "./design_state";
import { isStorableCamera } from "./workspace_camera";

// Putting a whole project into the active document: a fresh one, or pages
// that the project file reader has already parsed.

/** A project as the file reader hands it over. */
export interface LoadedProject {
  nodes: readonly PageRecord[];
  editorArtboardLayouts?: Readonly<Record<string, Rect>>;
  editorPageCameras?: Readonly<Record<string, Camera>>;
  editorCamera?: Camera;
  canvasBackgroundColor?: string;
  /** The page to focus; the first page by default. */
  editingNodeId?: string;
  /** The pages to show; every page by default. */
  editingNodeIds?: readonly string[];
  fileName?: string;
  filePath?: string | null;
  fileHandle?: unknown;
  figSource?: unknown;
  psdSource?: unknown;
  edges?: readonly unknown[];
  images?: readonly unknown[];
}

export interface NewProjectOptions {
  /** Label of the first page (default "Design 1"). */
  label?: string;
  fileName?: string;
}

export interface ProjectLoadActions {
  /** Replaces the active document's content (starting a document when none is active). */
  loadQelProject(project: LoadedProject): void;
  /** Starts an empty project in the active document (starting a document when none is active). */
  newQelProject(options?: NewProjectOptions): void;
}

function layoutFor(page: PageRecord, layouts: Readonly<Record<string, Rect>> | undefined): Rect {
  const stored = layouts?.[page.id];
  if (stored && [stored.x, stored.y, stored.width, stored.height].every(Number.isFinite) && stored.width > 0 && stored.height > 0) return { ...stored };
  const { width, height } = page.data.editorDoc;
  return Number.isFinite(width) && Number.isFinite(height) && width > 0 && height > 0 ? { x: 0, y: 0, width, height } : { x: 0, y: 0, width: 1200, height: 800 };
}

/** The per-document fields of a loaded project, with every page document promoted to a canvas root. */
export function loadedDocumentFields(project: LoadedProject, editorPageSession: number): DocumentFields {
  if (project.nodes.length === 0) throw new Error("project-has-no-pages");
  const seen = new Set<string>();
  for (const page of project.nodes) {
    if (seen.has(page.id)) throw new Error(`duplicate-page-id:${page.id}`);
    seen.add(page.id);
  }
  const nodes = project.nodes.map((page) => {
    // Regions saved without a host are attached to the picture under them, as when the page was drawn.
    const doc = attachUnhostedRegions(promoteFixedPageToFrame(page.data.editorDoc)!);
    return doc === page.data.editorDoc ? page : { ...page, data: { ...page.data, editorDoc: doc } };
  });
  const ids = nodes.map((page) => page.id);
  const editingNodeId = project.editingNodeId && seen.has(project.editingNodeId) ? project.editingNodeId : ids[0]!;
  const shown = (project.editingNodeIds ?? ids).filter((id) => seen.has(id));
  const cameras = Object.fromEntries(Object.entries(project.editorPageCameras ?? {}).filter(([id, camera]) => seen.has(id) && isStorableCamera(camera)));
  const camera = isStorableCamera(project.editorCamera) ? { ...project.editorCamera } : null;
  return {
    ...emptyDocumentFields(editorPageSession),
    nodes,
    edges: project.edges ?? [],
    images: project.images ?? [],
    editingNodeId,
    editingNodeIds: shown.includes(editingNodeId) ? shown : [...shown, editingNodeId],
    editorCamera: camera ?? { ...DEFAULT_CAMERA },
    editorArtboardLayouts: Object.fromEntries(nodes.map((page) => [page.id, layoutFor(page, project.editorArtboardLayouts)])),
    editorPageCameras: cameras,
    // Without a stored camera the focused page is fitted into view once its editor is ready.
    pendingArtboardFitId: camera ? null : editingNodeId,
    filePath: project.filePath ?? null,
    fileHandle: project.fileHandle ?? null,
    fileName: project.fileName ?? DEFAULT_FILE_NAME,
    figSource: project.figSource ?? null,
    psdSource: project.psdSource ?? null,
    canvasBackgroundColor: project.canvasBackgroundColor ?? DEFAULT_WORKSPACE_BACKGROUND,
  };
}

export function createProjectLoadActions(ctx: StoreContext): ProjectLoadActions {
  const replaceContent = (fields: (session: number) => DocumentFields): void => {
    if (ctx.get().activeDocumentId === null) ctx.get().beginDocument();
    ctx.get().flushCameraBatch();
    const state = ctx.get();
    const session = state.editorPageSession + 1;
    const next = fields(session);
    // Sessions of the replaced project's editors can never be restored.
    state.editorSessionCache.dropDocument(state.activeDocumentId!);
    ctx.set(next);
  };
  return {
    loadQelProject(project) {
      // Validate before anything changes, so a bad project leaves the open one alone.
      loadedDocumentFields(project, 0);
      replaceContent((session) => loadedDocumentFields(project, session));
    },
    newQelProject(options = {}) {
      replaceContent((session) => ({
        ...emptyDocumentFields(session),
        ...initialProjectPages(options.label ?? "Design 1"),
        pendingArtboardFitId: FIRST_PAGE_ID,
        fileName: options.fileName ?? DEFAULT_FILE_NAME,
      }));
    },
  };
}
