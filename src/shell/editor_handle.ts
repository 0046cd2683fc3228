import type { Point, Rect } from "../canvas/cubic_bounds";

// The editor publishes one process-wide handle; the shell's menu actions use it.

export interface EditorViewportHandle {
  zoomToFit(): void;
  zoomToHundred(): void;
  /** Brings page rectangles into view (agent tools zoom to what they made). */
  zoomToRects(rects: readonly Rect[]): void;
  /** The client point a page point is shown at. */
  toScreenPoint(x: number, y: number): Point;
  /** The camera's zoom (1 is 100 %). */
  getZoom?(): number;
  zoomIn?(): void;
  zoomOut?(): void;
  /** Zooms about the middle of the stage to the given zoom. */
  setZoom?(zoom: number): void;
}

export interface EditorHandle {
  undo(): void;
  redo(): void;
  getViewport(): EditorViewportHandle | null;
}

let current: EditorHandle | null = null;

export function publishEditorHandle(handle: EditorHandle | null): void {
  current = handle;
}

export function editorHandle(): EditorHandle | null {
  return current;
}
