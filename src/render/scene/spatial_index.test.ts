import { describe, expect, it } from "vitest";

import { serialiseDocument } from "../../canvas/document_io";
import { EditorEngine } from "../../canvas/editor/editor_engine";
import { dozazeDocument, dozazeRectNode, type CanvasDocument, type CanvasNode } from "../../canvas/nodes";
import { recordNodeChanges } from "./change_journal";
import { RTreeSpatialIndex } from "./rtree_index";
import { SceneSpatialIndex } from "./scene_index";
import { ENGINE_UNAVAILABLE_WARNING, EditorSpatialIndex, editorSpatialIndexFactory } from "./spatial_index";
import type { SceneIndex, SpatialIndex } from "./spatial_index_types";
import { fetchModuleBytes, randomSource } from "./test_support";
import { visualBounds } from "./visual_bounds";

const docWith = (nodes: CanvasNode[]): CanvasDocument => ({ ...dozazeDocument(2000, 2000), nodes });
const rect = (x: number, y: number, w = 10, h = 10): CanvasNode => dozazeRectNode(x, y, w, h, "#999999", "transparent", 0);
const ids = (items: { id: string }[]) => items.map((i) => i.id);

describe("the editor's spatial index", () => {
  it.each([
    [true, "ready"],
    [false, "inactive"],
  ] as const)("with useEngine %s the compiled engine's status is %s, and either answers", async (useEngine, status) => {
    const doc = docWith([rect(0, 0)]);
    const index = new EditorSpatialIndex({ readDocument: () => doc, useEngine, engineOptions: { fetchBytes: fetchModuleBytes } });
    await index.settled;
    expect(index.getWasmEngineStatus()).toBe(status);
    expect(index.getSpatialIndex() instanceof SceneSpatialIndex).toBe(status === "ready");
    expect(ids(index.getSpatialIndex().pointQuery({ x: 5, y: 5 }))).toEqual([doc.nodes[0]!.id]);
    index.free();
  });

  it.each([false, true])("given to a page editor, answers for its current document after edits and undo (compiled engine: %s)", async (useEngine) => {
    const engine = new EditorEngine({
      scheduleFrame: (callback) => {
        queueMicrotask(callback);
        return () => {};
      },
      spatialIndex: editorSpatialIndexFactory(useEngine, { fetchBytes: fetchModuleBytes }),
    });
    engine.open(serialiseDocument(docWith([0, 1, 2].map((i) => ({ ...rect(i * 20, 0), id: `r${i}` })))));
    await engine.spatialReady();
    const at = (x: number, y: number) => engine.getSpatialIndex().pointQuery({ x, y }).map((item) => item.id);
    expect(at(45, 5)).toEqual(["r2"]);
    engine.updateNode("r2", { x: 500 });
    expect(at(45, 5)).toEqual([]);
    expect(at(505, 5)).toEqual(["r2"]);
    await engine.undo();
    expect(at(45, 5)).toEqual(["r2"]);
    expect(engine.getWasmEngineStatus()).toBe(useEngine ? "ready" : "inactive");
    engine.dispose();
  });

  it("warns and keeps the R-tree when the engine cannot be loaded", async () => {
    const doc = docWith([rect(0, 0)]);
    const warnings: [string, unknown][] = [];
    const index = new EditorSpatialIndex({
      readDocument: () => doc,
      useEngine: true,
      engineOptions: { baseUrl: "/missing-engine/", fetchBytes: async () => new Uint8Array([0, 97, 115, 109, 9, 9]).buffer },
      warn: (message, error) => warnings.push([message, error]),
    });
    // The R-tree serves while the engine loads, and after it failed.
    expect(ids(index.getSpatialIndex().search({ minX: 0, minY: 0, maxX: 1, maxY: 1 }))).toEqual([doc.nodes[0]!.id]);
    await index.settled;
    expect(warnings).toHaveLength(1);
    expect(warnings[0]![0]).toBe(ENGINE_UNAVAILABLE_WARNING);
    expect(String(warnings[0]![1])).toMatch(/Could not load the engine module \/missing-engine\//);
    expect(index.getWasmEngineStatus()).toBe("inactive");
    expect(index.getSpatialIndex() instanceof RTreeSpatialIndex).toBe(true);
  });

  it("follows the current document before every use", async () => {
    let doc = docWith([rect(0, 0), rect(100, 100)]);
    const index = new EditorSpatialIndex({ readDocument: () => doc, useEngine: true, engineOptions: { fetchBytes: fetchModuleBytes } });
    await index.settled;
    expect(ids(index.getSpatialIndex().search({}))).toEqual(ids(doc.nodes as CanvasNode[]));
    doc = docWith([{ ...doc.nodes[1]!, x: 0, y: 0 }, doc.nodes[0]!]);
    expect(ids(index.getSpatialIndex().pointQuery({ x: 5, y: 5 }))).toEqual(ids(doc.nodes as CanvasNode[]));
    expect(index.getSpatialIndex().pointQuery({ x: NaN, y: 5 })).toEqual([]);
    index.free();
    expect(index.getWasmEngineStatus()).toBe("inactive");
  });

  it("reports dirty tiles at the zoom's bucket and draws moved nodes with their old picture", async () => {
    let doc = docWith([rect(100, 100), rect(1200, 100)]);
    const index = new EditorSpatialIndex({ readDocument: () => doc, useEngine: true, engineOptions: { fetchBytes: fetchModuleBytes } });
    await index.settled;
    const scene = index.getSceneIndex()!;
    expect(scene.takeDirtyTiles(1)).toEqual({ bucket: 0, size: 512, reset: true, keys: [] });
    const first = doc.nodes[0]!;
    doc = docWith([{ ...first, x: 620 }, doc.nodes[1]!]);
    expect(index.getSceneIndex()!.takeDirtyTiles(1.2)).toEqual({ bucket: 0, size: 512, reset: false, keys: [[0, 0], [1, 0]] });
    expect(scene.takeDirtyTiles(4)).toMatchObject({ bucket: 2, size: 128, reset: true });
    expect(scene.takeDirtyTiles(1e-9)).toMatchObject({ bucket: -8, size: 131072 });
    const draw = scene.drawList({ minX: 600, minY: 0, maxX: 1300, maxY: 200 });
    expect(draw.ids).toEqual(ids(doc.nodes as CanvasNode[]));
    expect(draw.drawNodes[0]).toBe(first);
    expect(Array.from(draw.transforms)).toEqual([1, 0, 0, 1, 520, 0, 1, 0, 0, 1, 0, 0]);
    index.free();
  });

  it.each([11, 12, 13])("answers as the R-tree and a full scan do through random edits (seed %i)", async (seed) => {
    const random = randomSource(seed);
    const node = (): CanvasNode => {
      const n = rect(random.between(-3000, 3000), random.between(-3000, 3000), random.between(1, 200), random.between(1, 200));
      if (random.chance(0.1)) return { ...n, rotation: random.between(-180, 180) };
      if (random.chance(0.05)) return { ...n, width: random.between(70000, 300000) };
      if (random.chance(0.1)) return { ...n, stroke: "#000", strokeWidth: random.between(0, 20), shadow: { blur: 4, offsetX: 3, offsetY: -6 } };
      return n;
    };
    let nodes: CanvasNode[] = Array.from({ length: 150 }, node);
    const engineIndex = new EditorSpatialIndex({ readDocument: () => docWith(nodes), useEngine: true, engineOptions: { fetchBytes: fetchModuleBytes } });
    await engineIndex.settled;
    const rtree = new RTreeSpatialIndex();
    const indexes: SpatialIndex[] = [rtree];

    for (let step = 0; step < 60; step++) {
      const before = nodes;
      const pick = random.next();
      if (pick < 0.5) {
        // A drag of several nodes.
        const dx = random.between(-40, 40);
        const dy = random.chance(0.5) ? 0.1 : random.between(-40, 40);
        nodes = nodes.map((n) => (random.chance(0.3) ? { ...n, x: n.x + dx, y: n.y + dy } : n));
      } else if (pick < 0.7) {
        nodes = nodes.map((n) => (random.chance(0.05) ? { ...node(), id: n.id } : n));
      } else if (pick < 0.85) {
        nodes = nodes.filter(() => !random.chance(0.05)).concat(Array.from({ length: random.below(8) }, node));
      } else {
        nodes = [...nodes].sort(() => (random.chance(0.5) ? 1 : -1));
      }
      if (random.chance(0.5)) recordNodeChanges(before, nodes);

      const scene = engineIndex.getSpatialIndex() as SceneIndex;
      for (const index of indexes) index.sync(nodes);
      for (let k = 0; k < 8; k++) {
        const x = random.between(-3500, 3500);
        const y = random.between(-3500, 3500);
        const box = random.chance(0.1) ? { minX: x } : { minX: x, minY: y, maxX: x + random.between(0, 1200), maxY: y + random.between(-50, 1200) };
        const q = { minX: box.minX, minY: box.minY ?? -Infinity, maxX: box.maxX ?? Infinity, maxY: box.maxY ?? Infinity };
        if (q.minY > q.maxY) [q.minY, q.maxY] = [q.maxY, q.minY];
        const scan = nodes.filter((n) => {
          const b = visualBounds(n);
          return b.minX <= q.maxX && b.maxX >= q.minX && b.minY <= q.maxY && b.maxY >= q.minY;
        });
        expect(ids(rtree.search(box))).toEqual(ids(scan));
        expect(ids(scene.search(box))).toEqual(ids(scan));
        const target = nodes[random.below(nodes.length)]!;
        const point = { x: target.x + 1, y: target.y + 1 };
        expect(ids(scene.pointQuery(point, 2))).toEqual(ids(rtree.pointQuery(point, 2)));
      }
    }
    engineIndex.free();
  });
});
