import { clampedNumeric, isPlainRecord, type UnknownRecord } from "./records";

// Layer effects. Each member is optional; the normaliser fills and clamps the
// fields of the members present and drops the rest.

type FieldRule =
  | { kind: "number"; default: number; min: number; max: number; round?: boolean }
  | { kind: "colour"; default: string | null }
  | { kind: "boolean"; default: boolean }
  | { kind: "choice"; default: string; values: readonly string[] }
  | { kind: "string"; default: string };

const num = (d: number, min: number, max: number, round = false): FieldRule => ({ kind: "number", default: d, min, max, round });
const col = (d: string | null): FieldRule => ({ kind: "colour", default: d });
const flag = (d: boolean): FieldRule => ({ kind: "boolean", default: d });

export const EFFECT_FIELDS = {
  shadow: { enabled: flag(true), color: col("#000000"), blur: num(8, 0, 100), offsetX: num(4, -200, 200), offsetY: num(4, -200, 200), spread: num(0, 0, 100), opacity: num(80, 0, 100) },
  glow: { enabled: flag(true), color: col("#ffd166"), blur: num(12, 0, 100), spread: num(0, 0, 100), opacity: num(100, 0, 100) },
  innerShadow: { enabled: flag(true), color: col("#000000"), blur: num(8, 0, 100), offsetX: num(0, -200, 200), offsetY: num(0, -200, 200), spread: num(0, 0, 100), opacity: num(75, 0, 100) },
  innerGlow: { enabled: flag(true), color: col("#ffd166"), blur: num(12, 0, 100), size: num(0, 0, 100), opacity: num(100, 0, 100) },
  satin: { enabled: flag(true), color: col("#000000"), blur: num(8, 0, 100), distance: num(5, 0, 100), angle: num(120, 0, 360), invert: flag(false), opacity: num(75, 0, 100) },
  bevel: { enabled: flag(true), depth: num(60, 0, 100), size: num(8, 0, 200), angle: num(135, 0, 360), softness: num(30, 0, 100) },
  glass: { enabled: flag(true), blur: num(20, 0, 100), tint: col("#ffffff"), opacity: num(25, 0, 100), highlight: num(40, 0, 100), angle: num(135, 0, 360) },
  texture: {
    enabled: flag(true), color: col("#808080"), secondaryColor: col(null), opacity: num(0.18, 0, 1), density: num(0.5, 0, 1),
    size: num(2, 1, 12), seed: num(1, 0, 9999, true), blendMode: { kind: "string", default: "overlay" },
  },
  fill: { enabled: flag(true), color: col("#000000"), opacity: num(100, 0, 100) },
  gradientOverlay: { enabled: flag(true), angle: num(90, 0, 360), opacity: num(100, 0, 100) },
  stroke: { enabled: flag(true), color: col("#000000"), width: num(2, 0, 100), position: { kind: "choice", default: "center", values: ["inside", "center", "outside"] }, opacity: num(100, 0, 100) },
} as const satisfies Record<string, Record<string, FieldRule>>;

export type EffectName = keyof typeof EFFECT_FIELDS;
export const EFFECT_NAMES = Object.keys(EFFECT_FIELDS) as EffectName[];

export const EFFECT_LABEL_KEYS: Record<EffectName, string> = {
  shadow: "editor.props.effectShadow",
  glow: "editor.props.effectGlow",
  innerShadow: "editor.props.effectInnerShadow",
  innerGlow: "editor.props.effectInnerGlow",
  satin: "editor.props.effectSatin",
  bevel: "editor.props.effectBevel",
  glass: "editor.props.effectGlass",
  texture: "editor.props.effectTexture",
  fill: "editor.props.effectFill",
  gradientOverlay: "editor.props.effectGradientOverlay",
  stroke: "editor.props.effectStroke",
};

export interface OverlayStop {
  color: string;
  location: number;
}
export type Effects = Partial<Record<EffectName, UnknownRecord>>;

const defaultOverlayStops = (): OverlayStop[] => [{ color: "#000000", location: 0 }, { color: "#ffffff", location: 1 }];

function normalizeOverlayStops(raw: unknown): OverlayStop[] {
  if (!Array.isArray(raw)) return defaultOverlayStops();
  const stops = raw
    .filter((s): s is UnknownRecord => isPlainRecord(s) && typeof s.color === "string" && /^#[0-9a-fA-F]{6}$/.test(s.color))
    .map((s) => ({ color: s.color as string, location: clampedNumeric(s.location, 0, 0, 1) }))
    .sort((a, b) => a.location - b.location);
  return stops.length < 2 ? defaultOverlayStops() : stops;
}

function normalizeField(rule: FieldRule, value: unknown): unknown {
  switch (rule.kind) {
    case "number": {
      const n = clampedNumeric(value, rule.default, rule.min, rule.max);
      return rule.round ? Math.round(n) : n;
    }
    case "colour":
      return typeof value === "string" && value.trim() !== "" ? value : rule.default;
    case "boolean":
      return typeof value === "boolean" ? value : rule.default;
    case "choice":
      return rule.values.includes(value as string) ? value : rule.default;
    case "string":
      return typeof value === "string" ? value : rule.default;
  }
}

export function normalizeEffect(name: EffectName, raw: unknown): UnknownRecord {
  const r = isPlainRecord(raw) ? raw : {};
  const out: UnknownRecord = {};
  for (const [field, rule] of Object.entries(EFFECT_FIELDS[name]) as [string, FieldRule][]) out[field] = normalizeField(rule, r[field]);
  if (name === "gradientOverlay") out.stops = normalizeOverlayStops(r.stops);
  return out;
}

/** The effects record with every member present normalised, or null when none remains. */
export function normalizeEffects(raw: unknown): Effects | null {
  if (!isPlainRecord(raw)) return null;
  const out: Effects = {};
  for (const name of EFFECT_NAMES) {
    const member = raw[name];
    if (member === null || member === undefined) continue;
    out[name] = normalizeEffect(name, member);
  }
  return Object.keys(out).length === 0 ? null : out;
}
