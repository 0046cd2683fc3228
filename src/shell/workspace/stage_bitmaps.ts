import type { CanvasDocument } from "../../canvas/nodes";
import { bitmapSourcesOf, type ReadyBitmap } from "../../render/basic/bitmap_sources";
import { loadBitmapFromUrl } from "../../render/export/export_render";
import { BitmapCache } from "../../render/images/bitmap_cache";
import { getImageBlob } from "../../storage/assets/asset_store";

// The pictures the stage draws: each key a page names (an asset id or a
// data, blob or web URL) is loaded once, in the background, into the page's
// bitmap cache (src/render/images/), and the stage is asked to paint again
// when it arrives or fails. A picture that cannot be used draws as a
// placeholder of its node's size until it is loaded again.

const URL_KEY = /^(data:image\/|blob:|https?:)/i;

async function loadKey(key: string): Promise<Blob | ReadyBitmap | null> {
  if (URL_KEY.test(key)) return loadBitmapFromUrl(key);
  return getImageBlob(key);
}

export class StageBitmaps {
  private readonly cache: BitmapCache;
  // The size of a node naming each key, for its placeholder.
  private readonly sizes = new Map<string, { width: number; height: number }>();

  constructor(onArrive: () => void) {
    this.cache = new BitmapCache({ load: loadKey, onChange: onArrive, sizeOf: (key) => this.sizes.get(key) ?? null });
  }

  /** Starts loading every picture the page draws that is not loaded yet. */
  want(doc: CanvasDocument): void {
    const keys: string[] = [];
    for (const node of doc.nodes) {
      for (const key of bitmapSourcesOf(node)) {
        keys.push(key);
        if (!this.sizes.has(key)) this.sizes.set(key, { width: node.width, height: node.height });
      }
    }
    this.cache.want(keys);
  }

  /** Loads a picture that failed again (its placeholder shows until then). */
  retry(key: string): void {
    this.cache.retry(key);
  }

  readonly lookup = (key: string): ReadyBitmap | null => this.cache.lookup(key);

  dispose(): void {
    this.cache.dispose();
  }
}
