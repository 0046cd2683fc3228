import type { CanvasNode } from "../../canvas/nodes";
import { fillKind, paintList, type PaintEntry } from "../../canvas/paint";

// Where the pictures a node draws come from: an image node's stored asset or
// source URL, and each image paint's asset or URL. One key names one picture,
// so a painter and an exporter that waits for pictures agree on what to load.

/** The key of an image node's picture: its asset id when it has one, else its source URL; null when it has neither. */
export function imageNodeSource(node: CanvasNode): string | null {
  if (typeof node.imageId === "string" && node.imageId !== "") return node.imageId;
  return typeof node.src === "string" && node.src !== "" ? node.src : null;
}

/** The key of an image paint's picture, or null for a paint that is not an image. */
export function imagePaintSource(entry: PaintEntry): string | null {
  if (fillKind(entry.fill) !== "image") return null;
  return entry.imageId !== undefined && entry.imageId !== "" ? entry.imageId : entry.fill.trim();
}

/** Every picture key a node draws (its own picture first, then its visible image paints, then its layer mask). */
export function bitmapSourcesOf(node: CanvasNode): string[] {
  const keys: string[] = [];
  if (node.kind === "image") {
    const own = imageNodeSource(node);
    if (own !== null) keys.push(own);
  } else {
    for (const entry of paintList(node)) {
      if (!entry.visible) continue;
      const key = imagePaintSource(entry);
      if (key !== null && !keys.includes(key)) keys.push(key);
    }
  }
  if (typeof node.maskId === "string" && node.maskId !== "" && !keys.includes(node.maskId)) keys.push(node.maskId);
  return keys;
}

/** A picture ready to draw, with its size in pixels. */
export interface ReadyBitmap {
  readonly image: CanvasImageSource;
  /** The picture's own size (crops and placements are given in these pixels). */
  readonly width: number;
  readonly height: number;
  /**
   * The picture's raster levels (src/render/images/), when it was decoded by
   * the bitmap cache; `image` may then hold fewer pixels than `width` says
   * (capped for display), and is drawn through the levels.
   */
  readonly levels?: { levelFor(displayScale: number, fullResolution?: boolean): 0 | 1 | 2; level(level: 0 | 1 | 2): { image: CanvasImageSource; scale: number } };
}

/** Looks a picture up by its key; null when it is not loaded. */
export type BitmapLookup = (key: string) => ReadyBitmap | null;
