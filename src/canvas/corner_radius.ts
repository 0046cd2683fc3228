import { isFiniteNumber, isPlainRecord } from "./records";

export interface CornerRadii {
  tl: number;
  tr: number;
  br: number;
  bl: number;
}
export type CornerRadius = number | CornerRadii;

export interface ResolvedCornerRadii extends CornerRadii {
  isUniform: boolean;
  uniformRadius: number;
  asArray: [number, number, number, number];
}

const positive = (value: unknown): number => (isFiniteNumber(value) && value > 0 ? value : 0);

/** Non-positive or non-finite radii become 0; four equal corners collapse to one number. */
export function normalizeCornerRadius(value: unknown): CornerRadius {
  if (!isPlainRecord(value)) return positive(value);
  const radii = { tl: positive(value.tl), tr: positive(value.tr), br: positive(value.br), bl: positive(value.bl) };
  return radii.tl === radii.tr && radii.tl === radii.br && radii.tl === radii.bl ? radii.tl : radii;
}

function toRadii(value: unknown): CornerRadii {
  const normal = normalizeCornerRadius(value);
  return typeof normal === "number" ? { tl: normal, tr: normal, br: normal, bl: normal } : normal;
}

function resolved(r: CornerRadii): ResolvedCornerRadii {
  const isUniform = r.tl === r.tr && r.tl === r.br && r.tl === r.bl;
  return { ...r, isUniform, uniformRadius: isUniform ? r.tl : 0, asArray: [r.tl, r.tr, r.br, r.bl] };
}

/** Radii limited to half the short side, then scaled down together so adjacent corners never overlap. */
export function resolveCornerRadii(radius: unknown, width: number, height: number): ResolvedCornerRadii {
  const w = isFiniteNumber(width) && width > 0 ? width : 0;
  const h = isFiniteNumber(height) && height > 0 ? height : 0;
  const limit = Math.min(w / 2, h / 2);
  const r = toRadii(radius);
  const c = { tl: Math.min(r.tl, limit), tr: Math.min(r.tr, limit), br: Math.min(r.br, limit), bl: Math.min(r.bl, limit) };
  let f = 1;
  const fit = (sum: number, side: number) => {
    if (sum > side && sum > 0) f = Math.min(f, side / sum);
  };
  fit(c.tl + c.tr, w);
  fit(c.bl + c.br, w);
  fit(c.tl + c.bl, h);
  fit(c.tr + c.br, h);
  return resolved({ tl: c.tl * f, tr: c.tr * f, br: c.br * f, bl: c.bl * f });
}

/** Radii of the path a stroke follows: inside strokes shrink them, outside strokes grow the rounded ones. */
export function strokeAdjustedRadii(radii: CornerRadii, align: "center" | "inside" | "outside", strokeWidth: number): ResolvedCornerRadii {
  const half = isFiniteNumber(strokeWidth) && strokeWidth > 0 ? strokeWidth / 2 : 0;
  const adjust = (value: number) =>
    align === "inside" ? Math.max(0, value - half) : align === "outside" && value > 0 ? value + half : value;
  return resolved({ tl: adjust(radii.tl), tr: adjust(radii.tr), br: adjust(radii.br), bl: adjust(radii.bl) });
}
