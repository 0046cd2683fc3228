import { ExportError } from "./export_errors";

// Encodes a rendered canvas as PNG, JPEG or WebP. The canvas encodes PNG and
// JPEG in both engines; the desktop web view has no WebP encoder (asked for
// WebP it hands back a PNG), so WebP falls back to libwebp in WebAssembly.
// Every result is checked to be of the type asked for.

export type RasterFormat = "png" | "jpeg" | "webp";

const MIME: Record<RasterFormat, string> = { png: "image/png", jpeg: "image/jpeg", webp: "image/webp" };

function canvasBlob(canvas: HTMLCanvasElement, mime: string, quality: number | undefined): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob(resolve, mime, quality));
}

/** Quality 0.5 … 1, as the dialog offers it; other values are brought into range. */
export function encoderQuality(quality: unknown): number {
  const q = typeof quality === "number" && Number.isFinite(quality) ? quality : 0.92;
  return Math.min(1, Math.max(0.5, q));
}

/** WebP through libwebp in WebAssembly, from the canvas's pixels. */
export async function encodeWebpWasm(pixels: ImageData, quality: number): Promise<Blob> {
  const { default: encode } = await import("@jsquash/webp/encode");
  const buffer = await encode(pixels, { quality: Math.round(encoderQuality(quality) * 100) });
  return new Blob([buffer], { type: "image/webp" });
}

function pixelsOf(canvas: HTMLCanvasElement): ImageData {
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (!context) throw new ExportError("CANVAS_CONTEXT_UNAVAILABLE");
  return context.getImageData(0, 0, canvas.width, canvas.height);
}

let canvasEncodesWebp: boolean | null = null;

/**
 * Whether this engine's canvas writes WebP, asked once of a 1 × 1 canvas: an
 * engine without the encoder hands back a PNG, and learning that from the
 * export's own canvas would cost a whole PNG encode before every WebP.
 */
export function canvasWritesWebp(): boolean {
  if (canvasEncodesWebp === null) {
    const probe = document.createElement("canvas");
    probe.width = 1;
    probe.height = 1;
    canvasEncodesWebp = probe.toDataURL("image/webp").startsWith("data:image/webp");
  }
  return canvasEncodesWebp;
}

/** The file's bytes in the format asked for; a canvas that encodes to nothing was too large to draw. */
export async function encodeCanvas(canvas: HTMLCanvasElement, format: RasterFormat, quality?: number): Promise<Blob> {
  const mime = MIME[format];
  const q = format === "png" ? undefined : encoderQuality(quality);
  if (format === "webp" && !canvasWritesWebp()) {
    // An empty canvas was too large to draw: the same refusal the canvas's own encoder gives.
    if (canvas.width === 0 || canvas.height === 0) throw new ExportError("EXPORT_TOO_LARGE");
    return encodeWebpWasm(pixelsOf(canvas), q!);
  }
  const blob = await canvasBlob(canvas, mime, q);
  if (blob === null || blob.size === 0) throw new ExportError("EXPORT_TOO_LARGE");
  if (blob.type === mime) return blob;
  if (format === "webp") return encodeWebpWasm(pixelsOf(canvas), q!);
  throw new ExportError("EXPORT_DATA_INVALID", `asked for ${mime}, the canvas gave ${blob.type || "no type"}`);
}
