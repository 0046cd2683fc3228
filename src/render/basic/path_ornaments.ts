import { pathScale } from "../../canvas/node_geometry";
import type { CanvasNode } from "../../canvas/nodes";
import { isFiniteNumber, isPlainRecord } from "../../canvas/records";
import { TAPER_SAMPLES_PER_SEGMENT, widthProfileFactor } from "../../canvas/stroke";
import { tracePenOutline } from "./pen_outline";

// What a path draws beside its own line, in the node's local box (points
// scaled by width / baseWidth and height / baseHeight): the outline a tapering
// width profile fills in place of the stroke, and the arrowheads at its ends.
// The page painter and the SVG writer both build them here, so the board and
// the file show the same shapes.

export interface Vec {
  readonly x: number;
  readonly y: number;
}

/** One segment as a cubic; a straight segment has its controls at a third and two thirds, so its tangent never vanishes. */
type Cubic = readonly [Vec, Vec, Vec, Vec];

function line(a: Vec, b: Vec): Cubic {
  return [a, { x: a.x + (b.x - a.x) / 3, y: a.y + (b.y - a.y) / 3 }, { x: a.x + ((b.x - a.x) * 2) / 3, y: a.y + ((b.y - a.y) * 2) / 3 }, b];
}

const brushPoints = (points: readonly unknown[], sx: number, sy: number): Vec[] =>
  points.filter((p): p is number[] => Array.isArray(p) && isFiniteNumber(p[0]) && isFiniteNumber(p[1])).map((p) => ({ x: p[0]! * sx, y: p[1]! * sy }));

/** The path's segments in drawing order: pen anchors through the pen outline, brush points as straight lines. */
export function pathSegments(node: CanvasNode): Cubic[] {
  if (!Array.isArray(node.points)) return [];
  const { sx, sy } = pathScale(node);
  if (node.points.some((p) => Array.isArray(p))) {
    const pts = brushPoints(node.points, sx, sy);
    const out: Cubic[] = [];
    for (let i = 1; i < pts.length; i++) out.push(line(pts[i - 1]!, pts[i]!));
    if (node.closed === true && pts.length > 2) out.push(line(pts[pts.length - 1]!, pts[0]!));
    return out;
  }
  const out: Cubic[] = [];
  let start: Vec = { x: 0, y: 0 };
  let at: Vec = start;
  tracePenOutline(
    {
      moveTo: (x, y) => void (at = start = { x, y }),
      lineTo: (x, y) => {
        out.push(line(at, { x, y }));
        at = { x, y };
      },
      bezierCurveTo: (c1x, c1y, c2x, c2y, x, y) => {
        out.push([at, { x: c1x, y: c1y }, { x: c2x, y: c2y }, { x, y }]);
        at = { x, y };
      },
      closePath: () => {
        if (at.x !== start.x || at.y !== start.y) out.push(line(at, start));
        at = start;
      },
    },
    node.points,
    sx,
    sy,
  );
  return out;
}

function bezier(c: Cubic, t: number): Vec {
  const u = 1 - t;
  const a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
  return { x: a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x, y: a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y };
}

function tangent(c: Cubic, t: number): Vec {
  const u = 1 - t;
  const a = 3 * u * u, b = 6 * u * t, d = 3 * t * t;
  return {
    x: a * (c[1].x - c[0].x) + b * (c[2].x - c[1].x) + d * (c[3].x - c[2].x),
    y: a * (c[1].y - c[0].y) + b * (c[2].y - c[1].y) + d * (c[3].y - c[2].y),
  };
}

/**
 * The polygon a tapering stroke fills: each segment sampled at equal parameter
 * steps plus the final point, the half width at sample k of K being width / 2
 * × the profile's factor at k / K, along the left offsets and back along the
 * right ones. Empty for fewer than one segment.
 */
export function taperedOutline(segments: readonly Cubic[], width: number, profile: unknown): Vec[] {
  if (segments.length === 0 || !(width > 0)) return [];
  const steps = TAPER_SAMPLES_PER_SEGMENT;
  const total = steps * segments.length;
  const left: Vec[] = [];
  const right: Vec[] = [];
  const chord = { x: segments[0]![3].x - segments[0]![0].x, y: segments[0]![3].y - segments[0]![0].y };
  let normal = unitNormal(chord) ?? { x: 0, y: -1 };
  const sample = (c: Cubic, t: number, k: number) => {
    const p = bezier(c, t);
    normal = unitNormal(tangent(c, t)) ?? normal;
    const half = (width / 2) * widthProfileFactor(profile, k / total);
    left.push({ x: p.x + normal.x * half, y: p.y + normal.y * half });
    right.push({ x: p.x - normal.x * half, y: p.y - normal.y * half });
  };
  segments.forEach((c, s) => {
    for (let i = 0; i < steps; i++) sample(c, i / steps, s * steps + i);
  });
  sample(segments[segments.length - 1]!, 1, total);
  return [...left, ...right.reverse()];
}

/** The unit normal (−dy, dx) of a direction, or null where the direction vanishes. */
function unitNormal(d: Vec): Vec | null {
  const length = Math.hypot(d.x, d.y);
  return length > 1e-9 ? { x: -d.y / length, y: d.x / length } : null;
}

export type Arrowhead =
  /** Two barbs stroked through the tip: [barb, tip, barb]. */
  | { readonly kind: "barbs"; readonly points: readonly [Vec, Vec, Vec] }
  | { readonly kind: "polygon"; readonly points: readonly Vec[] }
  | { readonly kind: "circle"; readonly centre: Vec; readonly radius: number };

const handle = (value: unknown): Vec | null => (Array.isArray(value) && isFiniteNumber(value[0]) && isFiniteNumber(value[1]) && (value[0] !== 0 || value[1] !== 0) ? { x: value[0], y: value[1] } : null);

/** A tip and the point its segment comes from, in the local box. */
interface ArrowEnd {
  readonly tip: Vec;
  readonly from: Vec;
}

function penEnds(points: readonly unknown[], sx: number, sy: number): { start: ArrowEnd | null; end: ArrowEnd | null } {
  const anchors = points.filter((p): p is Record<string, unknown> & { x: number; y: number } => isPlainRecord(p) && isFiniteNumber(p.x) && isFiniteNumber(p.y));
  if (anchors.length < 2) return { start: null, end: null };
  const at = (a: { x: number; y: number }, h: Vec | null = null): Vec => ({ x: (a.x + (h?.x ?? 0)) * sx, y: (a.y + (h?.y ?? 0)) * sy });
  // The direction comes from the tip's own handle, else the neighbour's facing handle, else the neighbour.
  const end = (tip: (typeof anchors)[number], own: unknown, next: (typeof anchors)[number], facing: unknown): ArrowEnd => {
    const ownHandle = handle(own);
    if (ownHandle) return { tip: at(tip), from: at(tip, ownHandle) };
    const facingHandle = handle(facing);
    return { tip: at(tip), from: facingHandle ? at(next, facingHandle) : at(next) };
  };
  const first = anchors[0]!;
  const second = anchors[1]!;
  const last = anchors[anchors.length - 1]!;
  const before = anchors[anchors.length - 2]!;
  return { start: end(first, first.out, second, second.in), end: end(last, last.in, before, before.out) };
}

/** The size of a path's arrowheads: its own when positive, else max(8, 2.5 × the stroke width). */
export function arrowSize(node: CanvasNode): number {
  if (isFiniteNumber(node.arrowSize) && node.arrowSize > 0) return node.arrowSize;
  return Math.max(8, 2.5 * (isFiniteNumber(node.strokeWidth) ? node.strokeWidth : 0));
}

function head(cap: unknown, end: ArrowEnd, n: number): Arrowhead | null {
  const dx = end.from.x - end.tip.x;
  const dy = end.from.y - end.tip.y;
  const length = Math.hypot(dx, dy);
  if (length < 1e-9) return null;
  const b = { x: dx / length, y: dy / length };
  const side = { x: -b.y, y: b.x };
  const tip = end.tip;
  const along = (k: number, across = 0): Vec => ({ x: tip.x + b.x * k + side.x * across, y: tip.y + b.y * k + side.y * across });
  switch (cap) {
    case "triangle": {
      const half = n * Math.tan(Math.PI / 6);
      return { kind: "polygon", points: [tip, along(n, half), along(n, -half)] };
    }
    case "circle":
      return { kind: "circle", centre: along(0.35 * n), radius: 0.35 * n };
    case "diamond":
      return { kind: "polygon", points: [tip, along(0.5 * n, 0.35 * n), along(n), along(0.5 * n, -0.35 * n)] };
    default: {
      const turn = (angle: number): Vec => {
        const c = Math.cos(angle);
        const s = Math.sin(angle);
        return { x: tip.x + (b.x * c - b.y * s) * n, y: tip.y + (b.x * s + b.y * c) * n };
      };
      const spread = (25 * Math.PI) / 180;
      return { kind: "barbs", points: [turn(spread), tip, turn(-spread)] };
    }
  }
}

/**
 * The arrowheads of an arrow path with at least two points, in its local box:
 * at the end (on brush-form paths unless `arrowEnd` is false) and at the start
 * when `arrowStart` is set.
 */
export function arrowheads(node: CanvasNode): Arrowhead[] {
  if (node.kind !== "path" || node.arrow !== true || !Array.isArray(node.points)) return [];
  const { sx, sy } = pathScale(node);
  const brush = node.points.some((p) => Array.isArray(p));
  let ends: { start: ArrowEnd | null; end: ArrowEnd | null };
  if (brush) {
    const pts = brushPoints(node.points, sx, sy);
    if (pts.length < 2) return [];
    ends = {
      start: { tip: pts[0]!, from: pts[1]! },
      end: node.arrowEnd === false ? null : { tip: pts[pts.length - 1]!, from: pts[pts.length - 2]! },
    };
  } else {
    ends = penEnds(node.points, sx, sy);
  }
  const n = arrowSize(node);
  const out: Arrowhead[] = [];
  if (ends.end) {
    const h = head(node.arrowCap, ends.end, n);
    if (h) out.push(h);
  }
  if (node.arrowStart === true && ends.start) {
    const h = head(node.arrowCap, ends.start, n);
    if (h) out.push(h);
  }
  return out;
}
