// Layer blur and backdrop blur through the engine's Gaussian kernel, so a blur
// looks the same in every engine: the desktop web view accepts a Canvas 2D
// `filter` and silently draws nothing soft. The painter stays synchronous: the
// kernel loads in the background, a frame painted before it arrives draws the
// node unblurred, and listeners repaint once it is ready.

import { logError } from "../../base/log/sanitize";
import { loadEngine, type QelEngine } from "../../base/wasm/engine_loader";
import type { CanvasNode } from "../../canvas/nodes";
import { isFiniteNumber, isPlainRecord } from "../../canvas/records";
import { measureTextBox } from "../../canvas/text/text_layout";
import { layerBlur, shadowOutset, strokeOutset } from "../scene/visual_bounds";

type BlurKernel = Pick<QelEngine, "withGaussianBlurRgba8" | "planeOp" | "customBlendRgba8" | "dissolveRgba8">;
export type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

/** The kernel's largest sigma (engine/raster/gaussian_blur.h). */
const MAX_SIGMA = 255;
/** Offscreen planes larger than this on a side, or in area, are refused before any is made. */
export const MAX_PLANE_SIDE = 4096;
const MAX_PLANE_AREA = 4096 * 4096;

let kernel: BlurKernel | null = null;
let loading: Promise<boolean> | null = null;
const readyListeners = new Set<() => void>();
const loggedFailures = new Set<string>();

/** Loads the kernel once; answers whether blurs can be drawn. */
export function loadBlurKernel(): Promise<boolean> {
  loading ??= loadEngine().then(
    (engine) => {
      kernel = engine;
      for (const listener of [...readyListeners]) listener();
      return true;
    },
    (error: unknown) => {
      logOnce("blur kernel load", error);
      return false;
    },
  );
  return loading;
}

/** Calls `listener` once the kernel has loaded (to repaint what was drawn without it); answers the unsubscribe. */
export function onBlurKernelReady(listener: () => void): () => void {
  readyListeners.add(listener);
  return () => readyListeners.delete(listener);
}

/** The engine's raster kernels once loaded; until then null, and the load is started. */
export function readyKernel(): BlurKernel | null {
  if (!kernel) void loadBlurKernel();
  return kernel;
}

// A failing effect is skipped, and said once per kind of failure rather than once per frame.
export function logOnce(effect: string, error: unknown): void {
  const key = `${effect}:${error instanceof Error ? error.message : String(error)}`;
  if (loggedFailures.has(key)) return;
  loggedFailures.add(key);
  logError(`[effects] The ${effect} effect was skipped:`, error);
}

/** The backdrop blur: the larger of `backgroundBlur` and an enabled glass effect's blur. */
export function backdropBlur(node: CanvasNode): number {
  const own = isFiniteNumber(node.backgroundBlur) && node.backgroundBlur > 0 ? node.backgroundBlur : 0;
  const glass = isPlainRecord(node.effects) && isPlainRecord(node.effects.glass) ? node.effects.glass : null;
  const glassBlur = glass && glass.enabled !== false && isFiniteNumber(glass.blur) && glass.blur > 0 ? glass.blur : 0;
  return Math.max(own, glassBlur);
}

/** Device pixels per document unit under a transform (the square root of its area scale). */
export function transformScale(m: DOMMatrixReadOnly): number {
  return Math.sqrt(Math.abs(m.a * m.d - m.b * m.c));
}

/** How far three boxes of the kernel's width for `sigma` spread a pixel on each side. */
export function blurReach(sigma: number): number {
  const d = Math.floor(sigma * 1.8799712059732503 + 0.5);
  return d < 2 ? 0 : d % 2 === 1 ? 3 * ((d - 1) / 2) : (3 * d) / 2;
}

export interface PixelRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The whole-pixel box a local rectangle covers under a transform, grown by `grow` and cut to `limit`. */
export function deviceRect(m: DOMMatrixReadOnly, local: PixelRect, grow: number, limit: PixelRect): PixelRect {
  const corners = [
    m.transformPoint({ x: local.x, y: local.y }),
    m.transformPoint({ x: local.x + local.width, y: local.y }),
    m.transformPoint({ x: local.x, y: local.y + local.height }),
    m.transformPoint({ x: local.x + local.width, y: local.y + local.height }),
  ];
  const x0 = Math.max(limit.x, Math.floor(Math.min(...corners.map((p) => p.x)) - grow));
  const y0 = Math.max(limit.y, Math.floor(Math.min(...corners.map((p) => p.y)) - grow));
  const x1 = Math.min(limit.x + limit.width, Math.ceil(Math.max(...corners.map((p) => p.x)) + grow));
  const y1 = Math.min(limit.y + limit.height, Math.ceil(Math.max(...corners.map((p) => p.y)) + grow));
  return { x: x0, y: y0, width: Math.max(0, x1 - x0), height: Math.max(0, y1 - y0) };
}

export function checkPlaneSize(rect: PixelRect): void {
  if (rect.width > MAX_PLANE_SIDE || rect.height > MAX_PLANE_SIDE || rect.width * rect.height > MAX_PLANE_AREA) {
    throw new Error(`a ${rect.width} × ${rect.height} plane is larger than ${MAX_PLANE_SIDE} pixels a side`);
  }
}

/** What a plane is for; effects nest (a blurred layer holds its overlays), so each has its own. */
export type PlaneRole = "blur" | "backdrop" | "overlay" | "outer" | "alpha" | "inner" | "blend" | "mask" | "tint" | "grain" | "unit";
const planes = new Map<PlaneRole, HTMLCanvasElement | OffscreenCanvas>();

/** The role's reusable plane at a size (resizing clears it); throws when no 2-D context can be made. */
export function scratchContext(role: PlaneRole, width: number, height: number): Context2D {
  let plane = planes.get(role);
  if (!plane) {
    plane = typeof document !== "undefined" ? document.createElement("canvas") : new OffscreenCanvas(1, 1);
    planes.set(role, plane);
  }
  plane.width = width;
  plane.height = height;
  const context = plane.getContext("2d", { willReadFrequently: true }) as Context2D | null;
  if (!context) throw new Error(`no 2-D context for the ${role} plane`);
  return context;
}

export function surfaceRect(ctx: Context2D): PixelRect {
  return { x: 0, y: 0, width: ctx.canvas.width, height: ctx.canvas.height };
}

/**
 * Paints a node through `paint` blurred by its layer blur × the surface's
 * scale, fading into transparency. Answers false, having drawn nothing, when
 * the node has no layer blur, the kernel has not loaded yet, or the blur
 * failed (logged once): the caller then paints the node plainly.
 */
export function paintWithLayerBlur(ctx: CanvasRenderingContext2D, node: CanvasNode, box: PixelRect, grow: number, paint: (target: CanvasRenderingContext2D) => void): boolean {
  const radius = layerBlur(node);
  if (radius <= 0) return false;
  const blur = readyKernel();
  if (!blur) return false;
  try {
    const m = ctx.getTransform();
    const sigma = Math.min(radius * transformScale(m), MAX_SIGMA);
    const reach = Math.ceil(blurReach(sigma));
    // Content just outside the surface still blurs into it, so the plane may reach past the surface by the blur's spread.
    const surface = surfaceRect(ctx);
    const limit = { x: -reach, y: -reach, width: surface.width + 2 * reach, height: surface.height + 2 * reach };
    const rect = deviceRect(m, box, grow * transformScale(m) + reach, limit);
    if (rect.width === 0 || rect.height === 0) return true;
    checkPlaneSize(rect);
    const plane = scratchContext("blur", rect.width, rect.height);
    plane.setTransform(new DOMMatrix([1, 0, 0, 1, -rect.x, -rect.y]).multiply(m));
    paint(plane as CanvasRenderingContext2D);
    const image = plane.getImageData(0, 0, rect.width, rect.height);
    blur.withGaussianBlurRgba8(image.data, rect.width, rect.height, sigma, "transparent", (blurred) => plane.putImageData(new ImageData(blurred, rect.width, rect.height), 0, 0));
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.drawImage(plane.canvas, rect.x, rect.y);
    ctx.restore();
    return true;
  } catch (error) {
    logOnce("layer blur", error);
    return false;
  }
}

/**
 * Replaces what lies behind the node's box on the surface by a copy blurred by
 * the backdrop blur × the surface's scale (edges repeated, since the backdrop
 * goes on past what is read). Does nothing without a backdrop blur or before
 * the kernel has loaded; a failure is logged once and skipped.
 */
export function blurBackdrop(ctx: CanvasRenderingContext2D, node: CanvasNode, box: PixelRect): void {
  const radius = backdropBlur(node);
  if (radius <= 0) return;
  const blur = readyKernel();
  if (!blur) return;
  try {
    const m = ctx.getTransform();
    const sigma = Math.min(radius * transformScale(m), MAX_SIGMA);
    const rect = deviceRect(m, box, Math.ceil(blurReach(sigma)), surfaceRect(ctx));
    if (rect.width === 0 || rect.height === 0) return;
    checkPlaneSize(rect);
    const image = ctx.getImageData(rect.x, rect.y, rect.width, rect.height);
    const plane = scratchContext("backdrop", rect.width, rect.height);
    blur.withGaussianBlurRgba8(image.data, rect.width, rect.height, sigma, "repeat", (blurred) => plane.putImageData(new ImageData(blurred, rect.width, rect.height), 0, 0));
    ctx.save();
    ctx.beginPath();
    ctx.rect(box.x, box.y, box.width, box.height);
    ctx.clip();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = "source-over";
    ctx.clearRect(rect.x, rect.y, rect.width, rect.height);
    ctx.drawImage(plane.canvas, rect.x, rect.y);
    ctx.restore();
  } catch (error) {
    logOnce("backdrop blur", error);
  }
}

// How far a node paints outside its box before any blur: its stroke and shadows.
export function paintGrowth(node: CanvasNode): number {
  return Math.max(0, strokeOutset(node) - 3 * layerBlur(node)) + shadowOutset(node);
}

/** The node's box in its own units; a text without a size is measured. */
export function nodeBox(ctx: CanvasRenderingContext2D, node: CanvasNode): PixelRect {
  if (node.kind === "text" && !(node.width > 0 && node.height > 0)) {
    const size = measureTextBox(ctx, node);
    return { x: 0, y: 0, width: size.width, height: size.height };
  }
  return { x: 0, y: 0, width: node.width, height: node.height };
}

/**
 * Paints one node at the surface's current transform through `paint` (which
 * draws the layer with whatever belongs to it) with its backdrop blur below
 * and its layer blur on it.
 */
export function paintWithBlurs(ctx: CanvasRenderingContext2D, node: CanvasNode, box: PixelRect, paint: (target: CanvasRenderingContext2D) => void): void {
  if (layerBlur(node) <= 0 && backdropBlur(node) <= 0) {
    paint(ctx);
    return;
  }
  blurBackdrop(ctx, node, box);
  if (!paintWithLayerBlur(ctx, node, box, paintGrowth(node), paint)) paint(ctx);
}
