import { freezeDeep } from "./immutability";
import { dozazeDocument, dozazeGroupNode, type CanvasDocument, type CanvasNode } from "./nodes";
import { isPlainRecord } from "./records";

// Pages of a project and the conversion of fixed-size pages into canvas roots
// whose frames are ordinary nodes.

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}
export interface Camera {
  panX: number;
  panY: number;
  zoom: number;
}
export interface PageRecord {
  id: string;
  type: "imageEditor";
  position: { x: 0; y: 0 };
  data: { label: string; canvasType: "design"; editorDoc: CanvasDocument };
}

/**
 * The page list of an open project with its layouts, cameras and edited page.
 * The field names are those of the design store, which keeps these fields of
 * the active document side by side with its other state.
 */
export interface ProjectPages {
  /** The pages in order. */
  nodes: readonly PageRecord[];
  editorArtboardLayouts: Readonly<Record<string, Rect>>;
  editorPageCameras: Readonly<Record<string, Camera>>;
  editorCamera: Camera;
  canvasBackgroundColor: string;
  /** The focused page; "" when the project has no page. */
  editingNodeId: string;
  /** The pages shown at once, in the order they were shown. */
  editingNodeIds: readonly string[];
  isDirty: boolean;
}

export const PROJECT_PAGE_FIELDS = [
  "nodes",
  "editorArtboardLayouts",
  "editorPageCameras",
  "editorCamera",
  "canvasBackgroundColor",
  "editingNodeId",
  "editingNodeIds",
  "isDirty",
] as const satisfies readonly (keyof ProjectPages)[];

/** The page-list fields of a larger record, so the page operations never touch (or freeze) the rest. */
export function projectPagesOf(source: ProjectPages): ProjectPages {
  const picked = {} as Record<string, unknown>;
  for (const field of PROJECT_PAGE_FIELDS) picked[field] = source[field];
  return picked as unknown as ProjectPages;
}

export const DEFAULT_ARTBOARD: Readonly<Rect> = Object.freeze({ x: 0, y: 0, width: 1200, height: 800 });
export const DEFAULT_CAMERA: Readonly<Camera> = Object.freeze({ panX: 0, panY: 0, zoom: 1 });
export const DEFAULT_WORKSPACE_BACKGROUND = "#525252";
export const FIRST_PAGE_ID = "page-1";

/** Turns a fixed-size page into a canvas root whose former page is a frame holding its nodes. */
export function promoteFixedPageToFrame(doc: CanvasDocument | null, frameName = "Frame"): CanvasDocument | null {
  if (doc === null || doc.isCanvasRoot === true) return doc;
  const root = { ...doc, isCanvasRoot: true, backgroundColor: "transparent", stroke: null, strokeWidth: 0, strokeHidden: true, strokes: [], nodes: [] as CanvasNode[] };
  if (doc.nodes.length === 0) return freezeDeep(root);
  const background = typeof doc.backgroundColor === "string" ? doc.backgroundColor : "transparent";
  const fillOpacity = typeof doc.fillOpacity === "number" ? doc.fillOpacity : 1;
  const fillHidden = doc.fillHidden === true;
  const base = dozazeGroupNode(0, 0, doc.width, doc.height, { name: frameName });
  const frame: CanvasNode = {
    ...base,
    frame: true,
    isFrame: true,
    containerType: "frame",
    fill: background,
    fillOpacity,
    fillHidden,
    fills: Array.isArray(doc.fills) ? doc.fills : [{ fill: doc.backgroundColor || "#ffffff", opacity: fillOpacity || 1, visible: !fillHidden }],
    stroke: doc.stroke ?? null,
    strokeHidden: doc.strokeHidden ?? false,
    strokes: doc.strokes ?? [],
    strokeWidth: doc.strokeWidth ?? 1,
    strokeOpacity: doc.strokeOpacity ?? 1,
    strokeAlign: doc.strokeAlign ?? "inside",
    ...(doc.strokeSides !== undefined ? { strokeSides: doc.strokeSides } : {}),
    ...(doc.strokeCap !== undefined ? { strokeCap: doc.strokeCap } : {}),
    ...(doc.strokeJoin !== undefined ? { strokeJoin: doc.strokeJoin } : {}),
    ...(doc.strokeDash !== undefined ? { strokeDash: doc.strokeDash } : {}),
    ...(doc.strokeMiterLimit !== undefined ? { strokeMiterLimit: doc.strokeMiterLimit } : {}),
    cornerRadius: doc.cornerRadius ?? 0,
    cornerRadii: doc.cornerRadii ?? null,
    clipContent: doc.clipContent ?? true,
    // `effects` is a record or null everywhere else; an empty list would not survive the next load.
    effects: isPlainRecord(doc.effects) ? doc.effects : null,
    ...(doc.psdDepth !== undefined ? { psdPageFrameId: base.id } : {}),
  };
  const nodes = doc.nodes.map((n) => (typeof n.parentId === "string" ? n : { ...n, parentId: frame.id }));
  return freezeDeep({ ...root, nodes: [frame, ...nodes] });
}

let pageCounter = 0;

/** "page-" + the time in base 36 + "-" + a per-run counter, so ids never repeat within a run. */
export function newPageId(now = Date.now()): string {
  pageCounter += 1;
  return `page-${now.toString(36)}-${pageCounter.toString(36)}`;
}

export function pageRecord(id: string, label: string, doc: CanvasDocument): PageRecord {
  return { id, type: "imageEditor", position: { x: 0, y: 0 }, data: { label, canvasType: "design", editorDoc: doc } };
}

/** A fresh workspace: one empty canvas root page. */
export function initialProjectPages(label = "Design 1"): ProjectPages {
  const doc = promoteFixedPageToFrame(dozazeDocument(1200, 800, "#171717", { canvasType: "design", canvasId: FIRST_PAGE_ID }))!;
  return freezeDeep({
    nodes: [pageRecord(FIRST_PAGE_ID, label, doc)],
    editorArtboardLayouts: { [FIRST_PAGE_ID]: { ...DEFAULT_ARTBOARD } },
    editorPageCameras: {},
    editorCamera: { ...DEFAULT_CAMERA },
    canvasBackgroundColor: DEFAULT_WORKSPACE_BACKGROUND,
    editingNodeId: FIRST_PAGE_ID,
    editingNodeIds: [FIRST_PAGE_ID],
    isDirty: false,
  });
}

export function addPage(project: ProjectPages, options: { label?: string; width?: number; height?: number; canvasType?: string } = {}): ProjectPages {
  const id = newPageId();
  const width = options.width ?? 1200;
  const height = options.height ?? 800;
  const doc = { ...dozazeDocument(width, height, "transparent", { canvasType: options.canvasType ?? "design", canvasId: id }), isCanvasRoot: true };
  return freezeDeep({
    ...project,
    nodes: [...project.nodes, pageRecord(id, options.label ?? "Untitled", doc)],
    editorArtboardLayouts: { ...project.editorArtboardLayouts, [id]: { ...DEFAULT_ARTBOARD, width, height } },
    editingNodeId: id,
    editingNodeIds: [id],
    isDirty: true,
  });
}

/** Inserts a deep copy right after the page; an empty label counts as `defaultLabel`. */
export function duplicatePage(project: ProjectPages, pageId: string, suffix = "Copy", defaultLabel = "Page"): ProjectPages {
  const page = project.nodes.find((p) => p.id === pageId);
  if (!page) return project;
  const id = newPageId();
  const label = `${page.data.label === "" ? defaultLabel : page.data.label} ${suffix}`;
  // The copy is a canvas of its own: instances of the source must never show the copy instead.
  const doc = { ...(structuredClone(page.data.editorDoc) as CanvasDocument), canvasId: id };
  const index = project.nodes.indexOf(page);
  const nodes = [...project.nodes];
  nodes.splice(index + 1, 0, pageRecord(id, label, doc));
  const layout = project.editorArtboardLayouts[pageId] ?? DEFAULT_ARTBOARD;
  return freezeDeep({ ...project, nodes, editorArtboardLayouts: { ...project.editorArtboardLayouts, [id]: { ...layout } }, isDirty: true });
}

export function renamePage(project: ProjectPages, pageId: string, name: string): ProjectPages {
  const label = typeof name === "string" ? name.trim() : "";
  const page = project.nodes.find((p) => p.id === pageId);
  if (!page || label === "" || label === page.data.label) return project;
  return freezeDeep({
    ...project,
    nodes: project.nodes.map((p) => (p.id === pageId ? { ...p, data: { ...p.data, label } } : p)),
    isDirty: true,
  });
}

export function reorderPage(project: ProjectPages, pageId: string, step: 1 | -1): ProjectPages {
  const index = project.nodes.findIndex((p) => p.id === pageId);
  const target = index + step;
  if (index < 0 || (step !== 1 && step !== -1) || target < 0 || target >= project.nodes.length) return project;
  const nodes = [...project.nodes];
  [nodes[index], nodes[target]] = [nodes[target]!, nodes[index]!];
  return freezeDeep({ ...project, nodes, isDirty: true });
}

export function deletePage(project: ProjectPages, pageId: string): ProjectPages {
  if (!project.nodes.some((p) => p.id === pageId)) return project;
  const nodes = project.nodes.filter((p) => p.id !== pageId);
  const layouts = { ...project.editorArtboardLayouts };
  delete layouts[pageId];
  const cameras = { ...project.editorPageCameras };
  delete cameras[pageId];
  const shown = project.editingNodeIds.filter((id) => id !== pageId && nodes.some((p) => p.id === id));
  const editing = project.editingNodeId === pageId ? (shown[0] ?? nodes[0]?.id ?? "") : project.editingNodeId;
  return freezeDeep({ ...project, nodes, editorArtboardLayouts: layouts, editorPageCameras: cameras, editingNodeIds: shown, editingNodeId: editing, isDirty: true });
}

/** Moving an artboard rounds its position to whole pixels. */
export function moveArtboard(project: ProjectPages, pageId: string, x: number, y: number): ProjectPages {
  if (!project.nodes.some((p) => p.id === pageId) || !Number.isFinite(x) || !Number.isFinite(y)) return project;
  const layout = project.editorArtboardLayouts[pageId] ?? DEFAULT_ARTBOARD;
  return freezeDeep({ ...project, editorArtboardLayouts: { ...project.editorArtboardLayouts, [pageId]: { ...layout, x: Math.round(x), y: Math.round(y) } }, isDirty: true });
}
