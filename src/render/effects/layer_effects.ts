// The layer effects the page painter draws around and over a node: outer
// shadow and glow below it (the platform's shadow, its blur and offsets
// multiplied by the surface's scale so a 2x export matches 1x), inner shadow
// and glow over it (inner_effects.ts), the glass, the gradient and colour overlays on it (composited onto the node's own pixels in a plane
// of their own), then bevel, texture and noise (surface_effects.ts), all inside the node's layer and backdrop blurs. A failing
// effect is logged once and skipped; nothing throws into a frame.

import { normalizeBlendMode } from "../../canvas/blend_mode";
import { resolveCornerRadii } from "../../canvas/corner_radius";
import type { CanvasNode } from "../../canvas/nodes";
import { isFrameNode } from "../../canvas/queries";
import { isFiniteNumber, isPlainRecord, type UnknownRecord } from "../../canvas/records";
import {
  backdropBlur,
  blurReach,
  checkPlaneSize,
  deviceRect,
  logOnce,
  nodeBox,
  paintGrowth,
  paintWithBlurs,
  scratchContext,
  surfaceRect,
  transformScale,
  type PixelRect,
} from "./blur_effects";
import { layerBlur } from "../scene/visual_bounds";
import { hasInnerEffects, paintInnerEffects } from "./inner_effects";
import { hasGrain, hasSurfaceEffects, paintAfterOverlays, paintBevel, paintEffectStroke, paintGlass } from "./surface_effects";

type Paint = (target: CanvasRenderingContext2D) => void;

const num = (value: unknown, fallback: number): number => (isFiniteNumber(value) ? value : fallback);
const unit = (value: number): number => Math.max(0, Math.min(1, value));
const hexColour = (value: unknown, fallback: string): string => (typeof value === "string" && /^#[0-9a-f]{6}$/i.test(value) ? value : fallback);

function enabledEffect(node: CanvasNode, name: string): UnknownRecord | null {
  if (!isPlainRecord(node.effects)) return null;
  const effect = node.effects[name];
  return isPlainRecord(effect) && effect.enabled !== false ? effect : null;
}

function nodeOpacity(node: CanvasNode): number {
  return isFiniteNumber(node.opacity) ? unit(node.opacity) : 1;
}

/** Traces the node's simple outline (rectangles with their corner radii, ellipses); false for any other node. */
function traceOutline(ctx: CanvasRenderingContext2D, node: CanvasNode): boolean {
  ctx.beginPath();
  if (node.kind === "ellipse") {
    ctx.ellipse(node.width / 2, node.height / 2, Math.abs(node.width / 2), Math.abs(node.height / 2), 0, 0, Math.PI * 2);
    return true;
  }
  if (node.kind === "rect" || isFrameNode(node)) {
    const radii = resolveCornerRadii(node.cornerRadii ?? node.cornerRadius, node.width, node.height);
    if (radii.asArray.some((r) => r > 0)) ctx.roundRect(0, 0, node.width, node.height, radii.asArray);
    else ctx.rect(0, 0, node.width, node.height);
    return true;
  }
  return false;
}

/** Paints the node into the role's plane covering its box (grown by what it paints outside) on the surface; null when none of it falls there. */
function paintIntoPlane(ctx: CanvasRenderingContext2D, node: CanvasNode, box: PixelRect, role: "overlay" | "outer", paint: Paint) {
  const m = ctx.getTransform();
  const rect = deviceRect(m, box, paintGrowth(node) * transformScale(m) + 1, surfaceRect(ctx));
  if (rect.width === 0 || rect.height === 0) return null;
  checkPlaneSize(rect);
  const plane = scratchContext(role, rect.width, rect.height);
  const local = new DOMMatrix([1, 0, 0, 1, -rect.x, -rect.y]).multiply(m);
  plane.setTransform(local);
  paint(plane as CanvasRenderingContext2D);
  return { plane, rect, local };
}

// Far enough outside any page that the outside clip's rectangle never shows.
const OUTSIDE_REACH = 1e7;

/** Outer shadow and glow, below the layer. */
export function paintOuterEffects(ctx: CanvasRenderingContext2D, node: CanvasNode, box: PixelRect, paint: Paint): void {
  for (const name of ["shadow", "glow"] as const) {
    const effect = enabledEffect(node, name);
    if (!effect) continue;
    ctx.save();
    try {
      const scale = transformScale(ctx.getTransform()) || 1;
      const alpha = unit(num(effect.opacity, name === "shadow" ? 80 : 100) / 100) * nodeOpacity(node);
      if (alpha <= 0) continue;
      // Under a blended layer its own shadow would blend into it: the shadow stays outside the box.
      if (name === "shadow" && normalizeBlendMode(node.blendMode) !== "source-over") {
        const outside = new Path2D();
        outside.rect(-OUTSIDE_REACH, -OUTSIDE_REACH, 2 * OUTSIDE_REACH, 2 * OUTSIDE_REACH);
        outside.rect(box.x, box.y, box.width, box.height);
        ctx.clip(outside, "evenodd");
      }
      const colour = hexColour(effect.color, name === "shadow" ? "#000000" : "#ffd166");
      const spread = Math.max(0, num(effect.spread, 0));
      // Shadows are drawn in device pixels, which the transform does not reach: scale them by hand.
      const blur = Math.max(0, num(effect.blur, name === "shadow" ? 8 : 12)) * scale;
      // The shape casting the shadow is moved off the surface and its shadow moved back by as
      // much, so only the shadow shows: a spread stroke or a see-through layer never shows its caster.
      const away = ctx.canvas.width + 4 * blur + 1024;
      ctx.shadowColor = colour;
      ctx.shadowBlur = blur;
      ctx.shadowOffsetX = (name === "shadow" ? num(effect.offsetX, 4) * scale : 0) + away;
      ctx.shadowOffsetY = name === "shadow" ? num(effect.offsetY, 4) * scale : 0;
      ctx.globalAlpha = alpha;
      ctx.setTransform(new DOMMatrix([1, 0, 0, 1, -away, 0]).multiply(ctx.getTransform()));
      if (traceOutline(ctx, node)) {
        ctx.fillStyle = colour;
        ctx.fill();
        if (spread > 0) {
          ctx.lineWidth = 2 * spread;
          ctx.lineJoin = "round";
          ctx.strokeStyle = colour;
          ctx.stroke();
        }
        continue;
      }
      // Any other node casts the shadow of its own pixels (painted where the surface shows them, then moved away).
      ctx.setTransform(new DOMMatrix([1, 0, 0, 1, away, 0]).multiply(ctx.getTransform()));
      const drawn = paintIntoPlane(ctx, node, box, "outer", paint);
      if (!drawn) continue;
      ctx.setTransform(1, 0, 0, 1, -away, 0);
      ctx.drawImage(drawn.plane.canvas, drawn.rect.x, drawn.rect.y);
    } catch (error) {
      logOnce(name, error);
    } finally {
      ctx.restore();
    }
  }
}

/** The gradient overlay's line: through the box centre along (sin A, −cos A), half the diagonal to each side, so its end stops fall on the box's corners. */
export function overlayGradientLine(box: PixelRect, angleDegrees: number): { x0: number; y0: number; x1: number; y1: number } {
  const a = (angleDegrees * Math.PI) / 180;
  const half = Math.hypot(box.width, box.height) / 2;
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  const dx = Math.sin(a) * half;
  const dy = -Math.cos(a) * half;
  return { x0: cx - dx, y0: cy - dy, x1: cx + dx, y1: cy + dy };
}

interface Overlays {
  gradient: { stops: { color: string; location: number }[]; angle: number; alpha: number } | null;
  fill: { color: string; alpha: number } | null;
}

function overlaysOf(node: CanvasNode): Overlays {
  const g = enabledEffect(node, "gradientOverlay");
  const stops = g && Array.isArray(g.stops) ? g.stops.filter(isPlainRecord).map((s) => ({ color: hexColour(s.color, "#000000"), location: unit(num(s.location, 0)) })) : [];
  const gAlpha = g ? unit(num(g.opacity, 100) / 100) : 0;
  const f = enabledEffect(node, "fill");
  const fAlpha = f ? unit(num(f.opacity, 100) / 100) : 0;
  return {
    gradient: g && gAlpha > 0 && stops.length >= 2 ? { stops, angle: num(g.angle, 90), alpha: gAlpha } : null,
    fill: f && fAlpha > 0 ? { color: hexColour(f.color, "#000000"), alpha: fAlpha } : null,
  };
}

/**
 * The layer with its gradient and colour overlays composited onto its own
 * pixels, then its bevel, texture and noise (surface_effects.ts); `content`
 * paints the node alone, for the bevel's alpha plane.
 */
export function paintWithOverlays(ctx: CanvasRenderingContext2D, node: CanvasNode, box: PixelRect, paint: Paint, content: Paint = paint): void {
  const overlays = overlaysOf(node);
  // Grain must land on the layer's own pixels only, which a plane of its own holds.
  if (!overlays.gradient && !overlays.fill && !hasGrain(node)) {
    paint(ctx);
    paintEffectStroke(ctx, node, box, content);
    paintBevel(ctx, node, box, content);
    return;
  }
  let drawn: ReturnType<typeof paintIntoPlane>;
  try {
    drawn = paintIntoPlane(ctx, node, box, "overlay", paint);
  } catch (error) {
    logOnce("overlay", error);
    paint(ctx);
    return;
  }
  if (!drawn) return;
  const { plane, rect, local } = drawn;
  try {
    plane.setTransform(local);
    plane.globalCompositeOperation = "source-atop";
    if (overlays.gradient) {
      const line = overlayGradientLine(box, overlays.gradient.angle);
      const gradient = plane.createLinearGradient(line.x0, line.y0, line.x1, line.y1);
      for (const stop of overlays.gradient.stops) gradient.addColorStop(stop.location, stop.color);
      plane.globalAlpha = overlays.gradient.alpha;
      plane.fillStyle = gradient;
      plane.fillRect(box.x, box.y, box.width, box.height);
    }
    if (overlays.fill) {
      plane.globalAlpha = overlays.fill.alpha;
      plane.fillStyle = overlays.fill.color;
      plane.fillRect(box.x, box.y, box.width, box.height);
    }
  } catch (error) {
    // The layer itself is in the plane already; only the overlay is lost.
    logOnce("overlay", error);
  }
  plane.setTransform(local);
  plane.globalCompositeOperation = "source-over";
  plane.globalAlpha = 1;
  paintAfterOverlays(plane, node, box, content);
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.drawImage(plane.canvas, rect.x, rect.y);
  ctx.restore();
}

function hasEffects(node: CanvasNode): boolean {
  if (layerBlur(node) > 0 || backdropBlur(node) > 0) return true;
  return hasInnerEffects(node) || hasSurfaceEffects(node) || ["shadow", "glow", "gradientOverlay", "fill"].some((name) => enabledEffect(node, name) !== null);
}

/** Paints one node through `paint` with its blurs, outer effects and overlays, in the layer order. */
export function paintWithEffects(ctx: CanvasRenderingContext2D, node: CanvasNode, paint: Paint): void {
  if (!hasEffects(node)) {
    paint(ctx);
    return;
  }
  const box = nodeBox(ctx, node);
  paintWithBlurs(ctx, node, box, (target) => {
    paintOuterEffects(target, node, box, paint);
    paintWithOverlays(
      target,
      node,
      box,
      (layer) => {
        paint(layer);
        paintInnerEffects(layer, node, box, paint);
        paintGlass(layer, node, box);
      },
      paint,
    );
  });
}

/** Raised when no raster can be made for an isolation unit. */
export const STYLE_CANVAS_UNAVAILABLE = "STYLE_CANVAS_UNAVAILABLE";

// Effects that composite onto the node's own pixels, and so need them apart from what lies below.
const ISOLATING_EFFECTS = ["innerShadow", "innerGlow", "satin", "gradientOverlay", "fill", "stroke", "bevel"] as const;
let unitDepth = 0;

/**
 * Whether a node (drawn with a native blend mode) is painted in a unit of its
 * own: not already inside one, no backdrop blur or glass, and an effect that
 * composites onto its pixels.
 */
export function needsIsolationUnit(node: CanvasNode): boolean {
  if (unitDepth > 0 || backdropBlur(node) > 0 || enabledEffect(node, "glass")) return false;
  return ISOLATING_EFFECTS.some((name) => enabledEffect(node, name) !== null);
}

// The same node at opacity 1, one per node object, so caches keyed by the node keep working.
const opaqueTwins = new WeakMap<CanvasNode, CanvasNode>();

/** The node at opacity 1 (the node itself when it is already opaque). */
export function opaqueTwin(node: CanvasNode): CanvasNode {
  if (!isFiniteNumber(node.opacity) || node.opacity >= 1) return node;
  let twin = opaqueTwins.get(node);
  if (!twin) {
    twin = { ...node, opacity: 1 };
    opaqueTwins.set(node, twin);
  }
  return twin;
}

/**
 * Paints a node in its isolation unit: `paintOpaque` (the node at opacity 1
 * with its effects, normal blending) draws into a transparent raster over the
 * node's visual bounds on the surface in device pixels, which is then drawn
 * with the surface's blend mode at the node's opacity. False, having drawn
 * nothing, when no unit can be made (the caller paints the node directly).
 */
export function paintInIsolationUnit(ctx: CanvasRenderingContext2D, node: CanvasNode, paintOpaque: Paint): boolean {
  try {
    const m = ctx.getTransform();
    const scale = transformScale(m);
    const grow = paintGrowth(node) * scale + Math.ceil(blurReach(layerBlur(node) * scale)) + 2;
    const rect = deviceRect(m, nodeBox(ctx, node), grow, surfaceRect(ctx));
    if (rect.width === 0 || rect.height === 0) return true;
    checkPlaneSize(rect);
    let unit;
    try {
      unit = scratchContext("unit", rect.width, rect.height);
    } catch {
      throw new Error(STYLE_CANVAS_UNAVAILABLE);
    }
    unit.setTransform(new DOMMatrix([1, 0, 0, 1, -rect.x, -rect.y]).multiply(m));
    unitDepth++;
    try {
      paintOpaque(unit as CanvasRenderingContext2D);
    } finally {
      unitDepth--;
    }
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = nodeOpacity(node);
    ctx.drawImage(unit.canvas, rect.x, rect.y);
    ctx.restore();
    return true;
  } catch (error) {
    logOnce("isolation unit", error);
    return false;
  }
}
