// Cached tiles of a page's artwork: 512 device pixels square plus a 1 px
// margin, rendered at the zoom quantised to quarter octaves times the screen's
// ratio (at most 2), keyed `<s>:<tx>:<ty>`, least recently used dropped first
// past 48 MiB.

import type { BoundsBox } from "../scene/visual_bounds";

export const TILE_SIZE = 512;
export const TILE_MARGIN = 1;
export const TILE_BUDGET_BYTES = 48 * 1024 * 1024;
/** The pixels of one tile with its margin. */
export const TILE_BYTES = (TILE_SIZE + 2 * TILE_MARGIN) ** 2 * 4;

export interface Tile {
  readonly key: string;
  readonly scale: number;
  readonly tx: number;
  readonly ty: number;
  readonly canvas: CanvasImageSource & { width: number; height: number };
}

/** The scale tiles are rendered at: 2^(round(4·log2 zoom)/4) × min(dpr, 2). */
export function tileScale(zoom: number, dpr: number): number {
  const z = zoom > 0 && Number.isFinite(zoom) ? zoom : 1;
  return 2 ** (Math.round(4 * Math.log2(z)) / 4) * Math.min(dpr > 0 ? dpr : 1, 2);
}

export function tileKey(scale: number, tx: number, ty: number): string {
  return `${scale}:${tx}:${ty}`;
}

/** The page units one tile covers at a scale. */
export const tileSpan = (scale: number): number => TILE_SIZE / scale;

/** The tile columns and rows meeting a page rectangle, inclusive. */
export function tilesMeeting(box: BoundsBox, scale: number): { tx0: number; ty0: number; tx1: number; ty1: number } {
  const span = tileSpan(scale);
  return { tx0: Math.floor(box.minX / span), ty0: Math.floor(box.minY / span), tx1: Math.floor(box.maxX / span), ty1: Math.floor(box.maxY / span) };
}

export class TileCache {
  // A Map iterates in insertion order: re-inserting on use keeps the least recently used first.
  private readonly tiles = new Map<string, Tile>();

  constructor(private readonly budgetBytes = TILE_BUDGET_BYTES) {}

  get size(): number {
    return this.tiles.size;
  }

  get bytes(): number {
    return this.tiles.size * TILE_BYTES;
  }

  /** How many tiles fit the budget. */
  get capacity(): number {
    return Math.floor(this.budgetBytes / TILE_BYTES);
  }

  get(key: string): Tile | undefined {
    const tile = this.tiles.get(key);
    if (tile) {
      this.tiles.delete(key);
      this.tiles.set(key, tile);
    }
    return tile;
  }

  has(key: string): boolean {
    return this.tiles.has(key);
  }

  put(tile: Tile): void {
    this.tiles.delete(tile.key);
    this.tiles.set(tile.key, tile);
    while (this.bytes > this.budgetBytes) {
      const oldest = this.tiles.keys().next().value as string;
      this.tiles.delete(oldest);
    }
  }

  /** Drops every tile meeting a page box (at any scale); answers how many. */
  invalidate(box: BoundsBox): number {
    let dropped = 0;
    for (const tile of [...this.tiles.values()]) {
      const span = tileSpan(tile.scale);
      const x = tile.tx * span;
      const y = tile.ty * span;
      // The margin pixel is part of the tile too.
      const m = TILE_MARGIN / tile.scale;
      if (box.minX <= x + span + m && box.maxX >= x - m && box.minY <= y + span + m && box.maxY >= y - m) {
        this.tiles.delete(tile.key);
        dropped++;
      }
    }
    return dropped;
  }

  clear(): void {
    this.tiles.clear();
  }
}
