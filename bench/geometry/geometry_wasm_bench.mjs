// The WebAssembly polygon boolean (SIMD and scalar builds) beside the npm
// package polygon-clipping, in Node, on the same star-shaped pairs with 64,
// 1 000 and 10 000 vertices and all four operations. Our time includes copying
// the contours into the module and the rings out, as the page pays it. Prints
// time per call and polygon-clipping's time / ours. Build the modules first:
//   scripts/build-wasm.sh && node bench/geometry/geometry_wasm_bench.mjs
import { loadWasmModule } from "../support/wasm_module.mjs";

const moduleDir = new URL("../../public/engine/", import.meta.url);
const sizes = [64, 1000, 10000];
const operations = [
  { name: "union", code: 0, peer: "union" },
  { name: "subtract", code: 1, peer: "difference" },
  { name: "intersect", code: 2, peer: "intersection" },
  { name: "exclude", code: 3, peer: "xor" },
];

const load = (file) => loadWasmModule(new URL(file, moduleDir));

// xorshift64 as in bench/geometry/geometry_bench.cpp, so the shapes are alike.
function rng(seed) {
  let s = BigInt.asUintN(64, seed);
  return () => {
    s ^= BigInt.asUintN(64, s << 13n);
    s ^= s >> 7n;
    s ^= BigInt.asUintN(64, s << 17n);
    return Number(s >> 11n) / 9007199254740992;
  };
}

function star(n, cx, cy, seed) {
  const next = rng(seed);
  const points = [];
  for (let i = 0; i < n; i++) {
    const a = (2 * Math.PI * i) / n;
    const r = 400 + 80 * next();
    points.push([Math.round((cx + r * Math.cos(a)) * 1000) / 1000, Math.round((cy + r * Math.sin(a)) * 1000) / 1000]);
  }
  return points;
}

function wasmBoolean(engine, a, b, op) {
  const pa = Float64Array.from(a.flat());
  const pb = Float64Array.from(b.flat());
  const ca = Int32Array.of(a.length);
  const cb = Int32Array.of(b.length);
  const blocks = [pa, ca, pb, cb].map((array) => {
    const pointer = engine.qel_alloc(array.byteLength);
    new Uint8Array(engine.memory.buffer, pointer, array.byteLength).set(new Uint8Array(array.buffer));
    return pointer;
  });
  try {
    const status = engine.qel_geometry_polygon_boolean(blocks[0], pa.length, blocks[1], 1, blocks[2], pb.length, blocks[3], 1, op);
    if (status !== 0) throw new Error(`polygon boolean failed with status ${status}`);
    const points = new Float64Array(engine.memory.buffer, engine.qel_geometry_result_doubles(), engine.qel_geometry_result_double_count()).slice();
    const counts = new Int32Array(engine.memory.buffer, engine.qel_geometry_result_ints(), engine.qel_geometry_result_int_count()).slice();
    return { points, counts };
  } finally {
    for (const pointer of blocks) engine.qel_free(pointer);
  }
}

function time(run) {
  for (let i = 0; i < 3; i++) run(); // warm up
  let calls = 0;
  const start = performance.now();
  let elapsed = 0;
  while (elapsed < 400 || calls < 3) {
    run();
    calls++;
    elapsed = performance.now() - start;
  }
  return elapsed / calls;
}

async function loadPeer() {
  try {
    const module = await import("polygon-clipping");
    return module.default ?? module;
  } catch {
    return null;
  }
}

const simd = await load("qel-engine-simd.wasm");
const scalar = await load("qel-engine.wasm");
const peer = await loadPeer();
if (!peer) console.log("polygon-clipping is not installed (npm install): showing our times only");

console.log("polygon boolean: ms per call; ratio = polygon-clipping time / our SIMD time");
for (const n of sizes) {
  const a = star(n, 500, 500, 0x9e3779b97f4a7c15n + BigInt(n));
  const b = star(n, 620, 560, 0xd1b54a32d192ed03n + BigInt(n));
  for (const op of operations) {
    const tSimd = time(() => wasmBoolean(simd, a, b, op.code));
    const tScalar = time(() => wasmBoolean(scalar, a, b, op.code));
    let line = `  ${op.name.padEnd(9)} ${String(n).padStart(5)}: SIMD ${tSimd.toFixed(3)} ms, scalar ${tScalar.toFixed(3)} ms`;
    if (peer) {
      const tPeer = time(() => peer[op.peer]([[a]], [[b]]));
      line += `, polygon-clipping ${tPeer.toFixed(3)} ms, ratio ${(tPeer / tSimd).toFixed(2)}x`;
    }
    console.log(line);
  }
}
