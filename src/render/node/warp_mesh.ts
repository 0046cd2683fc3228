// Warped pictures are drawn through a triangle mesh: a grid of points in the
// node's box (fractions 0…1) each paired with the place in the picture it
// shows. A distort patch (4 × 4 control points) is evaluated at
// clamp(round(12 × scale), 12, 48) cells a side, perspective corners at
// 6 × 6 cells, any other mesh at its own points. Each cell is two triangles,
// each drawing its part of the picture through the affine map between them.

import type { CanvasNode } from "../../canvas/nodes";
import { isFiniteNumber, isPlainRecord } from "../../canvas/records";

/** A grid of (cols + 1) × (rows + 1) points, row by row: where each lies in the box and which part of the picture it shows. */
export interface WarpGrid {
  readonly cols: number;
  readonly rows: number;
  /** Positions in the box, as fractions: x0, y0, x1, y1, … */
  readonly at: Float64Array;
  /** Places in the picture, as fractions of its width and height. */
  readonly uv: Float64Array;
  /** One flag per cell (row by row); null when every cell is drawn. */
  readonly active: readonly boolean[] | null;
}

const REST_TOLERANCE = 1e-4;

interface MeshPoint {
  x: number;
  y: number;
  origU: number;
  origV: number;
}

function meshPoints(node: CanvasNode): { cols: number; rows: number; points: MeshPoint[]; isCurve: boolean; active: boolean[] | null } | null {
  const mesh = node.warpMesh;
  if (!isPlainRecord(mesh) || !Array.isArray(mesh.points)) return null;
  const cols = isFiniteNumber(mesh.cols) && mesh.cols >= 1 ? Math.floor(mesh.cols) : 3;
  const rows = isFiniteNumber(mesh.rows) && mesh.rows >= 1 ? Math.floor(mesh.rows) : 3;
  if (mesh.points.length !== (cols + 1) * (rows + 1)) return null;
  const points: MeshPoint[] = [];
  for (const p of mesh.points) {
    if (!isPlainRecord(p) || !isFiniteNumber(p.x) || !isFiniteNumber(p.y)) return null;
    points.push({ x: p.x, y: p.y, origU: isFiniteNumber(p.origU) ? p.origU : p.x, origV: isFiniteNumber(p.origV) ? p.origV : p.y });
  }
  const flags = Array.isArray(mesh.activeCells) && mesh.activeCells.length === cols * rows ? mesh.activeCells.map((f) => f !== false) : null;
  return { cols, rows, points, isCurve: mesh.isCurve !== false && cols === 3 && rows === 3, active: flags };
}

function cornersOf(node: CanvasNode): Array<{ x: number; y: number }> | null {
  const corners = node.perspectiveCorners;
  if (!Array.isArray(corners) || corners.length !== 4) return null;
  const out = corners.map((c) => (isPlainRecord(c) && isFiniteNumber(c.x) && isFiniteNumber(c.y) ? { x: c.x, y: c.y } : null));
  return out.every((c) => c !== null) ? (out as Array<{ x: number; y: number }>) : null;
}

const UNIT_CORNERS = [{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 1, y: 1 }, { x: 0, y: 1 }];

/** Whether the node's picture is bent: a mesh off its grid, or corners off the unit square. */
export function hasWarp(node: CanvasNode): boolean {
  const mesh = meshPoints(node);
  if (mesh) {
    for (let row = 0; row <= mesh.rows; row++) {
      for (let col = 0; col <= mesh.cols; col++) {
        const p = mesh.points[row * (mesh.cols + 1) + col]!;
        if (Math.abs(p.x - col / mesh.cols) > REST_TOLERANCE || Math.abs(p.y - row / mesh.rows) > REST_TOLERANCE) return true;
      }
    }
    return false;
  }
  const corners = cornersOf(node);
  return corners !== null && corners.some((c, i) => Math.abs(c.x - UNIT_CORNERS[i]!.x) > REST_TOLERANCE || Math.abs(c.y - UNIT_CORNERS[i]!.y) > REST_TOLERANCE);
}

/** Cells a side of a distort patch drawn at a view scale. */
export function patchCells(viewScale: number): number {
  return Math.min(48, Math.max(12, Math.round(12 * (Number.isFinite(viewScale) ? viewScale : 1))));
}

function bernstein(t: number): [number, number, number, number] {
  const s = 1 - t;
  return [s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t];
}

function regularGrid(cols: number, rows: number, place: (u: number, v: number) => { x: number; y: number }): WarpGrid {
  const count = (cols + 1) * (rows + 1);
  const at = new Float64Array(2 * count);
  const uv = new Float64Array(2 * count);
  for (let row = 0; row <= rows; row++) {
    for (let col = 0; col <= cols; col++) {
      const i = row * (cols + 1) + col;
      const u = col / cols;
      const v = row / rows;
      const p = place(u, v);
      at[2 * i] = p.x;
      at[2 * i + 1] = p.y;
      uv[2 * i] = u;
      uv[2 * i + 1] = v;
    }
  }
  return { cols, rows, at, uv, active: null };
}

/** The node's warp as a grid to draw at a view scale, or null when it has none. */
export function warpGrid(node: CanvasNode, viewScale: number): WarpGrid | null {
  if (!hasWarp(node)) return null;
  const mesh = meshPoints(node);
  if (mesh && mesh.isCurve) {
    const n = patchCells(viewScale);
    return regularGrid(n, n, (u, v) => {
      const bu = bernstein(u);
      const bv = bernstein(v);
      let x = 0;
      let y = 0;
      for (let j = 0; j < 4; j++) {
        for (let i = 0; i < 4; i++) {
          const w = bu[i]! * bv[j]!;
          const p = mesh.points[j * 4 + i]!;
          x += w * p.x;
          y += w * p.y;
        }
      }
      return { x, y };
    });
  }
  if (mesh) {
    const count = mesh.points.length;
    const at = new Float64Array(2 * count);
    const uv = new Float64Array(2 * count);
    mesh.points.forEach((p, i) => {
      at[2 * i] = p.x;
      at[2 * i + 1] = p.y;
      uv[2 * i] = p.origU;
      uv[2 * i + 1] = p.origV;
    });
    return { cols: mesh.cols, rows: mesh.rows, at, uv, active: mesh.active };
  }
  const [tl, tr, br, bl] = cornersOf(node)!;
  return regularGrid(6, 6, (u, v) => ({
    x: (1 - v) * ((1 - u) * tl!.x + u * tr!.x) + v * ((1 - u) * bl!.x + u * br!.x),
    y: (1 - v) * ((1 - u) * tl!.y + u * tr!.y) + v * ((1 - u) * bl!.y + u * br!.y),
  }));
}

// Grids are made once per node record and view scale (records are immutable: an edit makes a new one).
const grids = new WeakMap<CanvasNode, Map<number, WarpGrid | null>>();

export function cachedWarpGrid(node: CanvasNode, viewScale: number): WarpGrid | null {
  // Only a distort patch depends on the scale, through its cell count.
  const key = patchCells(viewScale);
  let byScale = grids.get(node);
  if (!byScale) {
    byScale = new Map();
    grids.set(node, byScale);
  }
  if (!byScale.has(key)) byScale.set(key, warpGrid(node, viewScale));
  return byScale.get(key)!;
}

/** The affine map [a, b, c, d, e, f] taking the three source points onto the three target points, or null when the source is degenerate. */
export function triangleMap(s: readonly number[], d: readonly number[]): [number, number, number, number, number, number] | null {
  const [x0, y0, x1, y1, x2, y2] = s as [number, number, number, number, number, number];
  const det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  if (Math.abs(det) < 1e-12) return null;
  const [u0, v0, u1, v1, u2, v2] = d as [number, number, number, number, number, number];
  const a = ((u1 - u0) * (y2 - y0) - (u2 - u0) * (y1 - y0)) / det;
  const c = ((u2 - u0) * (x1 - x0) - (u1 - u0) * (x2 - x0)) / det;
  const b = ((v1 - v0) * (y2 - y0) - (v2 - v0) * (y1 - y0)) / det;
  const dd = ((v2 - v0) * (x1 - x0) - (v1 - v0) * (x2 - x0)) / det;
  return [a, b, c, dd, u0 - a * x0 - c * y0, v0 - b * x0 - dd * y0];
}

/**
 * The triangle with every edge moved `by` outwards: each corner goes to where
 * its two moved edges meet, at most 4 × `by` away (a needle-sharp corner
 * would otherwise shoot off).
 */
export function growTriangle(d: readonly number[], by: number): number[] {
  const out: number[] = [];
  const area = (d[2]! - d[0]!) * (d[5]! - d[1]!) - (d[4]! - d[0]!) * (d[3]! - d[1]!);
  const side = area > 0 ? 1 : -1;
  // The outward unit normal of the edge from corner i to corner j.
  const normal = (i: number, j: number) => {
    const dx = d[2 * j]! - d[2 * i]!;
    const dy = d[2 * j + 1]! - d[2 * i + 1]!;
    const len = Math.hypot(dx, dy) || 1;
    return [(side * dy) / len, (-side * dx) / len] as const;
  };
  for (let k = 0; k < 3; k++) {
    const [ax, ay] = normal((k + 2) % 3, k);
    const [bx, by2] = normal(k, (k + 1) % 3);
    const cos = ax * bx + ay * by2;
    const reach = Math.min(4, 1 / Math.max(1e-6, Math.sqrt((1 + cos) / 2)));
    const mx = ax + bx;
    const my = ay + by2;
    const len = Math.hypot(mx, my) || 1;
    out.push(d[2 * k]! + (mx / len) * by * reach, d[2 * k + 1]! + (my / len) * by * reach);
  }
  return out;
}

/**
 * Draws `image` (its rectangle `source` in its own pixels) through the grid
 * onto a `width` × `height` box at the context's transform: each triangle
 * clipped, then the picture drawn through its affine map.
 */
export function drawThroughGrid(
  ctx: CanvasRenderingContext2D,
  image: CanvasImageSource,
  source: { x: number; y: number; width: number; height: number },
  grid: WarpGrid,
  width: number,
  height: number,
): void {
  const stride = grid.cols + 1;
  const dst = (i: number) => [grid.at[2 * i]! * width, grid.at[2 * i + 1]! * height];
  const src = (i: number) => [source.x + grid.uv[2 * i]! * source.width, source.y + grid.uv[2 * i + 1]! * source.height];
  for (let row = 0; row < grid.rows; row++) {
    for (let col = 0; col < grid.cols; col++) {
      if (grid.active && grid.active[row * grid.cols + col] === false) continue;
      const tl = row * stride + col;
      const tr = tl + 1;
      const bl = tl + stride;
      const br = bl + 1;
      for (const [p, q, r] of [[tl, tr, bl], [tr, br, bl]] as const) {
        const d = [...dst(p), ...dst(q), ...dst(r)];
        const m = triangleMap([...src(p), ...src(q), ...src(r)], d);
        if (!m) continue;
        ctx.save();
        ctx.beginPath();
        // Each triangle's edges move a device pixel outwards, so antialiased neighbours leave no seam.
        const t = ctx.getTransform();
        const grown = growTriangle(d, 1 / Math.max(1e-6, Math.sqrt(Math.abs(t.a * t.d - t.b * t.c))));
        ctx.moveTo(grown[0]!, grown[1]!);
        ctx.lineTo(grown[2]!, grown[3]!);
        ctx.lineTo(grown[4]!, grown[5]!);
        ctx.closePath();
        ctx.clip();
        ctx.transform(...m);
        ctx.drawImage(image, 0, 0);
        ctx.restore();
      }
    }
  }
}
