import type { CanvasNode } from "../../canvas/nodes";

// Rasters of a node's effects (inner-effect planes, bevels) kept one per node
// and effect, reused while the node object (a changed node is a new object),
// its box and the effect record stay the same. Bounded in entries and bytes so
// the old versions an undo history holds never keep their rasters alive.

export type EffectRaster = HTMLCanvasElement | OffscreenCanvas;

interface Entry {
  readonly node: CanvasNode;
  readonly key: string;
  /** Null remembers that the effect draws nothing. */
  readonly raster: EffectRaster | null;
  readonly bytes: number;
}

export const EFFECT_CACHE_ENTRIES = 256;
export const EFFECT_CACHE_BYTES = 128 * 1024 * 1024;

const entries = new Map<string, Entry>();
let bytes = 0;

const slot = (node: CanvasNode, effect: string) => `${node.id}\u0000${effect}`;

/** The kept raster (or null for nothing drawn) of a node's effect under a key; undefined when not kept. */
export function keptEffect(node: CanvasNode, effect: string, key: string): EffectRaster | null | undefined {
  const id = slot(node, effect);
  const entry = entries.get(id);
  if (!entry || entry.node !== node || entry.key !== key) return undefined;
  entries.delete(id);
  entries.set(id, entry);
  return entry.raster;
}

/** Keeps a node's effect raster, replacing the node's earlier one and dropping the oldest beyond the bounds. */
export function keepEffect(node: CanvasNode, effect: string, key: string, raster: EffectRaster | null): void {
  const id = slot(node, effect);
  const old = entries.get(id);
  if (old) {
    bytes -= old.bytes;
    entries.delete(id);
  }
  const size = raster ? raster.width * raster.height * 4 : 0;
  if (size > EFFECT_CACHE_BYTES) return;
  entries.set(id, { node, key, raster, bytes: size });
  bytes += size;
  for (const [oldest, entry] of entries) {
    if (entries.size <= EFFECT_CACHE_ENTRIES && bytes <= EFFECT_CACHE_BYTES) break;
    entries.delete(oldest);
    bytes -= entry.bytes;
  }
}

/** How many rasters and bytes are kept (for tests of the bounds). */
export function effectCacheSize(): { entries: number; bytes: number } {
  return { entries: entries.size, bytes };
}
