// Layer and paint blend modes. Stored values outside the list read as normal so
// that a file from a newer build still draws.

export const BLEND_MODES = [
  "source-over", "multiply", "screen", "overlay", "darken", "lighten", "color-dodge", "color-burn", "hard-light",
  "soft-light", "difference", "exclusion", "hue", "saturation", "color", "luminosity", "dissolve", "linear-burn",
  "linear-dodge", "vivid-light", "linear-light", "pin-light", "hard-mix", "subtract", "divide",
] as const;
export type BlendMode = (typeof BLEND_MODES)[number];
export const DEFAULT_BLEND_MODE: BlendMode = "source-over";

const KNOWN = new Set<string>(BLEND_MODES);

export function normalizeBlendMode(value: unknown): BlendMode {
  if (value === "normal") return DEFAULT_BLEND_MODE;
  return typeof value === "string" && KNOWN.has(value) ? (value as BlendMode) : DEFAULT_BLEND_MODE;
}

const CSS_BLEND_MODES = new Set<string>([
  "multiply", "screen", "overlay", "darken", "lighten", "color-dodge", "color-burn", "hard-light", "soft-light",
  "difference", "exclusion", "hue", "saturation", "color", "luminosity",
]);

/** The name an outside format that knows only the CSS set understands, or null when it has none. */
export function cssBlendMode(mode: unknown): string | null {
  const normal = normalizeBlendMode(mode);
  if (normal === "source-over") return "normal";
  if (normal === "linear-dodge") return "plus-lighter";
  if (normal === "linear-burn") return "plus-darker";
  return CSS_BLEND_MODES.has(normal) ? normal : null;
}
