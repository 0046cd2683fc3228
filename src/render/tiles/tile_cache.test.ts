import { describe, expect, it } from "vitest";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { changedPaintBoxes } from "./stage_painter";
import { TILE_BYTES, TileCache, tileKey, tileScale, tilesMeeting, type Tile } from "./tile_cache";

const tile = (scale: number, tx: number, ty: number): Tile => ({ key: tileKey(scale, tx, ty), scale, tx, ty, canvas: { width: 514, height: 514 } as unknown as Tile["canvas"] });

describe("tileScale", () => {
  it.each<[number, number, number]>([
    [1, 1, 1],
    [1, 2, 2],
    [1, 3, 2],
    [2, 1, 2],
    [0.5, 1, 0.5],
    // 1.1 is nearest the quarter octave 2^0.25 (log2 1.1 ≈ 0.1375, ×4 ≈ 0.55 → 1 quarter).
    [1.1, 1, 2 ** 0.25],
    [1.08, 1, 1],
    [3, 2, 2 ** 1.5 * 2],
  ])("zoom %s at dpr %s renders at %s", (zoom, dpr, scale) => {
    expect(tileScale(zoom, dpr)).toBeCloseTo(scale, 12);
  });
});

describe("tilesMeeting", () => {
  it("covers a box with 512 / scale unit tiles, edges included", () => {
    expect(tilesMeeting({ minX: 0, minY: -1, maxX: 512, maxY: 100 }, 1)).toEqual({ tx0: 0, ty0: -1, tx1: 1, ty1: 0 });
    expect(tilesMeeting({ minX: 10, minY: 10, maxX: 255, maxY: 255 }, 2)).toEqual({ tx0: 0, ty0: 0, tx1: 0, ty1: 0 });
  });
});

describe("TileCache", () => {
  it("drops the least recently used tile past its budget", () => {
    const cache = new TileCache(3 * TILE_BYTES);
    cache.put(tile(1, 0, 0));
    cache.put(tile(1, 1, 0));
    cache.put(tile(1, 2, 0));
    cache.get(tileKey(1, 0, 0));
    cache.put(tile(1, 3, 0));
    expect([cache.has("1:0:0"), cache.has("1:1:0"), cache.has("1:2:0"), cache.has("1:3:0")]).toEqual([true, false, true, true]);
    expect(cache.bytes).toBe(3 * TILE_BYTES);
  });

  it("holds 48 MiB of tiles by default", () => {
    expect(new TileCache().capacity).toBe(Math.floor((48 * 1024 * 1024) / TILE_BYTES));
  });

  it.each<[string, { minX: number; minY: number; maxX: number; maxY: number }, string[]]>([
    ["inside one tile", { minX: 10, minY: 10, maxX: 20, maxY: 20 }, ["1:0:0", "2:0:0"]],
    ["across a tile edge", { minX: 500, minY: 10, maxX: 520, maxY: 20 }, ["1:0:0", "1:1:0", "2:1:0"]],
    ["across the edge of the half-size tiles", { minX: 250, minY: 10, maxX: 260, maxY: 20 }, ["1:0:0", "2:0:0", "2:1:0"]],
    ["in the margin pixel just past an edge", { minX: 512.5, minY: 10, maxX: 513, maxY: 20 }, ["1:0:0", "1:1:0", "2:1:0"]],
    ["far away", { minX: 5000, minY: 5000, maxX: 5001, maxY: 5001 }, []],
  ])("invalidating a box %s drops the tiles meeting it at every scale", (_name, box, dropped) => {
    const cache = new TileCache();
    const all = [tile(1, 0, 0), tile(1, 1, 0), tile(2, 0, 0), tile(2, 1, 0)];
    for (const t of all) cache.put(t);
    expect(cache.invalidate(box)).toBe(dropped.length);
    expect(all.filter((t) => !cache.has(t.key)).map((t) => t.key).sort()).toEqual([...dropped].sort());
  });
});

describe("changedPaintBoxes", () => {
  const rect = (id: string, x: number, fields: Record<string, unknown> = {}): CanvasNode => ({ id, kind: "rect", x, y: 0, width: 10, height: 10, fill: "#000000", ...fields }) as CanvasNode;
  const page = (nodes: CanvasNode[], fields: Record<string, unknown> = {}): CanvasDocument => ({ version: 2, width: 100, height: 100, backgroundColor: "#ffffff", nodes, ...fields });
  const a = rect("a", 0);
  const b = rect("b", 100);
  const base = page([a, b]);

  it("is the old and new box of a moved node", () => {
    expect(changedPaintBoxes(base, page([a, { ...b, x: 200 }]))).toEqual([
      { minX: 200, minY: 0, maxX: 210, maxY: 10 },
      { minX: 100, minY: 0, maxX: 110, maxY: 10 },
    ]);
  });

  it("is an added and a removed node's box", () => {
    expect(changedPaintBoxes(base, page([b, rect("c", 50)]))).toEqual([
      { minX: 50, minY: 0, maxX: 60, maxY: 10 },
      { minX: 0, minY: 0, maxX: 10, maxY: 10 },
    ]);
  });

  it("widens text by its glyphs' reach", () => {
    const text = { id: "t", kind: "text", x: 0, y: 0, width: 50, height: 10, text: "x", fontSize: 10 } as CanvasNode;
    const boxes = changedPaintBoxes(page([text]), page([{ ...text, text: "y" }]));
    expect(boxes).toEqual([{ minX: -20, minY: -20, maxX: 70, maxY: 30 }, { minX: -20, minY: -20, maxX: 70, maxY: 30 }]);
  });

  it("takes in the members of a changed container", () => {
    const group = { id: "g", kind: "group", x: 0, y: 0, width: 10, height: 10, opacity: 1 } as CanvasNode;
    const child = rect("c", 300, { parentId: "g" });
    const boxes = changedPaintBoxes(page([group, child]), page([{ ...group, opacity: 0.5 }, child]));
    expect(boxes).toContainEqual({ minX: 300, minY: 0, maxX: 310, maxY: 10 });
  });

  it.each<[string, CanvasDocument]>([
    ["the surviving nodes were reordered", page([b, a])],
    ["a page field changed", page([a, b], { backgroundColor: "#000000" })],
  ])("is everything when %s", (_name, after) => {
    expect(changedPaintBoxes(base, after)).toBe("all");
  });
});
