import { clampedNumber, deepEqual, isFiniteNumber, isPlainRecord, newId, type UnknownRecord } from "./records";

// The per-node adjustments record: defaults, starters, the normaliser and the
// "active" rules. The pixel pipeline reads only normalised records.

export interface SimpleAdjustment {
  enabled: boolean;
  value: number;
}

interface SimpleRule {
  label: string;
  min: number;
  max: number;
  unit: string;
  starter: number;
  step?: number;
}

export const SIMPLE_ADJUSTMENTS = {
  brightness: { label: "Brightness", min: -100, max: 100, unit: "%", starter: 10 },
  contrast: { label: "Contrast", min: -100, max: 100, unit: "%", starter: 10 },
  saturation: { label: "Saturation", min: -100, max: 100, unit: "%", starter: 20 },
  lightness: { label: "Lightness", min: -100, max: 100, unit: "%", starter: 10 },
  exposure: { label: "Exposure", min: -2, max: 2, unit: " EV", starter: 0.5, step: 0.1 },
  temperature: { label: "Temperature", min: -100, max: 100, unit: "%", starter: 10 },
  tint: { label: "Tint", min: -100, max: 100, unit: "%", starter: 10 },
  highlights: { label: "Highlights", min: -100, max: 100, unit: "%", starter: 15 },
  shadows: { label: "Shadows", min: -100, max: 100, unit: "%", starter: 15 },
  vibrance: { label: "Vibrance", min: -100, max: 100, unit: "%", starter: 15 },
  vignette: { label: "Vignette", min: 0, max: 100, unit: "%", starter: 20 },
  blur: { label: "Blur", min: 0, max: 100, unit: "%", starter: 10 },
  sharpen: { label: "Sharpen", min: 0, max: 100, unit: "%", starter: 20 },
  clarity: { label: "Clarity", min: -100, max: 100, unit: "%", starter: 20 },
  highPass: { label: "High Pass", min: 0, max: 100, unit: "%", starter: 30 },
  noise: { label: "Noise", min: 0, max: 100, unit: "%", starter: 10 },
  clouds: { label: "Clouds / Turbulence", min: 0, max: 100, unit: "%", starter: 50 },
  pixelate: { label: "Pixelate", min: 0, max: 100, unit: "%", starter: 10 },
  posterize: { label: "Posterize", min: 0, max: 100, unit: "%", starter: 20 },
  solarize: { label: "Solarize", min: 0, max: 100, unit: "%", starter: 50 },
  halftone: { label: "Halftone Dots", min: 0, max: 100, unit: "%", starter: 50 },
  sepia: { label: "Sepia", min: 0, max: 100, unit: "%", starter: 30 },
  emboss: { label: "Emboss", min: 0, max: 100, unit: "%", starter: 30 },
  median: { label: "Median", min: 0, max: 100, unit: "%", starter: 25 },
  bloom: { label: "Bloom", min: 0, max: 100, unit: "%", starter: 30 },
  zoomBlur: { label: "Zoom blur", min: 0, max: 100, unit: "%", starter: 30 },
  twirl: { label: "Twirl", min: -100, max: 100, unit: "%", starter: 30 },
  denoise: { label: "Denoise", min: 0, max: 100, unit: "%", starter: 30 },
  defringe: { label: "Defringe", min: 0, max: 100, unit: "%", starter: 40 },
  hazeRemoval: { label: "Haze removal", min: 0, max: 100, unit: "%", starter: 40 },
  diffuseGlow: { label: "Diffuse glow", min: 0, max: 100, unit: "%", starter: 40 },
  unsharpMask: { label: "Unsharp mask", min: 0, max: 100, unit: "%", starter: 50 },
} as const satisfies Record<string, SimpleRule>;

export type SimpleAdjustmentName = keyof typeof SIMPLE_ADJUSTMENTS;

export type CurvePoint = {
  x: number;
  y: number;
};
export type HueBand = {
  h: number;
  s: number;
  l: number;
};
export const HUE_BAND_NAMES = ["reds", "yellows", "greens", "cyans", "blues", "magentas"] as const;
export type HueBandName = (typeof HUE_BAND_NAMES)[number];
export type BalanceTriple = {
  cyanRed: number;
  magentaGreen: number;
  yellowBlue: number;
};
export type MixerRow = {
  red: number;
  green: number;
  blue: number;
  constant: number;
};
export type Cmyk = {
  c: number;
  m: number;
  y: number;
  k: number;
};
export const SELECTIVE_COLOR_RANGES = ["reds", "yellows", "greens", "cyans", "blues", "magentas", "whites", "neutrals", "blacks"] as const;
export interface GradientMapStop {
  color: string;
  location: number;
}

export const LIVE_FILTER_KINDS = [
  "blur", "sharpen", "clarity", "highPass", "motionBlur", "noise", "clouds", "pixelate", "posterize", "solarize",
  "halftone", "emboss", "median", "bloom", "zoomBlur", "twirl", "denoise", "defringe", "hazeRemoval", "diffuseGlow",
  "unsharpMask", "sepia", "vignette",
] as const;
export type LiveFilterKind = (typeof LIVE_FILTER_KINDS)[number];
export const LIVE_FILTER_BLEND_MODES = [
  "normal", "multiply", "screen", "overlay", "darken", "lighten", "color-dodge", "color-burn", "hard-light",
  "soft-light", "difference", "exclusion",
] as const;

export interface LiveFilter {
  id: string;
  kind: LiveFilterKind;
  enabled: boolean;
  opacity: number;
  blendMode: (typeof LIVE_FILTER_BLEND_MODES)[number];
  mask: { contours: [number, number][][] } | null;
  params: UnknownRecord;
}

export type Adjustments = { [K in SimpleAdjustmentName]: SimpleAdjustment } & {
  hue: { enabled: boolean; value: number; colorize: boolean; bands: Partial<Record<HueBandName, HueBand>> | null };
  motionBlur: { enabled: boolean; value: number; angle: number };
  levels: { enabled: boolean; black: number; white: number; gamma: number; outBlack: number; outWhite: number };
  invert: { enabled: boolean };
  threshold: { enabled: boolean; value: number };
  curves: { enabled: boolean; luminance: CurvePoint[]; r: CurvePoint[]; g: CurvePoint[]; b: CurvePoint[] };
  colorBalance: { enabled: boolean; preserveLuminosity: boolean; shadows: BalanceTriple; midtones: BalanceTriple; highlights: BalanceTriple };
  blackAndWhite: {
    enabled: boolean; reds: number; yellows: number; greens: number; cyans: number; blues: number; magentas: number;
    useTint: boolean; tintColor: string;
  };
  photoFilter: { enabled: boolean; color: string; density: number; preserveLuminosity: boolean };
  channelMixer: { enabled: boolean; monochrome: boolean; red: MixerRow; green: MixerRow; blue: MixerRow; gray: MixerRow };
  selectiveColor: { enabled: boolean; mode: "relative" | "absolute" } & Record<(typeof SELECTIVE_COLOR_RANGES)[number], Cmyk>;
  gradientMap: { enabled: boolean; reverse: boolean; stops: GradientMapStop[] };
  liveFilters: LiveFilter[];
};
export type AdjustmentName = Exclude<keyof Adjustments, "liveFilters">;

export const COLOUR_ADJUSTMENT_ORDER: readonly AdjustmentName[] = [
  "brightness", "contrast", "levels", "curves", "exposure", "highlights", "shadows", "temperature", "tint", "hue",
  "saturation", "vibrance", "colorBalance", "blackAndWhite", "photoFilter", "channelMixer", "selectiveColor",
  "gradientMap", "invert", "threshold",
];
export const FILTER_ADJUSTMENT_ORDER: readonly AdjustmentName[] = LIVE_FILTER_KINDS;
export const ADJUSTMENTS_PANEL_HEADING = "Visual Adjustments";

export const STRUCTURED_ADJUSTMENT_LABELS = {
  hue: "Hue Shift", motionBlur: "Motion Blur", levels: "Levels", invert: "Invert", threshold: "Threshold",
  curves: "Tone Curves", colorBalance: "Color Balance", blackAndWhite: "Black & White", photoFilter: "Photo Filter",
  channelMixer: "Channel Mixer", selectiveColor: "Selective Color", gradientMap: "Gradient Map",
} as const;

const identityCurve = (): CurvePoint[] => [{ x: 0, y: 0 }, { x: 1, y: 1 }];
const zeroTriple = (): BalanceTriple => ({ cyanRed: 0, magentaGreen: 0, yellowBlue: 0 });
const zeroCmyk = (): Cmyk => ({ c: 0, m: 0, y: 0, k: 0 });
const defaultMapStops = (): GradientMapStop[] => [{ color: "#000000", location: 0 }, { color: "#ffffff", location: 1 }];

/** A fresh default record; callers may keep and change it. */
export function defaultAdjustments(): Adjustments {
  const simple = {} as { [K in SimpleAdjustmentName]: SimpleAdjustment };
  for (const name of Object.keys(SIMPLE_ADJUSTMENTS) as SimpleAdjustmentName[]) simple[name] = { enabled: true, value: 0 };
  return {
    ...simple,
    hue: { enabled: true, value: 0, colorize: false, bands: null },
    motionBlur: { enabled: true, value: 0, angle: 0 },
    levels: { enabled: true, black: 0, white: 100, gamma: 1, outBlack: 0, outWhite: 100 },
    invert: { enabled: false },
    threshold: { enabled: false, value: 128 },
    curves: { enabled: true, luminance: identityCurve(), r: identityCurve(), g: identityCurve(), b: identityCurve() },
    colorBalance: { enabled: true, preserveLuminosity: true, shadows: zeroTriple(), midtones: zeroTriple(), highlights: zeroTriple() },
    blackAndWhite: {
      enabled: false, reds: 40, yellows: 60, greens: 40, cyans: 60, blues: 20, magentas: 80, useTint: false, tintColor: "#ffffff",
    },
    photoFilter: { enabled: true, color: "#f5a623", density: 0, preserveLuminosity: true },
    channelMixer: {
      enabled: true, monochrome: false,
      red: { red: 100, green: 0, blue: 0, constant: 0 },
      green: { red: 0, green: 100, blue: 0, constant: 0 },
      blue: { red: 0, green: 0, blue: 100, constant: 0 },
      gray: { red: 40, green: 40, blue: 20, constant: 0 },
    },
    selectiveColor: {
      enabled: true, mode: "relative",
      reds: zeroCmyk(), yellows: zeroCmyk(), greens: zeroCmyk(), cyans: zeroCmyk(), blues: zeroCmyk(),
      magentas: zeroCmyk(), whites: zeroCmyk(), neutrals: zeroCmyk(), blacks: zeroCmyk(),
    },
    gradientMap: { enabled: false, reverse: false, stops: defaultMapStops() },
    liveFilters: [],
  };
}

/** The record after the user adds one adjustment from the panel. */
export function adjustmentStarter(adjustments: Adjustments, name: AdjustmentName): Adjustments {
  const next = { ...adjustments };
  if (name in SIMPLE_ADJUSTMENTS) {
    const simple = name as SimpleAdjustmentName;
    next[simple] = { enabled: true, value: SIMPLE_ADJUSTMENTS[simple].starter };
    return next;
  }
  switch (name) {
    case "hue": next.hue = { ...next.hue, enabled: true, value: 15 }; break;
    case "motionBlur": next.motionBlur = { ...next.motionBlur, enabled: true, value: 30 }; break;
    case "levels": next.levels = { ...next.levels, enabled: true, black: 5 }; break;
    case "invert": next.invert = { enabled: true }; break;
    case "threshold": next.threshold = { enabled: true, value: 128 }; break;
    case "curves":
      next.curves = { ...next.curves, enabled: true, luminance: [{ x: 0, y: 0 }, { x: 0.5, y: 0.55 }, { x: 1, y: 1 }] };
      break;
    case "colorBalance":
      next.colorBalance = { ...next.colorBalance, enabled: true, midtones: { ...next.colorBalance.midtones, cyanRed: 10 } };
      break;
    case "blackAndWhite": next.blackAndWhite = { ...defaultAdjustments().blackAndWhite, enabled: true }; break;
    case "photoFilter": next.photoFilter = { ...next.photoFilter, enabled: true, density: 25 }; break;
    case "channelMixer":
      next.channelMixer = { ...next.channelMixer, enabled: true, red: { red: 90, green: 10, blue: 0, constant: 0 } };
      break;
    case "selectiveColor":
      next.selectiveColor = { ...next.selectiveColor, enabled: true, reds: { ...next.selectiveColor.reds, c: 10 } };
      break;
    case "gradientMap": next.gradientMap = { enabled: true, reverse: false, stops: defaultMapStops() }; break;
  }
  return next;
}

const HEX6 = /^#[0-9a-fA-F]{6}$/;

function readRecord(value: unknown): UnknownRecord {
  return isPlainRecord(value) ? value : {};
}
function bool(value: unknown, fallback: boolean): boolean {
  return value === undefined ? fallback : Boolean(value);
}
function colour(value: unknown, fallback: string): string {
  return typeof value === "string" && HEX6.test(value) ? value : fallback;
}

function normalizeCurve(raw: unknown): CurvePoint[] {
  if (!Array.isArray(raw) || raw.length < 2) return identityCurve();
  const points = raw
    .filter((p): p is UnknownRecord => isPlainRecord(p) && isFiniteNumber(p.x) && isFiniteNumber(p.y))
    .map((p) => ({ x: clampedNumber(p.x, 0, 0, 1), y: clampedNumber(p.y, 0, 0, 1) }))
    .sort((a, b) => a.x - b.x);
  const kept: CurvePoint[] = [];
  for (const point of points) {
    const last = kept[kept.length - 1];
    // Two points at (nearly) the same x would make the curve vertical; the later one wins.
    if (last && Math.abs(point.x - last.x) <= 1e-6) kept[kept.length - 1] = point;
    else kept.push(point);
  }
  return kept.length < 2 ? identityCurve() : kept;
}

function normalizeMapStops(raw: unknown): GradientMapStop[] {
  if (!Array.isArray(raw)) return defaultMapStops();
  const stops = raw
    .filter((s): s is UnknownRecord => isPlainRecord(s) && typeof s.color === "string" && HEX6.test(s.color) && isFiniteNumber(s.location))
    .map((s) => ({ color: s.color as string, location: clampedNumber(s.location, 0, 0, 1) }))
    .sort((a, b) => a.location - b.location);
  return stops.length < 2 ? defaultMapStops() : stops;
}

function normalizeBands(raw: unknown): Partial<Record<HueBandName, HueBand>> | null {
  if (!isPlainRecord(raw)) return null;
  const bands: Partial<Record<HueBandName, HueBand>> = {};
  for (const name of HUE_BAND_NAMES) {
    const band = raw[name];
    if (!isPlainRecord(band)) continue;
    const h = clampedNumber(band.h, 0, -180, 180);
    const s = clampedNumber(band.s, 0, -100, 100);
    const l = clampedNumber(band.l, 0, -100, 100);
    if (h !== 0 || s !== 0 || l !== 0) bands[name] = { h, s, l };
  }
  return Object.keys(bands).length === 0 ? null : bands;
}

function normalizeContours(raw: unknown): [number, number][][] {
  if (!Array.isArray(raw)) return [];
  const contours: [number, number][][] = [];
  for (const contour of raw) {
    if (!Array.isArray(contour)) continue;
    const points = contour.filter(
      (p): p is [number, number] => Array.isArray(p) && isFiniteNumber(p[0]) && isFiniteNumber(p[1]),
    ).map((p): [number, number] => [p[0], p[1]]);
    if (points.length >= 3) contours.push(points);
  }
  return contours;
}

export function normalizeLiveFilters(raw: unknown): LiveFilter[] {
  if (!Array.isArray(raw)) return [];
  const filters: LiveFilter[] = [];
  for (const entry of raw) {
    if (!isPlainRecord(entry) || !(LIVE_FILTER_KINDS as readonly unknown[]).includes(entry.kind)) continue;
    const blend = (LIVE_FILTER_BLEND_MODES as readonly unknown[]).includes(entry.blendMode)
      ? (entry.blendMode as LiveFilter["blendMode"])
      : "normal";
    filters.push({
      id: typeof entry.id === "string" && entry.id !== "" ? entry.id : newId(),
      kind: entry.kind as LiveFilterKind,
      enabled: entry.enabled !== false,
      opacity: clampedNumber(entry.opacity, 1, 0, 1),
      blendMode: blend,
      mask: isPlainRecord(entry.mask) ? { contours: normalizeContours(entry.mask.contours) } : null,
      params: isPlainRecord(entry.params) ? { ...entry.params } : {},
    });
  }
  return filters;
}

/** The amount a live filter applies: `value`, else `amount`, else `radius`. */
export function liveFilterAmount(filter: LiveFilter): number | undefined {
  const { value, amount, radius } = filter.params;
  return [value, amount, radius].find(isFiniteNumber) as number | undefined;
}

function numbers<T extends Record<string, number>>(raw: UnknownRecord, defaults: T, min: number, max: number): T {
  const out = { ...defaults };
  for (const key of Object.keys(defaults) as (keyof T)[]) {
    out[key] = clampedNumber(raw[key as string], defaults[key] as number, min, max) as T[keyof T];
  }
  return out;
}

/** Builds a complete record from any input; never throws. */
export function normalizeAdjustments(raw: unknown): Adjustments {
  const d = defaultAdjustments();
  if (!isPlainRecord(raw)) return d;
  const out = defaultAdjustments();
  for (const name of Object.keys(SIMPLE_ADJUSTMENTS) as SimpleAdjustmentName[]) {
    const rule = SIMPLE_ADJUSTMENTS[name];
    const r = readRecord(raw[name]);
    out[name] = { enabled: bool(r.enabled, true), value: clampedNumber(r.value, 0, rule.min, rule.max) };
  }
  const hue = readRecord(raw.hue);
  out.hue = {
    enabled: bool(hue.enabled, true),
    value: clampedNumber(hue.value, 0, -180, 180),
    colorize: bool(hue.colorize, false),
    bands: normalizeBands(hue.bands),
  };
  const motion = readRecord(raw.motionBlur);
  out.motionBlur = {
    enabled: bool(motion.enabled, true),
    value: clampedNumber(motion.value, 0, 0, 100),
    angle: clampedNumber(motion.angle, 0, -180, 180),
  };
  const levels = readRecord(raw.levels);
  out.levels = {
    enabled: bool(levels.enabled, true),
    black: clampedNumber(levels.black, 0, 0, 100),
    white: clampedNumber(levels.white, 100, 0, 100),
    gamma: clampedNumber(levels.gamma, 1, 0.1, 5),
    outBlack: clampedNumber(levels.outBlack, 0, 0, 100),
    outWhite: clampedNumber(levels.outWhite, 100, 0, 100),
  };
  out.invert = { enabled: bool(readRecord(raw.invert).enabled, false) };
  const threshold = readRecord(raw.threshold);
  out.threshold = { enabled: bool(threshold.enabled, false), value: clampedNumber(threshold.value, 128, 0, 255) };
  const curves = readRecord(raw.curves);
  out.curves = {
    enabled: bool(curves.enabled, true),
    luminance: normalizeCurve(curves.luminance),
    r: normalizeCurve(curves.r),
    g: normalizeCurve(curves.g),
    b: normalizeCurve(curves.b),
  };
  const balance = readRecord(raw.colorBalance);
  out.colorBalance = {
    enabled: bool(balance.enabled, true),
    preserveLuminosity: bool(balance.preserveLuminosity, true),
    shadows: numbers(readRecord(balance.shadows), zeroTriple(), -100, 100),
    midtones: numbers(readRecord(balance.midtones), zeroTriple(), -100, 100),
    highlights: numbers(readRecord(balance.highlights), zeroTriple(), -100, 100),
  };
  const bw = readRecord(raw.blackAndWhite);
  const bwNumbers = numbers(bw, { reds: 40, yellows: 60, greens: 40, cyans: 60, blues: 20, magentas: 80 }, -200, 300);
  out.blackAndWhite = {
    enabled: bool(bw.enabled, false),
    ...bwNumbers,
    useTint: bool(bw.useTint, false),
    tintColor: colour(bw.tintColor, "#ffffff"),
  };
  const photo = readRecord(raw.photoFilter);
  out.photoFilter = {
    enabled: bool(photo.enabled, true),
    color: colour(photo.color, "#f5a623"),
    density: clampedNumber(photo.density, 0, 0, 100),
    preserveLuminosity: bool(photo.preserveLuminosity, true),
  };
  const mixer = readRecord(raw.channelMixer);
  out.channelMixer = {
    enabled: bool(mixer.enabled, true),
    monochrome: bool(mixer.monochrome, false),
    red: numbers(readRecord(mixer.red), d.channelMixer.red, -200, 200),
    green: numbers(readRecord(mixer.green), d.channelMixer.green, -200, 200),
    blue: numbers(readRecord(mixer.blue), d.channelMixer.blue, -200, 200),
    gray: numbers(readRecord(mixer.gray), d.channelMixer.gray, -200, 200),
  };
  const selective = readRecord(raw.selectiveColor);
  const selectiveOut = { ...d.selectiveColor, enabled: bool(selective.enabled, true), mode: selective.mode === "absolute" ? "absolute" as const : "relative" as const };
  for (const range of SELECTIVE_COLOR_RANGES) selectiveOut[range] = numbers(readRecord(selective[range]), zeroCmyk(), -100, 100);
  out.selectiveColor = selectiveOut;
  const map = readRecord(raw.gradientMap);
  out.gradientMap = { enabled: bool(map.enabled, false), reverse: bool(map.reverse, false), stops: normalizeMapStops(map.stops) };
  out.liveFilters = normalizeLiveFilters(raw.liveFilters);
  return out;
}

/** True when the record has exactly the default keys and values. */
export function isDefaultAdjustments(record: unknown): boolean {
  return record === SHARED_DEFAULT_ADJUSTMENTS || deepEqual(record, SHARED_DEFAULT_ADJUSTMENTS);
}

function curveIsActive(points: CurvePoint[]): boolean {
  return points.length >= 2 && points.some((p) => Math.abs(p.y - p.x) > 0.001);
}
const anyNonZero = (records: Record<string, number>[]): boolean => records.some((r) => Object.values(r).some((v) => v !== 0));

/** Whether one adjustment of a normalised record changes pixels (the panel's "applied" list). */
export function isAdjustmentActive(adjustments: Adjustments, name: AdjustmentName): boolean {
  switch (name) {
    case "levels": {
      const l = adjustments.levels;
      return l.black !== 0 || l.white !== 100 || l.gamma !== 1 || l.outBlack !== 0 || l.outWhite !== 100;
    }
    case "invert":
    case "threshold":
    case "blackAndWhite":
    case "gradientMap":
      return adjustments[name].enabled === true;
    case "curves": {
      const c = adjustments.curves;
      return [c.luminance, c.r, c.g, c.b].some(curveIsActive);
    }
    case "colorBalance": {
      const b = adjustments.colorBalance;
      return anyNonZero([{ ...b.shadows }, { ...b.midtones }, { ...b.highlights }]);
    }
    case "photoFilter":
      return adjustments.photoFilter.density > 0;
    case "channelMixer": {
      const m = adjustments.channelMixer;
      const identity = defaultAdjustments().channelMixer;
      return m.monochrome || (["red", "green", "blue"] as const).some((row) => !deepEqual(m[row], identity[row]));
    }
    case "selectiveColor": {
      const s = adjustments.selectiveColor;
      return anyNonZero(SELECTIVE_COLOR_RANGES.map((range) => ({ ...s[range] })));
    }
    case "vignette":
      return adjustments.vignette.value > 0;
    case "hue": {
      const h = adjustments.hue;
      return h.value !== 0 || h.colorize || Object.values(h.bands ?? {}).some((b) => b.h !== 0 || b.s !== 0 || b.l !== 0);
    }
    case "motionBlur":
      return adjustments.motionBlur.value !== 0;
    default:
      return adjustments[name].value !== 0;
  }
}

/** The adjustments the panel lists as applied, colour adjustments then filters. */
export function activeAdjustments(adjustments: Adjustments): AdjustmentName[] {
  return [...COLOUR_ADJUSTMENT_ORDER, ...FILTER_ADJUSTMENT_ORDER].filter((name) => isAdjustmentActive(adjustments, name));
}

/**
 * One shared default record for loaded nodes that store none: most nodes carry
 * no adjustments, and a frozen shared value is safe because records are never
 * changed in place.
 */
export const SHARED_DEFAULT_ADJUSTMENTS: Adjustments = deepFreezeAlways(defaultAdjustments());

function deepFreezeAlways<T>(value: T): T {
  if (value !== null && typeof value === "object" && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const item of Object.values(value)) deepFreezeAlways(item);
  }
  return value;
}

/** The normaliser for stored nodes: the shared default when nothing is stored. */
export function normalizeStoredAdjustments(raw: unknown): Adjustments {
  if (raw === undefined || raw === null || raw === SHARED_DEFAULT_ADJUSTMENTS) return SHARED_DEFAULT_ADJUSTMENTS;
  return normalizeAdjustments(raw);
}
