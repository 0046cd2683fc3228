import type { Point } from "../../cubic_bounds";
import type { GestureHost, PointerInput, ToolGesture } from "../tools/gesture";
import type { PenController } from "./pen_controller";
import { isPenToolKind, type PenToolKind } from "./pen_options";
import { isPenPath } from "./pen_path";

// The stage's presses with a pen tool, and every press while a path is being
// edited: which of drafting, an edit drag, a bend or a lasso the press
// starts, and the gesture that follows the pointer until the release.

/** The time of a DOM event, when the input carries one. */
const timeOf = (input: PointerInput): number | undefined => {
  const stamp = (input as { timeStamp?: unknown }).timeStamp;
  return typeof stamp === "number" ? stamp : undefined;
};

const modifiers = (input: PointerInput) => ({ independent: input.altKey, constrain: input.shiftKey });

/** Drafting: each move shapes the last anchor's handles (or lays freeform anchors), the release may close or commit. */
export class PenDraftGesture implements ToolGesture {
  readonly kind = "pen";
  constructor(
    private readonly host: GestureHost,
    private readonly pen: PenController,
  ) {}

  move(input: PointerInput): void {
    this.pen.drafting.penMove(this.host.toDocPoint(input.clientX, input.clientY), modifiers(input));
    this.host.requestPaint();
  }

  end(input: PointerInput): void {
    this.move(input);
    this.pen.drafting.penUp();
    this.pen.notify();
    this.host.requestPaint();
  }

  cancel(): void {
    this.pen.drafting.cancelPen();
    this.pen.notify();
    this.host.requestPaint();
  }
}

/** An edit drag, bend or lasso: steps without entries, one entry on release, the points before it back on Escape. */
export class PenEditGesture implements ToolGesture {
  constructor(
    readonly kind: "penEdit" | "penBend" | "penLasso",
    private readonly host: GestureHost,
    private readonly pen: PenController,
  ) {}

  move(input: PointerInput): void {
    this.pen.edit.editMove(this.host.toDocPoint(input.clientX, input.clientY), modifiers(input));
    this.host.requestPaint();
  }

  end(input: PointerInput): void {
    this.move(input);
    this.pen.edit.editUp();
    this.pen.notify();
    this.host.requestPaint();
  }

  cancel(): void {
    this.pen.edit.cancelEditDrag();
    this.host.requestPaint();
  }
}

/** A press while a path is being edited; null when it starts no drag (it converted an anchor, or ended editing). */
export function pressInEditMode(host: GestureHost, pen: PenController, input: PointerInput): ToolGesture | null {
  const point = host.toDocPoint(input.clientX, input.clientY);
  const press = pen.edit.editDown(point, { convert: input.altKey, bend: input.ctrlKey || input.metaKey });
  pen.notify();
  host.requestPaint();
  switch (press) {
    case "drag":
    case "inserted":
      return new PenEditGesture("penEdit", host, pen);
    case "bend":
      return new PenEditGesture("penBend", host, pen);
    case "lasso":
      return new PenEditGesture("penLasso", host, pen);
    default:
      return null;
  }
}

/**
 * A press with a pen tool: Ctrl/⌘ on an anchor, handle or midpoint of the
 * selected pen path edits it; any other press drafts (the second press of a
 * double click finishes the draft instead).
 */
export function pressWithPenTool(host: GestureHost, pen: PenController, input: PointerInput, tool: PenToolKind): ToolGesture | null {
  if (!pen.ready || !isPenToolKind(tool)) return null;
  if (pen.isEditing()) return pressInEditMode(host, pen, input);
  const point: Point = host.toDocPoint(input.clientX, input.clientY);
  const engine = host.engine;
  if (input.ctrlKey || input.metaKey) {
    const selected = engine.getSelectedNodes();
    const node = selected.length === 1 ? selected[0]! : null;
    if (isPenPath(node) && !pen.drafting.hasDraft() && pen.edit.pressTargetsPath(node, point) && pen.beginEdit(node.id)) return pressInEditMode(host, pen, input);
  }
  const options = host.toolOptions();
  const result = pen.drafting.penDown(point, options.colour, options.penStrokeWidth, tool, { constrain: input.shiftKey, time: timeOf(input) });
  pen.notify();
  host.requestPaint();
  return result === "finished" ? null : new PenDraftGesture(host, pen);
}
