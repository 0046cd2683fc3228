import { ancestryOf } from "../../canvas/ancestry";
import { DEFAULT_BLEND_MODE, normalizeBlendMode } from "../../canvas/blend_mode";
import { whenGeometryKernelReady } from "../../canvas/geometry_kernel/ready_kernel";
import { BoundsAccumulator, type Rect } from "../../canvas/cubic_bounds";
import { nodePageBounds } from "../../canvas/node_geometry";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { groupDescendants } from "../../canvas/queries";
import { bundledFamilyOf } from "../../canvas/text/font_catalogue";
import { DocumentPainter } from "../document/document_painter";
import { backdropBlur, loadBlurKernel } from "../effects/blur_effects";
import { layerBlur } from "../scene/visual_bounds";
import { awaitDocumentFonts } from "../fonts/document_fonts";
import { bitmapSourcesOf, type ReadyBitmap } from "../basic/bitmap_sources";
import { ExportError, throwIfCancelled, untilCancelled } from "./export_errors";

// The off-screen render every raster export starts from: a rectangle of a
// page, or a set of nodes, painted at a scale onto a transparent or coloured
// background, returned as a canvas so that each format encodes it once. It
// waits for the pictures and fonts the nodes need (within a time limit) and
// says which were not ready, so that an export never leaves them out silently.

/** Both engines give a canvas over this many pixels of area that draws nothing and encodes to nothing. */
export const MAX_CANVAS_AREA = 16384 * 16384;
/** The longest side either engine accepts for a canvas. */
export const MAX_CANVAS_SIDE = 32767;
export const DEFAULT_READY_TIMEOUT_MS = 10_000;

/** Loads one picture by its key; the node is the one that asked, for a fallback source. */
export type BitmapLoader = (key: string, node: CanvasNode) => Promise<ReadyBitmap | null>;

export interface ExportRenderRequest {
  readonly doc: CanvasDocument;
  /** The page rectangle to render, in document units; default: the export box of the page or of the nodes. */
  readonly rect?: Rect;
  /** Render only these nodes and their descendants. */
  readonly nodeIds?: readonly string[];
  /** Output pixels per document unit. */
  readonly scale: number;
  /** A CSS colour painted under everything, or null for a transparent background. */
  readonly background: string | null;
  readonly loadBitmap?: BitmapLoader;
  /** Whether to wait for the faces the texts ask for (default true). */
  readonly fonts?: boolean;
  readonly timeoutMs?: number;
  readonly signal?: AbortSignal;
}

export interface NotReady {
  readonly kind: "bitmap" | "font";
  /** The picture key or the CSS font. */
  readonly what: string;
  readonly nodeId: string;
}

export interface ExportRender {
  readonly canvas: HTMLCanvasElement;
  readonly width: number;
  readonly height: number;
  readonly rect: Rect;
  readonly notReady: readonly NotReady[];
}

/** Pixel size of a rectangle at a scale: each side rounded, at least 1. */
export function renderedSize(rect: Rect, scale: number): { width: number; height: number } {
  return { width: Math.max(1, Math.round(rect.width * scale)), height: Math.max(1, Math.round(rect.height * scale)) };
}

/** Whether both engines can draw and encode a canvas of this size. */
export function canvasSizeFits(width: number, height: number): boolean {
  return width <= MAX_CANVAS_SIDE && height <= MAX_CANVAS_SIDE && width * height <= MAX_CANVAS_AREA;
}

/** The nodes asked for plus all their descendants, in the page's stacking order. */
export function nodesWithDescendants(doc: CanvasDocument, ids: readonly string[]): CanvasNode[] {
  const wanted = new Set<string>();
  for (const id of ids) {
    wanted.add(id);
    for (const child of groupDescendants(doc, id)) wanted.add(child.id);
  }
  return doc.nodes.filter((n) => wanted.has(n.id));
}

/** The union of the visual boxes of nodes; null when there are none. */
export function nodesExportBounds(nodes: readonly CanvasNode[]): Rect | null {
  const bounds = new BoundsAccumulator();
  for (const node of nodes) {
    const r = nodePageBounds(node);
    bounds.add(r.x, r.y);
    bounds.add(r.x + r.width, r.y + r.height);
  }
  return bounds.empty ? null : bounds.rect();
}

/** What an export of the whole page covers: the page box (its crop when set), or for a canvas root the union of its top-level nodes. */
export function pageExportRect(doc: CanvasDocument): Rect {
  if (doc.isCanvasRoot === true) {
    const top = doc.nodes.filter((n) => typeof n.parentId !== "string" && n.visible !== false);
    return nodesExportBounds(top) ?? { x: 0, y: 0, width: doc.width, height: doc.height };
  }
  const crop = doc.crop as Partial<Rect> | undefined;
  if (crop && [crop.x, crop.y, crop.width, crop.height].every((v) => typeof v === "number" && Number.isFinite(v)) && crop.width! > 0 && crop.height! > 0) {
    return { x: crop.x!, y: crop.y!, width: crop.width!, height: crop.height! };
  }
  return { x: 0, y: 0, width: doc.width, height: doc.height };
}

function withTimeout<T>(work: Promise<T>, ms: number, fallback: T): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<T>((resolve) => (timer = setTimeout(() => resolve(fallback), ms)));
  return Promise.race([work.catch(() => fallback), late]).finally(() => clearTimeout(timer));
}

const URL_PREFIXES = ["data:image/", "blob:", "http://", "https://"];
const isLoadableUrl = (text: string) => URL_PREFIXES.some((p) => text.toLowerCase().startsWith(p));

/** Decodes a picture from a data, blob or web URL through an image element (which the page's policy allows for pictures). */
export async function loadBitmapFromUrl(url: string): Promise<ReadyBitmap | null> {
  if (!isLoadableUrl(url)) return null;
  const image = new Image();
  image.decoding = "async";
  image.src = url;
  await image.decode();
  return image.naturalWidth > 0 ? { image, width: image.naturalWidth, height: image.naturalHeight } : null;
}

/** The default loader: a URL key loads itself; an asset key falls back to the image node's source URL. */
export const urlBitmapLoader: BitmapLoader = async (key, node) => {
  if (isLoadableUrl(key)) return loadBitmapFromUrl(key);
  return typeof node.src === "string" ? loadBitmapFromUrl(node.src) : null;
};

/** Loads every picture and face the nodes draw; resolves the loaded pictures and what was not ready in time. */
export async function prepareNodes(
  nodes: readonly CanvasNode[],
  options: Pick<ExportRenderRequest, "loadBitmap" | "fonts" | "timeoutMs">,
): Promise<{ bitmaps: Map<string, ReadyBitmap>; notReady: NotReady[] }> {
  const loadBitmap = options.loadBitmap ?? urlBitmapLoader;
  const timeout = options.timeoutMs ?? DEFAULT_READY_TIMEOUT_MS;
  const bitmaps = new Map<string, ReadyBitmap>();
  const notReady: NotReady[] = [];
  const pictureJobs = new Map<string, { node: CanvasNode; job: Promise<ReadyBitmap | null> }>();
  for (const node of nodes) {
    for (const key of bitmapSourcesOf(node)) {
      if (!pictureJobs.has(key)) pictureJobs.set(key, { node, job: withTimeout(loadBitmap(key, node), timeout, null) });
    }
  }
  // Every face the texts ask for loads once with all of its texts, alongside the pictures.
  const fonts = options.fonts === false ? Promise.resolve({ fellBack: [] as readonly string[] }) : awaitDocumentFonts(nodes, { timeoutMs: timeout });
  for (const [key, { node, job }] of pictureJobs) {
    const bitmap = await job;
    if (bitmap) bitmaps.set(key, bitmap);
    else notReady.push({ kind: "bitmap", what: key.startsWith("data:") ? `${key.slice(0, 32)}…` : key, nodeId: node.id });
  }
  for (const family of (await fonts).fellBack) {
    const node = nodes.find((n) => n.kind === "text" && typeof n.fontFamily === "string" && bundledFamilyOf(n.fontFamily) === family) ?? nodes.find((n) => n.kind === "text");
    notReady.push({ kind: "font", what: family, nodeId: node?.id ?? "" });
  }
  return { bitmaps, notReady };
}

/** A canvas for export: read back often (encoders do), which both engines draw far faster into. */
export function exportCanvas(width: number, height: number): { canvas: HTMLCanvasElement; context: CanvasRenderingContext2D } {
  if (typeof document === "undefined") throw new ExportError("CANVAS_UNAVAILABLE");
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (!context) throw new ExportError("CANVAS_CONTEXT_UNAVAILABLE");
  return { canvas, context };
}

/** Whether the painter draws part of a node through the engine's raster kernel (which it skips until the kernel has loaded). */
function needsRasterKernel(node: CanvasNode): boolean {
  return layerBlur(node) > 0 || backdropBlur(node) > 0 || node.effects !== undefined || normalizeBlendMode(node.blendMode) !== DEFAULT_BLEND_MODE;
}

/** Renders a rectangle of a page, or a node set, at a scale; refuses sizes no canvas can hold before drawing anything. */
export async function renderForExport(request: ExportRenderRequest): Promise<ExportRender> {
  const { doc, scale } = request;
  if (!(Number.isFinite(doc.width) && doc.width > 0 && Number.isFinite(doc.height) && doc.height > 0 && Array.isArray(doc.nodes))) {
    throw new ExportError("EXPORT_DOCUMENT_INVALID");
  }
  if (!(Number.isFinite(scale) && scale > 0)) throw new ExportError("EXPORT_DOCUMENT_INVALID", "scale");
  const subset = request.nodeIds === undefined ? null : nodesWithDescendants(doc, request.nodeIds);
  if (subset !== null && subset.length === 0) throw new ExportError("EXPORT_SELECTION_EMPTY");
  const rect = request.rect ?? (subset ? nodesExportBounds(subset) : null) ?? pageExportRect(doc);
  const { width, height } = renderedSize(rect, scale);
  if (!canvasSizeFits(width, height)) throw new ExportError("EXPORT_TOO_LARGE", `${width} × ${height}`);
  throwIfCancelled(request.signal);

  const ancestry = ancestryOf(doc.nodes);
  const drawn = (subset ?? doc.nodes).filter((n) => n.visible !== false && !ancestry.flags(n).hidden);
  // Waiting for pictures and faces can take up to the time limit: a cancel ends the wait at once.
  const { bitmaps, notReady } = await untilCancelled(prepareNodes(drawn, request), request.signal);
  // The painter draws combined shapes only once the geometry kernel is there: an export waits for it rather than leave them out.
  if (drawn.some((n) => n.kind === "boolean")) await untilCancelled(whenGeometryKernelReady(), request.signal);
  // Blurs, effect planes and per-pixel blend modes are drawn by the engine's raster kernel, likewise awaited.
  if (drawn.some(needsRasterKernel)) await untilCancelled(loadBlurKernel(), request.signal);

  const { canvas, context } = exportCanvas(width, height);
  const page = subset ? { ...doc, nodes: subset } : doc;
  // The board's own document painter at full quality without its chrome, so clipping runs, frames and container units look as on the board.
  new DocumentPainter().paint(context, {
    doc: page,
    viewport: { zoom: scale, panX: -rect.x * scale, panY: -rect.y * scale },
    dpr: 1,
    stageWidth: width,
    stageHeight: height,
    cullOffscreen: true,
    pageBackground: false,
    artworkOnly: true,
    fullResolution: true,
    bitmapOf: (key) => bitmaps.get(key) ?? null,
  });
  if (request.background !== null) {
    // The painter starts by clearing its board, so the background goes under what it drew.
    context.save();
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.globalCompositeOperation = "destination-over";
    context.globalAlpha = 1;
    context.fillStyle = request.background;
    context.fillRect(0, 0, width, height);
    context.restore();
  }
  return { canvas, width, height, rect, notReady };
}

/** One node alone, at a scale, on a transparent background: the SVG writer's picture of what SVG cannot say. */
export async function rasterOf(doc: CanvasDocument, node: CanvasNode, scale: number, options: Pick<ExportRenderRequest, "loadBitmap" | "fonts" | "timeoutMs" | "signal"> = {}): Promise<ExportRender> {
  return renderForExport({ doc, nodeIds: [node.id], scale, background: null, ...options });
}
