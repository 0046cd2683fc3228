// The one text layout behind drawing, measuring, hit testing, auto layout,
// exports and canvas tools: lines are broken and measured with the drawing
// context's own measureText, so what is measured is what that engine draws.
import { clamp, isFiniteNumber } from "../records";
import { DEFAULT_FONT_FAMILY, DEFAULT_FONT_SIZE, LINE_HEIGHT_RATIO, TEXT_LETTER_SPACING_BOUNDS, applyTextCase } from "../text_style";
import { withCjkFallback } from "./font_catalogue";
import { cachedGlyphsValid } from "./text_glyph_cache";
import { cjkCharCount, wrapParagraph } from "./text_wrap";

export type TextContext = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

/** The fields of a text node the layout reads; any node record fits. */
export type TextLayoutNode = { readonly [field: string]: unknown };

export interface TextLayout {
  readonly lines: readonly string[];
  readonly widths: readonly number[];
  readonly lineOffsets: readonly number[];
  /** From the top of a line to its alphabetic baseline. */
  readonly baseline: number;
  readonly lineHeight: number;
  /** The CSS font the lines were measured with. */
  readonly font: string;
  readonly letterSpacing: number;
  /** True when the context applies letter spacing itself; else each measured width includes it. */
  readonly nativeLetterSpacing: boolean;
}

const MAX_CACHE_ENTRIES = 4096;
const MAX_CACHE_BYTES = 8 * 1024 * 1024;

const num = (value: unknown, fallback: number): number => (isFiniteNumber(value) ? value : fallback);

export function textFontSize(node: TextLayoutNode): number {
  return num(node.fontSize, DEFAULT_FONT_SIZE);
}

/**
 * The CSS font string of a node: "italic ", then "bold " or a numeric weight,
 * then size and family, the family ending in the bundled CJK face.
 */
export function textFontString(node: TextLayoutNode): string {
  const weight = typeof node.fontWeight === "number" ? String(node.fontWeight) : node.fontWeight;
  const weightPart = weight === "bold" ? "bold " : typeof weight === "string" && /^[1-9]00$/.test(weight) ? `${weight} ` : "";
  const family = typeof node.fontFamily === "string" && node.fontFamily.trim() !== "" ? node.fontFamily : DEFAULT_FONT_FAMILY;
  return `${node.italic === true ? "italic " : ""}${weightPart}${textFontSize(node)}px ${withCjkFallback(family)}`;
}

/** Line height in pixels: a ratio of the size, except that a value above 3 with a positive size is already pixels. */
export function textLineHeight(node: TextLayoutNode): number {
  const size = textFontSize(node);
  const raw = node.lineHeight;
  const ratio = isFiniteNumber(raw) && raw > 0 ? (raw > 3 && size > 0 ? raw / size : raw) : LINE_HEIGHT_RATIO;
  return size * ratio;
}

function letterSpacingOf(node: TextLayoutNode): number {
  return clamp(num(node.letterSpacing, 0), TEXT_LETTER_SPACING_BOUNDS.min, TEXT_LETTER_SPACING_BOUNDS.max);
}

const optional = (ctx: TextContext, field: string, fallback: string): string => {
  const value = (ctx as unknown as Record<string, unknown>)[field];
  return typeof value === "string" ? value : fallback;
};

const letterSpacingSupport = new WeakMap<TextContext, boolean>();

/** Whether the context spaces letters itself: measuring "MM" with 8 px spacing comes out wider than with none. Probed once per context. */
export function supportsLetterSpacing(ctx: TextContext): boolean {
  const known = letterSpacingSupport.get(ctx);
  if (known !== undefined) return known;
  let supported = false;
  if ("letterSpacing" in ctx) {
    const spaced = ctx as TextContext & { letterSpacing: string };
    const font = ctx.font;
    const before = spaced.letterSpacing;
    ctx.font = "16px sans-serif";
    spaced.letterSpacing = "0px";
    const plain = ctx.measureText("MM").width;
    spaced.letterSpacing = "8px";
    supported = ctx.measureText("MM").width > plain;
    spaced.letterSpacing = before;
    ctx.font = font;
  }
  letterSpacingSupport.set(ctx, supported);
  return supported;
}

/** Sets the context's letter spacing when it has one; answers whether it did. */
export function applyLetterSpacing(ctx: TextContext, spacing: number): boolean {
  if (!supportsLetterSpacing(ctx)) return false;
  (ctx as TextContext & { letterSpacing: string }).letterSpacing = `${spacing}px`;
  return true;
}

/** The context settings besides font and letter spacing that change what measureText answers, with their defaults. */
const MEASURE_SETTINGS: readonly (readonly [field: string, fallback: string])[] = [
  ["direction", "inherit"], ["fontKerning", "auto"], ["fontStretch", "normal"],
  ["fontVariantCaps", "normal"], ["textRendering", "auto"], ["lang", "inherit"],
];

const readMeasureSettings = (ctx: TextContext): string =>
  MEASURE_SETTINGS.map(([field, fallback]) => optional(ctx, field, fallback)).join("\u0001");

/**
 * What the cache key needs of a context, kept beside it: reading these
 * settings off a 2-D context on every cache hit is slow in some engines, so
 * they are read once and then followed through the context's own setters and
 * its save, restore and reset. A canvas resize resets the context's state
 * without passing through any of those, so settings changed away from their
 * defaults stay in the record across one (nothing here sets them).
 */
interface ContextRecord {
  readonly id: number;
  settings: string;
  readonly saved: string[];
}

const contextRecords = new WeakMap<TextContext, ContextRecord>();
let nextContextId = 1;

function findDescriptor(target: object, field: string): PropertyDescriptor | undefined {
  for (let at: object | null = target; at; at = Object.getPrototypeOf(at)) {
    const descriptor = Object.getOwnPropertyDescriptor(at, field);
    if (descriptor) return descriptor;
  }
  return undefined;
}

function followSetting(ctx: TextContext, record: ContextRecord, field: string): void {
  const descriptor = findDescriptor(ctx, field);
  if (!descriptor || descriptor.configurable === false) return;
  let held: unknown = descriptor.value;
  const get = descriptor.get ?? (() => held);
  const set = descriptor.get ? descriptor.set : (value: unknown) => void (held = value);
  if (!set) return;
  Object.defineProperty(ctx, field, {
    configurable: true,
    enumerable: descriptor.enumerable ?? true,
    get() {
      return get.call(this);
    },
    set(value: unknown) {
      set.call(this, value);
      // Read back rather than keep the value: the context ignores values it does not know.
      record.settings = readMeasureSettings(ctx);
    },
  });
}

function followStateMethod(ctx: TextContext, name: "save" | "restore" | "reset", track: () => void): void {
  const method = (ctx as unknown as Record<string, unknown>)[name];
  if (typeof method !== "function") return;
  Object.defineProperty(ctx, name, {
    configurable: true,
    writable: true,
    value(this: TextContext) {
      if (name === "save") track();
      (method as () => void).call(this);
      if (name !== "save") track();
    },
  });
}

function contextRecord(ctx: TextContext): ContextRecord {
  const record = contextRecords.get(ctx);
  if (record) return record;
  const created: ContextRecord = { id: nextContextId++, settings: readMeasureSettings(ctx), saved: [] };
  contextRecords.set(ctx, created);
  for (const [field] of MEASURE_SETTINGS) followSetting(ctx, created, field);
  followStateMethod(ctx, "save", () => void created.saved.push(created.settings));
  // A restore past the saves seen here returns to a state saved before the record existed: read it back.
  followStateMethod(ctx, "restore", () => void (created.settings = created.saved.pop() ?? readMeasureSettings(ctx)));
  followStateMethod(ctx, "reset", () => {
    created.saved.length = 0;
    created.settings = readMeasureSettings(ctx);
  });
  return created;
}

interface CacheEntry {
  layout: TextLayout;
  bytes: number;
}

const cache = new Map<string, CacheEntry>();
let cacheBytes = 0;

/** Empties the layout cache: web fonts finished loading or failed, so every measurement may have changed. */
export function clearTextLayoutCache(): void {
  cache.clear();
  cacheBytes = 0;
}

export function textLayoutCacheStats(): { entries: number; bytes: number } {
  return { entries: cache.size, bytes: cacheBytes };
}

function remember(key: string, layout: TextLayout): void {
  const chars = layout.lines.reduce((sum, line) => sum + line.length, 0);
  const bytes = 2 * (key.length + chars) + 40 * layout.lines.length + 160;
  const old = cache.get(key);
  if (old) {
    cache.delete(key);
    cacheBytes -= old.bytes;
  }
  cache.set(key, { layout, bytes });
  cacheBytes += bytes;
  for (const [oldest, entry] of cache) {
    if (cache.size <= MAX_CACHE_ENTRIES && cacheBytes <= MAX_CACHE_BYTES) break;
    cache.delete(oldest);
    cacheBytes -= entry.bytes;
  }
}

function ascentDescent(ctx: TextContext, size: number): { ascent: number; descent: number } {
  const m = ctx.measureText("M");
  const ascent = m.actualBoundingBoxAscent;
  const descent = m.actualBoundingBoxDescent;
  if (isFiniteNumber(ascent) && isFiniteNumber(descent) && ascent > 0) return { ascent, descent };
  return { ascent: size * 0.8, descent: size * 0.2 };
}

function layOut(ctx: TextContext, text: string, font: string, lineHeight: number, spacing: number, boxWidth: number, paragraphSpacing: number, size: number): TextLayout {
  const savedFont = ctx.font;
  const spaced = ctx as TextContext & { letterSpacing?: string };
  const savedSpacing = spaced.letterSpacing;
  const native = supportsLetterSpacing(ctx);
  ctx.font = font;
  if (native) spaced.letterSpacing = `${spacing}px`;
  const measure =
    native || spacing === 0
      ? (t: string) => ctx.measureText(t).width
      : (t: string) => ctx.measureText(t).width + spacing * Array.from(t).length;
  const lines: string[] = [];
  const lineOffsets: number[] = [];
  let offset = 0;
  text.split("\n").forEach((paragraph, p) => {
    const wrapped = boxWidth > 0 ? wrapParagraph(paragraph, boxWidth, measure) : [paragraph];
    wrapped.forEach((line, i) => {
      if (lines.length > 0) offset += lineHeight + (i === 0 && p > 0 ? paragraphSpacing : 0);
      lines.push(line);
      lineOffsets.push(offset);
    });
  });
  const widths = lines.map(measure);
  const { ascent, descent } = ascentDescent(ctx, size);
  if (native) spaced.letterSpacing = savedSpacing;
  ctx.font = savedFont;
  return Object.freeze({
    lines: Object.freeze(lines),
    widths: Object.freeze(widths),
    lineOffsets: Object.freeze(lineOffsets),
    baseline: (lineHeight - ascent - descent) / 2 + ascent,
    lineHeight,
    font,
    letterSpacing: spacing,
    nativeLetterSpacing: native,
  });
}

/** Lines, their widths and offsets, and the baseline of a text node, measured on the context (cached). */
export function textLayout(ctx: TextContext, node: TextLayoutNode): TextLayout {
  const text = applyTextCase(typeof node.text === "string" ? node.text : "", node.textCase);
  const font = textFontString(node);
  const lineHeight = textLineHeight(node);
  const spacing = letterSpacingOf(node);
  const boxWidth = clamp(num(node.boxWidth, 0), 0, 8192);
  const paragraphSpacing = clamp(num(node.paragraphSpacing, 0), 0, 200);
  const record = contextRecord(ctx);
  const key = [record.id, font, lineHeight, spacing, boxWidth, paragraphSpacing, record.settings, text].join("\u0001");
  const hit = cache.get(key);
  if (hit) {
    cache.delete(key);
    cache.set(key, hit);
    return hit.layout;
  }
  const layout = layOut(ctx, text, font, lineHeight, spacing, boxWidth, paragraphSpacing, textFontSize(node));
  remember(key, layout);
  return layout;
}

function textStrokeWidth(node: TextLayoutNode): number {
  return typeof node.stroke === "string" && node.stroke.trim() !== "" ? clamp(num(node.strokeWidth, 2), 0, 40) : 0;
}

/** The box a text node needs, rounded up; cached glyphs and local text paths keep their stored size. */
export function measureTextBox(ctx: TextContext, node: TextLayoutNode): { width: number; height: number } {
  const textPath = node.textPath as { coordinateSpace?: unknown } | null | undefined;
  if (cachedGlyphsValid(node) || (textPath && typeof textPath === "object" && textPath.coordinateSpace === "local")) {
    return { width: num(node.width, 0), height: num(node.height, 0) };
  }
  const layout = textLayout(ctx, node);
  const s = textStrokeWidth(node);
  if (node.direction === "vertical") {
    const longest = layout.lines.reduce((max, line) => Math.max(max, Array.from(line).length), 0);
    return {
      width: Math.ceil(layout.lines.length * layout.lineHeight + s),
      height: Math.ceil(longest * (textFontSize(node) + layout.letterSpacing) + s),
    };
  }
  const widest = layout.widths.reduce((max, w) => Math.max(max, w), 0);
  const boxWidth = clamp(num(node.boxWidth, 0), 0, 8192);
  return {
    width: Math.ceil((boxWidth > 0 ? Math.max(boxWidth, widest) : widest) + s),
    height: Math.ceil((layout.lineOffsets[layout.lineOffsets.length - 1] ?? 0) + layout.lineHeight),
  };
}

export interface TextSizeEstimate {
  width: number;
  height: number;
  /** True when no metrics were available and the character heuristic answered. */
  fallback: boolean;
  source: "host-adapter" | "character-heuristic";
  lineCount: number;
}

export interface TextSizeOptions {
  lineHeight?: number;
  letterSpacing?: number;
  fontFamily?: string;
  fontWeight?: string | number;
  italic?: boolean;
  /** Real metrics, such as `contextTextMetrics` on a drawing context. */
  metrics?: (text: string, fontSize: number, boxWidth: number, options: TextSizeOptions) => { width: number; height: number; lineCount?: number } | null | undefined;
}

/** The size of a text without a node: real metrics when an adapter gives finite sizes, else a per-character estimate. */
export function estimateTextSize(text: string, fontSize: number, boxWidth: number, options: TextSizeOptions = {}): TextSizeEstimate {
  const measured = options.metrics?.(text, fontSize, boxWidth, options);
  if (measured && isFiniteNumber(measured.width) && isFiniteNumber(measured.height)) {
    return {
      width: Math.ceil(measured.width),
      height: Math.ceil(measured.height),
      fallback: false,
      source: "host-adapter",
      lineCount: measured.lineCount ?? Math.max(1, text.split("\n").length),
    };
  }
  const spacing = options.letterSpacing ?? 0;
  const ratio = options.lineHeight !== undefined && options.lineHeight > 0 ? options.lineHeight : LINE_HEIGHT_RATIO;
  let widest = 0;
  let lineCount = 0;
  for (const line of text.split("\n")) {
    const chars = Array.from(line).length;
    const cjk = cjkCharCount(line);
    const width = cjk * fontSize + (chars - cjk) * 0.55 * fontSize + chars * spacing;
    widest = Math.max(widest, width);
    lineCount += boxWidth > 0 ? Math.max(1, Math.ceil(width / boxWidth)) : 1;
  }
  return {
    width: Math.ceil(widest),
    height: Math.ceil(fontSize * ratio * Math.max(1, lineCount)),
    fallback: true,
    source: "character-heuristic",
    lineCount,
  };
}

/** Metrics for `estimateTextSize` from the one text layout on a real drawing context. */
export function contextTextMetrics(ctx: TextContext): NonNullable<TextSizeOptions["metrics"]> {
  return (text, fontSize, boxWidth, options) => {
    const node = {
      text, fontSize, boxWidth,
      lineHeight: options.lineHeight,
      letterSpacing: options.letterSpacing,
      fontFamily: options.fontFamily,
      fontWeight: options.fontWeight,
      italic: options.italic,
    };
    const size = measureTextBox(ctx, node);
    return { ...size, lineCount: textLayout(ctx, node).lines.length };
  };
}
