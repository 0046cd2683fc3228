import { describe, expect, it } from "vitest";

import { dozazeRectNode, type CanvasNode } from "../../canvas/nodes";
import { RTree, type RTreeBox } from "./rtree";
import { RTreeSpatialIndex } from "./rtree_index";
import { randomSource } from "./test_support";

interface Item extends RTreeBox {
  id: number;
}

const box = (id: number, x: number, y: number, w = 5, h = 5): Item => ({ id, minX: x, minY: y, maxX: x + w, maxY: y + h });
const sortedIds = (items: Item[]) => items.map((i) => i.id).sort((a, b) => a - b);

describe("the R-tree", () => {
  it.each([
    { asked: 16, max: 16, min: 7 },
    { asked: 9, max: 9, min: 4 },
    { asked: 4, max: 4, min: 2 },
    { asked: 2, max: 4, min: 2 },
    { asked: NaN, max: 16, min: 7 },
  ])("takes $asked children per node as at most $max, splitting at least $min", ({ asked, max, min }) => {
    const tree = new RTree<Item>(asked);
    expect([tree.maxEntries, tree.minEntries]).toEqual([max, min]);
  });

  it.each([0, 3, 17, 500, 5000])("bulk-loads %i items and then answers like a scan through inserts and removals", (count) => {
    const random = randomSource(count + 1);
    const items = Array.from({ length: count }, (_, i) => box(i, random.between(0, 1000), random.between(0, 1000), random.between(0, 40), random.between(0, 40)));
    const tree = new RTree<Item>();
    tree.load(items);
    const live = new Set(items);
    for (let step = 0; step < 200; step++) {
      if (random.chance(0.5) && live.size) {
        const victim = [...live][random.below(live.size)]!;
        expect(tree.remove(victim)).toBe(true);
        expect(tree.remove(victim)).toBe(false);
        live.delete(victim);
      } else {
        const item = box(count + step, random.between(0, 1000), random.between(0, 1000), random.between(0, 40), random.between(0, 40));
        tree.insert(item);
        live.add(item);
      }
      const x = random.between(0, 1000);
      const y = random.between(0, 1000);
      const q = box(-1, x, y, random.between(0, 200), random.between(0, 200));
      const scan = [...live].filter((i) => i.minX <= q.maxX && i.maxX >= q.minX && i.minY <= q.maxY && i.maxY >= q.minY);
      expect(sortedIds(tree.search(q))).toEqual(sortedIds(scan));
      expect(tree.collides(q)).toBe(scan.length > 0);
    }
    expect(sortedIds(tree.all())).toEqual(sortedIds([...live]));
  });

  it("keeps NaN items aside: listed by all(), never found, removable", () => {
    const tree = new RTree<Item>();
    const broken = { id: 1, minX: NaN, minY: 0, maxX: 10, maxY: 10 };
    const fine = box(2, 0, 0);
    const everywhere = { id: 3, minX: -Infinity, minY: -Infinity, maxX: Infinity, maxY: Infinity };
    tree.load([broken, fine, everywhere]);
    expect(sortedIds(tree.search(box(-1, 1, 1)))).toEqual([2, 3]);
    expect(sortedIds(tree.search(box(-1, 1e9, 1e9)))).toEqual([3]);
    expect(sortedIds(tree.all())).toEqual([1, 2, 3]);
    expect(tree.remove(broken)).toBe(true);
    expect(sortedIds(tree.all())).toEqual([2, 3]);
  });
});

describe("the R-tree index", () => {
  const rect = (i: number): CanvasNode => dozazeRectNode(i * 20, 0, 10, 10);

  it.each([
    { case: "a few changes update in place", nodes: 400, changed: 100, expected: "updated" },
    { case: "more than a quarter rebuild", nodes: 400, changed: 101, expected: "rebuilt" },
    { case: "up to 32 changes update a small page", nodes: 40, changed: 32, expected: "updated" },
    { case: "33 changes rebuild a small page", nodes: 40, changed: 33, expected: "rebuilt" },
  ])("$case", ({ nodes, changed, expected }) => {
    const index = new RTreeSpatialIndex();
    const first = Array.from({ length: nodes }, (_, i) => rect(i));
    index.sync(first);
    expect(index.lastSync).toBe("built");
    const next = first.map((n, i) => (i < changed ? { ...n, y: 50 } : n));
    index.sync(next);
    expect(index.lastSync).toBe(expected);
    expect(index.search({ minY: 50, maxY: 50 }).map((i) => i.id)).toEqual(next.slice(0, changed).map((n) => n.id));
  });
});
