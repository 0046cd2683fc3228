import { describe, expect, it } from "vitest";
import type { CanvasNode } from "../../canvas/nodes";
import { EFFECT_CACHE_BYTES, EFFECT_CACHE_ENTRIES, effectCacheSize, keepEffect, keptEffect, type EffectRaster } from "./effect_cache";

// The cache only reads a raster's size; sized records stand in for rasters.
const raster = (width: number, height: number) => ({ width, height }) as EffectRaster;
const node = (id: string, extra: Partial<CanvasNode> = {}) => ({ id, kind: "rect", x: 0, y: 0, width: 10, height: 10, ...extra }) as CanvasNode;

describe("effect raster cache", () => {
  it("answers a kept raster only for the same node object, effect and key", () => {
    const square = node("a");
    const kept = raster(10, 10);
    keepEffect(square, "innerGlow", "k1", kept);
    expect(keptEffect(square, "innerGlow", "k1")).toBe(kept);
    expect(keptEffect(square, "innerGlow", "k2")).toBeUndefined();
    expect(keptEffect(square, "satin", "k1")).toBeUndefined();
    // A changed node is a new object: its old raster is not answered for it.
    expect(keptEffect({ ...square, fill: "#ff0000" } as CanvasNode, "innerGlow", "k1")).toBeUndefined();
  });

  it("remembers that an effect draws nothing, apart from not being kept", () => {
    const square = node("b");
    keepEffect(square, "innerShadow", "k", null);
    expect(keptEffect(square, "innerShadow", "k")).toBeNull();
  });

  it("keeps one raster per node and effect, so a node's new version replaces its old one", () => {
    const before = effectCacheSize();
    const first = node("c");
    keepEffect(first, "bevel", "k", raster(100, 100));
    const second = { ...first, x: 5 } as CanvasNode;
    keepEffect(second, "bevel", "k", raster(100, 100));
    const after = effectCacheSize();
    expect(after.entries - before.entries).toBe(1);
    expect(after.bytes - before.bytes).toBe(100 * 100 * 4);
    expect(keptEffect(first, "bevel", "k")).toBeUndefined();
  });

  it("stays within its entry and byte bounds, dropping the least recently used", () => {
    const pinned = node("pinned");
    const pinnedRaster = raster(1, 1);
    keepEffect(pinned, "satin", "k", pinnedRaster);
    const small = Array.from({ length: EFFECT_CACHE_ENTRIES + 20 }, (_, i) => node(`n${i}`));
    for (const n of small) {
      keepEffect(n, "satin", "k", raster(1, 1));
      // Reading an entry makes it recent.
      expect(keptEffect(pinned, "satin", "k")).toBe(pinnedRaster);
    }
    expect(effectCacheSize().entries).toBeLessThanOrEqual(EFFECT_CACHE_ENTRIES);
    expect(keptEffect(small[0]!, "satin", "k")).toBeUndefined();
    expect(keptEffect(small[small.length - 1]!, "satin", "k")).not.toBeUndefined();
    const side = 2048;
    const big = Array.from({ length: 12 }, (_, i) => node(`big${i}`));
    for (const n of big) {
      keepEffect(n, "bevel", "k", raster(side, side));
      expect(keptEffect(pinned, "satin", "k")).toBe(pinnedRaster);
    }
    expect(effectCacheSize().bytes).toBeLessThanOrEqual(EFFECT_CACHE_BYTES);
    expect(keptEffect(big[0]!, "bevel", "k")).toBeUndefined();
    expect(keptEffect(big[11]!, "bevel", "k")).not.toBeUndefined();
  });
});
