/// <reference path="./rbush.d.ts" />
// The page scene_chromium_bench.mjs loads into Chromium: the index update of a
// drag, timed for the compiled engine, the project's R-tree and rbush.
// NODES, DRAGGED, FRAMES and WARM_UP_FRAMES are defined by the bundler.

import RBush from "rbush";

import { recordNodeChanges, type NodeChange } from "../../src/render/scene/change_journal";
import { RTreeSpatialIndex } from "../../src/render/scene/rtree_index";
import { createSceneEngine } from "../../src/render/scene/scene_engine";
import { SceneSpatialIndex } from "../../src/render/scene/scene_index";
import { visualBounds, type BoundsBox } from "../../src/render/scene/visual_bounds";
import type { CanvasNode } from "../../src/canvas/nodes";
// @ts-expect-error: the shared workloads module is plain JavaScript without types.
import { random } from "./workloads.mjs";

declare const NODES: number;
declare const DRAGGED: number;
declare const FRAMES: number;
declare const WARM_UP_FRAMES: number;

interface Step {
  nodes: CanvasNode[];
  changes: { node: CanvasNode; z: number }[];
  dx: number;
  dy: number;
}

interface RbushItem extends BoundsBox {
  id: string;
  z: number;
  node: CanvasNode;
}

export interface FrameStats {
  name: string;
  mean: number;
  p50: number;
  p95: number;
  max: number;
  applyMean?: number;
  warmUpMean?: number;
}

function makeNodes(count: number): CanvasNode[] {
  const next = random(12345);
  const side = Math.sqrt(count) * 120;
  return Array.from({ length: count }, (_, i) => ({
    id: `n${i}`, kind: "rect", x: next() * side, y: next() * side, width: 20 + next() * 100, height: 20 + next() * 100,
    fill: "#999999", stroke: "#ffffff", strokeWidth: 0, opacity: 1, visible: true, locked: false, rotation: 0,
    blendMode: "source-over", name: "Rectangle",
  }));
}

// One frame of the drag: new objects for the dragged nodes, as a move gesture makes them.
function drag(before: CanvasNode[], dragged: number[], frame: number): Step {
  const dx = 0.7 + (frame % 3) * 0.1;
  const dy = -0.35;
  const nodes = before.slice();
  const changes: Step["changes"] = [];
  for (const i of dragged) {
    const moved = { ...before[i]!, x: before[i]!.x + dx, y: before[i]!.y + dy };
    nodes[i] = moved;
    changes.push({ node: moved, z: i });
  }
  return { nodes, changes, dx, dy };
}

function stats(name: string, times: number[]): FrameStats {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.floor(sorted.length * q)]!;
  return { name, mean: times.reduce((a, b) => a + b, 0) / times.length, p50: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1]! };
}

async function run<S>(name: string, start: (nodes: CanvasNode[]) => Promise<S>, update: (state: S, step: Step) => void): Promise<FrameStats> {
  let nodes = makeNodes(NODES);
  const dragged = Array.from({ length: DRAGGED }, (_, i) => i * Math.floor(NODES / DRAGGED));
  const state = await start(nodes);
  const times: number[] = [];
  for (let f = 0; f < WARM_UP_FRAMES + FRAMES; f++) {
    const step = drag(nodes, dragged, f);
    recordNodeChanges(nodes, step.nodes, step.changes as NodeChange[]);
    const t0 = performance.now();
    update(state, step);
    times.push(performance.now() - t0);
    nodes = step.nodes;
  }
  // The first frames run while the engine (JavaScript and WebAssembly) is
  // still being compiled and tiered up; they are reported apart.
  const warmUp = times.slice(0, WARM_UP_FRAMES);
  return { ...stats(name, times.slice(WARM_UP_FRAMES)), warmUpMean: warmUp.reduce((a, b) => a + b, 0) / warmUp.length };
}

async function runDragBench(): Promise<FrameStats[]> {
  // The engine's share of the update: the copy into the module and the apply.
  let applyMs = 0;
  let applyFrames = 0;
  const engine = await run(
    "engine",
    async (nodes) => {
      const scene = await createSceneEngine({ baseUrl: "/engine/" });
      const apply = scene.apply.bind(scene);
      scene.apply = (ops) => {
        const t0 = performance.now();
        apply(ops);
        applyMs += performance.now() - t0;
        applyFrames++;
      };
      const index = new SceneSpatialIndex(scene);
      index.sync(nodes);
      applyMs = 0;
      applyFrames = 0;
      return index;
    },
    (index, step) => index.sync(step.nodes),
  );
  engine.applyMean = applyMs / applyFrames;
  const rtree = await run(
    "rtree",
    async (nodes) => {
      const index = new RTreeSpatialIndex();
      index.sync(nodes);
      return index;
    },
    (index, step) => index.sync(step.nodes),
  );
  const rbush = await run(
    "rbush",
    async (nodes) => {
      const items: RbushItem[] = nodes.map((node, z) => ({ ...visualBounds(node), id: node.id, z, node }));
      return { items, tree: new RBush<RbushItem>(16).load(items) };
    },
    (state, step) => {
      for (const { node, z } of step.changes) {
        const old = state.items[z]!;
        state.tree.remove(old);
        const moved = { minX: old.minX + step.dx, minY: old.minY + step.dy, maxX: old.maxX + step.dx, maxY: old.maxY + step.dy, id: node.id, z, node };
        state.items[z] = moved;
        state.tree.insert(moved);
      }
    },
  );
  return [engine, rtree, rbush];
}

(window as unknown as { runDragBench: typeof runDragBench }).runDragBench = runDragBench;
