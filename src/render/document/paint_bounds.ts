// Where a node can put pixels, for culling: the visual bounds the spatial
// indexes keep (stroke, shadows, glow, layer blur) grown by what they leave
// out, so that no node that shows a pixel on the stage is ever culled.

import type { CanvasNode } from "../../canvas/nodes";
import { isFiniteNumber } from "../../canvas/records";
import { strokeStyle } from "../../canvas/stroke";
import { visualBounds, type BoundsBox } from "../scene/visual_bounds";

const DEFAULT_FONT_SIZE = 16;
/** Arrowheads are drawn at most this many stroke widths long (plus a fixed part for hairlines). */
const ARROW_WIDTHS = 6;
const ARROW_FIXED = 8;

function hasArrowhead(node: CanvasNode): boolean {
  for (const field of ["arrow", "startArrow", "endArrow", "arrowStart", "arrowEnd"]) {
    const value = node[field];
    if (value !== undefined && value !== null && value !== false && value !== "none") return true;
  }
  return false;
}

/**
 * How far a node may paint beyond its visual bounds: mitred joins of a path
 * reach miterLimit × width / 2 from the outline, arrowheads reach several
 * widths past a line's ends, and a text's glyphs (italics, descenders, a box
 * shorter than its lines) may cross its box by about a line.
 */
export function paintOutset(node: CanvasNode): number {
  const width = isFiniteNumber(node.strokeWidth) && node.strokeWidth > 0 ? node.strokeWidth : 0;
  let reach = 0;
  if (width > 0 && node.kind !== "rect" && node.kind !== "ellipse") {
    const style = strokeStyle(node);
    if (style.join === "miter") reach = Math.max(reach, (style.miterLimit * width) / 2);
  }
  if (hasArrowhead(node)) reach = Math.max(reach, ARROW_WIDTHS * Math.max(width, 1) + ARROW_FIXED);
  if (node.kind === "text") {
    const size = isFiniteNumber(node.fontSize) && node.fontSize > 0 ? node.fontSize : DEFAULT_FONT_SIZE;
    reach = Math.max(reach, 2 * size);
  }
  return reach;
}

/** The box a node can paint into, in page units. */
export function paintBounds(node: CanvasNode): BoundsBox {
  const box = visualBounds(node);
  const grow = paintOutset(node);
  return grow === 0 ? box : { minX: box.minX - grow, minY: box.minY - grow, maxX: box.maxX + grow, maxY: box.maxY + grow };
}

const outsetCache = new WeakMap<readonly CanvasNode[], number>();

/** The largest `paintOutset` of a node list (a search of visual bounds widened by it finds every node that paints there). */
export function largestPaintOutset(nodes: readonly CanvasNode[]): number {
  const known = outsetCache.get(nodes);
  if (known !== undefined) return known;
  let largest = 0;
  for (const node of nodes) largest = Math.max(largest, paintOutset(node));
  outsetCache.set(nodes, largest);
  return largest;
}
