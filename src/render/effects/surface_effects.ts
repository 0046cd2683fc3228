// Effects laid on a node's surface around its overlays: the glass sheen, the
// effect stroke, the bevel's light and shade, and the texture and noise grain. Bevel rasters and
// texture tiles are kept; a failing effect is logged once and skipped.

import { normalizeBlendMode } from "../../canvas/blend_mode";
import type { CanvasNode } from "../../canvas/nodes";
import { isFiniteNumber, isPlainRecord, type UnknownRecord } from "../../canvas/records";
import type { PlaneOp } from "../../base/wasm/engine_loader";
import { checkPlaneSize, logOnce, readyKernel, scratchContext, transformScale, type Context2D, type PixelRect } from "./blur_effects";
import { keepEffect, keptEffect } from "./effect_cache";
import { contentAlphaPlane, effectPlaneSize } from "./inner_effects";

type Paint = (target: CanvasRenderingContext2D) => void;
type PlaneOps = (op: PlaneOp, plane: Uint8Array, width: number, height: number, radius: number) => Uint8Array;

const num = (value: unknown, fallback: number): number => (isFiniteNumber(value) ? value : fallback);
const clamp = (value: number, low: number, high: number): number => Math.max(low, Math.min(high, value));
const round = (value: number): number => Math.floor(value + 0.5);

function enabledEffect(node: CanvasNode, name: string): UnknownRecord | null {
  if (!isPlainRecord(node.effects)) return null;
  const effect = node.effects[name];
  return isPlainRecord(effect) && effect.enabled !== false ? effect : null;
}

/** Thrown when no raster can be made for a bevel. */
export const BEVEL_CANVAS_UNAVAILABLE = "BEVEL_CANVAS_UNAVAILABLE";

export interface BevelParams {
  /** The size in plane pixels (already times the plane's scale). */
  size: number;
  depth: number;
  angle: number;
  softness: number;
}

/**
 * The bevel's RGBA raster of an alpha plane: with (lx, ly) = (sin a × S,
 * −cos a × S), d = A(round(x − lx), round(y − ly)) − A(round(x + lx),
 * round(y + ly)) (outside counting 0), H = max(0, d) and K = max(0, −d) each
 * softened by round(S × softness / 300) when above 0; white where H − K > 0,
 * else black, at alpha round(|H − K| × depth / 100 × A / 255). Null when the
 * size or depth is not above 0.
 */
export function bevelRaster(alpha: Uint8Array, width: number, height: number, p: BevelParams, ops: PlaneOps): Uint8ClampedArray<ArrayBuffer> | null {
  const depth = clamp(p.depth / 100, 0, 1);
  if (!(p.size > 0) || !(depth > 0) || width <= 0 || height <= 0) return null;
  const a = (p.angle * Math.PI) / 180;
  const lx = Math.sin(a) * p.size;
  const ly = -Math.cos(a) * p.size;
  const at = (x: number, y: number): number => (x >= 0 && x < width && y >= 0 && y < height ? (alpha[y * width + x] ?? 0) : 0);
  let light: Uint8Array = new Uint8Array(alpha.length);
  let shade: Uint8Array = new Uint8Array(alpha.length);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const d = at(round(x - lx), round(y - ly)) - at(round(x + lx), round(y + ly));
      if (d > 0) light[y * width + x] = d;
      else shade[y * width + x] = -d;
    }
  }
  const m = round((p.size * clamp(p.softness, 0, 100)) / 300);
  if (m > 0) {
    light = ops("soften", light, width, height, m);
    shade = ops("soften", shade, width, height, m);
  }
  const out = new Uint8ClampedArray(alpha.length * 4);
  for (let i = 0; i < alpha.length; i++) {
    const v = (light[i] ?? 0) - (shade[i] ?? 0);
    const grey = v > 0 ? 255 : 0;
    out[i * 4] = grey;
    out[i * 4 + 1] = grey;
    out[i * 4 + 2] = grey;
    out[i * 4 + 3] = round((Math.abs(v) * depth * (alpha[i] ?? 0)) / 255);
  }
  return out;
}

type Raster = HTMLCanvasElement | OffscreenCanvas;

function newRaster(width: number, height: number): { raster: Raster; context: OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D } | null {
  try {
    const raster: Raster = typeof OffscreenCanvas === "function" ? new OffscreenCanvas(width, height) : Object.assign(document.createElement("canvas"), { width, height });
    const context = raster.getContext("2d") as OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D | null;
    return context ? { raster, context } : null;
  } catch {
    return null;
  }
}

/** The bevel over the layer, kept per node (effect_cache.ts) while the node, its box and the effect record stay the same. */
export function paintBevel(ctx: Context2D, node: CanvasNode, box: PixelRect, paint: Paint): void {
  const bevel = enabledEffect(node, "bevel");
  if (!bevel || !(box.width > 0 && box.height > 0)) return;
  try {
    const size = effectPlaneSize(box.width, box.height);
    const key = `${box.width}|${box.height}|${JSON.stringify(bevel)}`;
    let raster = keptEffect(node, "bevel", key);
    if (raster === undefined) {
      const kernel = readyKernel();
      if (!kernel) return;
      checkPlaneSize({ x: 0, y: 0, width: size.width, height: size.height });
      const alpha = contentAlphaPlane(box, size, paint);
      const rgba = bevelRaster(alpha, size.width, size.height, {
        size: Math.max(0, num(bevel.size, 8)) * size.k,
        depth: num(bevel.depth, 60),
        angle: num(bevel.angle, 135),
        softness: num(bevel.softness, 30),
      }, (op, plane, w, h, radius) => kernel.planeOp(op, plane, w, h, radius));
      raster = null;
      if (rgba) {
        const made = newRaster(size.width, size.height);
        if (!made) throw new Error(BEVEL_CANVAS_UNAVAILABLE);
        made.context.putImageData(new ImageData(rgba, size.width, size.height), 0, 0);
        raster = made.raster;
      }
      keepEffect(node, "bevel", key, raster);
    }
    if (!raster) return;
    ctx.save();
    ctx.globalCompositeOperation = "source-over";
    ctx.drawImage(raster, box.x, box.y, box.width, box.height);
    ctx.restore();
  } catch (error) {
    logOnce("bevel", error);
  }
}

export type StrokeEffectPosition = "inside" | "center" | "outside";

/**
 * The effect stroke's plane: s = round(size) in 0 … 48, nothing when 0;
 * "inside" A − Erode(A, s), "outside" Dilate(A, s) − A, "center" Dilate(A,
 * ceil(s / 2)) − Erode(A, floor(s / 2)). The plane must hold s transparent
 * pixels around the content, or an outside stroke has nowhere to go.
 */
export function strokeEffectPlane(alpha: Uint8Array, width: number, height: number, p: { size: number; position: StrokeEffectPosition }, ops: PlaneOps): Uint8Array | null {
  const s = clamp(round(p.size), 0, 48);
  if (s === 0) return null;
  const dilate = (r: number) => (r > 0 ? ops("dilate", alpha, width, height, r) : alpha);
  const erode = (r: number) => (r > 0 ? ops("erode", alpha, width, height, r) : alpha);
  const [outer, inner] = p.position === "inside" ? [alpha, erode(s)] : p.position === "outside" ? [dilate(s), alpha] : [dilate(Math.ceil(s / 2)), erode(Math.floor(s / 2))];
  const out = new Uint8Array(alpha.length);
  let any = false;
  for (let i = 0; i < out.length; i++) {
    const v = Math.max(0, (outer[i] ?? 0) - (inner[i] ?? 0));
    out[i] = v;
    if (v > 0) any = true;
  }
  return any ? out : null;
}

const colourBytes = (value: unknown): [number, number, number] => rgbOf(typeof value === "string" && /^#[0-9a-f]{6}$/i.test(value) ? value : "#000000");

/** The effect stroke around the node's pixels, in its colour at its opacity. */
export function paintEffectStroke(ctx: Context2D, node: CanvasNode, box: PixelRect, paint: Paint): void {
  const effect = enabledEffect(node, "stroke");
  if (!effect || !(box.width > 0 && box.height > 0)) return;
  const kernel = readyKernel();
  if (!kernel) return;
  try {
    const width = clamp(num(effect.width, 2), 0, 100);
    const grow = Math.ceil(width) + 1;
    const grown = { x: box.x - grow, y: box.y - grow, width: box.width + 2 * grow, height: box.height + 2 * grow };
    const size = effectPlaneSize(grown.width, grown.height);
    checkPlaneSize({ x: 0, y: 0, width: size.width, height: size.height });
    const alpha = contentAlphaPlane(grown, size, paint);
    const position = effect.position === "inside" || effect.position === "outside" ? effect.position : "center";
    const plane = strokeEffectPlane(alpha, size.width, size.height, { size: width * size.k, position }, (op, data, w, h, radius) => kernel.planeOp(op, data, w, h, radius));
    if (!plane) return;
    const [r, g, b] = colourBytes(effect.color);
    const image = new ImageData(size.width, size.height);
    for (let i = 0; i < plane.length; i++) image.data.set([r, g, b, plane[i] ?? 0], i * 4);
    const layer = scratchContext("inner", size.width, size.height);
    layer.putImageData(image, 0, 0);
    ctx.save();
    ctx.globalCompositeOperation = "source-over";
    ctx.globalAlpha = (clamp(num(effect.opacity, 100), 0, 100) / 100) * (isFiniteNumber(node.opacity) ? clamp(node.opacity, 0, 1) : 1);
    ctx.drawImage(layer.canvas, grown.x, grown.y, grown.width, grown.height);
    ctx.restore();
  } catch (error) {
    logOnce("stroke", error);
  }
}

/** Traces the glass's outline: the ellipse, a rounded box when `cornerRadius` is a number above 0 (at most half the shorter side), else the box. */
function traceGlassOutline(ctx: CanvasRenderingContext2D, node: CanvasNode, box: PixelRect): void {
  ctx.beginPath();
  if (node.kind === "ellipse") {
    ctx.ellipse(box.x + box.width / 2, box.y + box.height / 2, box.width / 2, box.height / 2, 0, 0, Math.PI * 2);
  } else if (isFiniteNumber(node.cornerRadius) && node.cornerRadius > 0) {
    ctx.roundRect(box.x, box.y, box.width, box.height, Math.min(node.cornerRadius, Math.min(box.width, box.height) / 2));
  } else {
    ctx.rect(box.x, box.y, box.width, box.height);
  }
}

/** The glass's line of light: through the box centre along (cos a, sin a), half the box to each side. */
export function glassHighlightLine(box: PixelRect, angleDegrees: number): { x0: number; y0: number; x1: number; y1: number } {
  const a = (angleDegrees * Math.PI) / 180;
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  const dx = (Math.cos(a) * box.width) / 2;
  const dy = (Math.sin(a) * box.height) / 2;
  return { x0: cx - dx, y0: cy - dy, x1: cx + dx, y1: cy + dy };
}

/** The glass's tint, highlight and rim, clipped to its outline (its backdrop blur is drawn with the other blurs). */
export function paintGlass(ctx: CanvasRenderingContext2D, node: CanvasNode, box: PixelRect): void {
  const glass = enabledEffect(node, "glass");
  if (!glass || !(box.width > 0 && box.height > 0)) return;
  ctx.save();
  try {
    ctx.globalCompositeOperation = "source-over";
    traceGlassOutline(ctx, node, box);
    ctx.clip();
    const base = ctx.globalAlpha;
    ctx.globalAlpha = base * clamp(num(glass.opacity, 25), 0, 100) / 100;
    ctx.fillStyle = typeof glass.tint === "string" ? glass.tint : "#ffffff";
    ctx.fillRect(box.x, box.y, box.width, box.height);
    const h = clamp(num(glass.highlight, 40), 0, 100) / 100;
    if (h > 0) {
      const line = glassHighlightLine(box, num(glass.angle, 135));
      const gradient = ctx.createLinearGradient(line.x0, line.y0, line.x1, line.y1);
      gradient.addColorStop(0, `rgba(255, 255, 255, ${h * 0.35})`);
      gradient.addColorStop(0.45, "rgba(255, 255, 255, 0)");
      gradient.addColorStop(1, `rgba(255, 255, 255, ${h * 0.1})`);
      ctx.globalAlpha = base;
      ctx.fillStyle = gradient;
      ctx.fillRect(box.x, box.y, box.width, box.height);
      // One device pixel wide whatever the view's scale; the clip keeps its inner half.
      ctx.globalAlpha = base * Math.min(1, h);
      ctx.strokeStyle = "rgba(255, 255, 255, 0.7)";
      ctx.lineWidth = 1 / (transformScale(ctx.getTransform()) || 1);
      traceGlassOutline(ctx, node, box);
      ctx.stroke();
    }
  } catch (error) {
    logOnce("glass", error);
  } finally {
    ctx.restore();
  }
}

/** The side of a texture or noise tile. */
export const GRAIN_TILE_SIDE = 128;
const MULBERRY_STEP = 0x6d2b79f5;

/** The Mulberry32 generator: its state starts at seed + 0x6D2B79F5 and advances by that constant before each draw. */
export function mulberry32(seed: number): () => number {
  let state = (seed + MULBERRY_STEP) | 0;
  return () => {
    state = (state + MULBERRY_STEP) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const rgbOf = (value: string): [number, number, number] => {
  const hex = /^#([0-9a-f]{6})$/i.exec(value)?.[1] ?? "808080";
  return [0, 2, 4].map((i) => Number.parseInt(hex.slice(i, i + 2), 16)) as [number, number, number];
};

/** A tile's RGBA pixels: per pixel a draw below 0.5 picks the secondary colour (the primary when none), then a draw r gives alpha floor(r × 256). */
export function grainTilePixels(seed: number, color: string, secondary: string | null): Uint8ClampedArray<ArrayBuffer> {
  const next = mulberry32(seed);
  const primary = rgbOf(color);
  const second = secondary === null ? primary : rgbOf(secondary);
  const out = new Uint8ClampedArray(GRAIN_TILE_SIDE * GRAIN_TILE_SIDE * 4);
  for (let i = 0; i < GRAIN_TILE_SIDE * GRAIN_TILE_SIDE; i++) {
    out.set(next() < 0.5 ? second : primary, i * 4);
    out[i * 4 + 3] = Math.floor(next() * 256);
  }
  return out;
}

/** Tiles kept; all are dropped when one more is needed. */
export const GRAIN_TILE_LIMIT = 32;
const tiles = new Map<string, Raster>();

function grainTile(seed: number, color: string, secondary: string | null): Raster | null {
  const key = `${seed}|${color}|${secondary ?? ""}`;
  const kept = tiles.get(key);
  if (kept) return kept;
  const made = newRaster(GRAIN_TILE_SIDE, GRAIN_TILE_SIDE);
  if (!made) return null;
  made.context.putImageData(new ImageData(grainTilePixels(seed, color, secondary), GRAIN_TILE_SIDE, GRAIN_TILE_SIDE), 0, 0);
  if (tiles.size >= GRAIN_TILE_LIMIT) tiles.clear();
  tiles.set(key, made.raster);
  return made.raster;
}

/** A texture or noise record read with its defaults; null when it draws nothing. */
export interface GrainSettings {
  seed: number;
  color: string;
  secondary: string | null;
  size: number;
  alpha: number;
  blend: GlobalCompositeOperation;
}

const hexOr = (value: unknown, fallback: string): string => (typeof value === "string" && /^#[0-9a-f]{6}$/i.test(value) ? value : fallback);

/** Texture (blend "overlay" by default, seed 1, size 2, opacity 0.18) or noise (normal blending, seed 0, size 1, drawn when its opacity is above 0). */
export function grainSettings(record: unknown, kind: "texture" | "noise"): GrainSettings | null {
  if (!isPlainRecord(record)) return null;
  if (kind === "texture" && record.enabled === false) return null;
  const opacity = num(record.opacity, kind === "texture" ? 0.18 : 0);
  const alpha = Math.min(1, Math.max(0, opacity)) * Math.min(1, Math.max(0, num(record.density, 0.5))) * 2;
  if (!(alpha > 0)) return null;
  const blend = typeof record.blendMode === "string" ? normalizeBlendMode(record.blendMode) : kind === "texture" ? "overlay" : "source-over";
  return {
    seed: round(num(record.seed, kind === "texture" ? 1 : 0)),
    color: hexOr(record.color, "#808080"),
    secondary: typeof record.secondaryColor === "string" ? hexOr(record.secondaryColor, "#808080") : null,
    size: Math.max(1, num(record.size, kind === "texture" ? 2 : 1)),
    alpha: Math.min(1, alpha),
    blend: blend as GlobalCompositeOperation,
  };
}

/** Whether texture or noise grain is drawn on the node. */
export function hasGrain(node: CanvasNode): boolean {
  return grainSettings(isPlainRecord(node.effects) ? node.effects.texture : null, "texture") !== null || grainSettings(node.noise, "noise") !== null;
}

export function hasSurfaceEffects(node: CanvasNode): boolean {
  return ["bevel", "glass", "stroke"].some((name) => enabledEffect(node, name) !== null) || hasGrain(node);
}

/**
 * Texture then noise on a plane holding only the layer's pixels, each its
 * tile repeated over the box at its size with its blend mode. Blending over
 * the plane's transparent pixels would show the tile itself around a round
 * shape, so after a blended grain the plane is cut back to the layer's alpha.
 */
export function paintGrain(plane: Context2D, node: CanvasNode, box: PixelRect): void {
  for (const [record, kind] of [[isPlainRecord(node.effects) ? node.effects.texture : null, "texture"], [node.noise, "noise"]] as const) {
    const settings = grainSettings(record, kind);
    if (!settings) continue;
    plane.save();
    try {
      const tile = grainTile(settings.seed, settings.color, settings.secondary);
      const pattern = tile ? plane.createPattern(tile, "repeat") : null;
      if (!pattern) continue;
      const blended = settings.blend !== "source-over";
      let layer: Context2D | null = null;
      if (blended) {
        layer = scratchContext("grain", plane.canvas.width, plane.canvas.height);
        layer.drawImage(plane.canvas, 0, 0);
      }
      pattern.setTransform(new DOMMatrix([settings.size, 0, 0, settings.size, box.x, box.y]));
      plane.globalAlpha = settings.alpha;
      plane.globalCompositeOperation = blended ? settings.blend : "source-atop";
      plane.fillStyle = pattern;
      plane.fillRect(box.x, box.y, box.width, box.height);
      if (layer) {
        plane.setTransform(1, 0, 0, 1, 0, 0);
        plane.globalAlpha = 1;
        plane.globalCompositeOperation = "destination-in";
        plane.drawImage(layer.canvas, 0, 0);
      }
    } catch (error) {
      logOnce(kind, error);
    } finally {
      plane.restore();
    }
  }
}

/** Effect stroke, bevel, texture and noise after the overlays, on the plane that holds the layer. */
export function paintAfterOverlays(plane: Context2D, node: CanvasNode, box: PixelRect, paint: Paint): void {
  paintEffectStroke(plane, node, box, paint);
  paintBevel(plane, node, box, paint);
  paintGrain(plane, node, box);
}
