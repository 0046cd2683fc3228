// What the painter accepts of a decoded picture: sizes it refuses, with the
// codes and messages the user sees, and the size it keeps for display.

/** Decoded pictures longer than this on a side are kept downscaled to it for display. */
export const DISPLAY_MAX_SIDE = 2048;
/** Pictures over this on a side, or over this many pixels, are refused. */
export const MAX_IMAGE_SIDE = 8192;
export const MAX_IMAGE_PIXELS = 64_000_000;

export interface ImageRefusal {
  readonly code: "image-too-large" | "image-invalid-size";
  readonly message: string;
}

/** Why a picture of this size is refused, or null when it is accepted. */
export function imageSizeRefusal(width: number, height: number): ImageRefusal | null {
  if (!(width > 0) || !(height > 0) || !Number.isFinite(width) || !Number.isFinite(height)) {
    return { code: "image-invalid-size", message: `Invalid image dimensions: ${width}×${height}` };
  }
  if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) {
    return { code: "image-too-large", message: `Image ${width}×${height} exceeds max dimension ${MAX_IMAGE_SIDE}` };
  }
  const pixels = width * height;
  if (pixels > MAX_IMAGE_PIXELS) {
    return { code: "image-too-large", message: `Image ${width}×${height} (${pixels} px) exceeds max ${MAX_IMAGE_PIXELS} px` };
  }
  return null;
}

/** The size a picture is kept at for display: its own, or scaled so its longer side is DISPLAY_MAX_SIDE. */
export function displaySize(width: number, height: number): { width: number; height: number } {
  const longer = Math.max(width, height);
  if (longer <= DISPLAY_MAX_SIDE) return { width, height };
  const k = DISPLAY_MAX_SIDE / longer;
  return { width: Math.max(1, Math.round(width * k)), height: Math.max(1, Math.round(height * k)) };
}

/** A placeholder's size for a picture of this size: each side clamped to 16…1024 (256 when unknown). */
export function placeholderSize(width: number | null | undefined, height: number | null | undefined): { width: number; height: number } {
  const side = (v: number | null | undefined) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? Math.min(1024, Math.max(16, Math.round(v))) : 256);
  return { width: side(width), height: side(height) };
}
