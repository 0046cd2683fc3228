import type { Point } from "../../cubic_bounds";

// Pointer arithmetic shared by the pen's drafting and editing: distances,
// the 45° constraint and the snap of a handle vector. Curves themselves are
// the geometry kernel's.

export const distance = (a: Point, b: Point): number => Math.hypot(b.x - a.x, b.y - a.y);

/** The vector turned to the nearest multiple of 45°, keeping its length (components rounded to 6 decimals). */
export function snapTo45(dx: number, dy: number): [number, number] {
  const length = Math.hypot(dx, dy);
  if (length === 0) return [0, 0];
  const step = Math.PI / 4;
  const angle = Math.round(Math.atan2(dy, dx) / step) * step;
  const round = (v: number) => Math.round(v * 1e6) / 1e6 || 0;
  return [round(length * Math.cos(angle)), round(length * Math.sin(angle))];
}

/** `point` moved onto the nearest 45° direction from `from`, at the same distance. */
export function constrainedFrom(from: Point, point: Point): Point {
  const [dx, dy] = snapTo45(point.x - from.x, point.y - from.y);
  return { x: from.x + dx, y: from.y + dy };
}

/** A handle whose components are both within 1e-6 of 0 counts as absent. */
export const isLiveHandle = (h: readonly [number, number] | null | undefined): h is readonly [number, number] =>
  !!h && (Math.abs(h[0]) > 1e-6 || Math.abs(h[1]) > 1e-6);
