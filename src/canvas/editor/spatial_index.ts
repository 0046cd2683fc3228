// What the editor asks of its page's spatial index. The editor declares it and
// is handed an implementation when the page opens (the shell chooses the
// compiled scene engine or the R-tree of src/render/scene/), so the editor
// depends on neither.

import type { CanvasDocument, CanvasNode } from "../nodes";

export interface SpatialItem {
  readonly id: string;
  readonly node: CanvasNode;
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

/** Missing or non-finite sides are unbounded; reversed sides are swapped. */
export interface SearchBox {
  minX?: number;
  minY?: number;
  maxX?: number;
  maxY?: number;
}

export interface SpatialQuery {
  /** Items whose boxes meet the box, boundaries included, in document order. */
  search(box: SearchBox): SpatialItem[];
  /** A search on the square of half-side `tolerance` around the point; a non-finite point finds nothing. */
  pointQuery(point: { x: number; y: number }, tolerance?: number): SpatialItem[];
}

export type WasmEngineStatus = "ready" | "inactive";

/** The index one page editor keeps while it is open. */
export interface PageSpatialIndex {
  /** The index in service, brought up to date with the page's current document. */
  getSpatialIndex(): SpatialQuery;
  /** Settles once the index chosen at the start is in service (or has given way to its fallback). */
  readonly settled: Promise<void>;
  getWasmEngineStatus(): WasmEngineStatus;
  free(): void;
}

/** Builds a page's index over its current document, read before every use. */
export type PageSpatialIndexFactory = (readDocument: () => CanvasDocument) => PageSpatialIndex;
