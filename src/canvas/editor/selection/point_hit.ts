import type { Point } from "../../cubic_bounds";
import type { CanvasDocument, CanvasNode } from "../../nodes";
import { pageToLocal } from "../../node_geometry";
import { isFrameNode } from "../../queries";
import { isFiniteNumber } from "../../records";
import type { SpatialQuery } from "../spatial_index";
import { isCanvasSelectable } from "./click_units";

// Which nodes a click lands on. The spatial index answers by visual bounds,
// which hold empty corners (an ellipse's, a turned box's); each candidate is
// then tested on its own shape, carried into the node's unturned, unsheared
// box, so only a point on the drawn shape selects it.

/** How far, in screen pixels, a click may fall beside a thin shape and still take it. */
export const HIT_SLOP_PX = 4;

const lineEnds = (node: CanvasNode): [Point, Point] | null => {
  if (node.kind !== "path" || node.line !== true || !Array.isArray(node.points) || node.points.length !== 2) return null;
  const [a, b] = node.points as unknown[];
  const point = (p: unknown): Point | null => (Array.isArray(p) && isFiniteNumber(p[0]) && isFiniteNumber(p[1]) ? { x: p[0], y: p[1] } : null);
  const start = point(a);
  const end = point(b);
  return start && end ? [start, end] : null;
};

function segmentDistance(p: Point, a: Point, b: Point): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const length = dx * dx + dy * dy;
  const t = length === 0 ? 0 : Math.min(1, Math.max(0, ((p.x - a.x) * dx + (p.y - a.y) * dy) / length));
  return Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

/** Whether a page point lies on the node's shape; `slop` (document units) widens thin shapes only. */
export function nodeHitsPoint(node: CanvasNode, point: Point, slop = 0): boolean {
  const local = pageToLocal(node, point.x, point.y);
  const { width: w, height: h } = node;
  const ends = lineEnds(node);
  if (ends) {
    const half = isFiniteNumber(node.strokeWidth) ? node.strokeWidth / 2 : 0;
    return segmentDistance(local, ends[0], ends[1]) <= Math.max(half, slop);
  }
  if (node.kind === "ellipse" && w > 0 && h > 0 && node.perspectiveQuad === undefined) {
    const nx = (local.x - w / 2) / (w / 2);
    const ny = (local.y - h / 2) / (h / 2);
    return nx * nx + ny * ny <= 1;
  }
  // A box thinner than the slop is widened to it, so a hairline can still be clicked.
  const padX = w < 2 * slop ? slop : 0;
  const padY = h < 2 * slop ? slop : 0;
  return local.x >= -padX && local.y >= -padY && local.x <= w + padX && local.y <= h + padY;
}

/**
 * Every selectable node under a page point, topmost first: the index's
 * candidates (document order) refined by shape. A plain group is hit through
 * its children only; a frame by its own box.
 */
export function nodesAtPoint(doc: CanvasDocument, index: SpatialQuery, point: Point, slop = 0): CanvasNode[] {
  const candidates = index.pointQuery(point, slop);
  const hits: CanvasNode[] = [];
  for (let i = candidates.length - 1; i >= 0; i--) {
    const node = candidates[i]!.node;
    if (node.kind === "group" && !isFrameNode(node)) continue;
    if (nodeHitsPoint(node, point, slop) && isCanvasSelectable(doc, node)) hits.push(node);
  }
  return hits;
}

/** The topmost selectable node under a page point, or null. */
export function nodeAtPoint(doc: CanvasDocument, index: SpatialQuery, point: Point, slop = 0): CanvasNode | null {
  return nodesAtPoint(doc, index, point, slop)[0] ?? null;
}
