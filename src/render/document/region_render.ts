// Off-stage renders through the document painter: a rectangle of a page at a
// scale as an encoded picture (a JPEG flattened on the page's background, or
// white where it has none), and the artwork alone fitted into a box for a
// thumbnail. Both draw at full quality and without editing chrome.

import type { CanvasDocument } from "../../canvas/nodes";
import type { Rect } from "../../canvas/pages";
import type { BitmapLookup } from "../basic/bitmap_sources";
import type { RegionRender } from "../painter";
import { DocumentPainter } from "./document_painter";

export type RegionFormat = "png" | "jpeg";

function canvasOf(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

/** Paints the page's artwork into a new canvas of `width` × `height` under a camera. */
function paintArtworkCanvas(doc: CanvasDocument, width: number, height: number, zoom: number, panX: number, panY: number, bitmapOf?: BitmapLookup): HTMLCanvasElement {
  const canvas = canvasOf(width, height);
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("No 2-D context for an off-stage render");
  new DocumentPainter().paint(ctx, {
    doc,
    viewport: { zoom, panX, panY },
    dpr: 1,
    stageWidth: width,
    stageHeight: height,
    cullOffscreen: true,
    pageBackground: true,
    artworkOnly: true,
    fullResolution: true,
    bitmapOf,
  });
  return canvas;
}

/** The colour a JPEG is flattened on: the page's background, else white. */
export function jpegBackdrop(doc: CanvasDocument): string {
  const colour = doc.backgroundColor;
  return typeof colour === "string" && colour !== "" && colour !== "transparent" ? colour : "#ffffff";
}

/** Renders a page rectangle (document units) at a scale as a PNG, or as a JPEG flattened on the page's background or white. */
export function renderRegion(doc: CanvasDocument, bounds: Rect, scale: number, format: RegionFormat = "png", bitmapOf?: BitmapLookup): RegionRender {
  const s = scale > 0 && Number.isFinite(scale) ? scale : 1;
  const width = Math.max(1, Math.round(bounds.width * s));
  const height = Math.max(1, Math.round(bounds.height * s));
  let canvas = paintArtworkCanvas(doc, width, height, s, -bounds.x * s, -bounds.y * s, bitmapOf);
  if (format === "jpeg") {
    const flat = canvasOf(width, height);
    const ctx = flat.getContext("2d");
    if (!ctx) throw new Error("No 2-D context for an off-stage render");
    ctx.fillStyle = jpegBackdrop(doc);
    ctx.fillRect(0, 0, width, height);
    ctx.drawImage(canvas, 0, 0);
    canvas = flat;
  }
  return { dataUrl: canvas.toDataURL(format === "jpeg" ? "image/jpeg" : "image/png"), width, height, bounds: { ...bounds } };
}

/** The page's artwork fitted (centred, aspect kept) into a `width` × `height` canvas, for a thumbnail. */
export function renderThumbnail(doc: CanvasDocument, width: number, height: number, bitmapOf?: BitmapLookup): HTMLCanvasElement {
  const w = Math.max(1, Math.round(width));
  const h = Math.max(1, Math.round(height));
  const zoom = Math.min(w / Math.max(1, doc.width), h / Math.max(1, doc.height));
  return paintArtworkCanvas(doc, w, h, zoom, (w - doc.width * zoom) / 2, (h - doc.height * zoom) / 2, bitmapOf);
}
