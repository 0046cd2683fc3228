import type { Point, Rect } from "../../cubic_bounds";
import type { CanvasNode } from "../../nodes";
import { localToPage, pageToLocal } from "../../node_geometry";
import { isFiniteNumber, isPlainRecord } from "../../records";

// Whether a marquee rectangle touches a node: tested on the node's outline as
// drawn (rotated, sheared and flipped), exactly for ellipses, whose box
// corners a marquee may cover without touching the shape.

/** The node's outline on the page: its perspective quad when it has one, else its transformed box. */
function outlineOf(node: CanvasNode): Point[] {
  const quad = node.perspectiveQuad;
  if (Array.isArray(quad) && quad.length === 4 && quad.every((p) => isPlainRecord(p) && isFiniteNumber(p.x) && isFiniteNumber(p.y))) {
    return (quad as Point[]).map((p) => ({ x: p.x, y: p.y }));
  }
  const { width: w, height: h } = node;
  return [localToPage(node, 0, 0), localToPage(node, w, 0), localToPage(node, w, h), localToPage(node, 0, h)];
}

const inRect = (p: Point, r: Rect) => p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;

function inPolygon(p: Point, polygon: readonly Point[]): boolean {
  let inside = false;
  for (let i = 0, j = polygon.length - 1; i < polygon.length; j = i++) {
    const a = polygon[i]!;
    const b = polygon[j]!;
    if (a.y > p.y !== b.y > p.y && p.x < ((b.x - a.x) * (p.y - a.y)) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

const cross = (o: Point, a: Point, b: Point) => (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);

function onSegment(p: Point, a: Point, b: Point): boolean {
  return Math.min(a.x, b.x) <= p.x && p.x <= Math.max(a.x, b.x) && Math.min(a.y, b.y) <= p.y && p.y <= Math.max(a.y, b.y);
}

function segmentsMeet(a: Point, b: Point, c: Point, d: Point): boolean {
  const d1 = cross(c, d, a);
  const d2 = cross(c, d, b);
  const d3 = cross(a, b, c);
  const d4 = cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
  return (d1 === 0 && onSegment(a, c, d)) || (d2 === 0 && onSegment(b, c, d)) || (d3 === 0 && onSegment(c, a, b)) || (d4 === 0 && onSegment(d, a, b));
}

function cornersOf(r: Rect): Point[] {
  return [
    { x: r.x, y: r.y },
    { x: r.x + r.width, y: r.y },
    { x: r.x + r.width, y: r.y + r.height },
    { x: r.x, y: r.y + r.height },
  ];
}

/** Whether a closed polygon and a rectangle share any point. */
export function polygonTouchesRect(polygon: readonly Point[], rect: Rect): boolean {
  if (polygon.some((p) => inRect(p, rect))) return true;
  const corners = cornersOf(rect);
  if (polygon.length >= 3 && corners.some((c) => inPolygon(c, polygon))) return true;
  for (let i = 0; i < polygon.length; i++) {
    const a = polygon[i]!;
    const b = polygon[(i + 1) % polygon.length]!;
    for (let j = 0; j < 4; j++) if (segmentsMeet(a, b, corners[j]!, corners[(j + 1) % 4]!)) return true;
  }
  return false;
}

/** Squared distance from the origin to the segment a–b. */
function originDistanceSquared(a: Point, b: Point): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const length = dx * dx + dy * dy;
  const t = length === 0 ? 0 : Math.min(1, Math.max(0, -(a.x * dx + a.y * dy) / length));
  const x = a.x + t * dx;
  const y = a.y + t * dy;
  return x * x + y * y;
}

/**
 * Exact for an ellipse: the rectangle is carried into the space where the
 * ellipse is the unit circle (an affine map, so the rectangle stays a convex
 * quadrilateral), where touching means the centre lies inside it or an edge
 * comes within distance 1.
 */
function ellipseTouchesRect(node: CanvasNode, rect: Rect): boolean {
  const rx = node.width / 2;
  const ry = node.height / 2;
  const quad = cornersOf(rect).map((c) => {
    const local = pageToLocal(node, c.x, c.y);
    return { x: (local.x - rx) / rx, y: (local.y - ry) / ry };
  });
  if (inPolygon({ x: 0, y: 0 }, quad)) return true;
  return quad.some((a, i) => originDistanceSquared(a, quad[(i + 1) % 4]!) <= 1);
}

/** Whether the node's outline is its own box: not turned or sheared (a flip maps the box onto itself) and no quad. */
function outlineIsBox(node: CanvasNode): boolean {
  if (node.perspectiveQuad !== undefined) return false;
  if (node.kind === "region") return true;
  const still = (angle: unknown) => !isFiniteNumber(angle) || angle === 0;
  return still(node.rotation) && still(node.shear);
}

export function nodeTouchesRect(node: CanvasNode, rect: Rect): boolean {
  if (node.kind === "ellipse" && node.width > 0 && node.height > 0 && node.perspectiveQuad === undefined) return ellipseTouchesRect(node, rect);
  // Most nodes are upright boxes: two boxes meet (edges included), with no outline to build for each of
  // the thousands of nodes a marquee passes over on every pointer move.
  if (outlineIsBox(node) && isFiniteNumber(node.x) && isFiniteNumber(node.y) && isFiniteNumber(node.width) && isFiniteNumber(node.height)) {
    const left = Math.min(node.x, node.x + node.width);
    const top = Math.min(node.y, node.y + node.height);
    return left <= rect.x + rect.width && left + Math.abs(node.width) >= rect.x && top <= rect.y + rect.height && top + Math.abs(node.height) >= rect.y;
  }
  return polygonTouchesRect(outlineOf(node), rect);
}
