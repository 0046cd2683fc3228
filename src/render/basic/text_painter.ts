// Draws a text node in its own box through the one text layout, so the lines
// drawn are the lines measured: highlight, shadow, outline, fill and underline
// for horizontal text, right-to-left columns for vertical text, and cached
// glyph outlines or layered-image pixels while they still match the text.
import { isFiniteNumber } from "../../canvas/records";
import { applyTextCase, normalizeTextShadow } from "../../canvas/text_style";
import { decodePsdTextPixels, validFigmaText, type TextPixels } from "../../canvas/text/text_glyph_cache";
import { applyLetterSpacing, textFontSize, textFontString, textLayout, type TextContext, type TextLayoutNode } from "../../canvas/text/text_layout";
import { textOnPath } from "../../canvas/text/text_path";
import { containsCjk } from "../../canvas/text/text_wrap";
import { CJK_FALLBACK_FAMILY } from "../../canvas/text/font_catalogue";
import { ensureFontLoaded } from "../fonts/font_loader";

export type TextPaint = string | CanvasGradient | CanvasPattern;

const num = (value: unknown, fallback: number): number => (isFiniteNumber(value) ? value : fallback);

/** How much the context's transform enlarges, so shadows (drawn in device pixels) keep their size on the page at any scale. */
function surfaceScale(ctx: TextContext): number {
  const m = ctx.getTransform();
  const scale = Math.sqrt(Math.abs(m.a * m.d - m.b * m.c));
  return scale > 0 && Number.isFinite(scale) ? scale : 1;
}

function setTextShadow(ctx: TextContext, node: TextLayoutNode): void {
  const shadow = normalizeTextShadow(node.shadow);
  if (!shadow?.enabled) return;
  const scale = surfaceScale(ctx);
  ctx.shadowColor = shadow.color;
  ctx.shadowBlur = shadow.blur * scale;
  ctx.shadowOffsetX = shadow.offsetX * scale;
  ctx.shadowOffsetY = shadow.offsetY * scale;
}

function clearShadow(ctx: TextContext): void {
  ctx.shadowColor = "transparent";
  ctx.shadowBlur = 0;
  ctx.shadowOffsetX = 0;
  ctx.shadowOffsetY = 0;
}

function outlineOf(node: TextLayoutNode): { color: string; width: number } | null {
  if (typeof node.stroke !== "string" || node.stroke.trim() === "") return null;
  const width = Math.min(40, Math.max(0, num(node.strokeWidth, 2)));
  return width > 0 ? { color: node.stroke, width } : null;
}

const tinted = new WeakMap<Uint8Array, { color: string; canvas: OffscreenCanvas | HTMLCanvasElement }>();

function tintedCoverage(pixels: TextPixels, color: string): OffscreenCanvas | HTMLCanvasElement | null {
  const known = tinted.get(pixels.coverage);
  if (known?.color === color) return known.canvas;
  const canvas = typeof OffscreenCanvas === "function" ? new OffscreenCanvas(pixels.width, pixels.height) : document.createElement("canvas");
  canvas.width = pixels.width;
  canvas.height = pixels.height;
  const context = canvas.getContext("2d") as TextContext | null;
  if (!context) return null;
  const image = context.createImageData(pixels.width, pixels.height);
  const r = Number.parseInt(color.slice(1, 3), 16);
  const g = Number.parseInt(color.slice(3, 5), 16);
  const b = Number.parseInt(color.slice(5, 7), 16);
  for (let i = 0; i < pixels.coverage.length; i++) {
    image.data[i * 4] = r;
    image.data[i * 4 + 1] = g;
    image.data[i * 4 + 2] = b;
    image.data[i * 4 + 3] = pixels.coverage[i] ?? 0;
  }
  context.putImageData(image, 0, 0);
  tinted.set(pixels.coverage, { color, canvas });
  return canvas;
}

/** Layered-image pixels stand in only for plain text in one solid colour, with nothing the pixels could not show. */
function drawCachedPixels(ctx: TextContext, node: TextLayoutNode, width: number, height: number): boolean {
  const fill = node.fill;
  const shadow = normalizeTextShadow(node.shadow);
  if (outlineOf(node) || shadow?.enabled || Array.isArray(node.fills) || Array.isArray(node.strokes) || node.fillHidden === true) return false;
  if (typeof fill !== "string" || !/^#[0-9a-f]{6}$/i.test(fill)) return false;
  const pixels = decodePsdTextPixels(node);
  if (!pixels) return false;
  const image = tintedCoverage(pixels, fill);
  if (!image) return false;
  const record = node.psdTextPixels as Record<string, unknown>;
  const boxWidth = num(record.boxWidth, width) || width;
  const boxHeight = num(record.boxHeight, height) || height;
  const sx = width / boxWidth;
  const sy = height / boxHeight;
  ctx.globalAlpha *= Math.max(0, Math.min(1, num(node.fillOpacity, 1)));
  ctx.drawImage(image, pixels.x * sx, pixels.y * sy, pixels.width * sx, pixels.height * sy);
  return true;
}

function drawCachedOutlines(ctx: TextContext, node: TextLayoutNode, fill: TextPaint | null, width: number, height: number): boolean {
  const outlines = validFigmaText(node);
  if (!outlines) return false;
  const path = new Path2D(outlines.path);
  ctx.save();
  ctx.scale(width / outlines.width, height / outlines.height);
  setTextShadow(ctx, node);
  const outline = outlineOf(node);
  if (outline) {
    ctx.lineJoin = "round";
    ctx.lineWidth = outline.width;
    ctx.strokeStyle = outline.color;
    ctx.stroke(path);
  }
  if (fill) {
    ctx.fillStyle = fill;
    ctx.fill(path);
  }
  ctx.restore();
  return true;
}

/** Each character centred on its place along the text path, turned to the path; false when the node has no usable path. */
function drawOnPath(ctx: TextContext, node: TextLayoutNode, fill: TextPaint | null): boolean {
  if (node.textPath === null || typeof node.textPath !== "object") return false;
  ctx.font = textFontString(node);
  // Spacing is part of each advance along the path, so the context must not add it again.
  applyLetterSpacing(ctx, 0);
  const placed = textOnPath(node, { x: -num(node.x, 0), y: -num(node.y, 0) }, (char) => ctx.measureText(char).width);
  if (!placed) return false;
  const outline = outlineOf(node);
  setTextShadow(ctx, node);
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.lineJoin = "round";
  for (const glyph of placed.glyphs) {
    ctx.save();
    ctx.translate(glyph.x, glyph.y);
    ctx.rotate((glyph.angle * Math.PI) / 180);
    if (outline) {
      ctx.lineWidth = outline.width;
      ctx.strokeStyle = outline.color;
      ctx.strokeText(glyph.char, 0, 0);
    }
    if (fill) {
      ctx.fillStyle = fill;
      ctx.fillText(glyph.char, 0, 0);
    }
    ctx.restore();
  }
  return true;
}

function drawLines(ctx: TextContext, node: TextLayoutNode, fill: TextPaint | null, width: number): void {
  const layout = textLayout(ctx, node);
  const size = textFontSize(node);
  const shift = Math.max(-100, Math.min(100, num(node.baselineShift, 0)));
  const highlight = typeof node.highlight === "string" && node.highlight.trim() !== "" ? node.highlight : null;
  const outline = outlineOf(node);
  ctx.font = layout.font;
  ctx.textAlign = "left";
  ctx.textBaseline = "alphabetic";
  ctx.lineJoin = "round";
  if (layout.nativeLetterSpacing) applyLetterSpacing(ctx, layout.letterSpacing);
  const strokeAndFill = (text: string, x: number, y: number) => {
    if (outline) {
      ctx.lineWidth = outline.width;
      ctx.strokeStyle = outline.color;
      ctx.strokeText(text, x, y);
    }
    if (fill) {
      ctx.fillStyle = fill;
      ctx.fillText(text, x, y);
    }
  };
  if (node.direction === "vertical") {
    setTextShadow(ctx, node);
    const advance = size + layout.letterSpacing;
    layout.lines.forEach((line, i) => {
      const columnX = (layout.lines.length - 1 - i) * layout.lineHeight;
      const chars = Array.from(line);
      if (highlight) {
        ctx.fillStyle = highlight;
        ctx.fillRect(columnX, 0, layout.lineHeight, Math.max(advance, chars.length * advance));
      }
      chars.forEach((char, j) => strokeAndFill(char, columnX, j * advance + layout.baseline + shift));
    });
    return;
  }
  // A text that grows with its lines (no stored width yet) aligns within its widest line.
  const box = width > 0 ? width : Math.max(0, ...layout.widths);
  const starts = layout.widths.map((w) => (node.align === "center" ? (box - w) / 2 : node.align === "right" ? box - w : 0));
  if (highlight) {
    ctx.fillStyle = highlight;
    layout.lines.forEach((_line, i) => ctx.fillRect(starts[i] ?? 0, layout.lineOffsets[i] ?? 0, layout.widths[i] ?? 0, layout.lineHeight));
  }
  setTextShadow(ctx, node);
  const underline = Math.max(1, Math.round(size * 0.07));
  layout.lines.forEach((line, i) => {
    const x = starts[i] ?? 0;
    const y = (layout.lineOffsets[i] ?? 0) + layout.baseline + shift;
    strokeAndFill(line, x, y);
    if (node.underline === true && fill) ctx.fillRect(x, y + 3, layout.widths[i] ?? 0, underline);
  });
}

const requested = new WeakSet<object>();

/**
 * Asks for the faces a text needs, once per node record (records change on
 * every edit): until they arrive the text draws in a fallback face, and the
 * arrival asks for a repaint.
 */
function requestFaces(node: TextLayoutNode): void {
  if (requested.has(node) || typeof node.fontFamily !== "string") return;
  requested.add(node);
  const text = applyTextCase(typeof node.text === "string" ? node.text : "", node.textCase);
  const options = {
    text,
    weight: typeof node.fontWeight === "string" || typeof node.fontWeight === "number" ? node.fontWeight : undefined,
    italic: node.italic === true,
  };
  void ensureFontLoaded(node.fontFamily, options);
  if (containsCjk(text)) void ensureFontLoaded(CJK_FALLBACK_FAMILY, options);
}

/**
 * Draws a text node with its box's top left at the origin. The caller saves
 * and restores the context; `fill` is the text's paint (null draws only the
 * outline), applied at the caller's alpha.
 */
export function drawTextNode(ctx: TextContext, node: TextLayoutNode, fill: TextPaint | null): void {
  requestFaces(node);
  const width = num(node.width, 0);
  const height = num(node.height, 0);
  if (drawCachedPixels(ctx, node, width, height)) return;
  if (drawCachedOutlines(ctx, node, fill, width, height)) return;
  if (!drawOnPath(ctx, node, fill)) drawLines(ctx, node, fill, width);
  clearShadow(ctx);
}
