import type { Point } from "../../cubic_bounds";
import type { GeometryKernel } from "../../geometry_kernel/geometry_kernel";
import { freezeDeep } from "../../immutability";
import { dozazePenNode, type CanvasNode, type PenAnchor } from "../../nodes";
import type { EditorEngine } from "../editor_engine";
import { withShapeInFrame } from "../tools/draw_gesture";
import { constrainedFrom, distance, snapTo45 } from "./pen_math";
import type { PenOptions, PenToolKind } from "./pen_options";

// Drafting a path with the pen, curvature pen and freeform pen. The draft
// lives in page coordinates outside the document until it is committed as
// one pen node (one "editor.pen.change" entry), so undo while drafting takes
// back draft anchors rather than unrelated entries.

/** Screen pixels around the first anchor in which a press closes the path. */
export const CLOSE_RADIUS_PX = 8;
/** Document units a drag travels before it makes handles or abandons a close. */
export const PEN_DRAG_THRESHOLD = 4;
/** Document units between the anchors a freeform stroke lays down. */
export const FREEFORM_SPACING = 6;
/** Two presses this close in time (ms) and place (screen px) are a double click, which finishes instead of adding. */
export const DOUBLE_PRESS_MS = 500;
const DOUBLE_PRESS_PX = 4;
/** A committed pen shape's fill opacity. */
export const PEN_SHAPE_FILL_OPACITY = 0.85;
export const PEN_ACTION = "editor.pen.change";

export interface DraftAnchor {
  x: number;
  y: number;
  in: [number, number] | null;
  out: [number, number] | null;
  close?: boolean;
}

export interface PenDraft {
  readonly anchors: readonly DraftAnchor[];
  readonly activeIndex: number;
  readonly down: Point | null;
  readonly dragging: boolean;
  readonly current: Point | null;
  readonly color: string;
  readonly strokeWidth: number;
  readonly toolKind: PenToolKind;
  readonly maybeClose: boolean;
  readonly isClosing: boolean;
}

export interface PenPressOptions {
  readonly constrain?: boolean;
  /** When the press happened (ms), to tell a double click's second press. */
  readonly time?: number;
}

export interface PenMoveOptions {
  /** Alt: the opposite handle stays as it is. */
  readonly independent?: boolean;
  /** Shift: 45° steps. */
  readonly constrain?: boolean;
}

/** What a press did: began or extended the draft, waits to close it, or finished it (a double click). */
export type PenPressResult = "drafting" | "closing" | "finished";

export interface PenDraftContext {
  readonly engine: EditorEngine;
  kernel(): GeometryKernel;
  zoom(): number;
  options(): PenOptions;
}

interface MutableDraft {
  anchors: DraftAnchor[];
  activeIndex: number;
  down: Point | null;
  dragging: boolean;
  current: Point | null;
  color: string;
  strokeWidth: number;
  toolKind: PenToolKind;
  maybeClose: boolean;
  isClosing: boolean;
}

const copyAnchor = (a: DraftAnchor): DraftAnchor => ({ x: a.x, y: a.y, in: a.in ? [a.in[0], a.in[1]] : null, out: a.out ? [a.out[0], a.out[1]] : null, ...(a.close ? { close: true } : {}) });

export class PenDrafting {
  private draft: MutableDraft | null = null;
  private lastPress: { time: number; point: Point } | null = null;
  /** The last press was a double click's second, and it committed a path. */
  private finishedByDoubleClick = false;

  constructor(private readonly context: PenDraftContext) {}

  /** A frozen copy of the draft, or null. */
  getDraft(): PenDraft | null {
    const d = this.draft;
    return d ? Object.freeze({ ...d, anchors: Object.freeze(d.anchors.map(copyAnchor)), down: d.down && { ...d.down }, current: d.current && { ...d.current } }) : null;
  }

  /** The draft itself, read-only and not copied, for drawing it on every move; do not keep it. */
  draftView(): PenDraft | null {
    return this.draft;
  }

  /** Whether the last press finished a path as a double click's second press; the double click itself then has nothing left to do. */
  finishedByDoublePress(): boolean {
    return this.finishedByDoubleClick;
  }

  hasDraft(): boolean {
    return this.draft !== null;
  }

  private closeRadius(): number {
    return CLOSE_RADIUS_PX / this.context.zoom();
  }

  private isDoublePress(point: Point, time: number | undefined): boolean {
    const last = this.lastPress;
    if (time === undefined || !last) return false;
    return time - last.time <= DOUBLE_PRESS_MS && distance(point, last.point) * this.context.zoom() <= DOUBLE_PRESS_PX;
  }

  penDown(point: Point, color: string, strokeWidth: number, toolKind: PenToolKind, { constrain = false, time }: PenPressOptions = {}): PenPressResult {
    const d = this.draft;
    // The second press of a double click finishes the path it has just extended, adding nothing.
    if (d && this.isDoublePress(point, time)) {
      this.lastPress = null;
      this.finishedByDoubleClick = this.finishPen() !== null;
      return "finished";
    }
    this.finishedByDoubleClick = false;
    this.lastPress = time === undefined ? null : { time, point };
    if (d && d.anchors.length > 1 && toolKind !== "free_pen" && distance(point, d.anchors[0]!) <= this.closeRadius()) {
      d.maybeClose = true;
      d.down = point;
      d.current = point;
      d.dragging = true;
      return "closing";
    }
    if (!d || toolKind === "free_pen" || d.toolKind !== toolKind) {
      // A fresh draft: the first press of the pen makes no handles even when dragged.
      if (d) this.finishPen();
      this.draft = {
        anchors: [{ x: point.x, y: point.y, in: null, out: null }],
        activeIndex: 0,
        down: point,
        dragging: toolKind !== "pen",
        current: point,
        color,
        strokeWidth,
        toolKind,
        maybeClose: false,
        isClosing: false,
      };
      return "drafting";
    }
    const last = d.anchors[d.anchors.length - 1]!;
    this.appendAnchor(d, constrain ? constrainedFrom(last, point) : point);
    return "drafting";
  }

  private appendAnchor(d: MutableDraft, at: Point): void {
    const previous = d.anchors[d.anchors.length - 1]!;
    const anchor: DraftAnchor = { x: at.x, y: at.y, in: null, out: null };
    if (d.toolKind === "pen" && this.context.options().anchorType === "smooth") {
      const out: [number, number] = [(at.x - previous.x) / 3, (at.y - previous.y) / 3];
      anchor.out = out;
      anchor.in = [-out[0] || 0, -out[1] || 0];
    }
    d.anchors.push(anchor);
    d.activeIndex = d.anchors.length - 1;
    d.down = at;
    d.dragging = true;
    if (d.toolKind === "curvature_pen") this.recomputeDraftHandles(d);
  }

  penMove(point: Point, { independent = false, constrain = false }: PenMoveOptions = {}): void {
    const d = this.draft;
    if (!d) return;
    d.current = point;
    if (d.maybeClose) {
      // Closing holds while the pointer stays by the press; beyond, the press adds an anchor there and drags it.
      if (!d.down || distance(point, d.down) <= PEN_DRAG_THRESHOLD) return;
      d.maybeClose = false;
      this.appendAnchor(d, d.down);
    }
    if (!d.dragging) return;
    if (d.toolKind === "free_pen") {
      if (distance(point, d.anchors[d.anchors.length - 1]!) >= FREEFORM_SPACING) d.anchors.push({ x: point.x, y: point.y, in: null, out: null });
      d.activeIndex = d.anchors.length - 1;
      return;
    }
    const active = d.anchors[d.activeIndex]!;
    if (d.toolKind === "curvature_pen") {
      active.x = point.x;
      active.y = point.y;
      this.recomputeDraftHandles(d);
      return;
    }
    let [vx, vy] = [point.x - active.x, point.y - active.y];
    if (constrain) [vx, vy] = snapTo45(vx, vy);
    if (Math.hypot(vx, vy) <= PEN_DRAG_THRESHOLD) return;
    active.out = [vx, vy];
    if (!independent) active.in = [-vx || 0, -vy || 0];
  }

  /** The release: a pending close closes and commits; a freeform stroke is smoothed and committed; else the draft stays open. */
  penUp(): CanvasNode | null {
    const d = this.draft;
    if (!d) return null;
    if (d.maybeClose) {
      d.maybeClose = false;
      d.anchors[d.anchors.length - 1]!.close = true;
      if (d.toolKind === "curvature_pen") this.recomputeDraftHandles(d);
      return this.finishPen();
    }
    if (d.toolKind === "free_pen") {
      d.anchors = this.recomputeCurvatureHandles(d.anchors, this.context.options().curveTension);
      return this.finishPen();
    }
    d.dragging = false;
    return null;
  }

  /** The hover: where the rubber band ends, and whether a press would close the path. */
  penHover(point: Point): void {
    const d = this.draft;
    if (!d) return;
    d.current = point;
    d.isClosing = d.anchors.length > 1 && d.toolKind !== "free_pen" && distance(point, d.anchors[0]!) <= this.closeRadius();
  }

  /** Curvature handles over the anchors (closed when the last one closes), at the given tension. */
  recomputeCurvatureHandles(anchors: readonly DraftAnchor[], tension = this.context.options().curveTension): DraftAnchor[] {
    if (anchors.length < 2) return anchors.map((a) => ({ ...copyAnchor(a), in: null, out: null }));
    const closed = anchors[anchors.length - 1]!.close === true;
    return this.context.kernel().curvatureHandles(anchors as PenAnchor[], closed, tension).map((a) => copyAnchor(a as DraftAnchor));
  }

  private recomputeDraftHandles(d: MutableDraft): void {
    d.anchors = this.recomputeCurvatureHandles(d.anchors);
  }

  /** The tension changed: an open curvature draft takes it at once. */
  retension(): void {
    const d = this.draft;
    if (d?.toolKind === "curvature_pen") this.recomputeDraftHandles(d);
  }

  /** Backspace, Delete or undo while drafting: the last anchor goes (the draft with it when it was the only one). */
  popDraftAnchor(): boolean {
    const d = this.draft;
    if (!d) return false;
    if (d.anchors.length <= 1) {
      this.cancelPen();
      return true;
    }
    d.anchors.pop();
    d.maybeClose = false;
    d.isClosing = false;
    d.dragging = false;
    d.activeIndex = d.anchors.length - 1;
    if (d.toolKind === "curvature_pen") this.recomputeDraftHandles(d);
    this.lastPress = null;
    return true;
  }

  cancelPen(): void {
    this.draft = null;
    this.lastPress = null;
  }

  /** Commits the draft as one pen node, selected, in one entry; a draft of fewer than 2 anchors is dropped. */
  finishPen(): CanvasNode | null {
    const d = this.draft;
    this.draft = null;
    this.lastPress = null;
    if (!d || d.anchors.length < 2) return null;
    const node = this.draftNode(d);
    if (!node) return null;
    const engine = this.context.engine;
    const doc = withShapeInFrame(engine.getDocument(), node, d.anchors[0]!);
    engine.runAction(PEN_ACTION, () => {
      engine.setDoc(doc, { commit: false });
      engine.mute(() => engine.selectExactly([node.id]));
      engine.commit();
    });
    return doc.nodes.find((n) => n.id === node.id) ?? node;
  }

  /** The pen node of a draft: the box is the curves' exact box grown by half the stroke, the anchors relative to it. */
  private draftNode(d: MutableDraft): CanvasNode | null {
    const anchors: PenAnchor[] = d.anchors.map((a) => ({ x: a.x, y: a.y, in: a.in, out: a.out, ...(a.close ? { close: true } : {}) }));
    const rebased = this.context.kernel().rebaseAnchors(anchors, { x: 0, y: 0, width: 0, height: 0 }, d.strokeWidth / 2);
    if (!rebased) return null;
    const { x, y, width, height } = rebased.frame;
    const node: CanvasNode = { ...dozazePenNode(anchors, d.color, d.strokeWidth), x, y, width, height, baseWidth: width, baseHeight: height, points: rebased.anchors };
    const filled = this.context.options().penMode === "shape" && d.toolKind !== "free_pen";
    return freezeDeep(filled ? { ...node, fill: d.color, fillOpacity: PEN_SHAPE_FILL_OPACITY } : node);
  }
}
