import { TEXTURE_ATTRIBUTE, svgOfPaint } from "./paint";
import { clampedNumber, isPlainRecord } from "./records";

export type TexturePattern = "dots" | "lines" | "grid";
export interface TextureSettings {
  pattern: TexturePattern;
  color: string;
  scale: number;
}

function normalizeTexture(raw: unknown): TextureSettings {
  const r = isPlainRecord(raw) ? raw : {};
  return {
    pattern: r.pattern === "lines" || r.pattern === "grid" ? r.pattern : "dots",
    color: typeof r.color === "string" && /^#[0-9a-fA-F]{6}$/.test(r.color) ? r.color : "#757575",
    scale: clampedNumber(r.scale, 100, 25, 400),
  };
}

/** The tile of a texture: its side and the SVG elements drawn in it. */
export function textureTile(settings: Partial<TextureSettings>): { side: number; content: string } {
  const t = normalizeTexture(settings);
  const side = (16 * t.scale) / 100;
  const sw = Math.max(1, side / 16);
  if (t.pattern === "dots") return { side, content: `<circle cx="${side / 2}" cy="${side / 2}" r="${side / 8}" fill="${t.color}"/>` };
  if (t.pattern === "grid") return { side, content: `<path d="M0 0H${side}M0 0V${side}" stroke="${t.color}" stroke-width="${sw}" fill="none"/>` };
  const h = side / 2;
  return { side, content: `<path d="M${-h} ${h}L${h} ${-h}M0 ${side}L${side} 0M${h} ${side + h}L${side + h} ${h}" stroke="${t.color}" stroke-width="${sw}" fill="none"/>` };
}

/** A repeating tile as an SVG data URL whose root carries its settings. */
export function dozazeTexturePaint(settings: Partial<TextureSettings>): string {
  const t = normalizeTexture(settings);
  const { side, content } = textureTile(t);
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="${side}" height="${side}" viewBox="0 0 ${side} ${side}"` +
    ` ${TEXTURE_ATTRIBUTE}="${encodeURIComponent(JSON.stringify(t))}">${content}</svg>`;
  return `data:image/svg+xml,${encodeURIComponent(svg)}`;
}

export function parseTexturePaint(paint: unknown): TextureSettings | null {
  const svg = svgOfPaint(paint);
  if (svg === null) return null;
  const attr = new RegExp(`\\s${TEXTURE_ATTRIBUTE}="([^"]*)"`).exec(svg)?.[1];
  if (attr === undefined) return null;
  try {
    return normalizeTexture(JSON.parse(decodeURIComponent(attr)));
  } catch {
    return normalizeTexture(null);
  }
}
