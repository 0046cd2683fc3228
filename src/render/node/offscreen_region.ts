// Where a node's offscreen work (custom blending, layer masks) happens on the
// device. A node's whole device box can be far larger than anything shown (a
// 5,000-unit node at zoom 8 is 40,000 pixels a side), and a canvas past the
// engines' limits draws nothing without an error: the region is first cut to
// the target and its clip, then split into pieces no larger than a bound.

import type { PixelRect } from "../effects/blur_effects";

/** The longest side of one offscreen piece, well inside every engine's canvas limits. */
export const OFFSCREEN_PIECE_SIDE = 2048;

/** A rectangle holding every device box a transform can give (far past any canvas), to cut regions from. */
export const ANY_DEVICE_RECT: PixelRect = { x: -1e9, y: -1e9, width: 2e9, height: 2e9 };

/** The overlap of two whole-pixel rectangles (empty when they do not meet). */
export function intersectRects(a: PixelRect, b: PixelRect): PixelRect {
  const x0 = Math.max(a.x, b.x);
  const y0 = Math.max(a.y, b.y);
  const x1 = Math.min(a.x + a.width, b.x + b.width);
  const y1 = Math.min(a.y + a.height, b.y + b.height);
  return { x: x0, y: y0, width: Math.max(0, x1 - x0), height: Math.max(0, y1 - y0) };
}

/**
 * The device pixels an offscreen step may touch: the node's device box cut to
 * the target's surface and, when the frame clips, to the clip's device
 * rectangle. Whole pixels, never more than the target has.
 */
export function offscreenRegion(nodeDeviceBox: PixelRect, surface: PixelRect, clip?: PixelRect | null): PixelRect {
  const onSurface = intersectRects(nodeDeviceBox, surface);
  return clip ? intersectRects(onSurface, clip) : onSurface;
}

/** The region split into rows and columns of pieces at most `side` pixels a side, covering it exactly once. */
export function offscreenPieces(region: PixelRect, side = OFFSCREEN_PIECE_SIDE): PixelRect[] {
  if (region.width <= 0 || region.height <= 0) return [];
  const pieces: PixelRect[] = [];
  for (let y = region.y; y < region.y + region.height; y += side) {
    for (let x = region.x; x < region.x + region.width; x += side) {
      pieces.push({ x, y, width: Math.min(side, region.x + region.width - x), height: Math.min(side, region.y + region.height - y) });
    }
  }
  return pieces;
}
