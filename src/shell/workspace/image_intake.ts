import { imageDataComplete, imageHeaderSize, sniffImageMime } from "../../canvas/image_header";

// Pictures dropped or pasted onto the stage are untrusted. The type comes
// from the bytes, never the name; the sides are read from the header before
// anything is decoded; a file over 100 MiB is refused before it is read; and
// a picture whose data stops short is refused rather than drawn in part.

export const MAX_IMAGE_FILE_BYTES = 100 * 1024 * 1024;
export const MAX_IMAGE_SIDE = 8192;
export const MAX_IMAGE_PIXELS = 64_000_000;

export type ImageRefusalCode = "image-too-large" | "image-invalid-size" | "image-file-too-large" | "image-empty" | "image-unsupported" | "image-truncated" | "image-undecodable" | "image-store-failed";

export interface ImageRefusal {
  readonly code: ImageRefusalCode;
  /** The English text; the notice shows the translation of `code` filled with `values`. */
  readonly message: string;
  readonly values?: Readonly<Record<string, number>>;
}

export interface CheckedImage {
  readonly mime: string;
  readonly width: number;
  readonly height: number;
}

export function sizeRefusal(width: number, height: number): ImageRefusal | null {
  const values = { width, height };
  if (!(width > 0) || !(height > 0)) return { code: "image-invalid-size", message: `Invalid image dimensions: ${width}×${height}`, values };
  if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) {
    return { code: "image-too-large", message: `Image ${width}×${height} exceeds max dimension ${MAX_IMAGE_SIDE}`, values: { ...values, max: MAX_IMAGE_SIDE } };
  }
  const pixels = width * height;
  if (pixels > MAX_IMAGE_PIXELS) {
    return { code: "image-too-large", message: `Image ${width}×${height} (${pixels} px) exceeds max ${MAX_IMAGE_PIXELS} px`, values: { ...values, pixels, max: MAX_IMAGE_PIXELS } };
  }
  return null;
}

/** Checks a picture's bytes before anything decodes them. */
export function checkImageBytes(bytes: Uint8Array): { ok: true; image: CheckedImage } | { ok: false; refusal: ImageRefusal } {
  if (bytes.length === 0) return { ok: false, refusal: { code: "image-empty", message: "The file is empty" } };
  const mime = sniffImageMime(bytes);
  if (!mime.startsWith("image/")) return { ok: false, refusal: { code: "image-unsupported", message: "Not a PNG, JPEG, GIF or WebP picture" } };
  const size = imageHeaderSize(bytes, mime);
  if (!size) return { ok: false, refusal: { code: "image-truncated", message: "The picture's data stops short" } };
  const refused = sizeRefusal(size.width, size.height);
  if (refused) return { ok: false, refusal: refused };
  if (!imageDataComplete(bytes, mime)) return { ok: false, refusal: { code: "image-truncated", message: "The picture's data stops short" } };
  return { ok: true, image: { mime, ...size } };
}
