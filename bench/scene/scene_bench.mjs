// The scene engine beside the project's R-tree and the npm package rbush
// (maxEntries 16), in one run, on the workloads of workloads.mjs: bulk sync,
// a drag that moves up to 5 000 nodes a frame and then queries the viewport,
// 10 000 hit tests and a draw list of the viewport.
//
// Runners:
//   native       the C++ engine (qel_scene_bench) on the very records the UI sends
//   wasm         the WebAssembly engine through its TypeScript wrapper, on the same records
//   wasm+sync    the editor's path: node arrays synchronised by the slot adapter
//                (visual bounds, records, the copy into the module) and queried through the index
//   rtree        the project's R-tree index (src/render/scene/rtree_index.ts)
//   rbush        the peer: rbush items from the same visual bounds; a drag removes and reinserts
// Prints milliseconds and the ratios rbush / ours.
//
//   scripts/build-wasm.sh && cmake --build <build dir> --target qel_scene_bench
//   node bench/scene/scene_bench.mjs [--sizes 1000,10000] [--native <path to qel_scene_bench>]

import { build } from "esbuild";
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import RBush from "rbush";

import { DRAGGED, FRAMES, LAYOUTS, SIZES, dragDelta, makeWorkload } from "./workloads.mjs";

const root = fileURLToPath(new URL("../../", import.meta.url));
const args = process.argv.slice(2);
const option = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};
const sizes = option("--sizes")?.split(",").map(Number) ?? SIZES;
const nativePath = option("--native") ?? [join(root, "build/engine/qel_scene_bench"), "/tmp/scene-build/engine/qel_scene_bench"].find(existsSync);

const dir = mkdtempSync(join(tmpdir(), "qel-scene-bench-"));
const bundle = join(dir, "scene.mjs");
const entry = `
export { createSceneEngine } from "./src/render/scene/scene_engine";
export { SceneSpatialIndex } from "./src/render/scene/scene_index";
export { RTreeSpatialIndex } from "./src/render/scene/rtree_index";
export { recordNodeChanges } from "./src/render/scene/change_journal";
export { visualBounds } from "./src/render/scene/visual_bounds";
`;
await build({ stdin: { contents: entry, resolveDir: root, loader: "ts" }, bundle: true, format: "esm", platform: "node", target: "node20", outfile: bundle, logLevel: "error" });
const scene = await import(pathToFileURL(bundle).href);
const { readFile } = await import("node:fs/promises");
const moduleDir = join(root, "public/engine/");
const fetchBytes = async (url) => new Uint8Array(await readFile(moduleDir + url.split("/").pop())).buffer;

const now = () => performance.now();
const p95 = (list) => [...list].sort((a, b) => a - b)[Math.min(list.length - 1, Math.floor(list.length * 0.95))];
const mean = (list) => list.reduce((a, b) => a + b, 0) / list.length;
const best = (runs, fn) => {
  let t = Infinity;
  for (let i = 0; i < runs; i++) {
    const start = now();
    fn();
    t = Math.min(t, now() - start);
  }
  return t;
};

// Node arrays of the drag, made once: frame f moves the dragged nodes of frame f − 1.
function dragFrames(nodes, dragged) {
  const frames = [];
  let current = nodes;
  for (let f = 0; f < FRAMES; f++) {
    const { dx, dy } = dragDelta(f);
    const next = current.slice();
    const changes = [];
    for (const i of dragged) {
      const moved = { ...current[i], x: current[i].x + dx, y: current[i].y + dy };
      next[i] = moved;
      changes.push({ node: moved, z: i });
    }
    frames.push({ before: current, nodes: next, changes, dx, dy });
    current = next;
  }
  return frames;
}

// The editor's path for one index: bulk sync, the drag with its journal, hits, the viewport.
function runIndex(makeIndex, w, frames, drawList) {
  let index = null;
  const bulk = best(3, () => {
    index?.free?.();
    index = makeIndex();
    index.sync(w.nodes);
  });
  const frameMs = [];
  for (const frame of frames) {
    scene.recordNodeChanges(frame.before, frame.nodes, frame.changes);
    const start = now();
    index.sync(frame.nodes);
    index.search(w.viewport);
    index.takeDirtyTiles?.(1);
    frameMs.push(now() - start);
  }
  const hitStart = now();
  for (let i = 0; i < w.hits.length; i += 2) index.pointQuery({ x: w.hits[i], y: w.hits[i + 1] });
  const hits = now() - hitStart;
  const draw = best(20, () => (drawList ? index.drawList(w.viewport) : index.search(w.viewport)));
  index.free?.();
  return { bulk, frames: frameMs, hits, drawList: draw };
}

function runRbush(w, frames) {
  const itemsOf = (nodes) => nodes.map((node, z) => ({ ...scene.visualBounds(node), id: node.id, z, node }));
  let tree;
  let items;
  const bulk = best(3, () => {
    items = itemsOf(w.nodes);
    tree = new RBush(16).load(items);
  });
  const frameMs = [];
  for (const frame of frames) {
    const start = now();
    for (const { node, z } of frame.changes) {
      const old = items[z];
      tree.remove(old);
      const moved = { minX: old.minX + frame.dx, minY: old.minY + frame.dy, maxX: old.maxX + frame.dx, maxY: old.maxY + frame.dy, id: node.id, z, node };
      items[z] = moved;
      tree.insert(moved);
    }
    tree.search(w.viewport);
    frameMs.push(now() - start);
  }
  const hitStart = now();
  for (let i = 0; i < w.hits.length; i += 2) {
    const x = w.hits[i];
    const y = w.hits[i + 1];
    let top = null;
    for (const item of tree.search({ minX: x, minY: y, maxX: x, maxY: y })) if (!top || item.z > top.z) top = item;
  }
  const hits = now() - hitStart;
  const draw = best(20, () => tree.search(w.viewport).sort((a, b) => a.z - b.z));
  return { bulk, frames: frameMs, hits, drawList: draw };
}

// The records the slot adapter sends, captured, for the runners that take records.
async function captureRecords(w, frames) {
  const engine = await scene.createSceneEngine({ fetchBytes });
  const captured = [];
  const apply = engine.apply.bind(engine);
  engine.apply = (ops) => {
    captured.push(ops.slice());
    apply(ops);
  };
  const index = new scene.SceneSpatialIndex(engine);
  index.sync(w.nodes);
  for (const frame of frames) {
    scene.recordNodeChanges(frame.before, frame.nodes, frame.changes);
    index.sync(frame.nodes);
  }
  index.free();
  return { sets: captured[0], frames: captured.slice(1) };
}

async function runWasmRecords(records, w) {
  const make = () => scene.createSceneEngine({ fetchBytes });
  let engine = null;
  let bulk = Infinity;
  for (let i = 0; i < 3; i++) {
    engine?.free();
    engine = await make();
    const start = now();
    engine.apply(records.sets);
    bulk = Math.min(bulk, now() - start);
  }
  const v = w.viewport;
  const frameMs = records.frames.map((ops) => {
    const start = now();
    engine.apply(ops);
    engine.query(v.minX, v.minY, v.maxX, v.maxY);
    engine.takeTiles();
    return now() - start;
  });
  const hitStart = now();
  for (let i = 0; i < w.hits.length; i += 2) engine.hitTest(w.hits[i], w.hits[i + 1]);
  const hits = now() - hitStart;
  const draw = best(20, () => engine.drawList(v.minX, v.minY, v.maxX, v.maxY));
  engine.free();
  return { bulk, frames: frameMs, hits, drawList: draw };
}

function runNative(records, w) {
  if (!nativePath) return null;
  const parts = [];
  const u32 = (n) => parts.push(Buffer.from(Uint32Array.of(n).buffer));
  const f32 = (a) => parts.push(Buffer.from(a.buffer, a.byteOffset, a.byteLength));
  u32(records.sets.length);
  f32(records.sets);
  u32(records.frames.length);
  for (const ops of records.frames) {
    u32(ops.length);
    f32(ops);
  }
  const v = w.viewport;
  parts.push(Buffer.from(Float64Array.of(v.minX, v.minY, v.maxX, v.maxY).buffer));
  u32(w.hits.length / 2);
  parts.push(Buffer.from(w.hits.buffer));
  const file = join(dir, "workload.bin");
  writeFileSync(file, Buffer.concat(parts));
  const run = spawnSync(nativePath, [file], { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`${nativePath} failed: ${run.stderr}`);
  return JSON.parse(run.stdout);
}

const fmt = (ms) => (ms < 0.1 ? ms.toFixed(4) : ms < 10 ? ms.toFixed(3) : ms.toFixed(1));
const ratio = (peer, ours) => `${(peer / ours).toFixed(1)}x`;

try {
  console.log(`scene engine vs R-tree vs rbush (maxEntries 16); drag moves ${DRAGGED} nodes a frame for ${FRAMES} frames`);
  console.log(`native runner: ${nativePath ?? "not built (cmake --build <dir> --target qel_scene_bench)"}`);
  const summary = [];
  const runAll = async (w) => {
      const frames = dragFrames(w.nodes, w.dragged);
      const records = await captureRecords(w, frames);
      return {
        native: runNative(records, w),
        wasm: await runWasmRecords(records, w),
        "wasm+sync": await (async () => {
          const make = async () => new scene.SceneSpatialIndex(await scene.createSceneEngine({ fetchBytes }));
          const engines = await Promise.all([make(), make(), make()]);
          let i = 0;
          return runIndex(() => engines[i++] ?? engines[2], w, frames, true);
        })(),
        rtree: runIndex(() => new scene.RTreeSpatialIndex(), w, frames, false),
        rbush: runRbush(w, frames),
      };
  };
  // One unreported round first, so that every runner is compiled and tiered
  // up (WebAssembly starts in a baseline compiler) before anything is timed.
  await runAll(makeWorkload(10000, "uniform"));
  for (const size of sizes) {
    for (const layout of LAYOUTS) {
      const w = makeWorkload(size, layout);
      const results = await runAll(w);
      console.log(`\n${size} nodes, ${layout}:`);
      console.log("  runner      bulk ms   drag ms/frame (mean, p95)   10k hits ms   draw list ms");
      for (const [name, r] of Object.entries(results)) {
        if (!r) continue;
        console.log(`  ${name.padEnd(10)} ${fmt(r.bulk).padStart(8)}   ${fmt(mean(r.frames)).padStart(8)} ${fmt(p95(r.frames)).padStart(8)}            ${fmt(r.hits).padStart(8)}      ${fmt(r.drawList).padStart(8)}`);
      }
      const peer = results.rbush;
      for (const name of ["native", "wasm", "wasm+sync", "rtree"]) {
        const r = results[name];
        if (!r) continue;
        const line = `  rbush / ${name}: bulk ${ratio(peer.bulk, r.bulk)}, drag ${ratio(mean(peer.frames), mean(r.frames))}, hits ${ratio(peer.hits, r.hits)}, draw list ${ratio(peer.drawList, r.drawList)}`;
        console.log(line);
        summary.push({ size, layout, name, drag: mean(peer.frames) / mean(r.frames), hits: peer.hits / r.hits, drawList: peer.drawList / r.drawList });
      }
    }
  }
  console.log("\ngoals (compiled engine vs rbush): drag at least 3x, queries (hits, draw list) at least 1x");
  for (const name of ["native", "wasm", "wasm+sync"]) {
    const rows = summary.filter((s) => s.name === name);
    if (!rows.length) continue;
    const worst = (key) => Math.min(...rows.map((r) => r[key])).toFixed(1);
    console.log(`  ${name.padEnd(10)} worst drag ${worst("drag")}x, worst hits ${worst("hits")}x, worst draw list ${worst("drawList")}x`);
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
