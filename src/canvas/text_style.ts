import { clampedNumber, isPlainRecord, type UnknownRecord } from "./records";

export const TEXT_FONT_WEIGHTS = ["100", "200", "300", "400", "normal", "500", "600", "700", "800", "900", "bold"] as const;
export const TEXT_ALIGNS = ["left", "center", "right"] as const;
export const TEXT_CASES = ["original", "upper", "lower", "title"] as const;
export const TEXT_LETTER_SPACING_BOUNDS = { min: -10, max: 40 } as const;
export const TEXT_LINE_HEIGHT_BOUNDS = { min: 0.01, max: 3 } as const;
export const LINE_HEIGHT_RATIO = 1.25;
export const DEFAULT_FONT_SIZE = 32;
export const DEFAULT_FONT_FAMILY = "system-ui, -apple-system, 'Segoe UI', sans-serif";

export type TextCase = (typeof TEXT_CASES)[number];

export interface TextShadow {
  enabled: boolean;
  color: string;
  blur: number;
  offsetX: number;
  offsetY: number;
}

export interface TextStyle {
  fontWeight: (typeof TEXT_FONT_WEIGHTS)[number];
  italic: boolean;
  underline: boolean;
  align: (typeof TEXT_ALIGNS)[number];
  direction: "horizontal" | "vertical";
  letterSpacing: number;
  lineHeight: number;
  baselineShift: number;
  boxWidth: number;
  textCase: TextCase;
  paragraphSpacing: number;
  textPath: UnknownRecord | null;
  stroke: string | null;
  strokeWidth: number;
  shadow: TextShadow | null;
  highlight: string | null;
}

export const DEFAULT_TEXT_STYLE: Readonly<TextStyle> = Object.freeze({
  fontWeight: "normal",
  italic: false,
  underline: false,
  align: "left",
  direction: "horizontal",
  letterSpacing: 0,
  lineHeight: LINE_HEIGHT_RATIO,
  baselineShift: 0,
  boxWidth: 0,
  textCase: "original",
  paragraphSpacing: 0,
  textPath: null,
  stroke: null,
  strokeWidth: 2,
  shadow: null,
  highlight: null,
});

const oneOf = <T extends string>(values: readonly T[], value: unknown, fallback: T): T =>
  values.includes(value as T) ? (value as T) : fallback;
const colourOrNull = (value: unknown): string | null => (typeof value === "string" && value.trim() !== "" ? value : null);

export function normalizeTextShadow(raw: unknown): TextShadow | null {
  if (!isPlainRecord(raw)) return null;
  return {
    enabled: raw.enabled === true,
    color: typeof raw.color === "string" && raw.color.trim() !== "" ? raw.color : "#000000",
    blur: clampedNumber(raw.blur, 8, 0, 100),
    offsetX: clampedNumber(raw.offsetX, 4, -200, 200),
    offsetY: clampedNumber(raw.offsetY, 4, -200, 200),
  };
}

function normalizeTextPath(raw: unknown): UnknownRecord | null {
  if (!isPlainRecord(raw)) return null;
  return {
    ...raw,
    startOffset: clampedNumber(raw.startOffset, 0, -500, 2000),
    side: raw.side === "bottom" ? "bottom" : "top",
    reverse: raw.reverse === true,
  };
}

/**
 * Layout reads a line height above 3 as pixels when the size is positive, so
 * such a value becomes the ratio it means before clamping: 40 at size 20 is
 * 2, and lines stay 40 px apart after a reload.
 */
export function lineHeightRatio(lineHeight: unknown, fontSize: unknown): unknown {
  return typeof lineHeight === "number" && lineHeight > 3 && typeof fontSize === "number" && Number.isFinite(fontSize) && fontSize > 0
    ? lineHeight / fontSize
    : lineHeight;
}

/** The text style fields of a node, each valid; other fields are not part of the result. */
export function normalizeTextStyle(raw: unknown): TextStyle {
  const r = isPlainRecord(raw) ? raw : {};
  const weight = typeof r.fontWeight === "number" ? String(r.fontWeight) : r.fontWeight;
  return {
    fontWeight: oneOf(TEXT_FONT_WEIGHTS, weight, "normal"),
    italic: r.italic === true,
    underline: r.underline === true,
    align: oneOf(TEXT_ALIGNS, r.align, "left"),
    direction: r.direction === "vertical" ? "vertical" : "horizontal",
    letterSpacing: clampedNumber(r.letterSpacing, 0, TEXT_LETTER_SPACING_BOUNDS.min, TEXT_LETTER_SPACING_BOUNDS.max),
    lineHeight: clampedNumber(lineHeightRatio(r.lineHeight, r.fontSize), LINE_HEIGHT_RATIO, TEXT_LINE_HEIGHT_BOUNDS.min, TEXT_LINE_HEIGHT_BOUNDS.max),
    baselineShift: clampedNumber(r.baselineShift, 0, -100, 100),
    boxWidth: clampedNumber(r.boxWidth, 0, 0, 8192),
    textCase: oneOf(TEXT_CASES, r.textCase, "original"),
    paragraphSpacing: clampedNumber(r.paragraphSpacing, 0, 0, 200),
    textPath: normalizeTextPath(r.textPath),
    stroke: colourOrNull(r.stroke),
    strokeWidth: clampedNumber(r.strokeWidth, 2, 0, 40),
    shadow: normalizeTextShadow(r.shadow),
    highlight: colourOrNull(r.highlight),
  };
}

/** "title" upper-cases the first character of each run of non-space characters and lower-cases the rest. */
export function applyTextCase(text: string, textCase: unknown): string {
  switch (textCase) {
    case "upper": return text.toUpperCase();
    case "lower": return text.toLowerCase();
    case "title": return text.replace(/\S+/g, (word) => word.charAt(0).toUpperCase() + word.slice(1).toLowerCase());
    default: return text;
  }
}

/** The displayed lines of a text node. */
export function textLines(node: { text?: unknown; textCase?: unknown }): string[] {
  const text = typeof node.text === "string" ? node.text : "";
  return applyTextCase(text, node.textCase).split("\n");
}
