import { svgOfPaint } from "./paint";
import { clamp, clampedNumber, isFiniteNumber, isPlainRecord } from "./records";

export interface MeshPoint {
  x: number;
  y: number;
  color: string;
  opacity: number;
}

const preset = (rows: [number, number, string, number][]): MeshPoint[] => rows.map(([x, y, color, opacity]) => ({ x, y, color, opacity }));

export const MESH_PRESETS: Readonly<Record<"aurora" | "sunset" | "ocean" | "neon", readonly MeshPoint[]>> = {
  aurora: preset([[15, 20, "#00F2FE", 90], [85, 15, "#4FACFE", 85], [20, 80, "#43E97B", 80], [80, 85, "#38F9D7", 75]]),
  sunset: preset([[20, 20, "#FA709A", 90], [80, 25, "#FEE140", 85], [25, 80, "#FF0844", 80], [75, 75, "#FFB199", 75]]),
  ocean: preset([[20, 20, "#2E3192", 90], [80, 20, "#1BFFFF", 85], [25, 80, "#009245", 80], [75, 80, "#FCEE21", 75]]),
  neon: preset([[20, 25, "#B224EF", 90], [80, 20, "#7579FF", 85], [25, 80, "#F857A6", 80], [75, 75, "#FF5858", 75]]),
};
export const DEFAULT_MESH_BLUR = 45;

function normalizePoints(raw: unknown): MeshPoint[] {
  if (!Array.isArray(raw)) return MESH_PRESETS.aurora.map((p) => ({ ...p }));
  const points = raw
    .filter((p) => isPlainRecord(p) && isFiniteNumber(p.x) && isFiniteNumber(p.y) && typeof p.color === "string")
    .map((p) => p as Record<string, unknown>)
    .map((p) => ({ x: p.x as number, y: p.y as number, color: p.color as string, opacity: clampedNumber(p.opacity, 100, 0, 100) }));
  return points.length < 2 ? MESH_PRESETS.aurora.map((p) => ({ ...p })) : points;
}

const escapeAttr = (text: string) => text.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");

/** A mesh gradient paint: a base colour with one soft radial glow per point. */
export function dozazeMeshGradient({ points, blur }: { points?: unknown; blur?: unknown }): string {
  const pts = normalizePoints(points);
  const b = clampedNumber(blur, DEFAULT_MESH_BLUR, 10, 100);
  const r = Math.round(b * 1.5);
  const defs = pts
    .map((p, i) => {
      const c = escapeAttr(p.color);
      return `<radialGradient id="m${i}" cx="${p.x}%" cy="${p.y}%" r="${r}%"><stop offset="0" stop-color="${c}" stop-opacity="${p.opacity / 100}"/><stop offset="1" stop-color="${c}" stop-opacity="0"/></radialGradient>`;
    })
    .join("");
  const rects = pts.map((_, i) => `<rect width="100" height="100" fill="url(#m${i})"/>`).join("");
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" preserveAspectRatio="none" data-gradient-type="mesh"` +
    ` data-blur="${b}" data-points="${encodeURIComponent(JSON.stringify(pts))}">` +
    `<defs>${defs}</defs><rect width="100" height="100" fill="${escapeAttr(pts[0]!.color)}"/>${rects}</svg>`;
  return `url("data:image/svg+xml,${encodeURIComponent(svg)}")`;
}

/** The points and blur of a mesh paint; unreadable content gives the aurora preset. */
export function parseMeshGradient(paint: unknown): { type: "mesh"; points: MeshPoint[]; blur: number } | null {
  const svg = svgOfPaint(paint);
  if (svg === null || !svg.includes('data-gradient-type="mesh"')) return null;
  const pointsAttr = /\sdata-points="([^"]*)"/.exec(svg)?.[1];
  const blurAttr = /\sdata-blur="([^"]*)"/.exec(svg)?.[1];
  let raw: unknown = null;
  try {
    raw = pointsAttr === undefined ? null : JSON.parse(decodeURIComponent(pointsAttr));
  } catch {
    raw = null;
  }
  const blur = Number.parseFloat(blurAttr ?? "");
  return { type: "mesh", points: normalizePoints(raw), blur: Number.isFinite(blur) ? clamp(blur, 10, 100) : DEFAULT_MESH_BLUR };
}
