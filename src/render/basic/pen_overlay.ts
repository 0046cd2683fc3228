import type { Point, Rect } from "../../canvas/cubic_bounds";
import type { PenDraft } from "../../canvas/editor/pen/pen_draft";
import type { PenAnchor } from "../../canvas/nodes";
import type { Camera } from "../../canvas/pages";
import { tracePenOutline } from "./pen_outline";
import type { PaintTarget } from "./basic_painter";

// What the pen draws over the page: the draft with its anchors, handles,
// rubber band and close ring, and in edit mode the edited path's anchors and
// handles, the insertion marker and the lasso rectangle. Anchor dots outside
// the view are skipped and all dots of one kind go into one path, so a path
// of thousands of anchors costs one fill per kind.

export interface PenEditOverlay {
  /** The edited path's anchor positions on the page, as x, y pairs. */
  readonly positions: Float64Array;
  /** The anchors whose handles show (the selected ones and their neighbours), on the page with handles as page offsets. */
  readonly withHandles: readonly PenAnchor[];
  readonly selected: readonly number[];
  readonly active: number;
  readonly insertion: Point | null;
  readonly lasso: Rect | null;
}

export interface PenOverlayOptions {
  readonly camera: Camera;
  readonly draft: PenDraft | null;
  readonly edit: PenEditOverlay | null;
}

const ACCENT = "#0a84ff";
const HALO = "rgba(0, 0, 0, 0.75)";
const DOT = 4.5;
const ACTIVE_DRAFT_DOT = 6;
const SELECTED_DOT = 5.5;
const HANDLE_DOT = 4;
const CLOSE_RING = 10;
const INSERTION_DOT = 4;

/** Screen mapping of the camera. */
const sx = (c: Camera, x: number) => x * c.zoom + c.panX;
const sy = (c: Camera, y: number) => y * c.zoom + c.panY;

function dotPath(ctx: CanvasRenderingContext2D, x: number, y: number, r: number): void {
  ctx.moveTo(x + r, y);
  ctx.arc(x, y, r, 0, Math.PI * 2);
}

function fillDots(ctx: CanvasRenderingContext2D, fill: string, trace: () => void): void {
  ctx.beginPath();
  trace();
  ctx.fillStyle = fill;
  ctx.fill();
  ctx.lineWidth = 1.5;
  ctx.strokeStyle = ACCENT;
  ctx.stroke();
}

function paintHandles(ctx: CanvasRenderingContext2D, camera: Camera, anchors: readonly PenAnchor[]): void {
  const ends: Array<[number, number, number, number]> = [];
  for (const a of anchors) {
    for (const h of [a.in, a.out]) if (h && (h[0] !== 0 || h[1] !== 0)) ends.push([sx(camera, a.x), sy(camera, a.y), sx(camera, a.x + h[0]), sy(camera, a.y + h[1])]);
  }
  if (ends.length === 0) return;
  ctx.beginPath();
  for (const [ax, ay, hx, hy] of ends) {
    ctx.moveTo(ax, ay);
    ctx.lineTo(hx, hy);
  }
  ctx.lineWidth = 1;
  ctx.strokeStyle = ACCENT;
  ctx.stroke();
  fillDots(ctx, "#ffffff", () => ends.forEach(([, , hx, hy]) => dotPath(ctx, hx, hy, HANDLE_DOT)));
}

function paintDraft(ctx: CanvasRenderingContext2D, camera: Camera, draft: PenDraft, width: number, height: number): void {
  const anchors = draft.anchors;
  if (anchors.length === 0) return;
  // The curve so far, in screen units.
  ctx.beginPath();
  tracePenOutline({
    moveTo: (x, y) => ctx.moveTo(sx(camera, x), sy(camera, y)),
    lineTo: (x, y) => ctx.lineTo(sx(camera, x), sy(camera, y)),
    bezierCurveTo: (a, b, c, d, x, y) => ctx.bezierCurveTo(sx(camera, a), sy(camera, b), sx(camera, c), sy(camera, d), sx(camera, x), sy(camera, y)),
    closePath: () => ctx.closePath(),
  }, anchors, 1, 1);
  ctx.lineWidth = 3;
  ctx.strokeStyle = HALO;
  ctx.stroke();
  ctx.lineWidth = 1.5;
  ctx.strokeStyle = ACCENT;
  ctx.stroke();
  // The rubber band from the last anchor to the pointer.
  const last = anchors[anchors.length - 1]!;
  if (draft.current && !draft.dragging && draft.toolKind !== "free_pen") {
    ctx.beginPath();
    ctx.moveTo(sx(camera, last.x), sy(camera, last.y));
    ctx.lineTo(sx(camera, draft.current.x), sy(camera, draft.current.y));
    ctx.setLineDash([4, 4]);
    ctx.lineWidth = 1;
    ctx.strokeStyle = ACCENT;
    ctx.stroke();
    ctx.setLineDash([]);
  }
  if (draft.isClosing || draft.maybeClose) {
    const first = anchors[0]!;
    ctx.beginPath();
    ctx.arc(sx(camera, first.x), sy(camera, first.y), CLOSE_RING, 0, Math.PI * 2);
    ctx.lineWidth = 1.5;
    ctx.strokeStyle = ACCENT;
    ctx.stroke();
  }
  if (draft.toolKind === "free_pen") return;
  const activeAnchor = anchors[draft.activeIndex];
  if (activeAnchor) paintHandles(ctx, camera, [activeAnchor]);
  // Only the dots on screen: a long draft has thousands off it.
  const margin = DOT + 2;
  fillDots(ctx, "#ffffff", () => {
    for (let i = 0; i < anchors.length; i++) {
      if (i === draft.activeIndex) continue;
      const x = sx(camera, anchors[i]!.x);
      const y = sy(camera, anchors[i]!.y);
      if (x >= -margin && y >= -margin && x <= width + margin && y <= height + margin) dotPath(ctx, x, y, DOT);
    }
  });
  const active = anchors[draft.activeIndex];
  if (active) fillDots(ctx, ACCENT, () => dotPath(ctx, sx(camera, active.x), sy(camera, active.y), ACTIVE_DRAFT_DOT));
}

function paintEdit(ctx: CanvasRenderingContext2D, camera: Camera, edit: PenEditOverlay, width: number, height: number): void {
  const { positions } = edit;
  const count = positions.length / 2;
  const selected = new Set(edit.selected);
  paintHandles(ctx, camera, edit.withHandles);
  const margin = SELECTED_DOT + 2;
  const visible = (x: number, y: number) => x >= -margin && y >= -margin && x <= width + margin && y <= height + margin;
  fillDots(ctx, "#ffffff", () => {
    for (let i = 0; i < count; i++) {
      if (selected.has(i)) continue;
      const x = sx(camera, positions[2 * i]!);
      const y = sy(camera, positions[2 * i + 1]!);
      if (visible(x, y)) dotPath(ctx, x, y, DOT);
    }
  });
  fillDots(ctx, ACCENT, () => {
    for (const i of selected) if (i < count) dotPath(ctx, sx(camera, positions[2 * i]!), sy(camera, positions[2 * i + 1]!), SELECTED_DOT);
  });
  if (edit.insertion) {
    const { x, y } = edit.insertion;
    fillDots(ctx, "#ffffff", () => dotPath(ctx, sx(camera, x), sy(camera, y), INSERTION_DOT));
    ctx.beginPath();
    ctx.moveTo(sx(camera, x) - 2.5, sy(camera, y));
    ctx.lineTo(sx(camera, x) + 2.5, sy(camera, y));
    ctx.moveTo(sx(camera, x), sy(camera, y) - 2.5);
    ctx.lineTo(sx(camera, x), sy(camera, y) + 2.5);
    ctx.lineWidth = 1;
    ctx.strokeStyle = ACCENT;
    ctx.stroke();
  }
  if (edit.lasso) {
    const r = edit.lasso;
    ctx.beginPath();
    ctx.rect(sx(camera, r.x), sy(camera, r.y), r.width * camera.zoom, r.height * camera.zoom);
    ctx.fillStyle = "rgba(10, 132, 255, 0.12)";
    ctx.fill();
    ctx.setLineDash([4, 3]);
    ctx.lineWidth = 1;
    ctx.strokeStyle = ACCENT;
    ctx.stroke();
    ctx.setLineDash([]);
  }
}

export function paintPenOverlay(target: PaintTarget, options: PenOverlayOptions): void {
  if (!options.draft && !options.edit) return;
  const { context: ctx, devicePixelRatio: dpr } = target;
  ctx.save();
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.globalAlpha = 1;
  if (options.edit) paintEdit(ctx, options.camera, options.edit, target.cssWidth, target.cssHeight);
  if (options.draft) paintDraft(ctx, options.camera, options.draft, target.cssWidth, target.cssHeight);
  ctx.restore();
}
