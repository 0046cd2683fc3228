import { BoundsAccumulator, type Point, type Rect } from "./cubic_bounds";
import { MAX_SHEAR_DEG, type CanvasNode } from "./nodes";
import { isFiniteNumber, isPlainRecord } from "./records";

// Where a node's box lies on the page: mirror, shear, then rotate about the
// box centre.

/** Rotation in (−180, 180] and shear within ±80 as stored; regions never rotate. */
export function normalizeNodeTransform(node: { kind?: unknown; rotation?: unknown; shear?: unknown }): { rotation: number; shear: number } {
  if (node.kind === "region") return { rotation: 0, shear: 0 };
  const r = isFiniteNumber(node.rotation) ? node.rotation : 0;
  const s = isFiniteNumber(node.shear) ? node.shear : 0;
  let rotation = ((r % 360) + 360) % 360;
  if (rotation > 180) rotation -= 360;
  // Avoid storing −0, which JSON writes as 0 and would break equality after a round trip.
  return { rotation: rotation === 0 ? 0 : rotation, shear: Math.min(MAX_SHEAR_DEG, Math.max(-MAX_SHEAR_DEG, s)) || 0 };
}

interface Transform {
  cx: number;
  cy: number;
  fx: number;
  fy: number;
  tanShear: number;
  cos: number;
  sin: number;
}

function transformOf(node: CanvasNode): Transform {
  const region = node.kind === "region";
  const image = node.kind === "image";
  const rot = region || !isFiniteNumber(node.rotation) ? 0 : (node.rotation * Math.PI) / 180;
  const shear = region || !isFiniteNumber(node.shear) ? 0 : (node.shear * Math.PI) / 180;
  // Images flip by rewriting their pixels, so the flags do not move their box.
  const flips = !region && !image;
  return {
    cx: node.x + node.width / 2,
    cy: node.y + node.height / 2,
    fx: flips && node.flipH === true ? -1 : 1,
    fy: flips && node.flipV === true ? -1 : 1,
    tanShear: Math.tan(shear),
    cos: Math.cos(rot),
    sin: Math.sin(rot),
  };
}

/** The page point of a point given relative to the box's top-left corner. */
export function localToPage(node: CanvasNode, lx: number, ly: number): Point {
  const t = transformOf(node);
  let px = (node.x + lx - t.cx) * t.fx;
  const py = (node.y + ly - t.cy) * t.fy;
  px += t.tanShear * py;
  return { x: px * t.cos - py * t.sin + t.cx, y: px * t.sin + py * t.cos + t.cy };
}

/** The inverse of localToPage. */
export function pageToLocal(node: CanvasNode, px: number, py: number): Point {
  const t = transformOf(node);
  const dx = px - t.cx;
  const dy = py - t.cy;
  let x = dx * t.cos + dy * t.sin;
  const y = -dx * t.sin + dy * t.cos;
  x -= t.tanShear * y;
  return { x: x * t.fx + t.cx - node.x, y: y * t.fy + t.cy - node.y };
}

/** The node's transform as a 2-D affine matrix [a, b, c, d, e, f] from local to page coordinates. */
export function nodeMatrix(node: CanvasNode): [number, number, number, number, number, number] {
  const o = localToPage(node, 0, 0);
  const ux = localToPage(node, 1, 0);
  const uy = localToPage(node, 0, 1);
  return [ux.x - o.x, ux.y - o.y, uy.x - o.x, uy.y - o.y, o.x, o.y];
}

export function isTransformed(node: CanvasNode): boolean {
  const t = transformOf(node);
  return t.sin !== 0 || t.cos !== 1 || t.tanShear !== 0 || t.fx !== 1 || t.fy !== 1;
}

/** The node's visible content box relative to its x and y. */
export function effectiveLocal(node: CanvasNode): Rect {
  return { x: 0, y: 0, width: node.width, height: node.height };
}

const pointList = (value: unknown): Point[] | null => {
  if (!Array.isArray(value)) return null;
  const points = value.filter((p): p is Point => isPlainRecord(p) && isFiniteNumber(p.x) && isFiniteNumber(p.y));
  return points.length > 0 ? points : null;
};

/** The smallest page box holding every listed node (zero-sized for none). */
export function nodesPageBounds(nodes: Iterable<CanvasNode>): Rect {
  const bounds = new BoundsAccumulator();
  for (const node of nodes) {
    const b = nodePageBounds(node);
    bounds.add(b.x, b.y);
    bounds.add(b.x + b.width, b.y + b.height);
  }
  return bounds.rect();
}

/** Page-space bounds, preferring perspective quad, then warp controls, then the content box, then the transformed corners. */
export function nodePageBounds(node: CanvasNode): Rect {
  const bounds = new BoundsAccumulator();
  const quad = pointList(node.perspectiveQuad);
  if (quad && quad.length === 4) {
    for (const p of quad) bounds.add(p.x, p.y);
    return bounds.rect();
  }
  const corners = pointList(node.perspectiveCorners);
  const mesh = isPlainRecord(node.warpMesh) ? pointList(node.warpMesh.points) : null;
  const fractions = corners && corners.length === 4 ? corners : mesh;
  if (fractions) {
    for (const p of fractions) {
      const q = localToPage(node, p.x * node.width, p.y * node.height);
      bounds.add(q.x, q.y);
    }
    return bounds.rect();
  }
  if (!isTransformed(node)) {
    const local = effectiveLocal(node);
    return { x: node.x + local.x, y: node.y + local.y, width: local.width, height: local.height };
  }
  for (const [lx, ly] of [[0, 0], [node.width, 0], [node.width, node.height], [0, node.height]] as const) {
    const q = localToPage(node, lx, ly);
    bounds.add(q.x, q.y);
  }
  return bounds.rect();
}

/** Scale from a path's stored points to its current box: current size over base size, 1 when a base is 0 or missing. */
export function pathScale(node: CanvasNode): { sx: number; sy: number } {
  const bw = node.baseWidth;
  const bh = node.baseHeight;
  return {
    sx: isFiniteNumber(bw) && bw !== 0 ? node.width / bw : 1,
    sy: isFiniteNumber(bh) && bh !== 0 ? node.height / bh : 1,
  };
}

/** Where a stored path point is drawn on the page, before the node's transform. */
export function pathPointToPage(node: CanvasNode, px: number, py: number): Point {
  const { sx, sy } = pathScale(node);
  return { x: node.x + px * sx, y: node.y + py * sy };
}

/** The part of a source picture an image node shows: its crop clipped to the picture, else the whole picture. */
export function imageSourceRect(node: CanvasNode, imageWidth: number, imageHeight: number): Rect {
  const whole = { x: 0, y: 0, width: imageWidth, height: imageHeight };
  const crop = node.crop;
  if (!isPlainRecord(crop) || ![crop.x, crop.y, crop.width, crop.height].every(isFiniteNumber)) return whole;
  const x0 = Math.max(0, crop.x as number);
  const y0 = Math.max(0, crop.y as number);
  const x1 = Math.min(imageWidth, (crop.x as number) + (crop.width as number));
  const y1 = Math.min(imageHeight, (crop.y as number) + (crop.height as number));
  return x1 > x0 && y1 > y0 ? { x: x0, y: y0, width: x1 - x0, height: y1 - y0 } : whole;
}
