// The node painter's blend step. Normal blending draws as it is; a mode the
// 2-D context knows becomes its composite operation; the per-pixel modes it
// lacks go through the engine's kernel: the node's content is painted into an
// offscreen over the region it covers (cut to the target and the frame's
// clip, then split into bounded pieces), blended with the backdrop read from
// the target, and put back under the target's clip. Dissolve needs no
// backdrop: the node's own pixels are dissolved and drawn over it.

import { normalizeBlendMode } from "../../canvas/blend_mode";
import type { CanvasNode } from "../../canvas/nodes";
import { CUSTOM_BLEND_MODES, type CustomBlendMode } from "../../base/wasm/engine_loader";
import { deviceRect, logOnce, nodeBox, readyKernel, scratchContext, surfaceRect, transformScale, type PixelRect } from "../effects/blur_effects";
import { strokeOutset } from "../scene/visual_bounds";
import { ANY_DEVICE_RECT, offscreenPieces, offscreenRegion } from "./offscreen_region";
import { ResultCache, RESULT_CACHE_LIMITS } from "./result_cache";

type Paint = (target: CanvasRenderingContext2D) => void;
type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

export type BlendChoice =
  | { readonly kind: "normal" }
  | { readonly kind: "native"; readonly operation: GlobalCompositeOperation }
  | { readonly kind: "custom"; readonly mode: CustomBlendMode };

const CUSTOM = new Set<string>(CUSTOM_BLEND_MODES);

/** How a node's blend mode is drawn: "normal" and "pass-through" (and unknown names) as source-over. */
export function blendChoice(mode: unknown): BlendChoice {
  const normal = normalizeBlendMode(mode);
  if (normal === "source-over") return { kind: "normal" };
  if (CUSTOM.has(normal)) return { kind: "custom", mode: normal as CustomBlendMode };
  return { kind: "native", operation: normal as GlobalCompositeOperation };
}

/** A blended region kept for reuse: the pixels put back, where, and under which transform. */
interface BlendResult {
  readonly image: HTMLCanvasElement | OffscreenCanvas;
  readonly region: PixelRect;
  readonly matrix: DOMMatrixReadOnly;
  /** A blend replaces its region (backdrop included); dissolve's dots are drawn over what is there. */
  readonly replaces: boolean;
}

/** What a frame tells the blend step beyond the node; every field is optional. */
export interface BlendFrame {
  /** The frame's clip on the target in device pixels (frames that clip their content). */
  readonly clipRect?: PixelRect | null;
  /**
   * What the result depends on beyond the node's own record, its transform
   * and the output size: a number that changes with every edit of the
   * document, and a generation the frame changes whenever it paints what lies
   * under the node differently. Without it nothing is cached.
   */
  readonly backdropKey?: { readonly docVersion: number; readonly backdropGeneration: number } | null;
  /** The camera is moving: reuse the node's last result, or blend normally when there is none. */
  readonly cameraMoving?: boolean;
  /** The page editor's caches (BlendCaches); without them nothing is cached or reused. */
  readonly caches?: BlendCaches | null;
}

/** The "customBlend" cache of one page editor, and the last result of each node for camera motion. */
export class BlendCaches {
  readonly results = new ResultCache<BlendResult>(RESULT_CACHE_LIMITS.customBlend);
  readonly lastByNode = new ResultCache<BlendResult>(RESULT_CACHE_LIMITS.customBlend);

  clear(): void {
    this.results.clear();
    this.lastByNode.clear();
  }
}

function newCanvas(width: number, height: number): HTMLCanvasElement | OffscreenCanvas {
  if (typeof OffscreenCanvas !== "undefined") return new OffscreenCanvas(width, height);
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

function drawResult(ctx: CanvasRenderingContext2D, result: BlendResult, through: DOMMatrixReadOnly): void {
  ctx.save();
  ctx.setTransform(through);
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = "source-over";
  if (result.replaces) ctx.clearRect(result.region.x, result.region.y, result.region.width, result.region.height);
  ctx.drawImage(result.image as CanvasImageSource, result.region.x, result.region.y);
  ctx.restore();
}

/** The blend-or-dissolve of one piece of the target, drawn back in place. */
function blendPiece(ctx: CanvasRenderingContext2D, kernel: NonNullable<ReturnType<typeof readyKernel>>, mode: CustomBlendMode, piece: PixelRect, m: DOMMatrix, paint: Paint): Context2D {
  let plane: Context2D;
  try {
    plane = scratchContext("blend", piece.width, piece.height);
  } catch {
    throw new Error("CUSTOM_BLEND_CONTEXT_UNAVAILABLE");
  }
  plane.setTransform(new DOMMatrix([1, 0, 0, 1, -piece.x, -piece.y]).multiply(m));
  plane.globalAlpha = 1;
  plane.globalCompositeOperation = "source-over";
  paint(plane as CanvasRenderingContext2D);
  const source = plane.getImageData(0, 0, piece.width, piece.height);
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = "source-over";
  if (mode === "dissolve") {
    kernel.dissolveRgba8(source.data, piece.width, piece.height, piece.x, piece.y);
    plane.putImageData(source, 0, 0);
  } else {
    const backdrop = ctx.getImageData(piece.x, piece.y, piece.width, piece.height);
    kernel.customBlendRgba8(backdrop.data, source.data, piece.width, piece.height, mode, piece.x, piece.y);
    plane.putImageData(backdrop, 0, 0);
    // Cleared under the target's clip, then drawn onto nothing: the clip keeps what lies outside it.
    ctx.clearRect(piece.x, piece.y, piece.width, piece.height);
  }
  ctx.drawImage(plane.canvas as CanvasImageSource, piece.x, piece.y);
  ctx.restore();
  return plane;
}

/**
 * Paints the node's content through `paint` with a per-pixel blend mode.
 * Answers false, having drawn nothing, when the caller should paint the node
 * with normal blending: the kernel has not loaded yet (its arrival asks for a
 * repaint), the camera is moving and no earlier result exists, or the blend
 * failed (logged once).
 */
export function paintCustomBlend(ctx: CanvasRenderingContext2D, node: CanvasNode, mode: CustomBlendMode, paint: Paint, frame?: BlendFrame | null): boolean {
  const kernel = readyKernel();
  if (!kernel) return false;
  try {
    const m = ctx.getTransform();
    const caches = frame?.caches ?? null;
    if (frame?.cameraMoving && caches) {
      const last = caches.lastByNode.get(node.id);
      if (!last) return false;
      drawResult(ctx, last, m.multiply(last.matrix.inverse()));
      return true;
    }
    const box = deviceRect(m, nodeBox(ctx, node), strokeOutset(node) * transformScale(m) + 1, ANY_DEVICE_RECT);
    const region = offscreenRegion(box, surfaceRect(ctx), frame?.clipRect);
    if (region.width === 0 || region.height === 0) return true;
    const pieces = offscreenPieces(region);
    const key = caches && frame?.backdropKey && pieces.length === 1
      ? { ...frame.backdropKey, node: node.id, mode, opacity: node.opacity ?? 1, region, matrix: [m.a, m.b, m.c, m.d, m.e, m.f], output: [ctx.canvas.width, ctx.canvas.height] }
      : null;
    const cached = key ? caches!.results.get(key) : undefined;
    if (cached) {
      drawResult(ctx, cached, new DOMMatrix());
      return true;
    }
    for (const piece of pieces) {
      const plane = blendPiece(ctx, kernel, mode, piece, m, paint);
      if (!caches || pieces.length !== 1) continue;
      // The result as put back: for dissolve the dots alone, drawn over the backdrop again on reuse.
      const copy = newCanvas(piece.width, piece.height);
      const copyContext = copy.getContext("2d") as Context2D | null;
      if (!copyContext) throw new Error("CUSTOM_BLEND_CONTEXT_UNAVAILABLE");
      copyContext.drawImage(plane.canvas as CanvasImageSource, 0, 0);
      const result: BlendResult = { image: copy, region: piece, matrix: DOMMatrix.fromMatrix(m), replaces: mode !== "dissolve" };
      if (mode !== "dissolve" && key) caches.results.set(key, result);
      caches.lastByNode.set(node.id, result);
    }
    return true;
  } catch (error) {
    logOnce(`${mode} blend`, error);
    return false;
  }
}

/**
 * Draws a container's unit (a canvas the size of the target, drawn at the
 * target's origin) onto the target with the container's opacity and blend
 * mode: normal and native modes as composite operations, the per-pixel modes
 * through the kernel over what the target holds. A mode the context rejects
 * that the kernel does not have either raises "Unsupported container blend
 * mode: <mode>"; the caller logs it and composites normally. Before the
 * kernel has loaded, a per-pixel mode composites normally (its arrival asks
 * for a repaint).
 */
export function compositeUnit(ctx: CanvasRenderingContext2D, unit: CanvasImageSource, mode: unknown, opacity: number): void {
  const choice = blendChoice(mode);
  // Drawn at the target's origin under the transform given (a piece's offset, or none).
  const draw = (target: CanvasRenderingContext2D) => {
    target.save();
    target.globalAlpha = Math.max(0, Math.min(1, opacity));
    target.drawImage(unit, 0, 0);
    target.restore();
  };
  if (choice.kind === "custom") {
    const kernel = readyKernel();
    if (kernel) {
      const m = new DOMMatrix();
      for (const piece of offscreenPieces(surfaceRect(ctx))) blendPiece(ctx, kernel, choice.mode, piece, m, draw);
      return;
    }
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    draw(ctx);
    ctx.restore();
    return;
  }
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  const operation = choice.kind === "native" ? choice.operation : "source-over";
  ctx.globalCompositeOperation = operation;
  if (ctx.globalCompositeOperation !== operation) {
    ctx.restore();
    throw new Error(`Unsupported container blend mode: ${String(mode)}`);
  }
  draw(ctx);
  ctx.restore();
}
