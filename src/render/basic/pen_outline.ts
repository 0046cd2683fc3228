import { isFiniteNumber, isPlainRecord } from "../../canvas/records";

// The outline of a pen layer: its anchors joined by cubic segments (each
// handle an offset from its anchor), a `moveTo` anchor starting a new
// subpath and a `close` anchor closing its subpath back to its start.

/** The part of a drawing context (or a Path2D) an outline is traced on. */
export interface OutlineSink {
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  bezierCurveTo(c1x: number, c1y: number, c2x: number, c2y: number, x: number, y: number): void;
  closePath(): void;
}

interface Anchor {
  x: number;
  y: number;
  in: readonly [number, number] | null;
  out: readonly [number, number] | null;
  close: boolean;
  moveTo: boolean;
}

const handleOf = (value: unknown): readonly [number, number] | null =>
  Array.isArray(value) && isFiniteNumber(value[0]) && isFiniteNumber(value[1]) ? [value[0], value[1]] : null;

/** Well-formed anchors of stored points; others are skipped. */
function anchorsOf(points: unknown): Anchor[] {
  if (!Array.isArray(points)) return [];
  const out: Anchor[] = [];
  for (const p of points) {
    if (!isPlainRecord(p) || !isFiniteNumber(p.x) || !isFiniteNumber(p.y)) continue;
    out.push({ x: p.x, y: p.y, in: handleOf(p.in), out: handleOf(p.out), close: p.close === true, moveTo: p.moveTo === true });
  }
  return out;
}

/** Traces the anchors, scaled by (sx, sy), onto the sink; returns whether any subpath closed. */
export function tracePenOutline(sink: OutlineSink, points: unknown, sx: number, sy: number): boolean {
  const anchors = anchorsOf(points);
  let closedAny = false;
  let start = 0;
  const segment = (a: Anchor, b: Anchor) => {
    if (!a.out && !b.in) return sink.lineTo(b.x * sx, b.y * sy);
    const c1 = a.out ? [a.x + a.out[0], a.y + a.out[1]] : [a.x, a.y];
    const c2 = b.in ? [b.x + b.in[0], b.y + b.in[1]] : [b.x, b.y];
    sink.bezierCurveTo(c1[0]! * sx, c1[1]! * sy, c2[0]! * sx, c2[1]! * sy, b.x * sx, b.y * sy);
  };
  for (let i = 0; i < anchors.length; i++) {
    const a = anchors[i]!;
    if (i === start || a.moveTo) {
      start = i;
      sink.moveTo(a.x * sx, a.y * sy);
    }
    const next = anchors[i + 1];
    if (a.close) {
      if (i !== start) segment(a, anchors[start]!);
      sink.closePath();
      closedAny = true;
      start = i + 1;
    } else if (next && !next.moveTo) {
      segment(a, next);
    }
  }
  return closedAny;
}
