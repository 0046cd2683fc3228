// Colours as a person types them into a colour field, and the conversions the
// picker needs. Stored paints keep six-digit hex colours; alpha travels
// separately as the paint's opacity.

export interface Rgba {
  /** 0 … 255 */
  r: number;
  g: number;
  b: number;
  /** 0 … 1 */
  a: number;
}

export interface Hsv {
  /** 0 … 360 */
  h: number;
  /** 0 … 1 */
  s: number;
  v: number;
}

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));
const HEX_DIGITS = /^[0-9a-f]+$/i;

function parseHex(text: string): Rgba | null {
  const digits = text.startsWith("#") ? text.slice(1) : text;
  if (!HEX_DIGITS.test(digits) || ![3, 4, 6, 8].includes(digits.length)) return null;
  const full = digits.length <= 4 ? [...digits].map((d) => d + d).join("") : digits;
  const byte = (i: number) => parseInt(full.slice(i * 2, i * 2 + 2), 16);
  return { r: byte(0), g: byte(1), b: byte(2), a: full.length === 8 ? byte(3) / 255 : 1 };
}

/** A channel: a number, or a percentage of `full`. */
function channel(text: string, full: number): number | null {
  const percent = text.endsWith("%");
  const value = Number(percent ? text.slice(0, -1) : text);
  if (text === "" || text === "%" || !Number.isFinite(value)) return null;
  return percent ? (value / 100) * full : value;
}

function functionArguments(text: string, names: readonly string[]): string[] | null {
  const match = /^([a-z]+)\(([^()]*)\)$/i.exec(text);
  if (!match || !names.includes(match[1]!.toLowerCase())) return null;
  const parts = match[2]!.trim().split(/\s*[,/]\s*|\s+/).filter((p) => p !== "");
  return parts.length === 3 || parts.length === 4 ? parts : null;
}

function parseRgb(text: string): Rgba | null {
  const parts = functionArguments(text, ["rgb", "rgba"]);
  if (!parts) return null;
  const [r, g, b] = parts.slice(0, 3).map((p) => channel(p, 255));
  const a = parts[3] === undefined ? 1 : channel(parts[3], 1);
  if (r == null || g == null || b == null || a == null) return null;
  return { r: Math.round(clamp(r, 0, 255)), g: Math.round(clamp(g, 0, 255)), b: Math.round(clamp(b, 0, 255)), a: clamp(a, 0, 1) };
}

function parseHsl(text: string): Rgba | null {
  const parts = functionArguments(text, ["hsl", "hsla"]);
  if (!parts) return null;
  const h = channel(parts[0]!.replace(/deg$/i, ""), 360);
  const s = channel(parts[1]!, 100);
  const l = channel(parts[2]!, 100);
  const a = parts[3] === undefined ? 1 : channel(parts[3], 1);
  if (h == null || s == null || l == null || a == null) return null;
  return { ...hslToRgb(((h % 360) + 360) % 360, clamp(s, 0, 100) / 100, clamp(l, 0, 100) / 100), a: clamp(a, 0, 1) };
}

/**
 * Reads a typed colour: hex of 3, 4, 6 or 8 digits (with or without "#"),
 * rgb()/rgba() or hsl()/hsla(). Values out of range are clamped; anything else is null.
 */
export function parseColourEntry(input: string): Rgba | null {
  return readColourEntry(input)?.colour ?? null;
}

/** A typed colour and whether the text named an alpha (so a field without one keeps the current alpha). */
export function readColourEntry(input: string): { colour: Rgba; alphaGiven: boolean } | null {
  const text = input.trim();
  if (text === "") return null;
  const colour = parseHex(text) ?? parseRgb(text) ?? parseHsl(text);
  if (!colour) return null;
  const digits = text.replace(/^#/, "");
  const alphaGiven = /^[0-9a-f]+$/i.test(digits) ? digits.length === 4 || digits.length === 8 : (functionArguments(text, ["rgb", "rgba", "hsl", "hsla"])?.length ?? 0) === 4;
  return { colour, alphaGiven };
}

const hexByte = (value: number) => Math.round(clamp(value, 0, 255)).toString(16).padStart(2, "0");

/** "#rrggbb", the form paints store. */
export function toHex6({ r, g, b }: Pick<Rgba, "r" | "g" | "b">): string {
  return `#${hexByte(r)}${hexByte(g)}${hexByte(b)}`;
}

/** A stored solid paint as a colour and alpha; paints the picker cannot read (gradients, images) are null. */
export function paintColour(paint: unknown): Rgba | null {
  if (typeof paint !== "string") return null;
  const text = paint.trim().toLowerCase();
  if (text === "transparent" || text === "none") return { r: 0, g: 0, b: 0, a: 0 };
  return parseColourEntry(text);
}

export function hslToRgb(h: number, s: number, l: number): Omit<Rgba, "a"> {
  const c = (1 - Math.abs(2 * l - 1)) * s;
  const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
  const m = l - c / 2;
  const [r, g, b] = sector(h, c, x);
  return { r: Math.round((r + m) * 255), g: Math.round((g + m) * 255), b: Math.round((b + m) * 255) };
}

export function rgbToHsl({ r, g, b }: Pick<Rgba, "r" | "g" | "b">): { h: number; s: number; l: number } {
  const [rn, gn, bn] = [r / 255, g / 255, b / 255];
  const max = Math.max(rn, gn, bn);
  const min = Math.min(rn, gn, bn);
  const l = (max + min) / 2;
  const d = max - min;
  const s = d === 0 ? 0 : d / (1 - Math.abs(2 * l - 1));
  return { h: hueOf(rn, gn, bn, max, d), s, l };
}

export function hsvToRgb({ h, s, v }: Hsv): Omit<Rgba, "a"> {
  const c = v * s;
  const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
  const m = v - c;
  const [r, g, b] = sector(h, c, x);
  return { r: Math.round((r + m) * 255), g: Math.round((g + m) * 255), b: Math.round((b + m) * 255) };
}

export function rgbToHsv({ r, g, b }: Pick<Rgba, "r" | "g" | "b">): Hsv {
  const [rn, gn, bn] = [r / 255, g / 255, b / 255];
  const max = Math.max(rn, gn, bn);
  const d = max - Math.min(rn, gn, bn);
  return { h: hueOf(rn, gn, bn, max, d), s: max === 0 ? 0 : d / max, v: max };
}

function sector(h: number, c: number, x: number): [number, number, number] {
  const hue = ((h % 360) + 360) % 360;
  if (hue < 60) return [c, x, 0];
  if (hue < 120) return [x, c, 0];
  if (hue < 180) return [0, c, x];
  if (hue < 240) return [0, x, c];
  if (hue < 300) return [x, 0, c];
  return [c, 0, x];
}

function hueOf(r: number, g: number, b: number, max: number, d: number): number {
  if (d === 0) return 0;
  let h: number;
  if (max === r) h = ((g - b) / d) % 6;
  else if (max === g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  return (h * 60 + 360) % 360;
}

export const RECENT_COLOURS_LIMIT = 12;

/** The recent colours with `hex` in front, each colour once. */
export function withRecentColour(recent: readonly string[], hex: string): string[] {
  const colour = hex.toLowerCase();
  return [colour, ...recent.filter((c) => c !== colour)].slice(0, RECENT_COLOURS_LIMIT);
}
