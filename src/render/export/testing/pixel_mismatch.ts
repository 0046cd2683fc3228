// How far two drawings of the same page are apart, for the export tests.

/** Pixels off by more than the threshold in a channel, among those drawn (not white) in either picture. */
export function mismatch(a: ArrayLike<number>, b: ArrayLike<number>, threshold: number): { off: number; inked: number } {
  let off = 0;
  let inked = 0;
  for (let i = 0; i < a.length; i += 4) {
    const differs = [0, 1, 2].some((c) => Math.abs(a[i + c]! - b[i + c]!) > threshold);
    const drawn = [0, 1, 2].some((c) => 255 - a[i + c]! > threshold || 255 - b[i + c]! > threshold);
    if (drawn) inked++;
    if (differs) off++;
  }
  return { off, inked };
}
