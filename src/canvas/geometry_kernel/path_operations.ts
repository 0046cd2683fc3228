// Path operations on node records, built on the geometry kernels: expand stroke,
// outset and inset, and a pen path from boolean contours. Records in, new
// records out; the caller applies them as one history entry.

import type {
  CornerRadii,
  GeometryAnchor,
  GeometryContour,
  GeometryFrame,
  GeometryKernel,
  GeometryPoint,
  OffsetFailure,
  StrokeAlign,
  StrokeCap,
  StrokeJoin,
  StrokeStyle,
  WidthProfile,
} from "./geometry_kernel";
import { resolveCornerRadii } from "../corner_radius";

/** The fields of a node that these operations read; other fields are carried over untouched. */
export interface ShapeNodeRecord {
  readonly id: string;
  readonly kind: string;
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
  readonly rotation?: number;
  readonly shear?: number;
  readonly flipH?: boolean;
  readonly flipV?: boolean;
  readonly pen?: boolean;
  readonly points?: readonly unknown[];
  readonly baseWidth?: number;
  readonly baseHeight?: number;
  readonly poly?: boolean;
  readonly closed?: boolean;
  readonly cornerRadius?: StoredCornerRadius;
  readonly fill?: string | null;
  readonly stroke?: string | null;
  readonly strokeWidth?: number;
  readonly strokeOpacity?: number;
  readonly strokeCap?: string;
  readonly strokeJoin?: string;
  readonly strokeAlign?: string;
  readonly strokeMiterLimit?: number;
  readonly strokeWidthProfile?: string;
  readonly [field: string]: unknown;
}

export const DERIVED_PATH_FILL = "#3b82f6";

// Fields a node loses when it becomes a pen path.
const SHAPE_ONLY_FIELDS = ["cornerRadius", "poly", "polyKind", "sides", "spikes", "innerRatio", "line"] as const;

function without(node: ShapeNodeRecord, fields: readonly string[]): ShapeNodeRecord {
  const copy: ShapeNodeRecord = { ...node };
  for (const field of fields) delete (copy as Record<string, unknown>)[field];
  return copy;
}

function frameOf(node: ShapeNodeRecord): GeometryFrame {
  return {
    x: node.x, y: node.y, width: node.width, height: node.height,
    baseWidth: node.baseWidth ?? 0, baseHeight: node.baseHeight ?? 0,
    rotation: node.rotation ?? 0, shear: node.shear ?? 0, flipH: node.flipH === true, flipV: node.flipV === true,
  };
}

/** Every form the document stores a rectangle's corner radius in. */
export type StoredCornerRadius = number | readonly number[] | { readonly tl?: number; readonly tr?: number; readonly br?: number; readonly bl?: number } | null;

/**
 * The radii the rectangle is painted with: a number, a [tl, tr, br, bl] list or
 * a {tl, tr, br, bl} record, each limited to half the short side and scaled down
 * together where adjacent corners would overlap.
 */
export function cornerRadiiOf(value: StoredCornerRadius | undefined, width: number, height: number): CornerRadii {
  const stored = Array.isArray(value) ? { tl: value[0], tr: value[1], br: value[2], bl: value[3] } : value;
  const r = resolveCornerRadii(stored, width, height);
  return { topLeft: r.tl, topRight: r.tr, bottomRight: r.br, bottomLeft: r.bl };
}

/**
 * A node's points as anchors: a pen path's anchors as they are; the [x, y] pairs
 * of a polygon, star, line or arrow become the kernel's polyline anchors (the
 * last closing for polygons and stars).
 */
export function nodeAnchors(kernel: GeometryKernel, node: ShapeNodeRecord): GeometryAnchor[] {
  const points = node.points ?? [];
  if (!node.pen) {
    const positions: GeometryPoint[] = [];
    for (const p of points) {
      const position = pointOf(p);
      if (position) positions.push(position);
    }
    return kernel.polylineAnchors(positions, node.poly === true || node.closed === true);
  }
  const anchors: GeometryAnchor[] = [];
  for (const p of points) {
    const position = pointOf(p);
    if (!position) continue;
    if (Array.isArray(p)) {
      anchors.push({ ...position, in: null, out: null });
      continue;
    }
    const a = p as Partial<GeometryAnchor>;
    const handle = (h: unknown): [number, number] | null =>
      Array.isArray(h) && typeof h[0] === "number" && typeof h[1] === "number" ? [h[0], h[1]] : null;
    anchors.push({ ...position, in: handle(a.in), out: handle(a.out), ...(a.close ? { close: true } : {}), ...(a.moveTo ? { moveTo: true } : {}) });
  }
  return anchors;
}

// The position of a stored point: an [x, y] pair (a third value, the pressure, is
// ignored) or an anchor record; null for anything else.
function pointOf(p: unknown): GeometryPoint | null {
  if (Array.isArray(p)) return typeof p[0] === "number" && typeof p[1] === "number" ? { x: p[0], y: p[1] } : null;
  if (p && typeof p === "object") {
    const a = p as Partial<GeometryAnchor>;
    return typeof a.x === "number" && typeof a.y === "number" ? { x: a.x, y: a.y } : null;
  }
  return null;
}

function pick<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}

function strokeStyleOf(node: ShapeNodeRecord): StrokeStyle {
  return {
    width: typeof node.strokeWidth === "number" ? node.strokeWidth : 1,
    cap: pick<StrokeCap>(node.strokeCap, ["butt", "square", "round"], "butt"),
    join: pick<StrokeJoin>(node.strokeJoin, ["miter", "round", "bevel"], "miter"),
    align: pick<StrokeAlign>(node.strokeAlign, ["center", "inside", "outside"], "center"),
    miterLimit: typeof node.strokeMiterLimit === "number" ? node.strokeMiterLimit : 4,
    profile: pick<WidthProfile>(node.strokeWidthProfile, ["uniform", "taperIn", "taperOut", "taperBoth", "oval"], "uniform"),
  };
}

// Places page-space anchors in a new box (their exact curve bounds grown by
// `grow`, at least 1 × 1) and returns the box fields and relative points.
function placed(kernel: GeometryKernel, anchors: GeometryAnchor[], grow: number) {
  const box = kernel.pathBounds(anchors);
  if (!box) return null;
  const x = box.minX - grow;
  const y = box.minY - grow;
  const width = Math.max(1, box.maxX - box.minX + 2 * grow);
  const height = Math.max(1, box.maxY - box.minY + 2 * grow);
  const points = anchors.map((a) => ({ ...a, x: a.x - x, y: a.y - y }));
  return { x, y, width, height, baseWidth: width, baseHeight: height, points };
}

/**
 * Expand stroke: the node's stroke as a filled pen path in page space. The
 * result keeps the node's id and fields; null when there is no stroke to
 * expand (a zero width, or a kind without an outline).
 */
export function expandStrokeNode(kernel: GeometryKernel, node: ShapeNodeRecord): ShapeNodeRecord | null {
  const style = strokeStyleOf(node);
  if (!(style.width > 0)) return null;
  const frame = frameOf(node);
  let expanded;
  if (node.kind === "rect" || node.kind === "ellipse") {
    expanded = kernel.expandBox(node.kind === "ellipse" ? "ellipse" : "rect", frame, node.kind === "rect" ? cornerRadiiOf(node.cornerRadius, node.width, node.height) : undefined, style);
  } else if (node.kind === "path") {
    const anchors = nodeAnchors(kernel, node);
    if (anchors.length < 2) return null;
    const closed = anchors[anchors.length - 1]!.close === true;
    expanded = kernel.expandPath(kernel.anchorsToPage(anchors, frame), closed, style);
  } else {
    return null;
  }
  const box = placed(kernel, expanded.anchors, 0);
  if (!box) return null;
  const result: Record<string, unknown> = {
    ...without(node, [...SHAPE_ONLY_FIELDS, "flipH", "flipV", "fillRule"]),
    id: node.id,
    kind: "path",
    pen: true,
    ...box,
    rotation: 0,
    shear: 0,
    fill: node.stroke && node.stroke.length > 0 ? node.stroke : DERIVED_PATH_FILL,
    fillOpacity: typeof node.strokeOpacity === "number" ? node.strokeOpacity : 1,
    stroke: "transparent",
    strokeWidth: 0,
  };
  if (expanded.evenOdd) result.fillRule = "evenodd";
  return result as ShapeNodeRecord;
}

export type OffsetNodeResult = { ok: true; node: ShapeNodeRecord } | { ok: false; error: OffsetFailure };

/** Outset (positive) or inset (negative) of a closed pen path; the node keeps everything else. */
export function offsetPathNode(kernel: GeometryKernel, node: ShapeNodeRecord, distance: number): OffsetNodeResult {
  if (node.kind !== "path" || !node.points || node.points.length === 0) return { ok: false, error: "NOT_PATH" };
  const result = kernel.offsetPath(nodeAnchors(kernel, node), frameOf(node), distance);
  if (!result.ok) return result;
  const grow = (typeof node.strokeWidth === "number" && node.strokeWidth > 0 ? node.strokeWidth : 1) / 2;
  // The anchors are in the node's scaled local space, so the box is relative to its corner.
  const box = placed(kernel, result.anchors, grow)!;
  return { ok: true, node: { ...node, ...box, x: node.x + box.x, y: node.y + box.y } };
}

/**
 * A new pen path from boolean contours (destructive booleans): smooth anchors,
 * a new "bool-" id, the fill of the base node, and no transform.
 */
export function contoursToPathNode(kernel: GeometryKernel, contours: readonly GeometryContour[], base: ShapeNodeRecord, now = Date.now(), random = Math.random): ShapeNodeRecord | null {
  const anchors = kernel.contoursToAnchors(contours, true);
  const grow = (typeof base.strokeWidth === "number" && base.strokeWidth > 0 ? base.strokeWidth : 0) / 2;
  const box = placed(kernel, anchors, grow);
  if (!box) return null;
  return {
    ...without(base, [...SHAPE_ONLY_FIELDS, "arrow", "arrowStart", "flipH", "flipV"]),
    id: `bool-${now}-${Math.floor(random() * 10000)}`,
    kind: "path",
    pen: true,
    ...box,
    rotation: 0,
    shear: 0,
    fill: base.fill ?? DERIVED_PATH_FILL,
  } as ShapeNodeRecord;
}

// Pen points that already lie in page coordinates: on each axis the smallest is
// at least the box origin and the largest exceeds the box size (1e-4 slack).
// Only a path without a base size can hold them: one with a base size is scaled
// into its box, and a shrunk path at the origin would pass the test by chance.
function pointsInPageSpace(node: ShapeNodeRecord, anchors: readonly GeometryAnchor[]): boolean {
  if (anchors.length === 0 || (node.baseWidth ?? 0) > 0 || (node.baseHeight ?? 0) > 0) return false;
  const xs = anchors.map((a) => a.x);
  const ys = anchors.map((a) => a.y);
  const fits = (min: number, max: number, origin: number, size: number) => min >= origin - 1e-4 && max > size + 1e-4;
  return fits(Math.min(...xs), Math.max(...xs), node.x, node.width) && fits(Math.min(...ys), Math.max(...ys), node.y, node.height);
}

/** The contours of a node for booleans, in page space; kinds without an outline give none. */
export function nodeOutline(kernel: GeometryKernel, node: ShapeNodeRecord): GeometryContour[] {
  const frame = frameOf(node);
  if (node.kind === "rect") return kernel.outlineFromAnchors(kernel.anchorsToPage(kernel.shapeAnchors("rect", node.width, node.height, cornerRadiiOf(node.cornerRadius, node.width, node.height)), { ...frame, baseWidth: 0, baseHeight: 0 }));
  if (node.kind === "ellipse") return kernel.outlineFromAnchors(kernel.anchorsToPage(kernel.shapeAnchors("ellipse", node.width, node.height), { ...frame, baseWidth: 0, baseHeight: 0 }));
  if (node.kind !== "path") return [];
  const anchors = nodeAnchors(kernel, node);
  if (node.pen && pointsInPageSpace(node, anchors)) return kernel.outlineFromAnchors(anchors);
  return kernel.outlineFromAnchors(kernel.anchorsToPage(anchors, frame));
}

/**
 * Convert to path: a rectangle, ellipse, or polygon, star, line or arrow path
 * becomes a pen path in its own box (base size = size). Id, position, rotation
 * and every other field stay; null for any other node.
 */
export function convertToPathNode(kernel: GeometryKernel, node: ShapeNodeRecord): ShapeNodeRecord | null {
  let anchors: GeometryAnchor[];
  const extra: Record<string, unknown> = {};
  if (node.kind === "rect") {
    anchors = kernel.shapeAnchors("rect", node.width, node.height, cornerRadiiOf(node.cornerRadius, node.width, node.height));
    if (node.strokeAlign === undefined) extra.strokeAlign = "inside";
    if (node.strokeJoin === undefined) extra.strokeJoin = "miter";
  } else if (node.kind === "ellipse") {
    anchors = kernel.shapeAnchors("ellipse", node.width, node.height);
    if (node.strokeAlign === undefined) extra.strokeAlign = "inside";
  } else if (node.kind === "path" && !node.pen && (node.poly || node.line || node.closed || node.arrow)) {
    // The points are kept as they are; the base size becomes the current size.
    anchors = nodeAnchors(kernel, node);
  } else {
    return null;
  }
  return {
    ...without(node, SHAPE_ONLY_FIELDS),
    ...extra,
    kind: "path",
    pen: true,
    points: anchors,
    baseWidth: node.width,
    baseHeight: node.height,
  } as ShapeNodeRecord;
}

/**
 * Joins two or more pen paths into the first: its id, fields, rotation, shear and
 * flips stay, the joined anchors are stored in its frame in a box grown by half
 * its stroke width (1 when the width is 0), and every anchor and handle lies on
 * the page where it lay before. Null unless every node is a pen path with anchors.
 */
export function joinPathNodes(kernel: GeometryKernel, nodes: readonly ShapeNodeRecord[]): ShapeNodeRecord | null {
  if (nodes.length < 2 || nodes.some((n) => n.kind !== "path" || !n.pen)) return null;
  const paths = nodes.map((n) => ({ anchors: nodeAnchors(kernel, n), frame: frameOf(n) }));
  if (paths.some((p) => p.anchors.length === 0)) return null;
  const first = nodes[0]!;
  const grow = (typeof first.strokeWidth === "number" && first.strokeWidth > 0 ? first.strokeWidth : 1) / 2;
  const joined = kernel.joinFramedPaths(paths, grow);
  if (!joined) return null;
  const { x, y, width, height, baseWidth, baseHeight } = joined.frame;
  return { ...first, x, y, width, height, baseWidth, baseHeight, points: joined.anchors };
}
