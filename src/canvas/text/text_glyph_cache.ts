// Glyph data that importers keep with a text node (outlines, or the coverage
// pixels of a layered image) stands in for the text only while the node's
// text properties are the ones it was made from: the signature below, which
// importers write with the data and the painter compares before using it.
import { isFiniteNumber, isPlainRecord } from "../records";

export type GlyphCacheNode = { readonly [field: string]: unknown };

const SIGNED_FIELDS = [
  "text", "fontFamily", "fontSize", "fontWeight", "italic", "underline", "align", "direction", "letterSpacing",
  "lineHeight", "baselineShift", "boxWidth", "textCase", "paragraphSpacing",
] as const;

/** A text that changes whenever any property that shapes the glyphs changes. */
export function textPropertySignature(node: GlyphCacheNode): string {
  return JSON.stringify(SIGNED_FIELDS.map((field) => node[field] ?? null));
}

const signed = (record: unknown, node: GlyphCacheNode): record is Record<string, unknown> =>
  isPlainRecord(record) && record.signature === textPropertySignature(node);

/** Cached outlines: a positive size, a non-empty path and a matching signature. */
export function validFigmaText(node: GlyphCacheNode): { path: string; width: number; height: number } | null {
  const record = node.figmaText;
  if (!signed(record, node)) return null;
  const { path, width, height } = record;
  if (typeof path !== "string" || path.trim() === "" || !isFiniteNumber(width) || !isFiniteNumber(height) || width <= 0 || height <= 0) return null;
  return { path, width, height };
}

export interface TextPixels {
  /** One alpha byte per pixel, row by row. */
  readonly coverage: Uint8Array;
  readonly width: number;
  readonly height: number;
  readonly x: number;
  readonly y: number;
}

const MAX_SIDE = 8192;
const MAX_PIXELS = 4_194_304;

function decodeBase64(text: string): Uint8Array | null {
  try {
    const binary = atob(text);
    const out = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
    return out;
  } catch {
    return null;
  }
}

/**
 * The cached coverage of a layered-image text layer, or null when it cannot
 * be used: wrong signature, sides not whole numbers of 1 … 8192, more than
 * 4,194,304 pixels, or a decoded length other than width × height.
 */
export function decodePsdTextPixels(node: GlyphCacheNode): TextPixels | null {
  const record = node.psdTextPixels;
  if (!signed(record, node)) return null;
  // Records are immutable, so a record decodes once however often it is drawn or measured.
  if (decoded.has(record)) return decoded.get(record) ?? null;
  const pixels = decodeRecord(record);
  decoded.set(record, pixels);
  return pixels;
}

const decoded = new WeakMap<object, TextPixels | null>();

function decodeRecord(record: Record<string, unknown>): TextPixels | null {
  const { width, height, data } = record;
  if (!Number.isInteger(width) || !Number.isInteger(height) || typeof data !== "string") return null;
  const w = width as number;
  const h = height as number;
  if (w < 1 || h < 1 || w > MAX_SIDE || h > MAX_SIDE || w * h > MAX_PIXELS) return null;
  const coverage = decodeBase64(data);
  if (!coverage || coverage.length !== w * h) return null;
  return { coverage, width: w, height: h, x: isFiniteNumber(record.x) ? record.x : 0, y: isFiniteNumber(record.y) ? record.y : 0 };
}

/** Whether a node's stored size comes from valid cached glyphs rather than from layout. */
export function cachedGlyphsValid(node: GlyphCacheNode): boolean {
  return validFigmaText(node) !== null || decodePsdTextPixels(node) !== null;
}
