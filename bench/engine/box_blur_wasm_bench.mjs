// The SIMD WebAssembly build of the box blur beside the scalar build, on the
// same noise in the same run, as the page would call them (copy in, blur).
// Prints time per call and the scalar / SIMD ratio. Build the modules first:
//   scripts/build-wasm.sh && node bench/engine/box_blur_wasm_bench.mjs
import { loadWasmModule } from "../support/wasm_module.mjs";

const moduleDir = new URL("../../public/engine/", import.meta.url);
const cases = [
  { width: 1920, height: 1080, radius: 4, passes: 3 },
  { width: 1920, height: 1080, radius: 32, passes: 3 },
  { width: 512, height: 512, radius: 8, passes: 3 },
  { width: 4096, height: 64, radius: 255, passes: 1 },
];

const load = (file) => loadWasmModule(new URL(file, moduleDir));

function noise(length) {
  const bytes = new Uint8Array(length);
  let state = 2463534242;
  for (let i = 0; i < length; i++) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    bytes[i] = state >>> 24;
  }
  return bytes;
}

// Median of several timed calls after warm-up, so the optimising tier is measured.
function time(engine, input, { width, height, radius, passes }) {
  const pointer = engine.qel_alloc(input.length);
  const call = () => {
    new Uint8Array(engine.memory.buffer, pointer, input.length).set(input);
    const status = engine.qel_box_blur_rgba8(pointer, input.length, width, height, radius, passes);
    if (status !== 0) throw new Error(`qel_box_blur_rgba8 returned ${status}`);
  };
  for (let i = 0; i < 5; i++) call();
  const samples = [];
  for (let i = 0; i < 15; i++) {
    const start = performance.now();
    call();
    samples.push(performance.now() - start);
  }
  const output = new Uint8Array(engine.memory.buffer, pointer, input.length).slice();
  engine.qel_free(pointer);
  samples.sort((a, b) => a - b);
  return { ms: samples[samples.length >> 1], output };
}

const simd = await load("qel-engine-simd.wasm");
const scalar = await load("qel-engine.wasm");
console.log("box blur RGBA8 in WebAssembly: scalar time / SIMD time");
for (const c of cases) {
  const input = noise(c.width * c.height * 4);
  const a = time(simd, input, c);
  const b = time(scalar, input, c);
  const same = Buffer.compare(Buffer.from(a.output), Buffer.from(b.output)) === 0;
  console.log(
    `  ${c.width}x${c.height} r${c.radius} x${c.passes}: SIMD ${a.ms.toFixed(2)} ms, scalar ${b.ms.toFixed(2)} ms, ` +
      `ratio ${(b.ms / a.ms).toFixed(2)}x${same ? "" : "  (OUTPUTS DIFFER)"}`,
  );
}
