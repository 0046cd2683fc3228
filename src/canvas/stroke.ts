import { isFiniteNumber, isPlainRecord } from "./records";

export type StrokeAlign = "center" | "inside" | "outside";
export type StrokeCap = "butt" | "round" | "square";
export type StrokeJoin = "miter" | "round" | "bevel";
export type StrokeDash = "solid" | "dashed" | "dotted" | number[];
export type StrokeWidthProfile = "uniform" | "taperIn" | "taperOut" | "taperBoth";

export interface StrokeStyle {
  cap: StrokeCap;
  join: StrokeJoin;
  dash: StrokeDash;
  miterLimit: number;
  align: StrokeAlign;
  profile: StrokeWidthProfile;
}

const CAPS: readonly string[] = ["butt", "round", "square"];
const JOINS: readonly string[] = ["miter", "round", "bevel"];
const ALIGNS: readonly string[] = ["center", "inside", "outside"];
const PROFILES: readonly string[] = ["uniform", "taperIn", "taperOut", "taperBoth"];

/** A stored dash: the named styles, or a list of finite lengths ≥ 0 (an empty list is solid). */
export function normalizeStrokeDash(value: unknown): StrokeDash {
  if (value === "dashed" || value === "dotted") return value;
  if (!Array.isArray(value)) return "solid";
  const lengths = value.filter((v): v is number => isFiniteNumber(v) && v >= 0);
  return lengths.length === 0 ? "solid" : lengths;
}

/** The effective stroke settings of a node, with the per-kind defaults. */
export function strokeStyle(node: Record<string, unknown>): StrokeStyle {
  const dash = normalizeStrokeDash(node.strokeDash);
  const defaultJoin: StrokeJoin = node.kind === "rect" ? "miter" : "round";
  const defaultAlign: StrokeAlign = node.kind === "rect" || node.kind === "ellipse" ? "inside" : "center";
  const cap = CAPS.includes(node.strokeCap as string) ? (node.strokeCap as StrokeCap) : "round";
  return {
    // A dot is a zero-length dash, which only a round cap makes visible.
    cap: dash === "dotted" ? "round" : cap,
    join: JOINS.includes(node.strokeJoin as string) ? (node.strokeJoin as StrokeJoin) : defaultJoin,
    dash,
    miterLimit: isFiniteNumber(node.strokeMiterLimit) && node.strokeMiterLimit >= 1 ? node.strokeMiterLimit : 4,
    align: ALIGNS.includes(node.strokeAlign as string) ? (node.strokeAlign as StrokeAlign) : defaultAlign,
    profile: PROFILES.includes(node.strokeWidthProfile as string) ? (node.strokeWidthProfile as StrokeWidthProfile) : "uniform",
  };
}

/** The dash lengths to draw; an empty list means a solid line. */
export function dashPattern(dash: unknown, width: number): number[] {
  const w = isFiniteNumber(width) && width > 0 ? width : 1;
  const normal = normalizeStrokeDash(dash);
  if (normal === "solid") return [];
  if (normal === "dashed") return [3 * w, 2 * w];
  if (normal === "dotted") return [0, 2 * w];
  // Canvas and SVG repeat an odd list anyway; writing it out keeps every drawer in step.
  return normal.length % 2 === 1 ? [...normal, ...normal] : normal;
}

const smoothstep = (x: number) => x * x * (3 - 2 * x);

/** Width factor at relative position t (0 … 1) along a path. */
export function widthProfileFactor(profile: unknown, t: number): number {
  const p = Math.min(1, Math.max(0, isFiniteNumber(t) ? t : 0));
  switch (profile) {
    case "taperIn": return smoothstep(p);
    case "taperOut": return smoothstep(1 - p);
    case "taperBoth": return smoothstep(Math.sin(Math.PI * p));
    default: return 1;
  }
}

/** Samples per path segment for a tapered stroke. */
export const TAPER_SAMPLES_PER_SEGMENT = 24;

export interface StrokeSides {
  top: boolean;
  right: boolean;
  bottom: boolean;
  left: boolean;
}
export function strokeSides(value: unknown): StrokeSides {
  const r = isPlainRecord(value) ? value : {};
  return { top: r.top !== false, right: r.right !== false, bottom: r.bottom !== false, left: r.left !== false };
}
