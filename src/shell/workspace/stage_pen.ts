import type { Camera } from "../../canvas/pages";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { PenController } from "../../canvas/editor/pen/pen_controller";
import type { PenDraft } from "../../canvas/editor/pen/pen_draft";
import type { PenEditState } from "../../canvas/editor/pen/pen_edit";
import { pressInEditMode, pressWithPenTool } from "../../canvas/editor/pen/pen_gesture";
import { isPenToolKind, type PenOptions } from "../../canvas/editor/pen/pen_options";
import { isPenPath } from "../../canvas/editor/pen/pen_path";
import type { GestureHost, PointerInput, ToolGesture } from "../../canvas/editor/tools/gesture";
import { loadGeometryKernel, type GeometryKernel } from "../../canvas/geometry_kernel/geometry_kernel";
import type { CanvasNode } from "../../canvas/nodes";
import { convertSelectedToPath } from "../../canvas/editor/path_operations/path_operations";
import type { PaintTarget } from "../../render/basic/basic_painter";
import { paintPenOverlay } from "../../render/basic/pen_overlay";

// The stage's glue for the pen: the geometry kernel loaded for it, presses
// with a pen tool and every press while a path is edited, hovers, double
// clicks, the keys that act differently while drafting or editing, and the
// pen's overlay over the page.

/** What end-to-end tests read of the pen: plain copies. */
export interface PenSnapshot {
  readonly draft: PenDraft | null;
  readonly edit: PenEditState | null;
  readonly options: PenOptions;
  readonly ready: boolean;
}

let focusedPen: (() => PenSnapshot) | null = null;
let focusedDraftOpen: (() => boolean) | null = null;
const focusedPenListeners = new Set<() => void>();

const announceFocusedPen = (): void => {
  for (const listener of [...focusedPenListeners]) listener();
};

/** Whether the focused stage's pen has a draft open, which then takes undo and redo. */
export function focusedPenHasDraft(): boolean {
  return focusedDraftOpen?.() ?? false;
}

/** Calls `listener` on every change of the focused stage's pen and when another stage takes the focus. */
export function onFocusedPenChange(listener: () => void): () => void {
  focusedPenListeners.add(listener);
  return () => void focusedPenListeners.delete(listener);
}

/** Rectangles, ellipses, polygons, stars, lines and arrows: the shapes a double click converts to a pen path to edit. */
const isConvertibleShape = (node: CanvasNode): boolean => node.kind === "rect" || node.kind === "ellipse" || (node.kind === "path" && node.pen !== true && (node.poly === true || node.line === true));

/** A copy of the focused stage's pen state; null while no stage is mounted. */
export function focusedPenSnapshot(): PenSnapshot | null {
  return focusedPen ? (JSON.parse(JSON.stringify(focusedPen())) as PenSnapshot) : null;
}

export class StagePen {
  readonly pen: PenController;
  private kernel: GeometryKernel | null = null;
  private readonly stopListening: () => void;
  private readonly read = () => this.snapshot();
  private readonly draftOpen = () => this.pen.drafting.hasDraft();

  constructor(
    private readonly engine: EditorEngine,
    zoom: () => number,
    requestPaint: () => void,
  ) {
    this.pen = new PenController({ engine, kernel: () => this.kernel, zoom });
    // Every change of the draft or the edit state repaints the whole stage, so no old overlay stays behind.
    this.stopListening = this.pen.onChange(() => {
      requestPaint();
      if (focusedPen === this.read) announceFocusedPen();
    });
    void loadGeometryKernel().then(
      (kernel) => (this.kernel = kernel),
      () => (this.kernel = null),
    );
  }

  focus(): void {
    focusedPen = this.read;
    focusedDraftOpen = this.draftOpen;
    announceFocusedPen();
  }

  dispose(): void {
    if (focusedPen === this.read) {
      focusedPen = null;
      focusedDraftOpen = null;
      announceFocusedPen();
    }
    this.stopListening();
    this.pen.dispose();
  }

  snapshot(): PenSnapshot {
    return { draft: this.pen.drafting.getDraft(), edit: this.pen.edit.getEditState(), options: this.pen.getOptions(), ready: this.pen.ready };
  }

  /** The gesture of a press the pen takes (null when it took the press and starts nothing), or undefined when the press is not the pen's. */
  press(host: GestureHost, input: PointerInput): ToolGesture | null | undefined {
    const tool = this.engine.getTool();
    if (this.pen.isEditing()) return pressInEditMode(host, this.pen, input);
    if (isPenToolKind(tool)) return pressWithPenTool(host, this.pen, input, tool);
    return undefined;
  }

  /** The hover moves the rubber band, the close ring and the insertion marker; true when something pen-shaped is shown. */
  hover(host: GestureHost, input: PointerInput): boolean {
    const point = host.toDocPoint(input.clientX, input.clientY);
    if (this.pen.isEditing()) {
      this.pen.edit.editHover(point);
      host.requestPaint();
      return true;
    }
    if (this.pen.drafting.hasDraft()) {
      this.pen.drafting.penHover(point);
      host.requestPaint();
      return true;
    }
    return false;
  }

  /** The cursor while a path is edited: a pointer over what a press would take (an anchor, a handle, a midpoint), else the arrow; null when not editing. */
  cursor(host: GestureHost, input: PointerInput): string | null {
    const node = this.pen.isEditing() ? this.pen.edit.node() : null;
    if (!node) return null;
    return this.pen.edit.pressTargetsPath(node, host.toDocPoint(input.clientX, input.clientY)) ? "pointer" : "default";
  }

  /** A double click: finishes a draft with a pen tool; else edits a pen path, or with the select tool a shape converted to one. */
  doubleClick(node: CanvasNode | null): boolean {
    const penTool = isPenToolKind(this.engine.getTool());
    // Its second press has already finished the path.
    if (penTool && this.pen.drafting.finishedByDoublePress()) return true;
    if (penTool && this.pen.drafting.hasDraft()) {
      this.pen.drafting.finishPen();
      this.pen.notify();
      return true;
    }
    if (!node || node.locked === true) return false;
    // With a pen tool the double click's presses left no path (a one-anchor draft is dropped): a pen path under it is edited.
    if (isPenPath(node)) return this.pen.beginEdit(node.id);
    if (penTool) return false;
    // A shape is converted to a pen path first (one entry of its own), then edited.
    if (this.kernel && isConvertibleShape(node) && convertSelectedToPath(this.engine, this.kernel, node.id)) return this.pen.beginEdit(node.id);
    return false;
  }

  /** Enter: finishes a draft, or edits the one selected pen path. */
  enter(): boolean {
    if (this.pen.drafting.hasDraft()) {
      this.pen.drafting.finishPen();
      this.pen.notify();
      return true;
    }
    if (this.pen.isEditing()) return true;
    const selected = this.engine.getSelectedNodes();
    return selected.length === 1 && isPenPath(selected[0]) && selected[0].locked !== true && this.pen.beginEdit(selected[0].id);
  }

  /** Ctrl/⌘+Enter: editing ends, or a draft is finished. */
  done(): boolean {
    if (this.pen.isEditing()) {
      this.pen.endEdit();
      return true;
    }
    return this.pen.drafting.hasDraft() && this.enter();
  }

  /** Escape after any gesture was cancelled: the draft goes, or editing ends. */
  escape(): boolean {
    if (this.pen.drafting.hasDraft()) {
      this.pen.drafting.cancelPen();
      this.pen.notify();
      return true;
    }
    if (this.pen.isEditing()) {
      this.pen.endEdit();
      return true;
    }
    return false;
  }

  /** Undo while drafting takes back the last draft anchor; otherwise the edit state goes before the history moves. */
  undo(): boolean {
    if (this.pen.drafting.hasDraft()) {
      this.pen.drafting.popDraftAnchor();
      this.pen.notify();
      return true;
    }
    if (this.pen.isEditing()) this.pen.documentRestored();
    return false;
  }

  /** Redo while drafting does nothing. */
  redo(): boolean {
    if (this.pen.drafting.hasDraft()) return true;
    if (this.pen.isEditing()) this.pen.documentRestored();
    return false;
  }

  /** Delete or Backspace: the last draft anchor, or the selected anchors of the edited path. */
  delete(): boolean {
    if (this.pen.drafting.hasDraft()) {
      this.pen.drafting.popDraftAnchor();
      this.pen.notify();
      return true;
    }
    if (!this.pen.isEditing()) return false;
    this.pen.edit.deleteActiveAnchor();
    this.pen.notify();
    return true;
  }

  /** Arrow keys in edit mode move the selected anchors; the key's release records them. */
  nudge(dx: number, dy: number): boolean {
    if (!this.pen.isEditing()) return false;
    this.pen.edit.nudgeActiveAnchor(dx, dy);
    this.pen.notify();
    return true;
  }

  commitNudge(): void {
    if (this.pen.isEditing() && this.pen.edit.commitNudge()) this.pen.notify();
  }

  /** The path being edited, whose anchors stand in for its selection outline. */
  get editedNodeId(): string | null {
    return this.pen.edit.getEditState()?.nodeId ?? null;
  }

  /** Whether the pen draws anything over the page now. */
  get showsOverlay(): boolean {
    return this.pen.drafting.hasDraft() || this.pen.isEditing();
  }

  paint(target: PaintTarget, camera: Camera): void {
    const draft = this.pen.drafting.draftView();
    const edit = this.kernel ? this.pen.edit.overlay() : null;
    paintPenOverlay(target, { camera, draft, edit });
  }
}
