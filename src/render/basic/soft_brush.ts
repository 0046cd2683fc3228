import { pathScale } from "../../canvas/node_geometry";
import type { CanvasNode } from "../../canvas/nodes";
import { isFiniteNumber } from "../../canvas/records";

// Soft brush paths: round dabs whose edge fades by the brush's hardness, set
// along the smoothed line of the points at a fixed spacing and sized by each
// point's pressure, stamped into a raster kept per node in device pixels.

export interface BrushPoint {
  readonly x: number;
  readonly y: number;
  /** 0 … 1; 0.5 when the point has none. */
  readonly pressure: number;
}

interface Stroke {
  readonly color: string;
  readonly width: number;
}

/** Rasters kept for dabs and for stamped paths. */
export const SOFT_BRUSH_CACHE_LIMIT = 32;
// The stamped raster's growth beyond the points, at least this many units.
const MIN_RASTER_GROWTH = 32;
// Chords each smoothed piece is walked in.
const PIECE_CHORDS = 24;
// Offscreen sides and area beyond which the path is stamped straight onto the target.
const MAX_RASTER_SIDE = 8192;
const MAX_RASTER_AREA = 16_777_216;

const hardnessOf = (node: CanvasNode): number => (isFiniteNumber(node.hardness) ? Math.min(1, Math.max(0, node.hardness)) : 1);

/** Soft when its hardness is below 1 or any point's pressure is not 0.5. */
export function isSoftBrushPath(node: CanvasNode, points: readonly BrushPoint[]): boolean {
  return hardnessOf(node) < 1 || points.some((p) => p.pressure !== 0.5);
}

/** A dab's colour stops, offset and alpha: a hard disc at hardness 1, else a smoothstep fall from the hardness to the edge. */
export function dabStops(hardness: number): Array<[number, number]> {
  if (hardness >= 1) return [[0, 1], [1, 1], [1, 0]];
  const stops: Array<[number, number]> = [[0, 1]];
  for (let i = 1; i <= 8; i++) {
    const o = hardness + ((1 - hardness) * i) / 8;
    const e = (o - hardness) / (1 - hardness);
    stops.push([o, 1 - e * e * (3 - 2 * e)]);
  }
  return stops;
}

/** The colour at an alpha: hex colours as rgba, other colour texts as they are, alpha 0 as transparent. */
export function dabColour(color: string, alpha: number): string {
  if (alpha <= 0) return "transparent";
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(color);
  const long = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(color);
  const hex = short ? short.slice(1).map((c) => c + c) : long ? long.slice(1) : null;
  if (!hex) return color;
  const [r, g, b] = hex.map((h) => Number.parseInt(h, 16));
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}

/** A small keyed store that forgets its oldest entry when full. */
class RecentStore<V> {
  private readonly entries = new Map<string, V>();
  constructor(private readonly limit: number) {}
  get(key: string): V | undefined {
    const value = this.entries.get(key);
    if (value !== undefined) {
      this.entries.delete(key);
      this.entries.set(key, value);
    }
    return value;
  }
  set(key: string, value: V): void {
    this.entries.delete(key);
    if (this.entries.size >= this.limit) this.entries.delete(this.entries.keys().next().value!);
    this.entries.set(key, value);
  }
  get size(): number {
    return this.entries.size;
  }
}

type Raster = HTMLCanvasElement | OffscreenCanvas;
type Raster2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

function makeRaster(width: number, height: number): { raster: Raster; context: Raster2D } | null {
  if (!(width >= 1 && height >= 1) || width > MAX_RASTER_SIDE || height > MAX_RASTER_SIDE || width * height > MAX_RASTER_AREA) return null;
  try {
    const raster: Raster = typeof OffscreenCanvas === "function" ? new OffscreenCanvas(width, height) : Object.assign(document.createElement("canvas"), { width, height });
    const context = raster.getContext("2d") as Raster2D | null;
    return context ? { raster, context } : null;
  } catch {
    return null;
  }
}

const dabs = new RecentStore<Raster>(SOFT_BRUSH_CACHE_LIMIT);

function dabRaster(color: string, side: number, hardness: number): Raster | null {
  const key = `${color}|${side}|${hardness}`;
  const kept = dabs.get(key);
  if (kept) return kept;
  const made = makeRaster(side, side);
  if (!made) return null;
  const c = side / 2;
  const gradient = made.context.createRadialGradient(c, c, 0, c, c, c);
  for (const [offset, alpha] of dabStops(hardness)) gradient.addColorStop(offset, dabColour(color, alpha));
  made.context.fillStyle = gradient;
  made.context.fillRect(0, 0, side, side);
  dabs.set(key, made.raster);
  return made.raster;
}

/** One dab's place and pressure along the walk. */
export interface DabPlace {
  readonly x: number;
  readonly y: number;
  readonly pressure: number;
}

interface Piece {
  readonly from: { x: number; y: number };
  readonly control: { x: number; y: number };
  readonly to: { x: number; y: number };
  /** The pressure at the piece's start, its control and its end. */
  readonly pressures: readonly [number, number, number];
}

const mid = (a: BrushPoint, b: BrushPoint): BrushPoint => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2, pressure: (a.pressure + b.pressure) / 2 });

/** A straight piece, its control halfway so the parameter runs evenly along it. */
const straight = (a: BrushPoint, b: BrushPoint): Piece => ({ from: a, control: mid(a, b), to: b, pressures: [a.pressure, (a.pressure + b.pressure) / 2, b.pressure] });

/**
 * Where the dabs go: at the first point, then every `spacing` of length along
 * the smoothed line (a straight piece from the first point to the first
 * midpoint, one around each inner point with it as control, a straight one
 * from the last midpoint to the last point; each walked in 24 chords, the
 * distance carried over), and a final dab at the last point. The pressure
 * follows each piece as its position does, with a midpoint's pressure the mean
 * of its two points', so it is continuous from piece to piece and an inner
 * point's own pressure shows around it.
 */
export function dabPlaces(points: readonly BrushPoint[], spacing: number): DabPlace[] {
  const first = points[0];
  if (!first) return [];
  const out: DabPlace[] = [{ x: first.x, y: first.y, pressure: first.pressure }];
  if (points.length === 1) return out;
  const n = points.length;
  const pieces: Piece[] = [straight(points[0]!, mid(points[0]!, points[1]!))];
  for (let i = 1; i < n - 1; i++) {
    const before = mid(points[i - 1]!, points[i]!);
    const after = mid(points[i]!, points[i + 1]!);
    pieces.push({ from: before, control: points[i]!, to: after, pressures: [before.pressure, points[i]!.pressure, after.pressure] });
  }
  pieces.push(straight(mid(points[n - 2]!, points[n - 1]!), points[n - 1]!));
  const step = Math.max(1, spacing);
  const at = (piece: Piece, t: number) => {
    const u = 1 - t;
    const [a, b, c] = [u * u, 2 * u * t, t * t];
    return {
      x: a * piece.from.x + b * piece.control.x + c * piece.to.x,
      y: a * piece.from.y + b * piece.control.y + c * piece.to.y,
      pressure: a * piece.pressures[0] + b * piece.pressures[1] + c * piece.pressures[2],
    };
  };
  let untilNext = step;
  for (const piece of pieces) {
    let prev = at(piece, 0);
    for (let k = 1; k <= PIECE_CHORDS; k++) {
      const next = at(piece, k / PIECE_CHORDS);
      const chord = Math.hypot(next.x - prev.x, next.y - prev.y);
      let walked = 0;
      while (chord - walked >= untilNext) {
        walked += untilNext;
        const f = walked / chord;
        out.push({ x: prev.x + (next.x - prev.x) * f, y: prev.y + (next.y - prev.y) * f, pressure: prev.pressure + (next.pressure - prev.pressure) * f });
        untilNext = step;
      }
      untilNext -= chord - walked;
      prev = next;
    }
  }
  const last = points[n - 1]!;
  out.push({ x: last.x, y: last.y, pressure: last.pressure });
  return out;
}

function stampDabs(target: Raster2D, node: CanvasNode, points: readonly BrushPoint[], stroke: Stroke): void {
  const { sx, sy } = pathScale(node);
  const scale = Math.max(sx, sy);
  const side = Math.max(1, Math.round(stroke.width * scale));
  const dab = dabRaster(stroke.color, side, hardnessOf(node));
  if (!dab) return;
  for (const place of dabPlaces(points, 0.075 * stroke.width * scale)) {
    const grow = 0.4 + 0.8 * place.pressure;
    const w = stroke.width * sx * grow;
    const h = stroke.width * sy * grow;
    target.drawImage(dab, place.x - w / 2, place.y - h / 2, w, h);
  }
}

interface StampedPath {
  readonly node: CanvasNode;
  readonly deviceScale: number;
  readonly raster: Raster;
  readonly box: { x: number; y: number; width: number; height: number };
}

const stamped = new RecentStore<StampedPath>(SOFT_BRUSH_CACHE_LIMIT);

/** How many stamped paths are kept (for tests of the cache's bound). */
export const keptStampedPaths = (): number => stamped.size;

/**
 * Stamps a soft brush path, through a raster of the node's box and points
 * grown by max(stroke width × its larger scale, 32) in device pixels, kept
 * while the node and the view's scale stay the same; straight onto the target
 * when no such raster can be made.
 */
export function stampSoftBrush(ctx: CanvasRenderingContext2D, node: CanvasNode, points: readonly BrushPoint[], stroke: Stroke): void {
  const m = ctx.getTransform();
  const deviceScale = Math.max(Math.hypot(m.a, m.b), Math.hypot(m.c, m.d));
  const key = `${node.id}|${stroke.color}|${stroke.width}`;
  let entry = stamped.get(key);
  if (!entry || entry.node !== node || entry.deviceScale !== deviceScale) {
    const { sx, sy } = pathScale(node);
    const grow = Math.max(stroke.width * Math.max(sx, sy), MIN_RASTER_GROWTH);
    let x0 = Math.min(0, node.width), y0 = Math.min(0, node.height), x1 = Math.max(0, node.width), y1 = Math.max(0, node.height);
    for (const p of points) {
      x0 = Math.min(x0, p.x);
      y0 = Math.min(y0, p.y);
      x1 = Math.max(x1, p.x);
      y1 = Math.max(y1, p.y);
    }
    const box = { x: x0 - grow, y: y0 - grow, width: x1 - x0 + 2 * grow, height: y1 - y0 + 2 * grow };
    const made = isFiniteNumber(deviceScale) && deviceScale > 0 ? makeRaster(Math.ceil(box.width * deviceScale), Math.ceil(box.height * deviceScale)) : null;
    if (!made) {
      stampDabs(ctx, node, points, stroke);
      return;
    }
    made.context.setTransform(deviceScale, 0, 0, deviceScale, -box.x * deviceScale, -box.y * deviceScale);
    stampDabs(made.context, node, points, stroke);
    entry = { node, deviceScale, raster: made.raster, box };
    stamped.set(key, entry);
  }
  ctx.drawImage(entry.raster, entry.box.x, entry.box.y, Math.ceil(entry.box.width * deviceScale) / deviceScale, Math.ceil(entry.box.height * deviceScale) / deviceScale);
}
