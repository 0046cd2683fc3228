// Inner shadow, inner glow and satin: alpha planes of the node's box worked by the
// engine's Dilate / Erode / Soften kernels, coloured and drawn over the node.
// Planes are scaled so their longer side is at most 2048 pixels (a 40 000-unit
// node would otherwise ask for a raster no engine draws), and every size is
// checked before a raster is made.

import type { CanvasNode } from "../../canvas/nodes";
import { isFiniteNumber, isPlainRecord, type UnknownRecord } from "../../canvas/records";
import type { PlaneOp } from "../../base/wasm/engine_loader";
import { checkPlaneSize, logOnce, readyKernel, scratchContext, type PixelRect } from "./blur_effects";
import { keepEffect, keptEffect, type EffectRaster } from "./effect_cache";

type Paint = (target: CanvasRenderingContext2D) => void;
type PlaneOps = (op: PlaneOp, plane: Uint8Array, width: number, height: number, radius: number) => Uint8Array;

/** The longest side of an inner-effect plane. */
export const MAX_EFFECT_PLANE_SIDE = 2048;

const num = (value: unknown, fallback: number): number => (isFiniteNumber(value) ? value : fallback);
const clamp = (value: number, low: number, high: number): number => Math.max(low, Math.min(high, value));
const round = (value: number): number => Math.floor(value + 0.5);

/** A plane's size for a box: one pixel per unit, scaled by k so the longer side is at most 2048. */
export function effectPlaneSize(width: number, height: number): { width: number; height: number; k: number } {
  const longer = Math.max(width, height);
  const k = longer > 0 ? Math.min(1, MAX_EFFECT_PLANE_SIDE / longer) : 1;
  return { width: Math.max(1, Math.ceil(width * k)), height: Math.max(1, Math.ceil(height * k)), k };
}

export interface InnerShadowParams {
  offsetX: number;
  offsetY: number;
  blur: number;
  spread: number;
}

/**
 * E = min(255, round((B + (D − B) × m) × A / 255)) with D = max(0, A(x, y) −
 * A(x − ox, y − oy)) (outside counting 0), B = Soften(D, blur) when blur > 0,
 * m = spread / 100; null when D is 0 everywhere.
 */
export function innerShadowPlane(alpha: Uint8Array, width: number, height: number, p: InnerShadowParams, ops: PlaneOps): Uint8Array | null {
  const ox = round(p.offsetX);
  const oy = round(p.offsetY);
  const d = new Uint8Array(alpha.length);
  let any = false;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const sx = x - ox;
      const sy = y - oy;
      const shifted = sx >= 0 && sx < width && sy >= 0 && sy < height ? (alpha[sy * width + sx] ?? 0) : 0;
      const v = Math.max(0, (alpha[y * width + x] ?? 0) - shifted);
      d[y * width + x] = v;
      if (v > 0) any = true;
    }
  }
  if (!any) return null;
  const b = p.blur > 0 ? ops("soften", d, width, height, p.blur) : d;
  const m = clamp(p.spread / 100, 0, 1);
  const e = new Uint8Array(alpha.length);
  for (let i = 0; i < e.length; i++) {
    const bi = b[i] ?? 0;
    e[i] = Math.min(255, round(((bi + ((d[i] ?? 0) - bi) * m) * (alpha[i] ?? 0)) / 255));
  }
  return e;
}

/**
 * Erode(A, s) with the plane's outside counting as transparent: the erosion
 * alone leaves outside pixels out, which would make a shape that fills its box
 * (any rectangle) erode to itself and glow nowhere.
 */
function erodeFromTransparentEdges(alpha: Uint8Array, width: number, height: number, s: number, ops: PlaneOps): Uint8Array {
  const pw = width + 2 * s;
  const padded = new Uint8Array(pw * (height + 2 * s));
  for (let y = 0; y < height; y++) padded.set(alpha.subarray(y * width, (y + 1) * width), (y + s) * pw + s);
  const eroded = ops("erode", padded, pw, height + 2 * s, s);
  const out = new Uint8Array(alpha.length);
  for (let y = 0; y < height; y++) out.set(eroded.subarray((y + s) * pw + s, (y + s) * pw + s + width), y * width);
  return out;
}

/** E = min(255, round(B × A / 255)) with D = max(0, A − Erode(A, s)) (outside transparent), s = round(size) in 0 … 48, B = Soften(D, blur) when blur > 0; null when nothing shows. */
export function innerGlowPlane(alpha: Uint8Array, width: number, height: number, p: { size: number; blur: number }, ops: PlaneOps): Uint8Array | null {
  const s = clamp(round(p.size), 0, 48);
  if (s === 0) return null;
  const eroded = erodeFromTransparentEdges(alpha, width, height, s, ops);
  const d = alpha.map((a, i) => Math.max(0, a - (eroded[i] ?? 0)));
  if (!d.some((v) => v > 0)) return null;
  const b = p.blur > 0 ? ops("soften", d, width, height, p.blur) : d;
  return b.map((v, i) => Math.min(255, round((v * (alpha[i] ?? 0)) / 255)));
}

export interface SatinParams {
  distance: number;
  angle: number;
  blur: number;
  invert: boolean;
}

/**
 * E = round(v) clamped to 0 … 255, with (dx, dy) = (round(cos a × distance),
 * round(sin a × distance)), D = |A(x, y) − A(x − dx, y − dy)| (outside counting
 * 0), B = Soften(D, blur) when blur > 0, v = B × A / 255, or A − v when
 * inverted; null when the offset is 0 or D is 0 everywhere.
 */
export function satinPlane(alpha: Uint8Array, width: number, height: number, p: SatinParams, ops: PlaneOps): Uint8Array | null {
  const a = (p.angle * Math.PI) / 180;
  const dx = round(Math.cos(a) * p.distance);
  const dy = round(Math.sin(a) * p.distance);
  if (dx === 0 && dy === 0) return null;
  const d = new Uint8Array(alpha.length);
  let any = false;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const sx = x - dx;
      const sy = y - dy;
      const shifted = sx >= 0 && sx < width && sy >= 0 && sy < height ? (alpha[sy * width + sx] ?? 0) : 0;
      const v = Math.abs((alpha[y * width + x] ?? 0) - shifted);
      d[y * width + x] = v;
      if (v > 0) any = true;
    }
  }
  if (!any) return null;
  const b = p.blur > 0 ? ops("soften", d, width, height, p.blur) : d;
  return b.map((value, i) => {
    const coverage = alpha[i] ?? 0;
    const v = (value * coverage) / 255;
    return clamp(round(p.invert ? coverage - v : v), 0, 255);
  });
}

/** The alpha of the node's content drawn one pixel per unit (times the plane's k), aligned with its box. */
export function contentAlphaPlane(box: PixelRect, size: { width: number; height: number; k: number }, paint: Paint): Uint8Array {
  const content = scratchContext("alpha", size.width, size.height);
  content.setTransform(size.k, 0, 0, size.k, -box.x * size.k, -box.y * size.k);
  paint(content as CanvasRenderingContext2D);
  const rgba = content.getImageData(0, 0, size.width, size.height).data;
  const alpha = new Uint8Array(size.width * size.height);
  for (let i = 0; i < alpha.length; i++) alpha[i] = rgba[i * 4 + 3] ?? 0;
  return alpha;
}

function enabledEffect(node: CanvasNode, name: string): UnknownRecord | null {
  if (!isPlainRecord(node.effects)) return null;
  const effect = node.effects[name];
  return isPlainRecord(effect) && effect.enabled !== false ? effect : null;
}

export function hasInnerEffects(node: CanvasNode): boolean {
  return ["innerShadow", "innerGlow", "satin"].some((name) => enabledEffect(node, name) !== null);
}

function colourOf(value: unknown): [number, number, number] {
  if (typeof value !== "string" || !/^#[0-9a-f]{6}$/i.test(value)) return [0, 0, 0];
  return [1, 3, 5].map((i) => Number.parseInt(value.slice(i, i + 2), 16)) as [number, number, number];
}

/** A node whose pixels need nothing loaded, so an effect that drew nothing will draw nothing again. */
const plainVector = (node: CanvasNode): boolean => node.kind === "rect" || node.kind === "ellipse" || node.kind === "path" || node.kind === "boolean";

/** A kept raster for a coloured plane; throws when none can be made. */
export function colouredRaster(plane: Uint8Array, width: number, height: number, colour: [number, number, number]): EffectRaster {
  const raster: EffectRaster = typeof OffscreenCanvas === "function" ? new OffscreenCanvas(width, height) : Object.assign(document.createElement("canvas"), { width, height });
  const context = raster.getContext("2d") as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
  if (!context) throw new Error("no 2-D context for an effect raster");
  const image = new ImageData(width, height);
  const [r, g, b] = colour;
  for (let i = 0; i < plane.length; i++) {
    image.data[i * 4] = r;
    image.data[i * 4 + 1] = g;
    image.data[i * 4 + 2] = b;
    image.data[i * 4 + 3] = plane[i] ?? 0;
  }
  context.putImageData(image, 0, 0);
  return raster;
}

type InnerEffect = "innerShadow" | "innerGlow" | "satin";

function innerPlane(name: InnerEffect, effect: UnknownRecord, alpha: Uint8Array, size: { width: number; height: number; k: number }, ops: PlaneOps): Uint8Array | null {
  if (name === "innerShadow") {
    return innerShadowPlane(alpha, size.width, size.height, {
      offsetX: num(effect.offsetX, 0) * size.k,
      offsetY: num(effect.offsetY, 0) * size.k,
      blur: Math.max(0, num(effect.blur, 8)) * size.k,
      spread: num(effect.spread, 0),
    }, ops);
  }
  if (name === "innerGlow") return innerGlowPlane(alpha, size.width, size.height, { size: num(effect.size, 0) * size.k, blur: Math.max(0, num(effect.blur, 12)) * size.k }, ops);
  return satinPlane(alpha, size.width, size.height, {
    distance: Math.max(0, num(effect.distance, 5)) * size.k,
    angle: num(effect.angle, 120),
    blur: Math.max(0, num(effect.blur, 8)) * size.k,
    invert: effect.invert === true,
  }, ops);
}

const INNER_EFFECTS: ReadonlyArray<readonly [InnerEffect, number]> = [["innerShadow", 75], ["innerGlow", 100], ["satin", 75]];

/**
 * Inner shadow, inner glow, then satin, over the layer just painted (nothing
 * until the kernels have loaded). Each coloured plane is kept per node and
 * effect record; the content's alpha is drawn only when one is missing.
 */
export function paintInnerEffects(ctx: CanvasRenderingContext2D, node: CanvasNode, box: PixelRect, paint: Paint): void {
  const enabled = INNER_EFFECTS.map(([name, fallbackOpacity]) => ({ name, fallbackOpacity, effect: enabledEffect(node, name) })).filter((e) => e.effect !== null);
  if (enabled.length === 0) return;
  const kernel = readyKernel();
  if (!kernel || !(box.width > 0 && box.height > 0)) return;
  try {
    const size = effectPlaneSize(box.width, box.height);
    let alpha: Uint8Array | null = null;
    const alphaPlane = (): Uint8Array => {
      if (alpha) return alpha;
      checkPlaneSize({ x: 0, y: 0, width: size.width, height: size.height });
      return (alpha = contentAlphaPlane(box, size, paint));
    };
    const ops: PlaneOps = (op, plane, w, h, radius) => kernel.planeOp(op, plane, w, h, op === "soften" ? radius : round(radius));
    for (const { name, fallbackOpacity, effect } of enabled) {
      const key = `${box.width}|${box.height}|${JSON.stringify(effect)}`;
      let raster = keptEffect(node, name, key);
      if (raster === undefined) {
        const plane = innerPlane(name, effect!, alphaPlane(), size, ops);
        raster = plane ? colouredRaster(plane, size.width, size.height, colourOf(effect!.color)) : null;
        if (raster || plainVector(node)) keepEffect(node, name, key, raster);
      }
      if (!raster) continue;
      ctx.save();
      ctx.globalCompositeOperation = "source-over";
      ctx.globalAlpha = clamp(num(effect!.opacity, fallbackOpacity) / 100, 0, 1) * (isFiniteNumber(node.opacity) ? clamp(node.opacity, 0, 1) : 1);
      ctx.drawImage(raster, box.x, box.y, box.width, box.height);
      ctx.restore();
    }
  } catch (error) {
    logOnce("inner", error);
  }
}
