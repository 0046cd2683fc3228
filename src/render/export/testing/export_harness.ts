import { booleanNodeOutline, type BooleanSourceRecord } from "../../../canvas/geometry_kernel/boolean_outline";
import { readyGeometryKernel } from "../../../canvas/geometry_kernel/ready_kernel";
import type { CanvasDocument } from "../../../canvas/nodes";
import { textLayoutCacheStats } from "../../../canvas/text/text_layout";
import { exportDocument, type ExportRequest } from "../export_document";
import { loadBitmapFromUrl, renderForExport } from "../export_render";
import { writeSvg, type SvgBitmap } from "../svg_writer";
import { mismatch } from "./pixel_mismatch";

// A page for browser tests of the export path: renders a document as the PNG
// export does and writes its SVG, then draws that SVG in the same engine, so a
// test compares the two pictures pixel by pixel.

export interface ExportKitResult {
  pngDataUrl: string;
  svg: string;
  width: number;
  height: number;
  /** Share of the drawn pixels (0 … 1) where the engine's drawing of the SVG differs from the PNG export by more than `threshold` in a channel. */
  chromiumMismatch: number;
  notReady: number;
  warnings: string[];
}

async function pixels(source: CanvasImageSource, width: number, height: number): Promise<Uint8ClampedArray> {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d", { willReadFrequently: true })!;
  context.fillStyle = "#ffffff";
  context.fillRect(0, 0, width, height);
  context.drawImage(source, 0, 0, width, height);
  return context.getImageData(0, 0, width, height).data;
}

async function compare(doc: CanvasDocument, pictures: Record<string, string>, threshold: number): Promise<ExportKitResult> {
  const bitmaps = new Map<string, SvgBitmap>();
  for (const [key, url] of Object.entries(pictures)) {
    const loaded = await loadBitmapFromUrl(url);
    if (loaded) bitmaps.set(key, { dataUrl: url, width: loaded.width, height: loaded.height });
  }
  const render = await renderForExport({
    doc,
    scale: 1,
    background: "#ffffff",
    loadBitmap: async (key) => (pictures[key] ? loadBitmapFromUrl(pictures[key]!) : null),
  });
  const warnings: string[] = [];
  // Combined shapes take their outline from the geometry kernel, which the render above has waited for.
  const kernel = doc.nodes.some((n) => n.kind === "boolean") ? readyGeometryKernel() : null;
  const svg = writeSvg(doc, {
    bitmapOf: (key) => bitmaps.get(key) ?? null,
    booleanOutlineOf: (n) => (kernel ? booleanNodeOutline(kernel, { x: n.x, y: n.y, operation: String(n.operation), sources: n.sources as readonly BooleanSourceRecord[] }) : null),
    measureCtx: document.createElement("canvas").getContext("2d"),
    transparent: true,
    viewBox: render.rect,
    warnings,
  });
  const image = new Image();
  image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
  await image.decode();
  const a = await pixels(render.canvas, render.width, render.height);
  const b = await pixels(image, render.width, render.height);
  const { off, inked } = mismatch(a, b, threshold);
  return {
    pngDataUrl: render.canvas.toDataURL("image/png"),
    svg,
    width: render.width,
    height: render.height,
    chromiumMismatch: off / Math.max(1, inked),
    notReady: render.notReady.length,
    warnings,
  };
}

/** Runs one export and answers each file's name, size, first bytes and pixels of its first row. */
async function run(doc: CanvasDocument, request: ExportRequest) {
  const output = await exportDocument(doc, request);
  return {
    warnings: output.warnings,
    files: output.files.map((f) => ({
      name: f.name, width: f.width, height: f.height, mime: f.mime, head: [...f.bytes.subarray(0, 16)], size: f.bytes.length,
      text: f.mime === "image/svg+xml" ? new TextDecoder().decode(f.bytes) : null,
    })),
  };
}

/**
 * Starts an export whose pictures never arrive and cancels it while it waits
 * for them: answers the error code it ended with and how often the loader was
 * asked, so a test sees the wait end at the cancel, not at the time limit.
 */
async function runCancelledWhileWaiting(doc: CanvasDocument, request: Omit<ExportRequest, "signal" | "loadBitmap">) {
  const controller = new AbortController();
  let asked = 0;
  const neverLoads = () => {
    asked++;
    // Cancel once the export is waiting: on the next turn, after the loader has been asked.
    setTimeout(() => controller.abort(), 0);
    return new Promise<never>(() => {});
  };
  try {
    const output = await exportDocument(doc, { ...request, timeoutMs: 10 * 60_000, loadBitmap: neverLoads, signal: controller.signal });
    return { code: null, asked, files: output.files.length };
  } catch (error) {
    return { code: (error as { code?: string }).code ?? String(error), asked, files: 0 };
  }
}

/** Exports the page as SVG twice: the text layouts the cache holds after each, and whether both files are the same. */
async function svgTwice(doc: CanvasDocument) {
  const request: ExportRequest = { format: "svg", scale: 1, range: "frame", transparent: false, name: "twice" };
  const first = await exportDocument(doc, request);
  const afterFirst = textLayoutCacheStats().entries;
  const second = await exportDocument(doc, request);
  const afterSecond = textLayoutCacheStats().entries;
  const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);
  return { afterFirst, afterSecond, same: text(first.files[0]!.bytes) === text(second.files[0]!.bytes), tspans: text(second.files[0]!.bytes).split("<tspan").length - 1 };
}

declare global {
  interface Window {
    exportKit?: { compare: typeof compare; run: typeof run; runCancelledWhileWaiting: typeof runCancelledWhileWaiting; svgTwice: typeof svgTwice };
  }
}

window.exportKit = { compare, run, runCancelledWhileWaiting, svgTwice };
