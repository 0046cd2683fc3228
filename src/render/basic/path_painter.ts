import { pathScale } from "../../canvas/node_geometry";
import type { CanvasNode } from "../../canvas/nodes";
import { isFiniteNumber } from "../../canvas/records";
import { dashPattern, strokeStyle, type StrokeStyle } from "../../canvas/stroke";
import { arrowheads, pathSegments, taperedOutline } from "./path_ornaments";
import { tracePenOutline, type OutlineSink } from "./pen_outline";
import { isSoftBrushPath, stampSoftBrush, type BrushPoint } from "./soft_brush";

// Paints a path node in its local box: polygons, soft (stamped) and smoothed
// brush strokes, one-point dots, pen paths by their fill rule, tapering width
// profiles as filled outlines, and arrowheads, each in the stroke colour; then
// the line again for each extra stroke of its strokes list.

export interface PathStroke {
  readonly color: string;
  readonly width: number;
}

/** A further stroke of the node's strokes list, drawn over the main one along the same line at its own opacity. */
export interface ExtraPathStroke {
  readonly color: string | CanvasGradient;
  readonly width: number;
  readonly opacity: number;
}

// What a line is drawn with: the main stroke's colour or an extra stroke's colour or gradient.
type LinePaint = Pick<ExtraPathStroke, "color" | "width">;

/** Fills the context's current path with the node's paints by a fill rule. */
export type FillCurrentPath = (rule: CanvasFillRule) => void;

// Far enough outside any page that the outside clip's rectangle never shows.
const OUTSIDE_CLIP_REACH = 1e7;

function brushPoints(node: CanvasNode): BrushPoint[] {
  if (!Array.isArray(node.points)) return [];
  const { sx, sy } = pathScale(node);
  const out: BrushPoint[] = [];
  for (const p of node.points) {
    if (!Array.isArray(p) || !isFiniteNumber(p[0]) || !isFiniteNumber(p[1])) continue;
    out.push({ x: p[0] * sx, y: p[1] * sy, pressure: isFiniteNumber(p[2]) ? p[2] : 0.5 });
  }
  return out;
}

/** From the first point, a quadratic curve through each inner point to the midpoint after it, then a line to the last. */
function traceSmoothed(target: OutlineSink & { quadraticCurveTo(cx: number, cy: number, x: number, y: number): void }, points: readonly BrushPoint[]): void {
  const first = points[0]!;
  target.moveTo(first.x, first.y);
  for (let i = 1; i < points.length - 1; i++) {
    const p = points[i]!;
    const next = points[i + 1]!;
    target.quadraticCurveTo(p.x, p.y, (p.x + next.x) / 2, (p.y + next.y) / 2);
  }
  const last = points[points.length - 1]!;
  target.lineTo(last.x, last.y);
}

function setStroke(ctx: CanvasRenderingContext2D, style: StrokeStyle, stroke: LinePaint): void {
  ctx.strokeStyle = stroke.color;
  ctx.lineWidth = stroke.width;
  ctx.lineCap = style.cap;
  ctx.lineJoin = style.join;
  ctx.miterLimit = style.miterLimit;
  ctx.setLineDash(dashPattern(style.dash, stroke.width));
}

/**
 * Strokes a closed outline on its alignment: "inside" and "outside" at twice
 * the width, clipped to the inside of the outline or (even-odd against a very
 * large rectangle) to its outside, so the band is the width on that side.
 */
function strokeOnAlignment(ctx: CanvasRenderingContext2D, outline: Path2D, style: StrokeStyle, stroke: LinePaint): void {
  setStroke(ctx, style, stroke);
  if (style.align === "center") {
    ctx.stroke(outline);
    return;
  }
  ctx.save();
  if (style.align === "inside") {
    ctx.clip(outline);
  } else {
    const outside = new Path2D();
    outside.rect(-OUTSIDE_CLIP_REACH, -OUTSIDE_CLIP_REACH, 2 * OUTSIDE_CLIP_REACH, 2 * OUTSIDE_CLIP_REACH);
    outside.addPath(outline);
    ctx.clip(outside, "evenodd");
  }
  ctx.lineWidth = stroke.width * 2;
  ctx.stroke(outline);
  ctx.restore();
}

/** The stroke's own opacity on top of the node's, for what is drawn in the stroke colour. */
function withStrokeOpacity(ctx: CanvasRenderingContext2D, node: CanvasNode, draw: () => void): void {
  ctx.save();
  if (isFiniteNumber(node.strokeOpacity)) ctx.globalAlpha *= Math.max(0, Math.min(1, node.strokeOpacity));
  draw();
  ctx.restore();
}

/** Draws the line again for each extra stroke, over the main one, each at its own opacity. */
function drawExtras(ctx: CanvasRenderingContext2D, extras: readonly ExtraPathStroke[], line: (paint: LinePaint) => void): void {
  for (const extra of extras) {
    ctx.save();
    ctx.globalAlpha *= extra.opacity;
    line(extra);
    ctx.restore();
  }
}

function fillPolygon(ctx: CanvasRenderingContext2D, points: readonly { x: number; y: number }[]): void {
  ctx.beginPath();
  points.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
  ctx.closePath();
  ctx.fill();
}

/** The tapered outline in place of the stroke, filled in the stroke colour. */
function fillTapered(ctx: CanvasRenderingContext2D, node: CanvasNode, style: StrokeStyle, stroke: LinePaint): void {
  const outline = taperedOutline(pathSegments(node), stroke.width, style.profile);
  if (outline.length < 3) return;
  ctx.fillStyle = stroke.color;
  fillPolygon(ctx, outline);
}

/** Arrowheads in the stroke colour: barbs stroked with round ends, the others filled. */
function paintArrowheads(ctx: CanvasRenderingContext2D, node: CanvasNode, stroke: PathStroke): void {
  for (const head of arrowheads(node)) {
    ctx.fillStyle = stroke.color;
    if (head.kind === "circle") {
      ctx.beginPath();
      ctx.arc(head.centre.x, head.centre.y, head.radius, 0, Math.PI * 2);
      ctx.fill();
    } else if (head.kind === "polygon") {
      fillPolygon(ctx, head.points);
    } else {
      const [a, tip, b] = head.points;
      ctx.beginPath();
      ctx.moveTo(a.x, a.y);
      ctx.lineTo(tip.x, tip.y);
      ctx.lineTo(b.x, b.y);
      ctx.strokeStyle = stroke.color;
      ctx.lineWidth = stroke.width;
      ctx.lineCap = "round";
      ctx.lineJoin = "round";
      ctx.setLineDash([]);
      ctx.stroke();
    }
  }
}

/** A pen path: filled by its fill rule (even-odd unless it says otherwise), then its stroke or tapered outline. */
function paintPen(ctx: CanvasRenderingContext2D, node: CanvasNode, style: StrokeStyle, stroke: PathStroke | null, fill: FillCurrentPath, extras: readonly ExtraPathStroke[]): void {
  const { sx, sy } = pathScale(node);
  const outline = new Path2D();
  tracePenOutline(outline, node.points, sx, sy);
  ctx.beginPath();
  tracePenOutline(ctx, node.points, sx, sy);
  fill(node.fillRule === "nonzero" ? "nonzero" : "evenodd");
  const closed = Array.isArray(node.points) && node.points.some((a) => typeof a === "object" && a !== null && (a as { close?: unknown }).close === true);
  const line = (paint: LinePaint) => {
    if (style.profile !== "uniform") fillTapered(ctx, node, style, paint);
    else strokeOnAlignment(ctx, outline, closed ? style : { ...style, align: "center" }, paint);
  };
  if (stroke) {
    withStrokeOpacity(ctx, node, () => {
      line(stroke);
      paintArrowheads(ctx, node, stroke);
    });
  }
  drawExtras(ctx, extras, line);
}

/** A brush-form path: polygon, soft stamped stroke, dot or smoothed stroke. */
function paintBrush(ctx: CanvasRenderingContext2D, node: CanvasNode, style: StrokeStyle, stroke: PathStroke | null, fill: FillCurrentPath, extras: readonly ExtraPathStroke[]): void {
  const points = brushPoints(node);
  if (points.length === 0) return;
  if (node.poly === true) {
    const outline = new Path2D();
    points.forEach((p, i) => (i === 0 ? outline.moveTo(p.x, p.y) : outline.lineTo(p.x, p.y)));
    outline.closePath();
    ctx.beginPath();
    points.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
    ctx.closePath();
    fill("nonzero");
    if (stroke) withStrokeOpacity(ctx, node, () => strokeOnAlignment(ctx, outline, style, stroke));
    drawExtras(ctx, extras, (paint) => strokeOnAlignment(ctx, outline, style, paint));
    return;
  }
  const closed = node.closed === true && points.length > 2;
  if (closed) {
    ctx.beginPath();
    traceSmoothed(ctx, points);
    ctx.closePath();
    fill("nonzero");
  }
  // A hard line; a soft one is stamped in its colour's dabs and has no extra strokes.
  const line = (paint: LinePaint) => {
    if (points.length === 1) {
      ctx.beginPath();
      ctx.arc(points[0]!.x, points[0]!.y, paint.width / 2, 0, Math.PI * 2);
      ctx.fillStyle = paint.color;
      ctx.fill();
    } else if (style.profile !== "uniform") {
      fillTapered(ctx, node, style, paint);
    } else {
      setStroke(ctx, style, paint);
      ctx.beginPath();
      traceSmoothed(ctx, points);
      if (closed) ctx.closePath();
      ctx.stroke();
    }
  };
  const soft = isSoftBrushPath(node, points);
  if (stroke) {
    withStrokeOpacity(ctx, node, () => {
      if (soft) stampSoftBrush(ctx, node, points, stroke);
      else line(stroke);
      paintArrowheads(ctx, node, stroke);
    });
  }
  if (!soft) drawExtras(ctx, extras, line);
}

/**
 * Paints a path node under the context's current transform (its local box),
 * its `extras` over its stroke; the context's state is left as found.
 */
export function paintPathNode(ctx: CanvasRenderingContext2D, node: CanvasNode, stroke: PathStroke | null, fill: FillCurrentPath, extras: readonly ExtraPathStroke[] = []): void {
  const style = strokeStyle(node);
  ctx.save();
  if (node.pen === true) paintPen(ctx, node, style, stroke, fill, extras);
  else paintBrush(ctx, node, style, stroke, fill, extras);
  ctx.restore();
}
