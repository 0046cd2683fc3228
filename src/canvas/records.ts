// Small readers for untrusted stored values: every stored field may hold any
// JSON value, so the model reads through these instead of trusting types.

export type UnknownRecord = Record<string, unknown>;

export function isPlainRecord(value: unknown): value is UnknownRecord {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

export function isFiniteNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

export function clamp(value: number, min: number, max: number): number {
  return value < min ? min : value > max ? max : value;
}

/** A finite number clamped to the range, else the fallback. */
export function clampedNumber(value: unknown, fallback: number, min: number, max: number): number {
  return isFiniteNumber(value) ? clamp(value, min, max) : fallback;
}

/** Like clampedNumber, but numeric text such as "12" also counts. */
export function clampedNumeric(value: unknown, fallback: number, min: number, max: number): number {
  const n = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return clampedNumber(n, fallback, min, max);
}

export function round2(value: number): number {
  return Math.round(value * 100) / 100;
}

export function startsWithIgnoreCase(text: unknown, prefix: string): boolean {
  return typeof text === "string" && text.slice(0, prefix.length).toLowerCase() === prefix;
}

/** Structural equality of JSON-like values (records by key set, lists element by element). */
export function deepEqual(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a) && Array.isArray(b)) {
    return a.length === b.length && a.every((item, i) => deepEqual(item, b[i]));
  }
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => Object.prototype.hasOwnProperty.call(b, k) && deepEqual((a as UnknownRecord)[k], (b as UnknownRecord)[k]));
}

export function newId(): string {
  return globalThis.crypto.randomUUID();
}
