import { describe, expect, it } from "vitest";

import { dozazeRectNode, type CanvasNode } from "../../canvas/nodes";
import { recordNodeChanges } from "./change_journal";
import { SceneEngine, createSceneEngine } from "./scene_engine";
import { floatAbove, floatBelow, SlotAdapter } from "./slot_adapter";
import { fetchModuleBytes } from "./test_support";

// A scene engine that remembers the records it was given.
async function recordingEngine() {
  const engine = await createSceneEngine({ fetchBytes: fetchModuleBytes });
  const applied: number[][] = [];
  const apply = engine.apply.bind(engine);
  engine.apply = (ops: Float32Array) => {
    for (let i = 0; i < ops.length; i += 7) applied.push(Array.from(ops.subarray(i, i + 7)));
    apply(ops);
  };
  return { engine, applied };
}

const rect = (x: number, y: number, w = 10, h = 10): CanvasNode => dozazeRectNode(x, y, w, h, "#999999", "transparent", 0);
const opcodes = (records: number[][]) => records.map((r) => r[0]);
const all = (engine: SceneEngine) => Array.from(engine.query(-Infinity, -Infinity, Infinity, Infinity));

describe("the slot adapter", () => {
  it("rounds boxes outward so the 32-bit box holds the exact one", () => {
    for (const v of [0.1, -0.1, 1e6 + 0.3, -123456.789, 3e-9, 16777217, 1e39, -1e39]) {
      expect(Math.fround(floatBelow(v))).toBeLessThanOrEqual(v);
      expect(Math.fround(floatAbove(v))).toBeGreaterThanOrEqual(v);
    }
    expect(floatBelow(-Infinity)).toBe(-Infinity);
    expect(floatAbove(Infinity)).toBe(Infinity);
  });

  it("sets new nodes, translates moved ones and keeps their draw node", async () => {
    const { engine, applied } = await recordingEngine();
    const adapter = new SlotAdapter(engine);
    const a = rect(0, 0);
    const b = rect(100, 0);
    adapter.sync([a, b]);
    expect(opcodes(applied)).toEqual([1, 1]);

    const a2 = { ...a, x: 5, y: -2 };
    const b2 = { ...b, x: 100.1 };
    applied.length = 0;
    adapter.sync([a2, b2]);
    expect(opcodes(applied)).toEqual([2, 3]);
    expect(adapter.item(0)).toMatchObject({ node: a2, drawNode: a, minX: 5, minY: -2, maxX: 15, maxY: 8 });
    expect(adapter.item(1)!.minX).toBe(100 + (100.1 - 100));
    const draw = engine.drawList(-1000, -1000, 1000, 1000);
    expect(Array.from(draw.transforms)).toEqual([1, 0, 0, 1, 5, -2, 1, 0, 0, 1, Math.fround(100.1 - 100), 0]);

    // Anything but a move is a set, and the draw node follows.
    const a3 = { ...a2, width: 20 };
    const b3 = { ...b2, x: 200, name: "renamed" };
    applied.length = 0;
    adapter.sync([a3, b3]);
    expect(opcodes(applied)).toEqual([1, 1]);
    expect(adapter.item(0)!.drawNode).toBe(a3);
    // The set items carry the new boxes and nodes.
    expect(adapter.item(0)).toMatchObject({ node: a3, minX: 5, minY: -2, maxX: 25, maxY: 8 });
    expect(adapter.item(1)).toMatchObject({ node: b3, drawNode: b3, minX: 200, maxX: 210 });
    engine.free();
  });

  it.each([
    { case: "a new key", change: (n: CanvasNode) => ({ ...n, x: n.x + 1, extra: 1 }) },
    { case: "a dropped key", change: ({ name: _name, ...n }: CanvasNode) => ({ ...n, x: n.x + 1 }) as CanvasNode },
    { case: "a perspective quad", change: (n: CanvasNode) => ({ ...n, x: n.x + 1 }), quad: true },
    { case: "a non-finite position", change: (n: CanvasNode) => ({ ...n, x: Infinity }) },
  ])("sets rather than translates a node with $case", async ({ change, quad }) => {
    const { engine, applied } = await recordingEngine();
    const adapter = new SlotAdapter(engine);
    const points = [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 10 }];
    const node = { ...rect(0, 0), name: "n", ...(quad ? { perspectiveQuad: points } : {}) };
    adapter.sync([node]);
    applied.length = 0;
    adapter.sync([change(node)]);
    expect(opcodes(applied)).toEqual([1]);
    engine.free();
  });

  it("removes missing nodes and reuses their slots; a reorder resets z", async () => {
    const { engine, applied } = await recordingEngine();
    const adapter = new SlotAdapter(engine);
    const [a, b, c] = [rect(0, 0), rect(20, 0), rect(40, 0)];
    adapter.sync([a, b, c]);
    adapter.sync([a, c]);
    expect(all(engine)).toEqual([0, 2]);
    const d = rect(60, 0);
    adapter.sync([a, c, d]);
    expect(adapter.item(1)!.id).toBe(d.id);
    applied.length = 0;
    adapter.sync([d, a, c]);
    // Every node changed its index: three sets; hit order follows the new z.
    expect(opcodes(applied)).toEqual([1, 1, 1]);
    expect(all(engine)).toEqual([1, 0, 2]);
    expect([0, 1, 2].map((slot) => adapter.item(slot)!.z)).toEqual([1, 0, 2]);
    expect(adapter.size).toBe(3);
    engine.free();
  });

  it("uses the change journal instead of a scan when one links the arrays", async () => {
    const { engine, applied } = await recordingEngine();
    const adapter = new SlotAdapter(engine);
    const nodes = Array.from({ length: 50 }, (_, i) => rect(i * 20, 0));
    adapter.sync(nodes);
    const moved = { ...nodes[7]!, y: 3 };
    const next = nodes.map((n, i) => (i === 7 ? moved : n));
    recordNodeChanges(nodes, next, [{ node: moved, z: 7 }]);
    applied.length = 0;
    expect(adapter.sync(next)).toBe(1);
    expect(applied).toEqual([[2, 7, 0, 3, 0, 0, 0]]);
    expect(adapter.sync(next)).toBe(0);
    engine.free();
  });
});

describe("the slot adapter's lookup by position", () => {
  it("never revives a removed node's slot when its id comes back where it was", async () => {
    const engine = await createSceneEngine({ fetchBytes: fetchModuleBytes });
    const adapter = new SlotAdapter(engine);
    const [a, b, c] = [rect(0, 0), rect(20, 0), rect(40, 0)];
    const v0 = [a, b, c];
    adapter.sync(v0);
    // Operations that name only what they changed: b deleted, d added, b back as after an undo.
    const v1 = [a, c];
    recordNodeChanges(v0, v1, [{ id: b.id, remove: true }]);
    adapter.sync(v1);
    const d = rect(60, 0);
    const v2 = [a, c, d];
    recordNodeChanges(v1, v2, [{ node: d, z: 2 }]);
    adapter.sync(v2);
    expect(adapter.item(1)!.id).toBe(d.id);
    const b2 = { ...b, x: 25 };
    const v3 = [a, b2, c, d];
    recordNodeChanges(v2, v3, [{ node: b2, z: 1 }]);
    adapter.sync(v3);
    expect(adapter.item(1)).toMatchObject({ id: d.id, minX: 60 });
    expect(adapter.item(3)).toMatchObject({ id: b.id, node: b2, minX: 25 });
    expect(Array.from(engine.query(59, 0, 61, 1))).toEqual([1]);
    expect(adapter.size).toBe(4);
    engine.free();
  });
});
