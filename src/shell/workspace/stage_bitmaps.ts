import type { CanvasDocument } from "../../canvas/nodes";
import { bitmapSourcesOf, type ReadyBitmap } from "../../render/basic/bitmap_sources";
import { loadBitmapFromUrl } from "../../render/export/export_render";
import { getImageBlob } from "../../storage/assets/asset_store";

// The pictures the stage draws: each key a page names (an asset id or a
// data, blob or web URL) is loaded once, in the background, and the stage is
// asked to paint again when it arrives. A key that fails is not retried
// until the page names it again after a reload.

const URL_KEY = /^(data:image\/|blob:|https?:)/i;

async function loadKey(key: string): Promise<ReadyBitmap | null> {
  if (URL_KEY.test(key)) return loadBitmapFromUrl(key);
  const blob = await getImageBlob(key);
  if (!blob) return null;
  const bitmap = await createImageBitmap(blob);
  return { image: bitmap, width: bitmap.width, height: bitmap.height };
}

export class StageBitmaps {
  private readonly ready = new Map<string, ReadyBitmap>();
  private readonly pending = new Set<string>();
  private readonly failed = new Set<string>();
  private disposed = false;

  constructor(private readonly onArrive: () => void) {}

  /** Starts loading every picture the page draws that is not loaded yet. */
  want(doc: CanvasDocument): void {
    for (const node of doc.nodes) {
      for (const key of bitmapSourcesOf(node)) {
        if (this.ready.has(key) || this.pending.has(key) || this.failed.has(key)) continue;
        this.pending.add(key);
        loadKey(key)
          .then((bitmap) => {
            if (this.disposed) return;
            if (bitmap) this.ready.set(key, bitmap);
            else this.failed.add(key);
          })
          .catch(() => this.failed.add(key))
          .finally(() => {
            this.pending.delete(key);
            if (!this.disposed) this.onArrive();
          });
      }
    }
  }

  readonly lookup = (key: string): ReadyBitmap | null => this.ready.get(key) ?? null;

  dispose(): void {
    this.disposed = true;
    for (const bitmap of this.ready.values()) if (typeof ImageBitmap !== "undefined" && bitmap.image instanceof ImageBitmap) bitmap.image.close();
    this.ready.clear();
  }
}
