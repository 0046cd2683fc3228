// Dragging a numeric field's label or unit changes its value: one step for
// every 1.5 px of horizontal travel, ten with Shift, a tenth with Alt.

import { clampToRange, roundToPrecision, type NumericRange } from "./numeric_expression";

/** Travel below this is a tap, which focuses the field instead. */
export const SCRUB_TAP_DISTANCE = 3;
export const SCRUB_PIXELS_PER_STEP = 1.5;
export const SCRUB_CURSOR = "ew-resize";

export interface ScrubModifiers {
  shift: boolean;
  alt: boolean;
}

export interface ScrubInput extends NumericRange, ScrubModifiers {
  base: number;
  /** Horizontal travel since the press, in CSS pixels. */
  dx: number;
  step: number;
  /** With Shift held, the value snaps to multiples of this instead. */
  shiftSnapStep?: number;
  /** Decimal places the field keeps. */
  precision?: number;
}

export function isScrubTap(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) < SCRUB_TAP_DISTANCE;
}

export function scrubFactor({ shift, alt }: ScrubModifiers): number {
  if (shift) return 10;
  return alt ? 0.1 : 1;
}

/** Decimal places of a step as written, so 0.1 × 3 reads 0.3 and not 0.30000000000000004. */
export function decimalPlaces(value: number): number {
  const text = String(Math.abs(value));
  const exponent = /e-(\d+)$/.exec(text);
  if (exponent) return Number(exponent[1]) + (text.split("e")[0]!.split(".")[1]?.length ?? 0);
  return text.split(".")[1]?.length ?? 0;
}

function roundToMultiple(value: number, multiple: number, places: number): number {
  return roundToPrecision(Math.round(value / multiple) * multiple, places);
}

export function scrubValue(input: ScrubInput): number {
  const { base, dx, step, shift, shiftSnapStep } = input;
  const places = Math.max(input.precision ?? 0, 0);
  if (shift && shiftSnapStep !== undefined && shiftSnapStep > 0) {
    const snapped = roundToMultiple(base + (dx / SCRUB_PIXELS_PER_STEP) * step, shiftSnapStep, decimalPlaces(shiftSnapStep));
    return clampToRange(roundToPrecision(snapped, places), input);
  }
  const factor = scrubFactor(input);
  const raw = base + (dx / SCRUB_PIXELS_PER_STEP) * step * factor;
  const multiple = step * Math.min(1, factor);
  const stepped = roundToMultiple(raw, multiple, decimalPlaces(step) + (factor < 1 ? 1 : 0));
  // A field keeps only its own decimal places, so a fine scrub of a whole-number field moves it more slowly.
  return clampToRange(roundToPrecision(stepped, places), input);
}
