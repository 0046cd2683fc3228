import type { Point } from "../../cubic_bounds";
import type { GeometryFrame, GeometryKernel, MaskBox, RebasedPath } from "../../geometry_kernel/geometry_kernel";
import { nodeMatrix, pathScale } from "../../node_geometry";
import { isFiniteNumber, isPlainRecord } from "../../records";
import type { CanvasNode, PenAnchor } from "../../nodes";

// A pen node as the pen's edit mode reads it: its stored anchors, the frame
// that places them on the page, and the rebase that stores edited anchors
// back in a box of their own.

export const isPenPath = (node: CanvasNode | null | undefined): node is CanvasNode & { pen: true } => !!node && node.kind === "path" && node.pen === true;

const handleOf = (value: unknown): [number, number] | null =>
  Array.isArray(value) && isFiniteNumber(value[0]) && isFiniteNumber(value[1]) ? [value[0], value[1]] : null;

/** The node's well-formed anchors as fresh records (malformed entries are skipped). */
export function penAnchorsOf(node: CanvasNode): PenAnchor[] {
  if (!Array.isArray(node.points)) return [];
  const out: PenAnchor[] = [];
  for (const p of node.points as unknown[]) {
    if (!isPlainRecord(p) || !isFiniteNumber(p.x) || !isFiniteNumber(p.y)) continue;
    const anchor: PenAnchor = { x: p.x, y: p.y, in: handleOf(p.in), out: handleOf(p.out) };
    if (p.close === true) anchor.close = true;
    if (p.moveTo === true) anchor.moveTo = true;
    out.push(anchor);
  }
  return out;
}

/** The stored anchors at the given indices and beside them (whose segments their handles shape), read without parsing the rest. */
export function penAnchorsOfIndices(node: CanvasNode, indices: readonly number[]): PenAnchor[] {
  const points = Array.isArray(node.points) ? (node.points as unknown[]) : [];
  const wanted = new Set<number>();
  for (const i of indices) for (const j of [i - 1, i, i + 1]) if (j >= 0 && j < points.length) wanted.add(j);
  const out: PenAnchor[] = [];
  for (const j of [...wanted].sort((x, y) => x - y)) {
    const p = points[j];
    if (!isPlainRecord(p) || !isFiniteNumber(p.x) || !isFiniteNumber(p.y)) continue;
    out.push({ x: p.x, y: p.y, in: handleOf(p.in), out: handleOf(p.out) });
  }
  return out;
}

export function frameOfNode(node: CanvasNode): GeometryFrame {
  return {
    x: node.x, y: node.y, width: node.width, height: node.height,
    baseWidth: isFiniteNumber(node.baseWidth) ? node.baseWidth : 0, baseHeight: isFiniteNumber(node.baseHeight) ? node.baseHeight : 0,
    rotation: isFiniteNumber(node.rotation) ? node.rotation : 0, shear: isFiniteNumber(node.shear) ? node.shear : 0,
    flipH: node.flipH === true, flipV: node.flipV === true,
  };
}

export const isClosedPath = (anchors: readonly PenAnchor[]): boolean => anchors.some((a) => a.close === true);

/** Half the stroke width when the stroke shows (a colour, not hidden), else 0. */
export function visibleStrokeGrow(node: CanvasNode): number {
  const stroke = node.stroke;
  const shows = typeof stroke === "string" && stroke !== "transparent" && stroke !== "none" && node.strokeVisible !== false && node.strokeHidden !== true;
  return shows && isFiniteNumber(node.strokeWidth) ? node.strokeWidth / 2 : 0;
}

function maskBoxOf(node: CanvasNode): MaskBox | undefined {
  const box = node.maskBox;
  if (!isPlainRecord(box)) return undefined;
  const n = (v: unknown, d: number) => (isFiniteNumber(v) ? v : d);
  return { dx: n(box.dx, 0), dy: n(box.dy, 0), width: n(box.width, node.width), height: n(box.height, node.height) };
}

/** The patch that stores `anchors` (in the node's stored units) in their new box, keeping the path where it was on the page. */
export function rebasePenNodeBounds(kernel: GeometryKernel, node: CanvasNode, anchors: readonly PenAnchor[]): Record<string, unknown> | null {
  const mask = maskBoxOf(node);
  const rebased: RebasedPath | null = kernel.rebaseAnchors(anchors, frameOfNode(node), visibleStrokeGrow(node), mask);
  if (!rebased) return null;
  const { x, y, width, height } = rebased.frame;
  const patch: Record<string, unknown> = { x, y, width, height, baseWidth: width, baseHeight: height, points: rebased.anchors };
  if (mask && rebased.maskBox) patch.maskBox = { ...(node.maskBox as object), ...rebased.maskBox };
  return patch;
}

/** Stored anchors, their handles included, placed on the page (handles stay offsets from their anchors). */
export function pageAnchorsOf(kernel: GeometryKernel, node: CanvasNode, anchors: readonly PenAnchor[] = penAnchorsOf(node)): PenAnchor[] {
  return kernel.anchorsToPage(anchors, frameOfNode(node));
}

/** A point on the cubic a → b at t, for hit tests and markers (the curves' real work is the kernel's). */
export function pointOnSegment(a: PenAnchor, b: PenAnchor, t: number): Point {
  const c1 = a.out ? { x: a.x + a.out[0], y: a.y + a.out[1] } : a;
  const c2 = b.in ? { x: b.x + b.in[0], y: b.y + b.in[1] } : b;
  const u = 1 - t;
  const w0 = u * u * u;
  const w1 = 3 * u * u * t;
  const w2 = 3 * u * t * t;
  const w3 = t * t * t;
  return { x: w0 * a.x + w1 * c1.x + w2 * c2.x + w3 * b.x, y: w0 * a.y + w1 * c1.y + w2 * c2.y + w3 * b.y };
}

/** The segments of a path as [from, to] index pairs: consecutive anchors within a sub-path, and the closing one when asked. */
export function segmentsOf(anchors: readonly PenAnchor[], withClosing: boolean): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  let start = 0;
  for (let i = 0; i < anchors.length; i++) {
    const a = anchors[i]!;
    if (a.moveTo) start = i;
    if (a.close) {
      if (withClosing && i !== start) out.push([i, start]);
      start = i + 1;
      continue;
    }
    const next = anchors[i + 1];
    if (next && !next.moveTo) out.push([i, i + 1]);
  }
  return out;
}

/**
 * Where the stored anchors show on the page, as x, y pairs: the node's affine
 * placement applied to each point (no curve work), cheap enough to run on
 * every pointer move of a long path.
 */
export function pagePositionsOf(node: CanvasNode): Float64Array {
  const points = Array.isArray(node.points) ? (node.points as unknown[]) : [];
  const [a, b, c, d, e, f] = nodeMatrix(node);
  const { sx, sy } = pathScale(node);
  const out = new Float64Array(points.length * 2);
  let k = 0;
  for (const p of points) {
    if (!isPlainRecord(p) || !isFiniteNumber(p.x) || !isFiniteNumber(p.y)) continue;
    const x = p.x * sx;
    const y = p.y * sy;
    out[k++] = a * x + c * y + e;
    out[k++] = b * x + d * y + f;
  }
  return k === out.length ? out : out.slice(0, k);
}

/** The affine placement of a node's stored points on the page: its matrix, then the base scaling. */
function placementOf(node: CanvasNode): number[] {
  const { sx, sy } = pathScale(node);
  return [...nodeMatrix(node), sx, sy];
}

/** Whether two records of a node place stored points on the page alike. */
export function sameFrame(a: CanvasNode, b: CanvasNode): boolean {
  const pa = placementOf(a);
  const pb = placementOf(b);
  return pa.every((v, i) => v === pb[i]);
}

/**
 * `pagePositionsOf` for a node placed as the one whose points were
 * `previous` and whose positions `positions` holds: the entries of records
 * that differ are placed again in place. False (and `positions` to be
 * dropped) when a record is malformed, as the whole list then shifts.
 */
export function updatePagePositions(node: CanvasNode, previous: readonly unknown[], positions: Float64Array): boolean {
  const points = node.points as unknown[];
  const [a, b, c, d, e, f] = nodeMatrix(node);
  const { sx, sy } = pathScale(node);
  for (let i = 0; i < points.length; i++) {
    const p = points[i];
    if (p === previous[i]) continue;
    if (!isPlainRecord(p) || !isFiniteNumber(p.x) || !isFiniteNumber(p.y)) return false;
    const x = p.x * sx;
    const y = p.y * sy;
    positions[2 * i] = a * x + c * y + e;
    positions[2 * i + 1] = b * x + d * y + f;
  }
  return true;
}
