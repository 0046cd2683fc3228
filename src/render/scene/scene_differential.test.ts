import { describe, expect, it } from "vitest";

import { RTree } from "./rtree";
import { createSceneEngine } from "./scene_engine";
import { SceneOpWriter } from "./scene_records";
import { fetchModuleBytes, randomSource } from "./test_support";

// Random record sequences (huge and infinite boxes, NaN sides, NaN slot
// fields, inexact translations) applied to the engine, mirrored into the
// R-tree, and checked against a scan of every box.

interface Slot {
  id: number;
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
  z: number;
}

const order = (a: Slot, b: Slot) => a.z - b.z || a.id - b.id;
const overlaps = (s: Slot, q: Slot) => s.minX <= q.maxX && s.maxX >= q.minX && s.minY <= q.maxY && s.maxY >= q.minY;

describe.each([
  { name: "SIMD", forceScalar: false },
  { name: "scalar", forceScalar: true },
])("the $name engine, the R-tree and a full scan", ({ forceScalar }) => {
  it.each([1, 2, 3, 4, 5, 6])("agree on every query and hit (seed %i)", async (seed) => {
    const engine = await createSceneEngine({ forceScalar, fetchBytes: fetchModuleBytes });
    const tree = new RTree<Slot>();
    const slots = new Map<number, Slot>();
    const random = randomSource(seed * 7919);
    const slotCount = seed % 2 ? 30 : 300;
    const f = Math.fround;
    let checked = 0;
    let hits = 0;

    for (let round = 0; round < 120; round++) {
      const writer = new SceneOpWriter();
      const records = 1 + random.below(25);
      for (let r = 0; r < records; r++) {
        const nanSlot = random.chance(0.03);
        const id = nanSlot ? 0 : random.below(slotCount);
        const pick = random.next();
        const old = slots.get(id);
        if (pick < 0.45) {
          const x = random.between(-4000, 4000);
          const y = random.between(-4000, 4000);
          let w = random.between(0, 300);
          const h = random.chance(0.02) ? Infinity : random.between(0, 300);
          if (random.chance(0.05)) w = random.between(70000, 2e6);
          const minY = random.chance(0.03) ? NaN : y;
          const box = { id, minX: f(x), minY: f(minY), maxX: f(x + w), maxY: f(y + h), z: random.below(6) };
          writer.set(nanSlot ? NaN : id, box.minX, box.minY, box.maxX, box.maxY, box.z);
          if (old) tree.remove(old);
          tree.insert(box);
          slots.set(id, box);
        } else if (pick < 0.85) {
          const far = random.chance(0.1);
          const dx = far ? random.between(-3000, 3000) : random.between(-20, 20);
          const dy = random.chance(0.3) ? Math.round(dx) : far ? random.between(-3000, 3000) : random.between(-20, 20);
          writer.translate(nanSlot ? NaN : id, dx, dy);
          if (old) {
            tree.remove(old);
            const moved = { ...old, minX: old.minX + dx, maxX: old.maxX + dx, minY: old.minY + dy, maxY: old.maxY + dy };
            tree.insert(moved);
            slots.set(id, moved);
          }
        } else {
          writer.remove(nanSlot ? NaN : id);
          if (old) tree.remove(old);
          slots.delete(id);
        }
      }
      engine.apply(writer.records());

      for (let k = 0; k < 6; k++) {
        const x = random.between(-5000, 5000);
        const y = random.between(-5000, 5000);
        const q = random.chance(0.05)
          ? { id: -1, minX: -Infinity, minY: -Infinity, maxX: Infinity, maxY: Infinity, z: 0 }
          : { id: -1, minX: x, minY: y, maxX: x + random.between(0, random.chance(0.1) ? 150000 : 1500), maxY: y + random.between(0, 1500), z: 0 };
        const scan = [...slots.values()].filter((s) => overlaps(s, q)).sort(order).map((s) => s.id);
        expect(tree.search(q).sort(order).map((s) => s.id)).toEqual(scan);
        expect(Array.from(engine.query(q.minX, q.minY, q.maxX, q.maxY))).toEqual(scan);
        checked += scan.length;

        // A point inside a live box, so that hits are not all misses.
        const target = [...slots.values()][random.below(Math.max(1, slots.size))];
        const px = target && Number.isFinite(target.minX) ? Math.min(target.maxX, target.minX + 1) : x;
        const py = target && Number.isFinite(target.minY) ? Math.min(target.maxY, target.minY + 1) : y;
        const p = { id: -1, minX: px, minY: py, maxX: px, maxY: py, z: 0 };
        const under = [...slots.values()].filter((s) => overlaps(s, p)).sort(order);
        const topTree = tree.search(p).sort(order).at(-1);
        expect(engine.hitTest(px, py)).toBe(under.at(-1)?.id ?? -1);
        expect(topTree?.id ?? -1).toBe(under.at(-1)?.id ?? -1);
        if (under.length) hits++;
      }
    }
    expect(tree.all().length).toBe(slots.size);
    // The sequences must exercise real answers, not a scene that stays empty.
    expect(checked).toBeGreaterThan(200);
    expect(hits).toBeGreaterThan(100);
    engine.free();
  });
});
