import { logWarning } from "../../base/log/sanitize";
import { ancestryOf } from "../../canvas/ancestry";
import type { Rect } from "../../canvas/cubic_bounds";
import { normalizeBlendMode, DEFAULT_BLEND_MODE } from "../../canvas/blend_mode";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { booleanNodeOutline, type BooleanSourceRecord } from "../../canvas/geometry_kernel/boolean_outline";
import { whenGeometryKernelReady } from "../../canvas/geometry_kernel/ready_kernel";
import { parseMeshGradient } from "../../canvas/mesh_gradient";
import { meshRaster, type MeshSurface } from "../../canvas/mesh_raster";
import { paintsNothing } from "../../canvas/paint";
import { ExportError, throwIfCancelled, untilCancelled } from "./export_errors";
import { exportFileName, isExportFormat, saveTypeOf, uniqueFileNames, type ExportFormat } from "./export_formats";
import {
  exportCanvas,
  nodesExportBounds,
  nodesWithDescendants,
  pageExportRect,
  prepareNodes,
  rasterOf,
  renderForExport,
  renderedSize,
  canvasSizeFits,
  type BitmapLoader,
  type ExportRender,
} from "./export_render";
import { encodeCanvas } from "./raster_encode";
import { rgbaToPdf } from "./raster_pdf";
import { mayDrawPictures, needsRaster, paintsOf, writeSvg, type SvgBitmap, type SvgRaster } from "./svg_writer";

// One export of a page, a selection or the page's slices, from the document
// to the bytes of each file and the name each is saved under.

export type ExportRange = "frame" | "selection" | "slices";

export interface ExportRequest {
  readonly format: string;
  /** 0.5 … 1, JPEG and WebP only. */
  readonly quality?: number;
  readonly scale: number;
  readonly range: ExportRange;
  readonly transparent: boolean;
  /** The export name (the project's or page's) the file names start from. */
  readonly name: string;
  readonly selectedIds?: readonly string[];
  readonly loadBitmap?: BitmapLoader;
  readonly timeoutMs?: number;
  readonly signal?: AbortSignal;
}

export interface ExportFile {
  readonly name: string;
  readonly mime: string;
  readonly bytes: Uint8Array;
  /** Pixel size for rasters and PDF; the view box for SVG. */
  readonly width: number;
  readonly height: number;
}

export interface ExportOutput {
  readonly files: readonly ExportFile[];
  /** What was not ready or could not be written, for the person exporting to see. */
  readonly warnings: readonly string[];
}

const RASTERS = new Set(["png", "jpeg", "webp"]);

/** Whether the transparent option starts on: off when any node blends other than normally. */
export function defaultTransparent(doc: CanvasDocument): boolean {
  return !doc.nodes.some((n) => n.visible !== false && normalizeBlendMode(n.blendMode) !== DEFAULT_BLEND_MODE);
}

/** The colour under an opaque export: the page's, else white. */
export function exportBackground(doc: CanvasDocument): string {
  return typeof doc.backgroundColor === "string" && !paintsNothing(doc.backgroundColor) ? doc.backgroundColor : "#ffffff";
}

/** The visible region nodes of a page: its slices. */
export function sliceNodes(doc: CanvasDocument): CanvasNode[] {
  const ancestry = ancestryOf(doc.nodes);
  return doc.nodes.filter((n) => n.kind === "region" && n.visible !== false && !ancestry.flags(n).hidden);
}

function sliceLabel(node: CanvasNode): string {
  for (const field of [node.label, node.name]) if (typeof field === "string" && field.trim() !== "") return field.trim();
  return `slice-${node.id}`;
}

/** The document as exports draw it: region nodes mark slices and are never drawn. */
function drawableDocument(doc: CanvasDocument): CanvasDocument {
  return doc.nodes.some((n) => n.kind === "region") ? { ...doc, nodes: doc.nodes.filter((n) => n.kind !== "region") } : doc;
}

function validate(doc: unknown): asserts doc is CanvasDocument {
  const d = doc as Partial<CanvasDocument> | null;
  if (!d || !(Number.isFinite(d.width) && d.width! > 0 && Number.isFinite(d.height) && d.height! > 0) || !Array.isArray(d.nodes)) {
    throw new ExportError("EXPORT_DOCUMENT_INVALID");
  }
}

/**
 * What the person exporting must see: pictures left out. A face that fell back
 * still draws its text (and a stack's later family is often the one meant), so
 * it is logged rather than held up as a fault.
 */
function notReadyWarnings(render: Pick<ExportRender, "notReady">): string[] {
  for (const n of render.notReady) if (n.kind === "font") logWarning(`[export] Font not loaded, drawn with a fallback: ${n.what}`);
  return render.notReady.filter((n) => n.kind === "bitmap").map((n) => `Picture not loaded, left out: ${n.what}`);
}

async function encodeRaster(canvas: HTMLCanvasElement, format: ExportFormat, quality: number | undefined): Promise<Uint8Array> {
  if (format === "pdf") {
    const context = canvas.getContext("2d", { willReadFrequently: true });
    if (!context) throw new ExportError("CANVAS_CONTEXT_UNAVAILABLE");
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height);
    return rgbaToPdf(pixels.data, canvas.width, canvas.height);
  }
  const blob = await encodeCanvas(canvas, format as "png" | "jpeg" | "webp", quality);
  return new Uint8Array(await blob.arrayBuffer());
}

function canvasDataUrl(canvas: HTMLCanvasElement): string {
  const url = canvas.toDataURL("image/png");
  if (url.length <= 6) throw new ExportError("EXPORT_TOO_LARGE");
  return url;
}

/** Every picture the nodes draw, as data URLs the SVG file can hold. */
async function svgBitmaps(nodes: readonly CanvasNode[], options: SvgOptions): Promise<{ bitmaps: Map<string, SvgBitmap>; warnings: string[] }> {
  const { bitmaps: loaded, notReady } = await untilCancelled(
    prepareNodes(
      nodes.filter(mayDrawPictures),
      { loadBitmap: options.loadBitmap, timeoutMs: options.timeoutMs, fonts: false },
    ),
    options.signal,
  );
  const bitmaps = new Map<string, SvgBitmap>();
  for (const [key, bitmap] of loaded) {
    // Raster data URLs go in as they are; anything else (an SVG picture may name outside resources) is redrawn.
    if (/^data:image\/(png|jpeg|webp|gif)[;,]/i.test(key)) {
      bitmaps.set(key, { dataUrl: key, width: bitmap.width, height: bitmap.height });
      continue;
    }
    // Anything else (an asset id, a blob: or web address) is drawn into a PNG so that the file holds the picture itself.
    const { canvas, context } = exportCanvas(bitmap.width, bitmap.height);
    context.drawImage(bitmap.image, 0, 0);
    bitmaps.set(key, { dataUrl: canvasDataUrl(canvas), width: bitmap.width, height: bitmap.height });
  }
  return { bitmaps, warnings: notReadyWarnings({ notReady }) };
}

/** The pictures of the mesh gradients the nodes paint, by paint text. */
function meshPictures(nodes: readonly CanvasNode[]): Map<string, SvgBitmap> {
  const pictures = new Map<string, SvgBitmap>();
  for (const node of nodes) {
    for (const entry of paintsOf(node)) {
      if (!entry.visible || pictures.has(entry.fill)) continue;
      const mesh = parseMeshGradient(entry.fill);
      if (!mesh) continue;
      const surface = meshRaster(mesh.points, mesh.blur, 1, (width, height) => exportCanvas(width, height).canvas as unknown as MeshSurface) as unknown as HTMLCanvasElement;
      pictures.set(entry.fill, { dataUrl: canvasDataUrl(surface), width: surface.width, height: surface.height });
    }
  }
  return pictures;
}

/** The page-space outlines of the boolean nodes, through the geometry kernel (loaded only when one is there). */
async function booleanOutlines(nodes: readonly CanvasNode[]): Promise<Map<string, readonly (readonly { x: number; y: number }[])[]>> {
  const outlines = new Map<string, readonly (readonly { x: number; y: number }[])[]>();
  const booleans = nodes.filter((n) => n.kind === "boolean" && Array.isArray(n.sources));
  if (booleans.length === 0) return outlines;
  const kernel = await whenGeometryKernelReady();
  for (const node of booleans) {
    outlines.set(node.id, booleanNodeOutline(kernel, { x: node.x, y: node.y, operation: String(node.operation), sources: node.sources as readonly BooleanSourceRecord[] }));
  }
  return outlines;
}

export interface SvgOptions {
  /** Only these nodes and their descendants. */
  readonly nodeIds?: readonly string[];
  /** The box the file shows; default the nodes' (or the page's) export box. */
  readonly box?: Rect;
  readonly transparent: boolean;
  readonly loadBitmap?: BitmapLoader;
  readonly timeoutMs?: number;
  readonly signal?: AbortSignal;
}

// One measuring context for every SVG the application writes: text layouts are
// kept per context, so a page's texts are measured once, not on every export
// or clipboard copy.
let svgMeasure: CanvasRenderingContext2D | null | undefined;

function svgMeasureContext(): CanvasRenderingContext2D | null {
  if (svgMeasure === undefined) svgMeasure = typeof document === "undefined" ? null : document.createElement("canvas").getContext("2d");
  return svgMeasure;
}

/** The SVG text of a page or of some of its nodes, with every picture embedded, and what was left out. */
export async function svgOfDocument(doc: CanvasDocument, options: SvgOptions): Promise<{ svg: string; box: Rect; warnings: string[] }> {
  const { nodeIds } = options;
  const nodes = nodeIds ? nodesWithDescendants(doc, nodeIds) : doc.nodes;
  const box = options.box ?? (nodeIds ? nodesExportBounds(nodes) : null) ?? pageExportRect(doc);
  const { bitmaps, warnings } = await svgBitmaps(nodes, options);
  throwIfCancelled(options.signal);
  const rasters = new Map<string, SvgRaster>();
  for (const node of nodes) {
    if (!needsRaster(node)) continue;
    const render = await rasterOf(doc, node, 2, { loadBitmap: options.loadBitmap, timeoutMs: options.timeoutMs, signal: options.signal });
    rasters.set(node.id, { dataUrl: canvasDataUrl(render.canvas), width: render.width, height: render.height, box: render.rect });
  }
  const meshes = meshPictures(nodes);
  const outlines = await booleanOutlines(nodes);
  throwIfCancelled(options.signal);
  const measure = svgMeasureContext();
  const svg = writeSvg(doc, {
    bitmapOf: (key) => bitmaps.get(key) ?? null,
    rasterOf: (node) => rasters.get(node.id) ?? null,
    meshPictureOf: (paint) => meshes.get(paint) ?? null,
    booleanOutlineOf: (node) => outlines.get(node.id) ?? null,
    measureCtx: measure,
    transparent: options.transparent,
    viewBox: box,
    ...(nodeIds ? { nodeIds } : {}),
    warnings,
  });
  return { svg, box, warnings };
}

async function svgFile(doc: CanvasDocument, request: ExportRequest, nodeIds: readonly string[] | undefined, box: Rect, name: string): Promise<{ file: ExportFile; warnings: string[] }> {
  const { svg, warnings } = await svgOfDocument(doc, { ...(nodeIds ? { nodeIds } : {}), box, transparent: request.transparent, loadBitmap: request.loadBitmap, timeoutMs: request.timeoutMs, signal: request.signal });
  return { file: { name, mime: "image/svg+xml", bytes: new TextEncoder().encode(svg), width: box.width, height: box.height }, warnings };
}

function selectionName(doc: CanvasDocument, ids: readonly string[], fallback: string): string {
  if (ids.length !== 1) return "Selection";
  const node = doc.nodes.find((n) => n.id === ids[0]);
  for (const field of [node?.name, node?.label]) if (typeof field === "string" && field.trim() !== "") return field;
  return fallback;
}

async function exportSlices(doc: CanvasDocument, request: ExportRequest, format: ExportFormat): Promise<ExportOutput> {
  if (!RASTERS.has(format)) throw new ExportError("EXPORT_FORMAT_UNSUPPORTED");
  const slices = sliceNodes(doc);
  if (slices.length === 0) throw new ExportError("EXPORT_SELECTION_EMPTY");
  const rect = pageExportRect(doc);
  const transparent = request.transparent && format !== "jpeg";
  const render = await renderForExport({
    doc: drawableDocument(doc),
    rect,
    scale: request.scale,
    background: transparent ? null : exportBackground(doc),
    loadBitmap: request.loadBitmap,
    timeoutMs: request.timeoutMs,
    signal: request.signal,
  });
  const names = uniqueFileNames(slices.map((s) => exportFileName(`${request.name}-${sliceLabel(s).replace(/[\\/:*?"<>|]/g, "_")}`, format, request.scale)));
  const files: ExportFile[] = [];
  for (const [i, slice] of slices.entries()) {
    throwIfCancelled(request.signal);
    const { width, height } = renderedSize(slice, request.scale);
    const { canvas, context } = exportCanvas(width, height);
    context.drawImage(render.canvas, Math.round((slice.x - rect.x) * request.scale), Math.round((slice.y - rect.y) * request.scale), width, height, 0, 0, width, height);
    files.push({ name: names[i]!, mime: saveTypeOf(format)!.mime, bytes: await encodeRaster(canvas, format, request.quality), width, height });
  }
  return { files, warnings: notReadyWarnings(render) };
}

/** Runs one export and returns its files; fails with one of the export error codes. */
export async function exportDocument(source: unknown, request: ExportRequest): Promise<ExportOutput> {
  validate(source);
  const format = request.format === "jpg" ? "jpeg" : request.format;
  if (!isExportFormat(format)) throw new ExportError("EXPORT_FORMAT_UNSUPPORTED");
  throwIfCancelled(request.signal);
  if (request.range === "slices") return exportSlices(source, request, format);
  const doc = drawableDocument(source);
  const scale = format === "svg" || format === "pdf" ? 1 : request.scale;
  const transparent = request.transparent && format !== "jpeg";
  let ids: readonly string[] | undefined;
  let name = request.name;
  if (request.range === "selection") {
    const known = new Set(doc.nodes.map((n) => n.id));
    ids = (request.selectedIds ?? []).filter((id) => known.has(id));
    const drawn = ids.length === 0 ? [] : nodesWithDescendants(doc, ids).filter((n) => n.visible !== false && !ancestryOf(doc.nodes).flags(n).hidden);
    if (drawn.length === 0) throw new ExportError("EXPORT_SELECTION_EMPTY");
    name = selectionName(doc, ids, name);
  }
  const box = (ids ? nodesExportBounds(nodesWithDescendants(doc, ids)) : null) ?? pageExportRect(doc);
  const { width: pw, height: ph } = renderedSize(box, scale);
  // An SVG needs no canvas of its size (its pictures are drawn at their own).
  if (format !== "svg" && !canvasSizeFits(pw, ph)) throw new ExportError("EXPORT_TOO_LARGE", `${pw} × ${ph}`);
  const fileName = exportFileName(name, format, scale);
  let file: ExportFile;
  let warnings: string[] = [];
  if (format === "svg") {
    ({ file, warnings } = await svgFile(doc, request, ids, box, fileName));
  } else {
    const render = await renderForExport({
      doc,
      rect: box,
      ...(ids ? { nodeIds: ids } : {}),
      scale,
      background: transparent ? null : exportBackground(doc),
      loadBitmap: request.loadBitmap,
      timeoutMs: request.timeoutMs,
      signal: request.signal,
    });
    throwIfCancelled(request.signal);
    warnings = notReadyWarnings(render);
    file = { name: fileName, mime: saveTypeOf(format)!.mime, bytes: await encodeRaster(render.canvas, format, request.quality), width: render.width, height: render.height };
  }
  throwIfCancelled(request.signal);
  if (file.bytes.length <= 6) throw new ExportError("EXPORT_TOO_LARGE");
  return { files: [file], warnings: [...warnings] };
}
