import { isFiniteNumber, isPlainRecord, type UnknownRecord } from "./records";

// The loose design token set agents read from a document.

/** A deep copy of valid tokens; throws with a sentence naming the first invalid field. */
export function validateDesignTokens(tokens: unknown): UnknownRecord {
  if (!isPlainRecord(tokens)) throw new Error("Tokens must be an object.");
  for (const key of ["colors", "radius", "components"] as const) {
    if (tokens[key] !== undefined && !isPlainRecord(tokens[key])) throw new Error(`${key} must be an object.`);
  }
  const list = (key: "typeScale" | "spacing", ok: (n: number) => boolean, word: string) => {
    const value = tokens[key];
    if (value === undefined) return;
    if (!Array.isArray(value) || value.length === 0 || !value.every((n) => isFiniteNumber(n) && ok(n))) {
      throw new Error(`${key} must contain finite ${word} pixel values.`);
    }
  };
  list("typeScale", (n) => n > 0, "positive");
  list("spacing", (n) => n >= 0, "non-negative");
  const colors = (tokens.colors ?? {}) as UnknownRecord;
  if (!Object.values(colors).every((v) => typeof v === "string" && v.trim() !== "")) throw new Error("Color roles must have non-empty color values.");
  const radius = (tokens.radius ?? {}) as UnknownRecord;
  if (!Object.values(radius).every((v) => isFiniteNumber(v) && v >= 0)) throw new Error("Radius values must be non-negative pixels.");
  const components = (tokens.components ?? {}) as UnknownRecord;
  if (!Object.values(components).every(isPlainRecord)) throw new Error("Each component must contain a token object.");
  return structuredClone(tokens);
}

/** The tokens when valid, else undefined (loading drops an invalid set instead of failing). */
export function validDesignTokensOrUndefined(tokens: unknown): UnknownRecord | undefined {
  try {
    return validateDesignTokens(tokens);
  } catch {
    return undefined;
  }
}
