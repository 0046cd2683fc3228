import { fillKind, svgOfPaint } from "../../canvas/paint";

// The colour and paint strings tools accept from a model.

const HEX = /^#[0-9a-f]{3,8}$/i;
const FUNCTIONAL = /^(rgb|rgba|hsl|hsla)\((?=[^)]*\d)[-+\d.%\s,/deg]+\)$/i;
const COLOUR_TOKEN = /#[0-9a-f]{3,8}\b|(?:rgba?|hsla?)\([^)]*\)|\btransparent\b/gi;

/** Hex with 3 to 8 digits, "transparent", or an rgb(), rgba(), hsl(), hsla() form. */
export function isColourValue(value: unknown): value is string {
  if (typeof value !== "string") return false;
  const text = value.trim();
  return HEX.test(text) || text.toLowerCase() === "transparent" || FUNCTIONAL.test(text);
}

/** A gradient in the editor's notation with at least two colour tokens (and so two stops). */
function isGradientValue(value: unknown): value is string {
  if (typeof value !== "string" || fillKind(value) !== "gradient") return false;
  // Diamond and mesh gradients are drawn SVG; the editor wrote them, so their stops are whole.
  if (svgOfPaint(value.trim()) !== null) return true;
  return (value.match(COLOUR_TOKEN) ?? []).length >= 2;
}

export function isPaintValue(value: unknown): value is string {
  return isColourValue(value) || isGradientValue(value);
}

export const COLOUR_EXPECTED = "a hex, rgb(), rgba(), hsl(), hsla() or transparent color string";
export const PAINT_EXPECTED = "an editor color or gradient string";
