import { BoundsAccumulator, type Point } from "./cubic_bounds";
import type { CanvasNode } from "./nodes";
import { clamp, isFiniteNumber } from "./records";

// Outlines that are generated from a few numbers: polygons, stars and
// elliptical arcs (pie slices and rings).

export const DEFAULT_POLYGON_SIDES = 6;
export const DEFAULT_STAR_SPIKES = 5;
export const DEFAULT_STAR_INNER_RATIO = 0.382;

export const polygonSides = (value: unknown): number => (isFiniteNumber(value) ? Math.max(3, Math.round(value)) : DEFAULT_POLYGON_SIDES);
export const starSpikes = (value: unknown): number => (isFiniteNumber(value) ? Math.max(3, Math.round(value)) : DEFAULT_STAR_SPIKES);
export const starInnerRatio = (value: unknown): number => (isFiniteNumber(value) ? clamp(value, 0.02, 0.98) : DEFAULT_STAR_INNER_RATIO);

/** Vertices of the unit figure, first at the top, then clockwise. */
export function unitPolygonPoints(node: { polyKind?: unknown; sides?: unknown; spikes?: unknown; innerRatio?: unknown }): Point[] {
  const points: Point[] = [];
  if (node.polyKind === "star") {
    const spikes = starSpikes(node.spikes);
    const inner = starInnerRatio(node.innerRatio);
    for (let i = 0; i < spikes * 2; i++) {
      const a = ((-90 + (i * 180) / spikes) * Math.PI) / 180;
      const r = i % 2 === 0 ? 1 : inner;
      points.push({ x: r * Math.cos(a), y: r * Math.sin(a) });
    }
  } else {
    const n = polygonSides(node.sides);
    for (let i = 0; i < n; i++) {
      const a = ((-90 + (i * 360) / n) * Math.PI) / 180;
      points.push({ x: Math.cos(a), y: Math.sin(a) });
    }
  }
  return points;
}

/** The unit figure stretched so its bounding box fills the target box exactly. */
export function fitPointsToBox(points: readonly Point[], box: { x: number; y: number; width: number; height: number }): Point[] {
  const b = new BoundsAccumulator();
  for (const p of points) b.add(p.x, p.y);
  const r = b.rect();
  const sx = r.width > 0 ? box.width / r.width : 0;
  const sy = r.height > 0 ? box.height / r.height : 0;
  return points.map((p) => ({
    // Extreme points land exactly on the box edges rather than within rounding of them.
    x: p.x === b.minX ? box.x : p.x === b.maxX ? box.x + box.width : box.x + (p.x - r.x) * sx,
    y: p.y === b.minY ? box.y : p.y === b.maxY ? box.y + box.height : box.y + (p.y - r.y) * sy,
  }));
}

/** A polygon or star path with its points regenerated for its current box, as its editor stores it. */
export function regeneratePolygonPath(node: CanvasNode): CanvasNode {
  const half = isFiniteNumber(node.strokeWidth) && node.strokeWidth > 0 ? node.strokeWidth / 2 : 0;
  const target = {
    x: node.x + half,
    y: node.y + half,
    width: Math.max(1, node.width - 2 * half),
    height: Math.max(1, node.height - 2 * half),
  };
  const page = fitPointsToBox(unitPolygonPoints({ polyKind: node.polyKind, sides: node.sides, spikes: node.spikes, innerRatio: node.innerRatio }), target);
  const b = new BoundsAccumulator();
  for (const p of page) b.add(p.x, p.y);
  const r = b.rect();
  const box = { x: r.x - half, y: r.y - half, width: Math.max(1, r.width + 2 * half), height: Math.max(1, r.height + 2 * half) };
  return {
    ...node,
    ...box,
    baseWidth: box.width,
    baseHeight: box.height,
    points: page.map((p) => [p.x - box.x, p.y - box.y]),
  };
}

export type OutlineCommand =
  | { type: "M" | "L"; x: number; y: number }
  | { type: "A"; rx: number; ry: number; largeArc: 0; sweep: 0 | 1; x: number; y: number }
  | { type: "Z" };

export interface ArcSettings {
  start: number;
  sweep: number;
  inner: number;
}

export function arcSettings(node: { arcStart?: unknown; arcSweep?: unknown; arcInnerRadius?: unknown }): ArcSettings {
  return {
    start: isFiniteNumber(node.arcStart) ? node.arcStart : 0,
    sweep: isFiniteNumber(node.arcSweep) ? clamp(node.arcSweep, 0.01, 360) : 360,
    inner: isFiniteNumber(node.arcInnerRadius) ? clamp(node.arcInnerRadius, 0, 0.99) : 0,
  };
}

export function isArcEllipse(node: { arcSweep?: unknown; arcInnerRadius?: unknown }): boolean {
  const a = arcSettings(node);
  return (node.arcSweep !== undefined && node.arcSweep !== null && a.sweep !== 360) || a.inner > 0;
}

/** The outline of an arc ellipse in local coordinates; fill it with the even-odd rule. */
export function arcOutline(width: number, height: number, settings: ArcSettings): OutlineCommand[] {
  const rx = width / 2;
  const ry = height / 2;
  const at = (deg: number, u: number) => {
    const a = (deg * Math.PI) / 180;
    return { x: rx + rx * u * Math.cos(a), y: ry + ry * u * Math.sin(a) };
  };
  const { start, sweep, inner } = settings;
  const mid = start + sweep / 2;
  const end = start + sweep;
  const p0 = at(start, 1);
  const p1 = at(mid, 1);
  const p2 = at(end, 1);
  const cmds: OutlineCommand[] = [
    { type: "M", ...p0 },
    { type: "A", rx, ry, largeArc: 0, sweep: 1, ...p1 },
    { type: "A", rx, ry, largeArc: 0, sweep: 1, ...p2 },
  ];
  if (inner > 0) {
    cmds.push({ type: "L", ...at(end, inner) });
    cmds.push({ type: "A", rx: rx * inner, ry: ry * inner, largeArc: 0, sweep: 0, ...at(mid, inner) });
    cmds.push({ type: "A", rx: rx * inner, ry: ry * inner, largeArc: 0, sweep: 0, ...at(start, inner) });
  } else if (sweep < 360) {
    cmds.push({ type: "L", x: rx, y: ry });
  }
  cmds.push({ type: "Z" });
  return cmds;
}

/** SVG path data of an outline. */
export function outlinePathData(commands: readonly OutlineCommand[]): string {
  return commands
    .map((c) => {
      switch (c.type) {
        case "M":
        case "L": return `${c.type}${c.x} ${c.y}`;
        case "A": return `A${c.rx} ${c.ry} 0 ${c.largeArc} ${c.sweep} ${c.x} ${c.y}`;
        case "Z": return "Z";
      }
    })
    .join(" ");
}
