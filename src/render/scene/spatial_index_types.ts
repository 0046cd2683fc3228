// The spatial indexes of this folder: the editor's query interface (declared
// by the editor) plus keeping up with the document, and the scene engine's
// tiles and draw lists for the renderer.

import type { SearchBox, SpatialQuery } from "../../canvas/editor/spatial_index";
import type { CanvasNode } from "../../canvas/nodes";
import type { BoundsBox } from "./visual_bounds";

export interface SpatialIndex extends SpatialQuery {
  /** Brings the index up to date with a node array. */
  sync(nodes: readonly CanvasNode[]): void;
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
