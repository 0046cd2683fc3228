import { isPlainRecord, type UnknownRecord } from "./records";

// A document's design-system record (version 1), checked field by field:
// every problem is an error naming the field's path and what it expects, and
// the field is cleaned (trimmed names, upper-case six-digit colours, sorted
// spacing). Documents keep the record only when it has no errors.

export const COLOR_ROLES = [
  "primary", "onPrimary", "secondary", "onSecondary", "tertiary", "onTertiary", "neutral", "surface", "surfaceVariant",
  "onSurface", "onSurfaceVariant", "outline", "error", "onError", "background",
] as const;
export const TYPE_ROLES = ["displayLg", "headlineLg", "headlineMd", "titleMd", "bodyLg", "bodyMd", "labelLg", "labelSm"] as const;
const ROUNDNESS = ["none", "sm", "md", "lg", "full"] as const;
const CONTRAST_PAIRS: [string, string][] = [
  ["onPrimary", "primary"], ["onSecondary", "secondary"], ["onTertiary", "tertiary"], ["onSurface", "surface"],
  ["onSurfaceVariant", "surfaceVariant"], ["onError", "error"], ["onSurface", "background"],
];

export interface DesignSystemCheck {
  ok: boolean;
  value: UnknownRecord | null;
  errors: string[];
  warnings: string[];
}

const LENGTH = String.raw`-?\d*\.?\d+(px)?`;
const COLOUR = String.raw`(#[0-9a-fA-F]{3,8}|rgba?\([^()]*\)|hsla?\([^()]*\)|black|white|transparent|currentColor)`;
const SHADOW = new RegExp(String.raw`^(inset\s+)?${LENGTH}(\s+${LENGTH}){1,3}(\s+${COLOUR})?(\s+inset)?$`);

/** Splits a shadow list at commas outside parentheses. */
function shadows(text: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let current = "";
  for (const ch of text) {
    if (ch === "(") depth += 1;
    if (ch === ")") depth -= 1;
    if (ch === "," && depth === 0) {
      parts.push(current.trim());
      current = "";
    } else current += ch;
  }
  parts.push(current.trim());
  return parts;
}

function hexColour(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const text = value.trim();
  if (/^#[0-9a-fA-F]{3}$/.test(text)) return `#${[...text.slice(1)].map((c) => c + c).join("")}`.toUpperCase();
  if (/^#[0-9a-fA-F]{6}$/.test(text)) return text.toUpperCase();
  return null;
}

function luminance(hex: string): number {
  const channel = (i: number) => {
    const c = parseInt(hex.slice(1 + i * 2, 3 + i * 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(0) + 0.7152 * channel(1) + 0.0722 * channel(2);
}

export function validateDesignSystem(raw: unknown): DesignSystemCheck {
  const errors: string[] = [];
  const warnings: string[] = [];
  const problem = (path: string, expected: string) => errors.push(`${path}: expected ${expected}`);
  const record = (value: unknown, path: string): UnknownRecord => {
    if (isPlainRecord(value)) return value;
    problem(path, "object");
    return {};
  };
  const text = (value: unknown, path: string, limit = 200): string => {
    if (typeof value === "string" && value.trim() !== "" && value.trim().length <= limit) return value.trim();
    problem(path, `non-empty string <= ${limit} characters`);
    return "";
  };
  const number = (value: unknown, path: string, min: number, max: number): number => {
    if (typeof value === "number" && Number.isFinite(value) && value >= min && value <= max) return value;
    problem(path, `number ${min}..${max}`);
    return 0;
  };

  const source = record(raw, "designSystem");
  if (source.version !== 1) problem("version", "1");
  const out: UnknownRecord = { version: 1, id: text(source.id, "id"), name: text(source.name, "name") };
  out.colorMode = source.colorMode === "light" || source.colorMode === "dark" ? source.colorMode : (problem("colorMode", "light or dark"), "");

  const colors = record(source.colors, "colors");
  out.colors = Object.fromEntries(COLOR_ROLES.map((role) => [role, hexColour(colors[role]) ?? (problem(`colors.${role}`, "#rgb or #rrggbb"), "")]));

  const typography = record(source.typography, "typography");
  const scale = record(typography.scale, "typography.scale");
  out.typography = {
    fontHeadline: text(typography.fontHeadline, "typography.fontHeadline"),
    fontBody: text(typography.fontBody, "typography.fontBody"),
    fontLabel: text(typography.fontLabel, "typography.fontLabel"),
    scale: Object.fromEntries(
      TYPE_ROLES.map((role) => {
        const entry = record(scale[role], `typography.scale.${role}`);
        const path = `typography.scale.${role}`;
        return [role, {
          fontSize: number(entry.fontSize, `${path}.fontSize`, 8, 200),
          lineHeight: number(entry.lineHeight, `${path}.lineHeight`, 8, 300),
          fontWeight: number(entry.fontWeight, `${path}.fontWeight`, 100, 1000),
          letterSpacing: number(entry.letterSpacing, `${path}.letterSpacing`, -10, 30),
        }];
      }),
    ),
  };

  const spacing = record(source.spacing, "spacing");
  const unit = spacing.unit === 4 || spacing.unit === 8 ? spacing.unit : (problem("spacing.unit", "4 or 8"), 0);
  let steps: number[] = [];
  if (!Array.isArray(spacing.scale) || spacing.scale.length < 1 || spacing.scale.length > 100) problem("spacing.scale", "1..100 numbers");
  else steps = [...new Set(spacing.scale.map((v, i) => number(v, `spacing.scale.${i}`, 0, 1024)))].sort((a, b) => a - b);
  out.spacing = { unit, scale: steps };

  const roundness = record(source.roundness, "roundness");
  out.roundness = Object.fromEntries(ROUNDNESS.map((key) => [key, number(roundness[key], `roundness.${key}`, 0, 9999)]));

  const elevation = record(source.elevation, "elevation");
  out.elevation = Object.fromEntries(
    (["sm", "md"] as const).map((key) => {
      const value = text(elevation[key], `elevation.${key}`, 500);
      if (value !== "" && value !== "none" && !shadows(value).every((s) => SHADOW.test(s))) problem(`elevation.${key}`, "CSS box-shadow");
      return [key, value];
    }),
  );

  const components = record(source.components, "components");
  const button = record(components.button, "components.button");
  const card = record(components.card, "components.card");
  const input = record(components.input, "components.input");
  const chip = record(components.chip, "components.chip");
  out.components = {
    button: {
      radius: number(button.radius, "components.button.radius", 0, 9999),
      paddingX: number(button.paddingX, "components.button.paddingX", 0, 256),
      paddingY: number(button.paddingY, "components.button.paddingY", 0, 256),
      fontRole: (TYPE_ROLES as readonly unknown[]).includes(button.fontRole) ? button.fontRole : (problem("components.button.fontRole", "typography scale role"), ""),
    },
    card: {
      radius: number(card.radius, "components.card.radius", 0, 9999),
      padding: number(card.padding, "components.card.padding", 0, 256),
      elevation: card.elevation === "none" || card.elevation === "sm" || card.elevation === "md" ? card.elevation : (problem("components.card.elevation", "none, sm or md"), ""),
    },
    input: {
      radius: number(input.radius, "components.input.radius", 0, 9999),
      height: number(input.height, "components.input.height", 16, 256),
      border: number(input.border, "components.input.border", 0, 16),
    },
    chip: { radius: number(chip.radius, "components.chip.radius", 0, 9999) },
  };
  if (source.designMd === undefined) out.designMd = "";
  else if (typeof source.designMd === "string" && source.designMd.length <= 4000) out.designMd = source.designMd;
  else {
    problem("designMd", "string <= 4000 characters");
    out.designMd = "";
  }

  if (errors.length === 0) {
    const palette = out.colors as Record<string, string>;
    for (const [fore, back] of CONTRAST_PAIRS) {
      const a = luminance(palette[fore]!);
      const b = luminance(palette[back]!);
      const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
      if (ratio < 4.5) warnings.push(`colors.${fore}/${back}: contrast ${ratio.toFixed(2)}:1 is below WCAG AA 4.5:1`);
    }
  }
  return { ok: errors.length === 0, value: errors.length === 0 ? out : null, errors, warnings };
}
