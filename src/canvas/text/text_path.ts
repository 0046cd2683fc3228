// Text set along a path: the path's cubic segments, a table of arc lengths
// to find the point and direction at any distance along it, and where each
// character of a text goes (centred on its share of the path, turned to the
// path's direction). Drawing and bounds both use `textOnPath`.
import { isFiniteNumber, isPlainRecord } from "../records";
import { applyTextCase } from "../text_style";
import { isCjkChar } from "./text_wrap";

type Point = { x: number; y: number };
type Cubic = [Point, Point, Point, Point];

export interface PathPoint {
  x: number;
  y: number;
  /** Unit direction of travel. */
  tx: number;
  ty: number;
}

export interface PathGeometry {
  readonly length: number;
  readonly closed: boolean;
  at(distance: number): PathPoint;
}

const SAMPLES_PER_SEGMENT = 32;

function pointOf(value: unknown): Point | null {
  if (Array.isArray(value) && isFiniteNumber(value[0]) && isFiniteNumber(value[1])) return { x: value[0], y: value[1] };
  if (isPlainRecord(value) && isFiniteNumber(value.x) && isFiniteNumber(value.y)) return { x: value.x, y: value.y };
  return null;
}

/** A handle: an offset [dx, dy] from its anchor, or an absolute point {x, y}. */
function handleOf(anchor: Point, value: unknown): Point | null {
  if (Array.isArray(value) && isFiniteNumber(value[0]) && isFiniteNumber(value[1])) return { x: anchor.x + value[0], y: anchor.y + value[1] };
  if (isPlainRecord(value) && isFiniteNumber(value.x) && isFiniteNumber(value.y)) return { x: value.x, y: value.y };
  return null;
}

function bezier(c: Cubic, t: number): Point {
  const u = 1 - t;
  const a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
  return { x: a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x, y: a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y };
}

function derivative(c: Cubic, t: number): Point {
  const u = 1 - t;
  const a = 3 * u * u, b = 6 * u * t, d = 3 * t * t;
  return {
    x: a * (c[1].x - c[0].x) + b * (c[2].x - c[1].x) + d * (c[3].x - c[2].x),
    y: a * (c[1].y - c[0].y) + b * (c[2].y - c[1].y) + d * (c[3].y - c[2].y),
  };
}

function unit(v: Point, fallback: Point): Point {
  const length = Math.hypot(v.x, v.y);
  if (length > 1e-9) return { x: v.x / length, y: v.y / length };
  const other = Math.hypot(fallback.x, fallback.y);
  return other > 1e-9 ? { x: fallback.x / other, y: fallback.y / other } : { x: 1, y: 0 };
}

/**
 * The path a text path record describes, moved by `origin` (the node's
 * position for anchors in local coordinates), or null with fewer than two
 * anchors.
 */
export function textPathGeometry(textPath: unknown, origin: Point = { x: 0, y: 0 }): PathGeometry | null {
  if (!isPlainRecord(textPath)) return null;
  const raw = Array.isArray(textPath.anchors) ? textPath.anchors : Array.isArray(textPath.points) ? textPath.points : [];
  const anchors: { at: Point; in: Point | null; out: Point | null; close: boolean }[] = [];
  for (const entry of raw) {
    const at = pointOf(entry);
    if (!at) continue;
    const p = { x: at.x + origin.x, y: at.y + origin.y };
    const record = isPlainRecord(entry) ? entry : {};
    const handle = (value: unknown) => {
      const h = handleOf(at, value);
      return h ? { x: h.x + origin.x, y: h.y + origin.y } : null;
    };
    anchors.push({ at: p, in: handle(record.in), out: handle(record.out), close: record.close === true });
  }
  if (anchors.length < 2) return null;
  const closed = textPath.closed === true || anchors[anchors.length - 1]!.close;
  const segments: Cubic[] = [];
  const count = closed ? anchors.length : anchors.length - 1;
  for (let i = 0; i < count; i++) {
    const a = anchors[i]!;
    const b = anchors[(i + 1) % anchors.length]!;
    segments.push([a.at, a.out ?? a.at, b.in ?? b.at, b.at]);
  }
  // Samples: segment, parameter, point, and cumulative chord length.
  const seg: number[] = [];
  const param: number[] = [];
  const pts: Point[] = [];
  const lengths: number[] = [];
  let total = 0;
  segments.forEach((cubic, s) => {
    for (let k = s === 0 ? 0 : 1; k <= SAMPLES_PER_SEGMENT; k++) {
      const t = k / SAMPLES_PER_SEGMENT;
      const p = bezier(cubic, t);
      const last = pts[pts.length - 1];
      if (last) total += Math.hypot(p.x - last.x, p.y - last.y);
      seg.push(s);
      param.push(t);
      pts.push(p);
      lengths.push(total);
    }
  });
  const n = pts.length;
  const startDir = unit(derivative(segments[0]!, 0), { x: pts[1]!.x - pts[0]!.x, y: pts[1]!.y - pts[0]!.y });
  const endDir = unit(derivative(segments[segments.length - 1]!, 1), { x: pts[n - 1]!.x - pts[n - 2]!.x, y: pts[n - 1]!.y - pts[n - 2]!.y });
  const first: PathPoint = { x: pts[0]!.x, y: pts[0]!.y, tx: startDir.x, ty: startDir.y };
  const last: PathPoint = { x: pts[n - 1]!.x, y: pts[n - 1]!.y, tx: endDir.x, ty: endDir.y };
  // Before the start or past the end of an open path, the first or last direction goes on straight.
  const extend = (from: PathPoint, by: number): PathPoint => ({ x: from.x + from.tx * by, y: from.y + from.ty * by, tx: from.tx, ty: from.ty });

  const at = (distance: number): PathPoint => {
    let d = distance;
    if (closed && total > 0) d = ((d % total) + total) % total;
    else if (d <= 0) return extend(first, d);
    else if (d >= total) return extend(last, d - total);
    let lo = 0;
    let hi = n - 1;
    while (hi - lo > 1) {
      const mid = (lo + hi) >> 1;
      if (lengths[mid]! <= d) lo = mid;
      else hi = mid;
    }
    const span = lengths[hi]! - lengths[lo]!;
    const f = span > 0 ? (d - lengths[lo]!) / span : 0;
    const p0 = pts[lo]!;
    const p1 = pts[hi]!;
    const chord = { x: p1.x - p0.x, y: p1.y - p0.y };
    if (seg[lo] !== seg[hi]) {
      const dir = unit(chord, { x: 1, y: 0 });
      return { x: p0.x + chord.x * f, y: p0.y + chord.y * f, tx: dir.x, ty: dir.y };
    }
    const cubic = segments[seg[lo]!]!;
    const t = param[lo]! + (param[hi]! - param[lo]!) * f;
    const p = bezier(cubic, t);
    const dir = unit(derivative(cubic, t), chord);
    return { x: p.x, y: p.y, tx: dir.x, ty: dir.y };
  };
  return { length: total, closed, at };
}

export interface PathGlyph {
  readonly char: string;
  /** The character's centre. */
  readonly x: number;
  readonly y: number;
  /** Degrees, −180 … 180. */
  readonly angle: number;
  readonly advance: number;
}

export interface TextOnPath {
  readonly glyphs: readonly PathGlyph[];
  readonly length: number;
  /** The union of squares of half-side max(advance, font size) around each character; null without characters. */
  readonly bounds: { x: number; y: number; width: number; height: number } | null;
}

const num = (value: unknown, fallback: number): number => (isFiniteNumber(value) ? value : fallback);

/** A character's advance without a measurement, as a share of the font size. */
function estimatedAdvance(char: string): number {
  if (char === " ") return 0.35;
  if ("ilj!".includes(char)) return 0.28;
  if ("wmMW".includes(char)) return 0.85;
  return isCjkChar(char) ? 1 : 0.55;
}

/**
 * Where each character of a text node's text goes along its text path, in
 * the space of `origin` (pass the negated node position to draw page-space
 * anchors in the node's own space). `measure` gives a character's width in
 * the node's font; without it the widths are estimated.
 */
export function textOnPath(node: { readonly [field: string]: unknown }, origin: Point = { x: 0, y: 0 }, measure?: (char: string) => number): TextOnPath | null {
  const record = node.textPath;
  if (!isPlainRecord(record)) return null;
  const local = record.coordinateSpace === "local";
  const path = textPathGeometry(record, local ? { x: 0, y: 0 } : origin);
  if (!path) return null;
  const size = num(node.fontSize, 32);
  const spacing = num(node.letterSpacing, 0);
  const chars = Array.from(applyTextCase(typeof node.text === "string" ? node.text : "", node.textCase)).filter((c) => c !== "\n");
  const advances = chars.map((char) => {
    const measured = measure?.(char);
    return (isFiniteNumber(measured) ? measured : estimatedAdvance(char) * size) + spacing;
  });
  const total = advances.reduce((sum, a) => sum + a, 0);
  const align = typeof record.align === "string" ? record.align : node.align;
  const L = path.length;
  const start = num(record.startOffset, 0) + (align === "center" ? (L - total) / 2 : align === "right" ? L - total : 0);
  const reverse = record.reverse === true;
  const bottom = record.side === "bottom";
  const lift = (num(record.baselineOffset, 0) + num(node.baselineShift, 0)) * (bottom ? -1 : 1);
  const glyphs: PathGlyph[] = [];
  let before = 0;
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  chars.forEach((char, i) => {
    const advance = advances[i]!;
    const centre = start + before + advance / 2;
    before += advance;
    const p = path.at(reverse ? L - centre : centre);
    const tx = reverse ? -p.tx : p.tx;
    const ty = reverse ? -p.ty : p.ty;
    const x = p.x - ty * lift;
    const y = p.y + tx * lift;
    let angle = (Math.atan2(p.ty, p.tx) * 180) / Math.PI + (reverse ? 180 : 0) + (bottom ? 180 : 0);
    angle = ((((angle + 180) % 360) + 360) % 360) - 180;
    glyphs.push({ char, x, y, angle, advance });
    const half = Math.max(advance, size);
    minX = Math.min(minX, x - half);
    minY = Math.min(minY, y - half);
    maxX = Math.max(maxX, x + half);
    maxY = Math.max(maxY, y + half);
  });
  return {
    glyphs,
    length: L,
    bounds: glyphs.length === 0 ? null : { x: minX, y: minY, width: maxX - minX, height: maxY - minY },
  };
}
