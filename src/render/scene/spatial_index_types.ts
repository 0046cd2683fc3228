// What the editor asks of a spatial index, whichever implementation serves.

import type { CanvasNode } from "../../canvas/nodes";
import type { BoundsBox } from "./visual_bounds";

export interface SpatialItem extends BoundsBox {
  readonly id: string;
  readonly node: CanvasNode;
}

/** Missing or non-finite sides are unbounded; reversed sides are swapped. */
export interface SearchBox {
  minX?: number;
  minY?: number;
  maxX?: number;
  maxY?: number;
}

export interface SpatialIndex {
  /** Brings the index up to date with a node array. */
  sync(nodes: readonly CanvasNode[]): void;
  /** Items whose boxes meet the box, boundaries included, in document order. */
  search(box: SearchBox): SpatialItem[];
  /** A search on the square of half-side `tolerance` around the point; a non-finite point finds nothing. */
  pointQuery(point: { x: number; y: number }, tolerance?: number): SpatialItem[];
}

export interface DirtyTiles {
  bucket: number;
  /** Tile size in document units: 512 / 2^bucket. */
  size: number;
  /** The whole view must be repainted. */
  reset: boolean;
  /** [tx, ty] pairs, sorted by tx then ty. */
  keys: [number, number][];
}

export interface SceneDrawItems {
  /** Node ids, by z. */
  ids: string[];
  /** Six floats per id: [1, 0, 0, 1, dx, dy], the translation since `drawNode` was set. */
  transforms: Float32Array;
  /** Nodes to draw with those transforms. */
  drawNodes: CanvasNode[];
}

export interface SceneIndex extends SpatialIndex {
  drawList(box: SearchBox): SceneDrawItems;
  takeDirtyTiles(zoom?: number): DirtyTiles;
  free(): void;
}

/** The box with missing or non-finite sides unbounded and reversed sides swapped. */
export function normalizeSearchBox(box: SearchBox): BoundsBox {
  const side = (v: number | undefined, unbounded: number) => (typeof v === "number" && Number.isFinite(v) ? v : unbounded);
  let minX = side(box.minX, -Infinity);
  let maxX = side(box.maxX, Infinity);
  let minY = side(box.minY, -Infinity);
  let maxY = side(box.maxY, Infinity);
  if (minX > maxX) [minX, maxX] = [maxX, minX];
  if (minY > maxY) [minY, maxY] = [maxY, minY];
  return { minX, minY, maxX, maxY };
}

/** The square around a point, or null for a non-finite point. */
export function pointBox(point: { x: number; y: number }, tolerance = 0): BoundsBox | null {
  if (!Number.isFinite(point.x) || !Number.isFinite(point.y)) return null;
  const t = Number.isFinite(tolerance) ? Math.abs(tolerance) : 0;
  return { minX: point.x - t, minY: point.y - t, maxX: point.x + t, maxY: point.y + t };
}

export function overlaps(item: BoundsBox, q: BoundsBox): boolean {
  return item.minX <= q.maxX && item.maxX >= q.minX && item.minY <= q.maxY && item.maxY >= q.minY;
}
