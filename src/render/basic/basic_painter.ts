import { ancestryOf } from "../../canvas/ancestry";
import { resolveCornerRadii } from "../../canvas/corner_radius";
import { dashPattern, strokeStyle, type StrokeAlign } from "../../canvas/stroke";
import { gradientDrawing, type GradientDrawing } from "../../canvas/gradient";
import { nodeMatrix } from "../../canvas/node_geometry";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import type { Camera } from "../../canvas/pages";
import { fillKind, imagePlacement, imageTransformMatrix, paintList, paintsNothing, type PaintEntry } from "../../canvas/paint";
import { isFrameNode } from "../../canvas/queries";
import { imageNodeSource, imagePaintSource, type BitmapLookup } from "./bitmap_sources";
import { paintPathNode, type ExtraPathStroke } from "./path_painter";
import { measureTextBox } from "../../canvas/text/text_layout";
import { drawTextNode } from "./text_painter";
import { needsIsolationUnit, opaqueTwin, paintInIsolationUnit, paintWithEffects } from "../effects/layer_effects";
import { paintNodeSteps, type NodePaintFrame } from "../node/node_painter";
import { paintPicture } from "../images/picture_painter";
import { booleanNodeOutline, type BooleanSourceRecord } from "../../canvas/geometry_kernel/boolean_outline";
import { readyGeometryKernel } from "../../canvas/geometry_kernel/ready_kernel";

// Paints a page with plain Canvas 2D shapes: solid fills, strokes, text lines,
// gradient and image paints, pictures and paths (path_painter.ts), under a camera, with
// layer and backdrop blurs, outer shadow and glow, and the gradient and colour
// overlays (src/render/effects/). It draws no other effects or masks; pages
// that need them draw through the full renderer.

export interface PaintTarget {
  readonly context: CanvasRenderingContext2D;
  readonly cssWidth: number;
  readonly cssHeight: number;
  readonly devicePixelRatio: number;
}

export interface PaintOptions {
  camera: Camera;
  /** Where the page's origin sits on the board, in document units. */
  origin?: { x: number; y: number };
  selectedIds?: ReadonlySet<string>;
  /** The board's colour; null leaves the board transparent (the element behind shows). */
  boardColor?: string | null;
  /** The loaded pictures (a picture it lacks is left out); without a lookup pictures draw as placeholders. */
  bitmaps?: BitmapLookup;
  /** Whether the page's own background colour is drawn (default true). */
  pageBackground?: boolean;
}

const SELECTION_COLOR = "#3b82f6";
const IMAGE_PLACEHOLDER = "#6b7280";

function cssColour(hex: string, alpha: number): string {
  if (alpha >= 1) return hex;
  const [r, g, b] = [1, 3, 5].map((i) => Number.parseInt(hex.slice(i, i + 2), 16));
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}

function canvasGradient(ctx: CanvasRenderingContext2D, d: GradientDrawing): CanvasGradient {
  const gradient =
    d.type === "linear"
      ? ctx.createLinearGradient(d.x0, d.y0, d.x1, d.y1)
      : d.type === "angular"
        ? ctx.createConicGradient(d.startAngle, d.cx, d.cy)
        : ctx.createRadialGradient(0, 0, 0, 0, 0, 1);
  for (const stop of d.stops) gradient.addColorStop(stop.offset, cssColour(stop.color, stop.alpha));
  return gradient;
}

/** Fills the current path with one paint; radial gradients and placed pictures draw in their own space. */
function fillWith(ctx: CanvasRenderingContext2D, node: CanvasNode, entry: PaintEntry, bitmaps: BitmapLookup | undefined, rule: CanvasFillRule): void {
  const box = { x: 0, y: 0, width: node.width, height: node.height };
  const kind = fillKind(entry.fill);
  ctx.save();
  ctx.globalAlpha *= entry.opacity;
  // Each paint blends with its own mode over the paints below it (a mode the context lacks leaves the node's own).
  if (entry.blendMode !== "source-over") ctx.globalCompositeOperation = entry.blendMode as GlobalCompositeOperation;
  if (kind === "gradient") {
    const d = gradientDrawing(entry.fill, box);
    if (d) {
      ctx.fillStyle = canvasGradient(ctx, d);
      if (d.type === "radial") {
        ctx.translate(d.cx, d.cy);
        ctx.scale(d.rx, d.ry);
      }
      ctx.fill(rule);
    }
  } else if (kind === "image") {
    const key = imagePaintSource(entry);
    const bitmap = key === null ? null : (bitmaps?.(key) ?? null);
    if (bitmap) {
      ctx.clip(rule);
      const matrix = imageTransformMatrix(entry.imageTransform, box);
      if (matrix) {
        ctx.transform(...matrix);
        ctx.drawImage(bitmap.image, 0, 0, 1, 1);
      } else {
        const place = imagePlacement(entry.imageScaleMode ?? "fill", entry.imageTileScale, box, bitmap);
        if (place.repeat) {
          const pattern = ctx.createPattern(bitmap.image, "repeat");
          if (pattern) {
            pattern.setTransform(new DOMMatrix([place.scaleX, 0, 0, place.scaleY, 0, 0]));
            ctx.fillStyle = pattern;
            ctx.fillRect(0, 0, node.width, node.height);
          }
        } else {
          ctx.drawImage(bitmap.image, place.offsetX, place.offsetY, bitmap.width * place.scaleX, bitmap.height * place.scaleY);
        }
      }
    } else if (!bitmaps) {
      ctx.fillStyle = IMAGE_PLACEHOLDER;
      ctx.fill(rule);
    }
  } else if (!paintsNothing(entry.fill)) {
    ctx.fillStyle = entry.fill;
    ctx.fill(rule);
  }
  ctx.restore();
}

/** Fills the current path with the node's visible paints, first drawn first. */
function fillPaints(ctx: CanvasRenderingContext2D, node: CanvasNode, bitmaps: BitmapLookup | undefined, rule: CanvasFillRule = "nonzero"): void {
  for (const entry of paintList(node)) if (entry.visible) fillWith(ctx, node, entry, bitmaps, rule);
}

function drawPicture(ctx: CanvasRenderingContext2D, node: CanvasNode, bitmaps: BitmapLookup | undefined, fullResolution: boolean): void {
  const key = imageNodeSource(node);
  const bitmap = key === null ? null : (bitmaps?.(key) ?? null);
  if (!bitmap) {
    // With a lookup given, a missing picture is left out: the caller has been told which it was.
    if (bitmaps) return;
    ctx.rect(0, 0, node.width, node.height);
    ctx.fillStyle = IMAGE_PLACEHOLDER;
    ctx.fill();
    return;
  }
  paintPicture(ctx, node, bitmap, fullResolution);
}

function strokeOf(node: CanvasNode): { color: string; width: number } | null {
  const width = typeof node.strokeWidth === "number" ? node.strokeWidth : 0;
  if (width <= 0 || typeof node.stroke !== "string" || node.strokeHidden === true) return null;
  return { color: node.stroke, width };
}

/**
 * A text's paint: its first visible fill at that fill's opacity (white when it
 * has none, nothing when that fill paints nothing), a gradient laid over the
 * text's box. Text cannot be drawn through the unit-circle transform of an
 * elliptical radial gradient, so that one draws as a circle of its larger radius.
 */
function textPaint(ctx: CanvasRenderingContext2D, node: CanvasNode): string | CanvasGradient | null {
  const entry = paintList(node).find((p) => p.visible !== false);
  if (!entry || typeof entry.fill !== "string") return "#ffffff";
  if (paintsNothing(entry.fill)) return null;
  ctx.globalAlpha *= entry.opacity;
  if (fillKind(entry.fill) !== "gradient") return entry.fill;
  const box = node.width > 0 && node.height > 0 ? node : measureTextBox(ctx, node);
  return lineStyle(ctx, entry.fill, box) ?? "#ffffff";
}

/**
 * A paint for drawing lines (strokes, text) over a box: a colour as it is, a
 * gradient laid over the box; null when it paints nothing or cannot be read.
 * A line cannot be drawn through the unit-circle transform of an elliptical
 * radial gradient without its width stretching too, so that one draws as a
 * circle of its larger radius.
 */
function lineStyle(ctx: CanvasRenderingContext2D, paint: string, box: { width: number; height: number }): string | CanvasGradient | null {
  if (paintsNothing(paint)) return null;
  if (fillKind(paint) !== "gradient") return paint;
  const d = gradientDrawing(paint, { x: 0, y: 0, width: box.width, height: box.height });
  if (!d) return null;
  if (d.type !== "radial") return canvasGradient(ctx, d);
  const circle = ctx.createRadialGradient(d.cx, d.cy, 0, d.cx, d.cy, Math.max(d.rx, d.ry));
  for (const stop of d.stops) circle.addColorStop(stop.offset, cssColour(stop.color, stop.alpha));
  return circle;
}

/** Traces an ellipse's or a box's outline (with its corner radii) onto a context or a path. */
function traceClosedShape(target: CanvasPath, node: CanvasNode): void {
  if (node.kind === "ellipse") {
    target.ellipse(node.width / 2, node.height / 2, Math.abs(node.width / 2), Math.abs(node.height / 2), 0, 0, Math.PI * 2);
    return;
  }
  const radii = resolveCornerRadii(node.cornerRadii ?? node.cornerRadius, node.width, node.height);
  if (radii.asArray.some((r) => r > 0)) target.roundRect(0, 0, node.width, node.height, radii.asArray);
  else target.rect(0, 0, node.width, node.height);
}

// Far enough outside any page that the outside clip's rectangle never shows.
const OUTSIDE_CLIP_REACH = 1e7;

/**
 * Strokes the current closed outline on its alignment: "inside" and "outside"
 * stroke twice the width, clipped to the inside of the outline or (even-odd
 * against a very large rectangle) to its outside, so the visible band is the
 * width and lies wholly on that side.
 */
function strokeAligned(ctx: CanvasRenderingContext2D, node: CanvasNode, align: StrokeAlign, width: number): void {
  if (align === "center") {
    ctx.stroke();
    return;
  }
  ctx.save();
  if (align === "inside") {
    ctx.clip();
  } else {
    const outside = new Path2D();
    outside.rect(-OUTSIDE_CLIP_REACH, -OUTSIDE_CLIP_REACH, 2 * OUTSIDE_CLIP_REACH, 2 * OUTSIDE_CLIP_REACH);
    traceClosedShape(outside, node);
    ctx.clip(outside, "evenodd");
  }
  ctx.lineWidth = width * 2;
  ctx.stroke();
  ctx.restore();
}

/**
 * Traces a boolean node's outline (its operands folded by the geometry kernel,
 * in page space) in the node's own space; false until the kernel has loaded or
 * when the outline is empty.
 */
function traceBooleanOutline(target: CanvasPath, node: CanvasNode): boolean {
  const kernel = readyGeometryKernel();
  if (!kernel) return false;
  const sources = (Array.isArray(node.sources) ? node.sources : []) as readonly BooleanSourceRecord[];
  const contours = booleanNodeOutline(kernel, { x: node.x, y: node.y, operation: String(node.operation), sources });
  let traced = false;
  for (const contour of contours) {
    if (contour.length < 3) continue;
    contour.forEach((p, i) => (i === 0 ? target.moveTo(p.x - node.x, p.y - node.y) : target.lineTo(p.x - node.x, p.y - node.y)));
    target.closePath();
    traced = true;
  }
  return traced;
}

/** A boolean node: its outline filled even-odd, the stroke inside it unless its alignment says otherwise. */
function paintBoolean(ctx: CanvasRenderingContext2D, node: CanvasNode, bitmaps: BitmapLookup | undefined): void {
  if (!traceBooleanOutline(ctx, node)) return;
  fillPaints(ctx, node, bitmaps, "evenodd");
  const stroke = strokeOf(node);
  if (!stroke) return;
  const style = strokeStyle(node);
  const align: StrokeAlign = node.strokeAlign === undefined ? "inside" : style.align;
  ctx.strokeStyle = stroke.color;
  ctx.lineCap = style.cap;
  ctx.lineJoin = style.join;
  ctx.miterLimit = style.miterLimit;
  ctx.setLineDash(dashPattern(style.dash, stroke.width));
  if (typeof node.strokeOpacity === "number") ctx.globalAlpha *= Math.max(0, Math.min(1, node.strokeOpacity));
  if (align === "center") {
    ctx.lineWidth = stroke.width;
    ctx.stroke();
    return;
  }
  ctx.save();
  if (align === "inside") ctx.clip("evenodd");
  else {
    const outside = new Path2D();
    outside.rect(-OUTSIDE_CLIP_REACH, -OUTSIDE_CLIP_REACH, 2 * OUTSIDE_CLIP_REACH, 2 * OUTSIDE_CLIP_REACH);
    traceBooleanOutline(outside, node);
    ctx.clip(outside, "evenodd");
  }
  ctx.lineWidth = stroke.width * 2;
  ctx.stroke();
  ctx.restore();
}

function paintNode(ctx: CanvasRenderingContext2D, node: CanvasNode, bitmaps: BitmapLookup | undefined, fullResolution = false): void {
  const stroke = strokeOf(node);
  ctx.globalAlpha = typeof node.opacity === "number" ? Math.max(0, Math.min(1, node.opacity)) : 1;
  ctx.beginPath();
  switch (node.kind) {
    case "ellipse":
      traceClosedShape(ctx, node);
      break;
    case "path":
      paintPathNode(ctx, node, stroke, (rule) => fillPaints(ctx, node, bitmaps, rule), extraStrokes(ctx, node));
      return;
    case "text":
      drawTextNode(ctx, node, textPaint(ctx, node));
      return;
    case "image":
      drawPicture(ctx, node, bitmaps, fullResolution);
      return;
    case "boolean":
      paintBoolean(ctx, node, bitmaps);
      return;
    default:
      traceClosedShape(ctx, node);
  }
  fillPaints(ctx, node, bitmaps);
  const width = typeof node.strokeWidth === "number" ? node.strokeWidth : 0;
  const extras = extraStrokes(ctx, node);
  if (!stroke && extras.length === 0) return;
  const style = strokeStyle(node);
  ctx.lineWidth = width;
  ctx.lineCap = style.cap;
  ctx.lineJoin = style.join;
  ctx.miterLimit = style.miterLimit;
  ctx.setLineDash(dashPattern(style.dash, width));
  const main = stroke ? lineStyle(ctx, stroke.color, node) : null;
  if (main) {
    ctx.save();
    ctx.strokeStyle = main;
    if (typeof node.strokeOpacity === "number") ctx.globalAlpha *= Math.max(0, Math.min(1, node.strokeOpacity));
    strokeAligned(ctx, node, style.align, width);
    ctx.restore();
  }
  // Then each extra stroke of the list, over the main one, with the same width and placement.
  for (const extra of extras) {
    ctx.save();
    ctx.strokeStyle = extra.color;
    ctx.globalAlpha *= extra.opacity;
    strokeAligned(ctx, node, style.align, width);
    ctx.restore();
  }
}

/**
 * The visible colours and gradients of a `strokes` list (paint texts, or
 * records naming one by stroke, fill or color) as line paints over the node's
 * box, at the node's stroke width and each entry's opacity; none without a
 * visible stroke width.
 */
function extraStrokes(ctx: CanvasRenderingContext2D, node: CanvasNode): ExtraPathStroke[] {
  const width = typeof node.strokeWidth === "number" ? node.strokeWidth : 0;
  if (!Array.isArray(node.strokes) || !(width > 0) || node.strokeHidden === true) return [];
  const out: ExtraPathStroke[] = [];
  for (const entry of node.strokes as unknown[]) {
    const record = entry !== null && typeof entry === "object" && !Array.isArray(entry) ? (entry as Record<string, unknown>) : null;
    if (record?.visible === false) continue;
    const paint = record ? (record.stroke ?? record.fill ?? record.color) : entry;
    if (typeof paint !== "string" || paintsNothing(paint)) continue;
    const kind = fillKind(paint);
    if (kind !== "solid" && kind !== "gradient") continue;
    const color = lineStyle(ctx, paint, node);
    if (!color) continue;
    const opacity = record && typeof record.opacity === "number" && Number.isFinite(record.opacity) ? Math.max(0, Math.min(1, record.opacity)) : 1;
    out.push({ color, width, opacity });
  }
  return out;
}

/**
 * Paints one node with its blend mode, layer mask and layer effects under the
 * context's current transform (the node's own matrix); `frame` lends the
 * node painter the frame's clip and caches (src/render/node/).
 */
export function paintNodeLayer(ctx: CanvasRenderingContext2D, node: CanvasNode, bitmaps: BitmapLookup | undefined, frame?: NodePaintFrame | null): void {
  const contentOf = (n: CanvasNode) => (target: CanvasRenderingContext2D) => paintNode(target, n, bitmaps, frame?.fullResolution === true);
  const withEffectsOf = (n: CanvasNode) => (target: CanvasRenderingContext2D) => paintWithEffects(target, n, contentOf(n));
  // Effects that composite onto the node's pixels see only the node inside its own unit.
  const withEffects = (target: CanvasRenderingContext2D) => {
    if (needsIsolationUnit(node) && paintInIsolationUnit(target, node, withEffectsOf(opaqueTwin(node)))) return;
    withEffectsOf(node)(target);
  };
  paintNodeSteps(ctx, node, { content: contentOf(node), withEffects }, { ...frame, bitmaps });
}

/** Paints the whole page: board, artboard background, nodes in order, selection outlines. */
export function paintPage(target: PaintTarget, doc: CanvasDocument, options: PaintOptions): void {
  const { context: ctx, cssWidth, cssHeight, devicePixelRatio: dpr } = target;
  const { camera } = options;
  const origin = options.origin ?? { x: 0, y: 0 };
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.globalAlpha = 1;
  if (options.boardColor === null) {
    ctx.clearRect(0, 0, cssWidth, cssHeight);
  } else {
    ctx.fillStyle = options.boardColor ?? "#525252";
    ctx.fillRect(0, 0, cssWidth, cssHeight);
  }
  const base = new DOMMatrix([camera.zoom * dpr, 0, 0, camera.zoom * dpr, (camera.panX + origin.x * camera.zoom) * dpr, (camera.panY + origin.y * camera.zoom) * dpr]);
  ctx.setTransform(base);
  if (options.pageBackground !== false && doc.isCanvasRoot !== true && doc.backgroundColor !== "transparent") {
    ctx.fillStyle = doc.backgroundColor;
    ctx.fillRect(0, 0, doc.width, doc.height);
  }
  const ancestry = ancestryOf(doc.nodes);
  for (const node of doc.nodes) {
    const plainGroup = node.kind === "group" && !isFrameNode(node);
    // Operands are drawn as their boolean's outline, not one by one.
    if (node.visible === false || plainGroup || ancestry.flags(node).hidden || ancestry.flags(node).inBoolean) continue;
    ctx.setTransform(base.multiply(new DOMMatrix(nodeMatrix(node))));
    ctx.save();
    paintNodeLayer(ctx, node, options.bitmaps);
    ctx.restore();
  }
  const selected = options.selectedIds;
  if (!selected || selected.size === 0) return;
  for (const node of doc.nodes) {
    if (!selected.has(node.id)) continue;
    ctx.setTransform(base.multiply(new DOMMatrix(nodeMatrix(node))));
    ctx.globalAlpha = 1;
    ctx.lineWidth = 1.5 / camera.zoom;
    ctx.strokeStyle = SELECTION_COLOR;
    ctx.strokeRect(0, 0, node.width, node.height);
  }
}
