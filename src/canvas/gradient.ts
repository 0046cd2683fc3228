import { LruCache } from "./lru_cache";
import { parseMeshGradient, type MeshPoint } from "./mesh_gradient";
import { svgOfPaint } from "./paint";
import { clamp, clampedNumber, isFiniteNumber, isPlainRecord, round2 } from "./records";

// The editable form of gradient paints, and the text forms they are stored as.

export type GradientType = "linear" | "radial" | "angular" | "diamond" | "mesh" | "solid";

export interface GradientStop {
  /** Upper-case "#RRGGBB". */
  color: string;
  /** 0 … 100. */
  opacity: number;
  /** 0 … 100. */
  position: number;
}

export interface GradientGeometry {
  centerX: number;
  centerY: number;
  width: number;
  height: number;
  startX?: number;
  startY?: number;
  endX?: number;
  endY?: number;
}

export interface StructuredGradient {
  type: GradientType;
  angle: string;
  stops: GradientStop[];
  geometry: GradientGeometry;
  /** Mesh gradients only. */
  points?: MeshPoint[];
  blur?: number;
}

export const DEFAULT_GRADIENT_ANGLE = "135deg";
export const defaultGradientStops = (): GradientStop[] => [
  { color: "#FFFFFF", opacity: 100, position: 0 },
  { color: "#A651FF", opacity: 100, position: 100 },
];
export const defaultGradientGeometry = (): GradientGeometry => ({ centerX: 50, centerY: 50, width: 100, height: 100 });

const HEX_6_OR_8 = /^#([0-9a-fA-F]{6})([0-9a-fA-F]{2})?$/;

export function normalizeGradientStops(stops: unknown): GradientStop[] {
  if (!Array.isArray(stops)) return defaultGradientStops();
  const kept = stops
    .filter(isPlainRecord)
    .map((stop) => {
      const hex = typeof stop.color === "string" ? HEX_6_OR_8.exec(stop.color.trim()) : null;
      return {
        color: hex ? `#${hex[1]!.toUpperCase()}` : "#FFFFFF",
        opacity: round2(clampedNumber(stop.opacity, 100, 0, 100)),
        position: round2(clampedNumber(stop.position, 0, 0, 100)),
      };
    })
    .sort((a, b) => a.position - b.position);
  return kept.length < 2 ? defaultGradientStops() : kept;
}

export function normalizeGradientGeometry(raw: unknown): GradientGeometry {
  const g = isPlainRecord(raw) ? raw : {};
  const pos = (v: unknown) => round2(clampedNumber(v, 50, -200, 300));
  const geometry: GradientGeometry = {
    centerX: pos(g.centerX),
    centerY: pos(g.centerY),
    width: round2(clampedNumber(g.width, 100, 0, 400)),
    height: round2(clampedNumber(g.height, 100, 0, 400)),
  };
  if ([g.startX, g.startY, g.endX, g.endY].every(isFiniteNumber)) {
    geometry.startX = pos(g.startX);
    geometry.startY = pos(g.startY);
    geometry.endX = pos(g.endX);
    geometry.endY = pos(g.endY);
    geometry.centerX = round2((geometry.startX + geometry.endX) / 2);
    geometry.centerY = round2((geometry.startY + geometry.endY) / 2);
  }
  return geometry;
}

/** A number clamped to 0 … 360 followed by "deg", or null. */
export function normalizeGradientAngle(value: unknown): string | null {
  const n = typeof value === "string" ? Number.parseFloat(value) : value;
  return isFiniteNumber(n) ? `${clamp(n, 0, 360)}deg` : null;
}

const hex2 = (n: number) => Math.round(n).toString(16).toUpperCase().padStart(2, "0");

function stopText(stop: GradientStop): string {
  const alpha = hex2(clamp(stop.opacity, 0, 100) / 100 * 255);
  return `${stop.color}${alpha === "FF" ? "" : alpha} ${clamp(stop.position, 0, 100)}%`;
}

function stopsText(stops: GradientStop[]): string {
  return normalizeGradientStops(stops).map(stopText).join(", ");
}

/** Writes a structured gradient as the paint string stored on nodes. */
export function formatGradientPaint(type: GradientType, angle: string | null | undefined, stops: GradientStop[], geometry?: Partial<GradientGeometry>): string {
  const g = normalizeGradientGeometry(geometry);
  const a = typeof angle === "string" && angle.trim() !== "" ? angle.trim() : DEFAULT_GRADIENT_ANGLE;
  switch (type) {
    case "angular":
      return `conic-gradient(from ${a} at ${g.centerX}% ${g.centerY}%, ${stopsText(stops)})`;
    case "radial":
      return `radial-gradient(ellipse ${round2(g.width / 2)}% ${round2(g.height / 2)}% at ${g.centerX}% ${g.centerY}%, ${stopsText(stops)})`;
    case "diamond":
      return diamondPaint(a, normalizeGradientStops(stops), g);
    default: {
      const base = `linear-gradient(${a}, ${stopsText(stops)})`;
      if (g.startX !== undefined) return `${base} /* qel-gradient-line: ${g.startX}% ${g.startY}% ${g.endX}% ${g.endY}% */`;
      if (g.centerX !== 50 || g.centerY !== 50) return `${base} /* qel-gradient-center: ${g.centerX}% ${g.centerY}% */`;
      return base;
    }
  }
}

function diamondPaint(angle: string, stops: GradientStop[], g: GradientGeometry): string {
  const cx = g.centerX;
  const cy = g.centerY;
  const left = cx - g.width / 2;
  const right = cx + g.width / 2;
  const top = cy - g.height / 2;
  const bottom = cy + g.height / 2;
  const stopTags = stops.map((s) => `<stop offset="${s.position}%" stop-color="${s.color}" stop-opacity="${s.opacity / 100}"/>`).join("");
  const grad = (id: string, x2: number, y2: number) =>
    `<linearGradient id="${id}" gradientUnits="userSpaceOnUse" x1="${cx}" y1="${cy}" x2="${x2}" y2="${y2}">${stopTags}</linearGradient>`;
  const tri = (id: string, a: [number, number], b: [number, number]) =>
    `<polygon points="${a[0]},${a[1]} ${b[0]},${b[1]} ${cx},${cy}" fill="url(#${id})"/>`;
  const rotation = Number.parseFloat(angle) || 0;
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" preserveAspectRatio="none" data-gradient-type="diamond"` +
    ` data-angle="${angle}" data-center-x="${cx}" data-center-y="${cy}" data-width="${g.width}" data-height="${g.height}"` +
    ` data-stops="${encodeURIComponent(JSON.stringify(stops))}">` +
    `<defs>${grad("t", cx, top)}${grad("r", right, cy)}${grad("b", cx, bottom)}${grad("l", left, cy)}</defs>` +
    `<g transform="rotate(${rotation} ${cx} ${cy})">` +
    `${tri("t", [-200, -200], [300, -200])}${tri("r", [300, -200], [300, 300])}${tri("b", [300, 300], [-200, 300])}${tri("l", [-200, 300], [-200, -200])}` +
    `</g></svg>`;
  return `url("data:image/svg+xml,${encodeURIComponent(svg)}")`;
}

function attribute(svg: string, name: string): string | null {
  const match = new RegExp(`\\s${name}="([^"]*)"`).exec(svg);
  return match ? match[1]! : null;
}

function parseDiamond(svg: string): StructuredGradient | null {
  const num = (name: string) => Number.parseFloat(attribute(svg, name) ?? "");
  const [cx, cy, w, h] = [num("data-center-x"), num("data-center-y"), num("data-width"), num("data-height")];
  if (![cx, cy, w, h].every(Number.isFinite)) return null;
  let raw: unknown;
  try {
    raw = JSON.parse(decodeURIComponent(attribute(svg, "data-stops") ?? ""));
  } catch {
    return null;
  }
  if (!Array.isArray(raw)) return null;
  const valid = raw.filter((s) => isPlainRecord(s) && typeof s.color === "string" && isFiniteNumber(s.opacity) && isFiniteNumber(s.position));
  if (valid.length < 2) return null;
  return {
    type: "diamond",
    angle: attribute(svg, "data-angle") ?? DEFAULT_GRADIENT_ANGLE,
    stops: normalizeGradientStops(valid),
    geometry: normalizeGradientGeometry({ centerX: cx, centerY: cy, width: w, height: h }),
  };
}

/** Splits at commas that are not inside parentheses. */
function splitTopLevel(text: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === "(") depth++;
    else if (c === ")") depth = Math.max(0, depth - 1);
    else if (c === "," && depth === 0) {
      parts.push(text.slice(start, i).trim());
      start = i + 1;
    }
  }
  parts.push(text.slice(start).trim());
  return parts.filter((p) => p !== "");
}

/** A stop colour as upper-case "#RRGGBB" with an opacity 0 … 100; unreadable colours are white. */
export function parseStopColour(text: string): { color: string; opacity: number } {
  const t = text.trim();
  const hex = /^#([0-9a-fA-F]{3,4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/.exec(t);
  if (hex) {
    let digits = hex[1]!;
    if (digits.length <= 4) digits = [...digits].map((d) => d + d).join("");
    const alpha = digits.length === 8 ? Math.round((Number.parseInt(digits.slice(6), 16) / 255) * 100) : 100;
    return { color: `#${digits.slice(0, 6).toUpperCase()}`, opacity: alpha };
  }
  const rgb = /^rgba?\(([^)]*)\)$/i.exec(t);
  if (rgb) {
    const parts = rgb[1]!.split(/[\s,/]+/).filter(Boolean).map(Number.parseFloat);
    if (parts.length >= 3 && parts.slice(0, 3).every(Number.isFinite)) {
      const channel = (v: number) => hex2(clamp(v, 0, 255));
      const a = parts.length >= 4 && Number.isFinite(parts[3]) ? clamp(parts[3]!, 0, 1) : 1;
      return { color: `#${channel(parts[0]!)}${channel(parts[1]!)}${channel(parts[2]!)}`, opacity: Math.round(a * 100) };
    }
  }
  return { color: "#FFFFFF", opacity: 100 };
}

function parseStops(parts: string[]): GradientStop[] {
  const raw = parts.map((part) => {
    const match = /^(.*?)(?:\s+(-?[\d.]+)%)?$/.exec(part.trim());
    const colour = parseStopColour(match?.[1] ?? part);
    const position = match?.[2] !== undefined ? Number.parseFloat(match[2]) : undefined;
    return { ...colour, position };
  });
  const count = raw.length;
  const stops = raw.map((s, i) => ({
    color: s.color,
    opacity: s.opacity,
    position: s.position !== undefined && Number.isFinite(s.position) ? s.position : (i / Math.max(1, count - 1)) * 100,
  }));
  if (stops.length === 1) stops.push(defaultGradientStops()[1]!);
  return normalizeGradientStops(stops);
}

const PERCENT_PAIR = /at\s+(-?[\d.]+)%\s+(-?[\d.]+)%/;

/** Reads any paint into the editable structure; a paint that is not a gradient reads as "solid". */
export function parseGradientPaint(paint: unknown): StructuredGradient {
  const solid = (): StructuredGradient => ({ type: "solid", angle: DEFAULT_GRADIENT_ANGLE, stops: defaultGradientStops(), geometry: defaultGradientGeometry() });
  if (typeof paint !== "string") return solid();
  const svg = svgOfPaint(paint);
  if (svg !== null) {
    if (svg.includes('data-gradient-type="diamond"')) return parseDiamond(svg) ?? solid();
    if (svg.includes('data-gradient-type="mesh"')) {
      const mesh = parseMeshGradient(paint);
      return { type: "mesh", angle: DEFAULT_GRADIENT_ANGLE, stops: defaultGradientStops(), geometry: defaultGradientGeometry(), points: mesh?.points, blur: mesh?.blur };
    }
    return solid();
  }
  const text = paint.trim();
  const lower = text.toLowerCase();
  const type: GradientType | null = lower.startsWith("linear-gradient(")
    ? "linear"
    : lower.startsWith("conic-gradient(")
      ? "angular"
      : lower.startsWith("radial-gradient(")
        ? "radial"
        : null;
  if (type === null) return solid();
  const open = text.indexOf("(");
  const close = text.lastIndexOf(")");
  const args = splitTopLevel(text.slice(open + 1, close > open ? close : undefined));
  let angle = DEFAULT_GRADIENT_ANGLE;
  let geometry = defaultGradientGeometry();
  const first = (args[0] ?? "").toLowerCase();
  let stopArgs = args;
  if (type === "linear") {
    const line = /qel-gradient-line:\s*(-?[\d.]+)%\s+(-?[\d.]+)%\s+(-?[\d.]+)%\s+(-?[\d.]+)%/.exec(text);
    const centre = /qel-gradient-center:\s*(-?[\d.]+)%\s+(-?[\d.]+)%/.exec(text);
    if (line) {
      const [sx, sy, ex, ey] = line.slice(1, 5).map(Number.parseFloat);
      geometry = normalizeGradientGeometry({ startX: sx, startY: sy, endX: ex, endY: ey });
    } else if (centre) {
      geometry = normalizeGradientGeometry({ centerX: Number.parseFloat(centre[1]!), centerY: Number.parseFloat(centre[2]!) });
    }
    if (first.includes("deg") || first.includes("to ")) {
      angle = args[0]!.trim();
      stopArgs = args.slice(1);
    }
  } else if (type === "angular") {
    const from = /^from\s+(-?[\d.]+deg)(?:\s+at\s+(-?[\d.]+)%\s+(-?[\d.]+)%)?$/.exec(first);
    if (from) {
      angle = from[1]!;
      if (from[2] !== undefined) geometry = normalizeGradientGeometry({ centerX: Number.parseFloat(from[2]), centerY: Number.parseFloat(from[3]!) });
      stopArgs = args.slice(1);
    }
  } else {
    const shape = /^(circle|ellipse)(?:\s+(-?[\d.]+)%\s+(-?[\d.]+)%)?(?:\s+at\s+(-?[\d.]+)%\s+(-?[\d.]+)%)?$/.exec(first);
    if (shape) {
      const g: Record<string, number> = {};
      if (shape[2] !== undefined) {
        g.width = 2 * Number.parseFloat(shape[2]);
        g.height = 2 * Number.parseFloat(shape[3]!);
      }
      if (shape[4] !== undefined) {
        g.centerX = Number.parseFloat(shape[4]);
        g.centerY = Number.parseFloat(shape[5]!);
      }
      geometry = normalizeGradientGeometry(g);
      stopArgs = args.slice(1);
    } else if (PERCENT_PAIR.test(first) && first.startsWith("at")) {
      stopArgs = args.slice(1);
    }
  }
  return { type, angle, stops: parseStops(stopArgs), geometry };
}

const channels = (hex: string) => [1, 3, 5].map((i) => Number.parseInt(hex.slice(i, i + 2), 16));

/** Inserts a stop at a position, with the colour and opacity interpolated from its neighbours. */
export function insertGradientStop(stops: GradientStop[], position: number): { stops: GradientStop[]; insertedIndex: number } {
  const sorted = normalizeGradientStops(stops);
  const p = clamp(isFiniteNumber(position) ? position : 0, 0, 100);
  let after = sorted.findIndex((s) => s.position >= p);
  if (after < 0) after = sorted.length - 1;
  const before = Math.max(0, after === 0 ? 0 : after - 1);
  const a = sorted[before]!;
  const b = sorted[after]!;
  const t = b.position === a.position ? 0.5 : (p - a.position) / (b.position - a.position);
  const ca = channels(a.color);
  const cb = channels(b.color);
  const color = `#${ca.map((c, i) => hex2(c + (cb[i]! - c) * t)).join("")}`;
  const inserted: GradientStop = { color, opacity: Math.round(a.opacity + (b.opacity - a.opacity) * t), position: round2(p) };
  const next = [...sorted, inserted].sort((x, y) => x.position - y.position);
  return { stops: next, insertedIndex: next.indexOf(inserted) };
}

/** The middle of the widest gap between stops (the first one on a tie). */
export function suggestStopPosition(stops: GradientStop[]): number {
  if (!Array.isArray(stops) || stops.length < 2) return 50;
  const positions = stops.map((s) => s.position).sort((a, b) => a - b);
  let best = 0;
  let at = 50;
  for (let i = 1; i < positions.length; i++) {
    const gap = positions[i]! - positions[i - 1]!;
    if (gap > best) {
      best = gap;
      at = (positions[i]! + positions[i - 1]!) / 2;
    }
  }
  return round2(at);
}

// Drawing geometry shared by the renderer and the exporters.

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface GradientDrawing {
  type: "linear" | "radial" | "angular";
  /** Linear: the line the stops run along. */
  x0: number;
  y0: number;
  x1: number;
  y1: number;
  /** Radial and angular: the centre; radial radii; angular start angle in radians, clockwise from +x. */
  cx: number;
  cy: number;
  rx: number;
  ry: number;
  startAngle: number;
  stops: { offset: number; color: string; alpha: number }[];
}

const drawingCache = new LruCache<string, GradientDrawing | null>(256);

function angleDegrees(angle: string): number {
  const text = angle.trim().toLowerCase();
  const directions: Record<string, number> = {
    "to top": 0, "to right": 90, "to bottom": 180, "to left": 270,
    "to top right": 45, "to right top": 45, "to bottom right": 135, "to right bottom": 135,
    "to bottom left": 225, "to left bottom": 225, "to top left": 315, "to left top": 315,
  };
  if (text in directions) return directions[text]!;
  const n = Number.parseFloat(text);
  return Number.isFinite(n) ? n : 135;
}

/**
 * Where and how a gradient paint is drawn in a box, or null for paints that are
 * not CSS gradients (mesh and diamond paints are drawn from their pictures).
 * Parsed once per paint, box and opacity.
 */
export function gradientDrawing(paint: string, box: Box, opacity = 1): GradientDrawing | null {
  const key = `${paint}\u0000${box.x},${box.y},${box.width},${box.height}\u0000${opacity}`;
  const cached = drawingCache.get(key);
  if (cached !== undefined) return cached;
  const g = parseGradientPaint(paint);
  let result: GradientDrawing | null = null;
  if (g.type === "linear" || g.type === "radial" || g.type === "angular" || g.type === "diamond") {
    const { x, y, width: w, height: h } = box;
    const geo = g.geometry;
    const cx = x + (geo.centerX / 100) * w;
    const cy = y + (geo.centerY / 100) * h;
    let [x0, y0, x1, y1] = [cx, cy, cx, cy];
    if (g.type === "linear") {
      if (geo.startX !== undefined) {
        [x0, y0, x1, y1] = [x + (geo.startX / 100) * w, y + (geo.startY! / 100) * h, x + (geo.endX! / 100) * w, y + (geo.endY! / 100) * h];
      } else {
        const rad = ((angleDegrees(g.angle) - 90) * Math.PI) / 180;
        const d = Math.hypot(w, h) / 2;
        [x0, y0, x1, y1] = [cx - Math.cos(rad) * d, cy - Math.sin(rad) * d, cx + Math.cos(rad) * d, cy + Math.sin(rad) * d];
      }
    }
    const alpha = clamp(isFiniteNumber(opacity) ? opacity : 1, 0, 1);
    result = {
      type: g.type === "diamond" ? "radial" : g.type,
      x0, y0, x1, y1, cx, cy,
      rx: Math.max(1, (geo.width / 200) * w),
      ry: Math.max(1, (geo.height / 200) * h),
      startAngle: (angleDegrees(g.angle) * Math.PI) / 180,
      stops: g.stops.map((s) => ({ offset: clamp(s.position / 100, 0, 1), color: s.color, alpha: (s.opacity / 100) * alpha })),
    };
  }
  drawingCache.set(key, result);
  return result;
}
