// Tick marks of the rulers along the stage's top and left edges. Labelled
// ticks are at least 48 px apart and minor ticks at least 6 px, both on steps
// from a fixed list, so the numbers stay round at every zoom.

export const RULER_THICKNESS = 20;
export const GUIDE_HIT_BAND = 6;
export const MIN_LABEL_SPACING = 48;
export const MIN_MINOR_SPACING = 6;
export const MAJOR_TICK_LENGTH = 7;
export const MINOR_TICK_LENGTH = 3;
/** How far outside the ruler a tick may lie and still be drawn. */
export const TICK_OVERHANG = 2;
const MIN_FALLBACK_STEP = 1_000_000;
const MULTIPLE_TOLERANCE = 1e-6;

export const TICK_STEPS: readonly number[] = [
  1, 2, 5, 10, 25, 50, 100, 250, 500, 1000, 2500, 5000, 10000, 25000, 50000, 100000, 250000, 500000, 1000000,
];

function firstStepAtLeast(zoom: number, spacing: number): number | null {
  return TICK_STEPS.find((step) => step * zoom >= spacing) ?? null;
}

/** The step between labelled ticks: the first tick step at least 48 px wide, else a power of ten of at least 1 000 000. */
export function labelledStep(zoom: number): number {
  const step = firstStepAtLeast(zoom, MIN_LABEL_SPACING);
  if (step !== null) return step;
  return Math.max(MIN_FALLBACK_STEP, 10 ** Math.ceil(Math.log10(MIN_LABEL_SPACING / zoom)));
}

/** The step between minor ticks: the first tick step at least 6 px wide, never more than the labelled step. */
export function minorStep(zoom: number): number {
  const labelled = labelledStep(zoom);
  const step = firstStepAtLeast(zoom, MIN_MINOR_SPACING);
  return step === null ? labelled : Math.min(labelled, step);
}

export interface RulerTick {
  /** Document position. */
  pos: number;
  /** Distance from the ruler's start in CSS pixels. */
  offset: number;
  major: boolean;
  length: number;
  /** The rounded position, on major ticks only. */
  label?: string;
}

/** The rounded position as a ruler shows it; −0 is shown as 0. */
export function tickLabel(pos: number): string {
  const rounded = Math.round(pos);
  return String(Object.is(rounded, -0) ? 0 : rounded);
}

/**
 * The ticks of one ruler `length` CSS pixels long, for a camera axis with
 * `zoom` and `pan` (panX for the horizontal ruler, panY for the vertical one).
 * They run from the document position at the ruler's start to that at its end.
 */
export function rulerTicks(zoom: number, pan: number, length: number): RulerTick[] {
  if (!(zoom > 0) || !Number.isFinite(zoom) || !Number.isFinite(pan) || !(length > 0) || !Number.isFinite(length)) return [];
  const labelled = labelledStep(zoom);
  const minor = minorStep(zoom);
  const first = Math.floor(-pan / zoom / minor);
  const last = Math.ceil((length - pan) / zoom / minor);
  const ticks: RulerTick[] = [];
  for (let k = first; k <= last; k++) {
    const pos = k * minor;
    const offset = pos * zoom + pan;
    if (offset < -TICK_OVERHANG || offset > length + TICK_OVERHANG) continue;
    const ratio = pos / labelled;
    const major = Math.abs(ratio - Math.round(ratio)) <= MULTIPLE_TOLERANCE;
    ticks.push(major ? { pos, offset, major, length: MAJOR_TICK_LENGTH, label: tickLabel(pos) } : { pos, offset, major, length: MINOR_TICK_LENGTH });
  }
  return ticks;
}
