import type { Point } from "../../cubic_bounds";
import type { CanvasNode } from "../../nodes";
import type { EditorEngine } from "../editor_engine";
import type { Guide } from "../viewport/guides";
import type { SnapGuide } from "../viewport/snapping";
import type { ToolOptions } from "./tool_options";

// What a pointer gesture on the stage is given, and what it offers back. The
// stage turns DOM events into these calls; the gestures hold the logic.

/** A press travels this far on screen (px) before it counts as a drag. */
export const DRAG_THRESHOLD = 4;

export interface PointerInput {
  readonly clientX: number;
  readonly clientY: number;
  readonly shiftKey: boolean;
  readonly altKey: boolean;
  readonly ctrlKey: boolean;
  readonly metaKey: boolean;
}

export interface GestureHost {
  readonly engine: EditorEngine;
  toDocPoint(clientX: number, clientY: number): Point;
  zoom(): number;
  panBy(dx: number, dy: number): void;
  /** The stored guides a move snaps to (none while guides are hidden). */
  snapToGuides(): readonly Guide[];
  showSnapGuides(guides: readonly SnapGuide[]): void;
  requestPaint(): void;
  /** The drawing tools' options that new shapes and lines take. */
  toolOptions(): ToolOptions;
  /** Takes the colour shown under a client point as the drawing colour; false when nothing could be read there. */
  pickColour(clientX: number, clientY: number): boolean;
  /** The pixel size of the picture an image node shows, once it is loaded; null before (or without a stage). */
  pictureSize?(node: CanvasNode): { width: number; height: number } | null;
}

export interface ToolGesture {
  readonly kind: "move" | "resize" | "rotate" | "cornerRadius" | "endpoint" | "dropper" | "marquee" | "pan" | "draw" | "line" | "text" | "pen" | "penEdit" | "penBend" | "penLasso";
  move(input: PointerInput): void;
  /** A release, a cancelled pointer and a lost capture all end the gesture here. */
  end(input: PointerInput): void;
  /** Escape: the state before the press comes back, with no entry. */
  cancel(): void;
}

/** Whether the pointer has left the press point by the threshold. */
export function pastThreshold(start: PointerInput, input: PointerInput): boolean {
  return Math.hypot(input.clientX - start.clientX, input.clientY - start.clientY) >= DRAG_THRESHOLD;
}

/** A press that has done its work at once (the eyedropper's pick): nothing follows the pointer. */
export class DoneGesture implements ToolGesture {
  constructor(readonly kind: "dropper") {}
  move(): void {}
  end(): void {}
  cancel(): void {}
}
