// The pictures one page editor draws, decoded once and kept within a count
// and a byte budget. Each key (an asset id or a URL) is loaded in the
// background; its arrival, or its failure, only asks for a repaint: nothing
// decodes or throws inside a frame. A picture that cannot be used draws as a
// placeholder of its size and raises "asset-unavailable"; a retry that works
// raises "asset-restored". Pictures referenced by history snapshots are
// pinned and never evicted.

import { dispatchAppEvent } from "../../base/events/app_events";
import type { ReadyBitmap } from "../basic/bitmap_sources";
import { displaySize, imageSizeRefusal, placeholderSize, type ImageRefusal } from "./image_limits";
import { RasterLevels } from "./raster_levels";

/** At most this many pictures are kept, and at most this many bytes (width × height × 4 of what is kept). */
export const BITMAP_CACHE_MAX = 128;
export const BITMAP_BYTE_BUDGET_MAX = 256 * 1024 * 1024;

/** A decoded picture as kept: possibly fewer pixels than the picture has (capped for display). */
export interface DecodedPicture {
  readonly image: CanvasImageSource;
  readonly pixelWidth: number;
  readonly pixelHeight: number;
  readonly naturalWidth: number;
  readonly naturalHeight: number;
  /** Frees what decoding made (closes a bitmap, revokes an object URL it created). */
  release(): void;
}

export type PictureEvent = "asset-unavailable" | "asset-restored";

export interface BitmapCacheOptions {
  /** The bytes of a key (a blob), or a picture already decoded (a URL loaded by an image element), or null when there are none. */
  readonly load: (key: string) => Promise<Blob | ReadyBitmap | null>;
  /** Asked for a repaint after each arrival or failure. */
  readonly onChange: () => void;
  /** Decodes a blob into a picture, refusing none; defaults to the browser's decoders with the display cap. */
  readonly decode?: (blob: Blob) => Promise<DecodedPicture>;
  /** Raises the cache's events; defaults to the application's event bus. */
  readonly emit?: (event: PictureEvent, detail: { key: string; code?: string; message?: string }) => void;
  /** The size a failed key's placeholder stands in for (its node's box), when known. */
  readonly sizeOf?: (key: string) => { width: number; height: number } | null;
  /** Draws a placeholder; defaults to a grey rounded square with a picture glyph. */
  readonly placeholder?: (width: number, height: number) => ReadyBitmap | null;
}

interface Entry {
  readonly picture: DecodedPicture;
  readonly ready: ReadyBitmap;
  readonly bytes: number;
}

/** Why a key could not be used: a refused size keeps its code and message. */
class PictureFailure extends Error {
  constructor(readonly refusal: ImageRefusal) {
    super(refusal.message);
  }
}

export class BitmapCache {
  // Map order is recency: a use moves the entry to the end.
  private readonly entries = new Map<string, Entry>();
  private readonly pending = new Set<string>();
  private readonly failed = new Map<string, string>();
  private readonly placeholders = new Map<string, ReadyBitmap | null>();
  private pinned = new Set<string>();
  private bytes = 0;
  private disposed = false;

  constructor(private readonly options: BitmapCacheOptions) {}

  /** Starts loading every key not kept, loading, or failed. */
  want(keys: Iterable<string>): void {
    for (const key of keys) {
      if (this.entries.has(key) || this.pending.has(key) || this.failed.has(key)) continue;
      this.start(key, false);
    }
  }

  /** Loads a failed key again; "asset-restored" is raised when it works. */
  retry(key: string): void {
    if (!this.failed.has(key) || this.pending.has(key)) return;
    this.start(key, true);
  }

  /** The picture of a key (its placeholder when it failed); null while it loads or when unknown. */
  readonly lookup = (key: string): ReadyBitmap | null => {
    const entry = this.entries.get(key);
    if (entry) {
      this.entries.delete(key);
      this.entries.set(key, entry);
      return entry.ready;
    }
    return this.failed.has(key) ? this.placeholderFor(key) : null;
  };

  /** Why a key failed ("image-too-large", "image-invalid-size", "asset-unavailable"), or null. */
  failure(key: string): string | null {
    return this.failed.get(key) ?? null;
  }

  /** The keys no eviction may drop (the pictures history snapshots refer to). */
  setPinned(keys: Iterable<string>): void {
    this.pinned = new Set(keys);
    this.evict();
  }

  get stats(): { entries: number; bytes: number } {
    return { entries: this.entries.size, bytes: this.bytes };
  }

  /** Frees every picture (bitmaps closed, object URLs revoked); later arrivals are dropped. */
  dispose(): void {
    this.disposed = true;
    for (const entry of this.entries.values()) entry.picture.release();
    this.entries.clear();
    this.bytes = 0;
  }

  private start(key: string, retrying: boolean): void {
    this.pending.add(key);
    void this.fetchAndDecode(key)
      .then((picture) => {
        if (this.disposed) {
          picture.release();
          return;
        }
        this.failed.delete(key);
        this.keep(key, picture);
        if (retrying) this.emit("asset-restored", { key });
      })
      .catch((error: unknown) => {
        if (this.disposed) return;
        const refusal = error instanceof PictureFailure ? error.refusal : null;
        const code = refusal?.code ?? "asset-unavailable";
        this.failed.set(key, code);
        this.emit("asset-unavailable", { key, code, message: refusal?.message ?? (error instanceof Error ? error.message : String(error)) });
      })
      .finally(() => {
        this.pending.delete(key);
        if (!this.disposed) this.options.onChange();
      });
  }

  private async fetchAndDecode(key: string): Promise<DecodedPicture> {
    const loaded = await this.options.load(key);
    if (!loaded) throw new Error(`asset-unavailable:${key}`);
    const picture = loaded instanceof Blob ? await (this.options.decode ?? decodePicture)(loaded) : capForDisplay(loaded.image, loaded.width, loaded.height, () => {});
    const refusal = imageSizeRefusal(picture.naturalWidth, picture.naturalHeight);
    if (refusal) {
      picture.release();
      throw new PictureFailure(refusal);
    }
    return picture;
  }

  private keep(key: string, picture: DecodedPicture): void {
    const old = this.entries.get(key);
    if (old) {
      this.entries.delete(key);
      this.bytes -= old.bytes;
      old.picture.release();
    }
    const levels = new RasterLevels(picture.image, picture.pixelWidth, picture.pixelHeight, picture.naturalWidth);
    const ready: ReadyBitmap = { image: picture.image, width: picture.naturalWidth, height: picture.naturalHeight, levels };
    const bytes = picture.pixelWidth * picture.pixelHeight * 4;
    this.entries.set(key, { picture, ready, bytes });
    this.bytes += bytes;
    this.evict();
  }

  /** Drops least recently used unpinned pictures until both limits hold (pinned ones may exceed them). */
  private evict(): void {
    for (const [key, entry] of this.entries) {
      if (this.entries.size <= BITMAP_CACHE_MAX && this.bytes <= BITMAP_BYTE_BUDGET_MAX) return;
      if (this.pinned.has(key)) continue;
      this.entries.delete(key);
      this.bytes -= entry.bytes;
      entry.picture.release();
    }
  }

  private placeholderFor(key: string): ReadyBitmap | null {
    const hint = this.options.sizeOf?.(key) ?? null;
    const size = placeholderSize(hint?.width, hint?.height);
    const sizeKey = `${size.width}x${size.height}`;
    if (!this.placeholders.has(sizeKey)) this.placeholders.set(sizeKey, (this.options.placeholder ?? drawPlaceholder)(size.width, size.height));
    return this.placeholders.get(sizeKey) ?? null;
  }

  private emit(event: PictureEvent, detail: { key: string; code?: string; message?: string }): void {
    try {
      (this.options.emit ?? dispatchAppEvent)(event, detail);
    } catch {
      // A listener's failure is its own; the cache carries on.
    }
  }
}

type Surface = HTMLCanvasElement | OffscreenCanvas;

function surface(width: number, height: number): Surface {
  if (typeof OffscreenCanvas !== "undefined") return new OffscreenCanvas(width, height);
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

/** Decodes with createImageBitmap, or an image element for what it cannot read (SVG), then caps the size for display. */
export async function decodePicture(blob: Blob): Promise<DecodedPicture> {
  let image: CanvasImageSource;
  let width: number;
  let height: number;
  let free: () => void;
  try {
    const bitmap = await createImageBitmap(blob);
    [image, width, height, free] = [bitmap, bitmap.width, bitmap.height, () => bitmap.close()];
  } catch {
    const url = URL.createObjectURL(blob);
    const element = new Image();
    element.src = url;
    try {
      await element.decode();
    } catch (error) {
      URL.revokeObjectURL(url);
      throw error;
    }
    [image, width, height, free] = [element, element.naturalWidth, element.naturalHeight, () => URL.revokeObjectURL(url)];
  }
  return capForDisplay(image, width, height, free);
}

/** A decoded picture kept as it is, or scaled down with high-quality smoothing to DISPLAY_MAX_SIDE (a refused size is left for the cache to refuse). */
export function capForDisplay(image: CanvasImageSource, width: number, height: number, free: () => void): DecodedPicture {
  const shown = displaySize(width, height);
  if (imageSizeRefusal(width, height) || (shown.width === width && shown.height === height)) {
    return { image, pixelWidth: width, pixelHeight: height, naturalWidth: width, naturalHeight: height, release: free };
  }
  const capped = surface(shown.width, shown.height);
  const ctx = capped.getContext("2d") as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
  if (!ctx) {
    free();
    throw new Error("no 2-D context to scale a picture for display");
  }
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  ctx.drawImage(image, 0, 0, shown.width, shown.height);
  free();
  return { image: capped as CanvasImageSource, pixelWidth: shown.width, pixelHeight: shown.height, naturalWidth: width, naturalHeight: height, release: () => {} };
}

/** A grey rounded square with a picture glyph (a sun over two hills), `width` × `height` pixels. */
export function drawPlaceholder(width: number, height: number): ReadyBitmap | null {
  if (typeof document === "undefined" && typeof OffscreenCanvas === "undefined") return null;
  const canvas = surface(width, height);
  const ctx = canvas.getContext("2d") as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
  if (!ctx) return null;
  const r = Math.min(width, height) * 0.08;
  ctx.fillStyle = "#d4d4d4";
  ctx.beginPath();
  ctx.roundRect(0, 0, width, height, r);
  ctx.fill();
  const s = Math.min(width, height) * 0.5;
  const x = (width - s) / 2;
  const y = (height - s) / 2;
  ctx.fillStyle = "#a3a3a3";
  ctx.beginPath();
  ctx.arc(x + s * 0.72, y + s * 0.28, s * 0.12, 0, Math.PI * 2);
  ctx.fill();
  ctx.beginPath();
  ctx.moveTo(x, y + s);
  ctx.lineTo(x + s * 0.35, y + s * 0.45);
  ctx.lineTo(x + s * 0.6, y + s * 0.75);
  ctx.lineTo(x + s * 0.75, y + s * 0.6);
  ctx.lineTo(x + s, y + s);
  ctx.closePath();
  ctx.fill();
  return { image: canvas as CanvasImageSource, width, height };
}
