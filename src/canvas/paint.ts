import { normalizeBlendMode, type BlendMode } from "./blend_mode";
import { clampedNumber, startsWithIgnoreCase } from "./records";

// A paint is one string so that a colour, a gradient and an image can share a
// field; its kind is recognised in a fixed order because a texture is also an
// image URL and a diamond gradient is also an SVG data URL.

export type PaintKind = "texture" | "image" | "gradient" | "solid";

export const TEXTURE_ATTRIBUTE = "data-qel-texture";
const SVG_DATA_URL = "data:image/svg+xml,";
const GRADIENT_TYPE_MARKERS = ['data-gradient-type="diamond"', 'data-gradient-type="mesh"'];

/** The SVG text of a paint that is an SVG data URL (optionally inside url("…")), else null. */
export function svgOfPaint(paint: unknown): string | null {
  if (typeof paint !== "string") return null;
  let text = paint.trim();
  if (startsWithIgnoreCase(text, "url(")) text = text.slice(4).replace(/\)\s*$/, "").trim().replace(/^["']|["']$/g, "");
  if (!startsWithIgnoreCase(text, SVG_DATA_URL)) return null;
  const body = text.slice(SVG_DATA_URL.length);
  try {
    return decodeURIComponent(body);
  } catch {
    return body;
  }
}

export function fillKind(paint: unknown): PaintKind {
  if (typeof paint !== "string") return "solid";
  const text = paint.trim();
  const svg = svgOfPaint(text);
  if (svg !== null && svg.includes(TEXTURE_ATTRIBUTE)) return "texture";
  if (svg !== null && GRADIENT_TYPE_MARKERS.some((marker) => svg.includes(marker))) return "gradient";
  const lower = text.toLowerCase();
  if (["blob:", "data:image/", "file:", "http://", "https://"].some((prefix) => lower.startsWith(prefix))) return "image";
  if (["linear-gradient(", "radial-gradient(", "conic-gradient("].some((prefix) => lower.startsWith(prefix))) return "gradient";
  return "solid";
}

export function isGradientFill(paint: unknown): boolean {
  return fillKind(paint) === "gradient";
}

/** "transparent", "none" and the empty paint draw nothing. */
export function paintsNothing(paint: unknown): boolean {
  if (typeof paint !== "string") return true;
  const text = paint.trim().toLowerCase();
  return text === "" || text === "transparent" || text === "none";
}

export type ImageScaleMode = "fill" | "fit" | "tile";
export type ImageTransform = [number, number, number, number, number, number];

export interface PaintEntry {
  id: string;
  fill: string;
  opacity: number;
  visible: boolean;
  blendMode: BlendMode;
  imageId?: string;
  imageScaleMode?: ImageScaleMode;
  imageTransform?: ImageTransform;
  imageTileScale?: number;
}

function entryFrom(raw: Record<string, unknown>, id: string): PaintEntry {
  const entry: PaintEntry = {
    id,
    fill: typeof raw.fill === "string" ? raw.fill : "transparent",
    opacity: clampedNumber(raw.opacity, 1, 0, 1),
    visible: raw.visible !== false,
    blendMode: normalizeBlendMode(raw.blendMode),
  };
  if (typeof raw.imageId === "string") entry.imageId = raw.imageId;
  if (raw.imageScaleMode === "fill" || raw.imageScaleMode === "fit" || raw.imageScaleMode === "tile") entry.imageScaleMode = raw.imageScaleMode;
  if (validImageTransform(raw.imageTransform)) entry.imageTransform = [...raw.imageTransform] as ImageTransform;
  if (typeof raw.imageTileScale === "number" && Number.isFinite(raw.imageTileScale) && raw.imageTileScale > 0) entry.imageTileScale = raw.imageTileScale;
  return entry;
}

/** Six finite numbers whose linear part can be inverted. */
export function validImageTransform(value: unknown): value is ImageTransform {
  if (!Array.isArray(value) || value.length !== 6 || !value.every((v) => typeof v === "number" && Number.isFinite(v))) return false;
  const [a, b, c, d] = value as number[];
  return Math.abs(a! * d! - b! * c!) > 1e-10;
}

/** The node's paints, first drawn first; a node without `fills` has the one made from its single fields. */
export function paintList(node: Record<string, unknown>, fallbackFill = "transparent"): PaintEntry[] {
  const base = typeof node.id === "string" && node.id !== "" ? node.id : "fill";
  if (Array.isArray(node.fills)) {
    // One pass: the panel reads and writes this list for every selected node, thousands at a time.
    const list: PaintEntry[] = [];
    for (const entry of node.fills as unknown[]) {
      if (entry === null || typeof entry !== "object") continue;
      const raw = entry as Record<string, unknown>;
      list.push(entryFrom(raw, typeof raw.id === "string" && raw.id !== "" ? raw.id : `${base}-paint-${list.length}`));
    }
    return list;
  }
  return [
    entryFrom(
      {
        fill: typeof node.fill === "string" ? node.fill : fallbackFill,
        opacity: node.fillOpacity,
        visible: node.fillHidden !== true,
        blendMode: node.fillBlendMode,
        imageId: node.imageId,
        imageScaleMode: node.imageScaleMode,
      },
      `${base}-paint-0`,
    ),
  ];
}

export interface PaintListFields {
  fills: PaintEntry[];
  fill: string;
  fillOpacity: number;
  fillHidden: boolean;
  fillBlendMode: BlendMode;
}

/** Node fields for an edited list: `fills` plus the first entry mirrored into the single fields. */
export function writePaintList(list: readonly PaintEntry[]): PaintListFields {
  const first = list[0];
  return {
    // Entries are immutable records like the nodes holding them, so the list is copied and they are shared.
    fills: [...list],
    fill: first?.fill ?? "transparent",
    fillOpacity: first?.opacity ?? 1,
    fillHidden: first ? !first.visible : false,
    fillBlendMode: first?.blendMode ?? "source-over",
  };
}

export interface ImagePlacement {
  /** Scale from image pixels to box pixels on each axis. */
  scaleX: number;
  scaleY: number;
  /** Offset of the image's top-left corner from the box's. */
  offsetX: number;
  offsetY: number;
  repeat: boolean;
}

/** How an image paint covers a box when it has no explicit transform. */
export function imagePlacement(mode: unknown, tileScale: unknown, box: { width: number; height: number }, image: { width: number; height: number }): ImagePlacement {
  const iw = image.width > 0 ? image.width : 1;
  const ih = image.height > 0 ? image.height : 1;
  if (mode === "tile") {
    const s = typeof tileScale === "number" && Number.isFinite(tileScale) && tileScale > 0 ? tileScale : 1;
    return { scaleX: s, scaleY: s, offsetX: 0, offsetY: 0, repeat: true };
  }
  const pick = mode === "fit" ? Math.min : Math.max;
  const s = pick(box.width / iw, box.height / ih);
  return { scaleX: s, scaleY: s, offsetX: (box.width - iw * s) / 2, offsetY: (box.height - ih * s) / 2, repeat: false };
}

/**
 * The matrix [a, b, c, d, e, f] (x' = a·x + c·y + e, y' = b·x + d·y + f) that
 * places an image paint with an explicit `imageTransform`: the stored transform
 * maps the box's unit square into the image's unit square, so the image's unit
 * square is drawn through its inverse, scaled to the box. Null when the
 * transform is missing or cannot be inverted, so callers fall back to the scale mode.
 */
export function imageTransformMatrix(transform: unknown, box: { x: number; y: number; width: number; height: number }): ImageTransform | null {
  if (!validImageTransform(transform)) return null;
  const [a, b, c, d, e, f] = transform;
  const det = a * d - b * c;
  const ia = d / det;
  const ib = -b / det;
  const ic = -c / det;
  const id = a / det;
  const ie = (c * f - d * e) / det;
  const iff = (b * e - a * f) / det;
  return [ia * box.width, ib * box.height, ic * box.width, id * box.height, box.x + ie * box.width, box.y + iff * box.height];
}
