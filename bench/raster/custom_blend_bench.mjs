// Custom blending of a 1440 × 900 region: the engine's kernel through the
// loader (both buffers copied into the module and the result copied back over
// the backdrop, as the painter pays it), SIMD and scalar modules, beside a plain JavaScript
// loop computing the same composite over the backdrop's alpha. Prints medians
// and the ratios; the goal is the kernel at least 3x faster than the loop.
// Needs the WebAssembly modules (scripts/build-wasm.sh).
//
//   node bench/raster/custom_blend_bench.mjs

import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";

import { importTypeScript } from "../support/typescript_module.mjs";

const WIDTH = 1440;
const HEIGHT = 900;
const ROUNDS = 9;
const MODES = ["linear-burn", "vivid-light", "subtract", "dissolve"];

const moduleDir = fileURLToPath(new URL("../../public/engine/", import.meta.url));
const fetchBytes = async (url) => new Uint8Array(await readFile(moduleDir + basename(url))).buffer;
const { loadEngine } = await importTypeScript("src/base/wasm/engine_loader.ts");
const simd = await loadEngine({ fetchBytes });
const scalar = await loadEngine({ fetchBytes, forceScalar: true });

// A backdrop of mixed alpha and a source like a painted node: opaque in the
// middle, translucent towards its edge, transparent outside.
let seed = 1;
const random = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
const backdrop = new Uint8ClampedArray(WIDTH * HEIGHT * 4);
const source = new Uint8ClampedArray(WIDTH * HEIGHT * 4);
for (let y = 0; y < HEIGHT; y++) {
  for (let x = 0; x < WIDTH; x++) {
    const i = (y * WIDTH + x) * 4;
    for (let c = 0; c < 3; c++) {
      backdrop[i + c] = random() * 256;
      source[i + c] = random() * 256;
    }
    backdrop[i + 3] = x < WIDTH / 3 ? 0 : x < (2 * WIDTH) / 3 ? 128 : 255;
    const r = Math.hypot((x - WIDTH / 2) / (WIDTH / 2), (y - HEIGHT / 2) / (HEIGHT / 2));
    source[i + 3] = r < 0.7 ? 255 : r < 1 ? ((1 - r) / 0.3) * 255 : 0;
  }
}

const clamp = (v) => (v < 0 ? 0 : v > 1 ? 1 : v);
const vivid = (b, s) => (s <= 0.5 ? (b >= 1 ? 1 : s <= 0 ? 0 : clamp(1 - (1 - b) / (2 * s))) : b <= 0 ? 0 : s >= 1 ? 1 : clamp(b / (2 * (1 - s))));
const BLENDS = {
  "linear-burn": (b, s) => clamp(b + s - 1),
  "vivid-light": vivid,
  subtract: (b, s) => clamp(b - s),
};

// The peer: the same arithmetic written as a straightforward loop over the
// canvas's bytes, as a page without the kernel would do it.
function javascriptBlend(mode, back, src) {
  const out = new Uint8ClampedArray(back);
  if (mode === "dissolve") return javascriptDissolve(src);
  const blend = BLENDS[mode];
  for (let i = 0; i < out.length; i += 4) {
    const as = src[i + 3] / 255;
    const ab = back[i + 3] / 255;
    const ao = as + ab * (1 - as);
    if (ao <= 0) {
      out[i] = out[i + 1] = out[i + 2] = out[i + 3] = 0;
      continue;
    }
    for (let c = 0; c < 3; c++) {
      const b = back[i + c] / 255;
      const s = src[i + c] / 255;
      out[i + c] = ((as * (1 - ab) * s + as * ab * blend(b, s) + (1 - as) * ab * b) / ao) * 255 + 0.5;
    }
    out[i + 3] = ao * 255 + 0.5;
  }
  return out;
}

// Dissolve needs no backdrop: the painter dissolves the node's own pixels in
// place and draws them over the canvas, so both sides do just that.
function javascriptDissolve(src) {
  const out = new Uint8ClampedArray(src);
  for (let y = 0; y < HEIGHT; y++) {
    for (let x = 0; x < WIDTH; x++) {
      const i = (y * WIDTH + x) * 4;
      const alpha = out[i + 3];
      // As the kernel: a threshold is below 1, so opaque pixels are always taken.
      const v = alpha === 255 ? 0 : Math.sin(x * 127.1 + y * 311.7) * 43758.5453;
      if (alpha !== 0 && v - Math.floor(v) < alpha / 255) out[i + 3] = 255;
      else out[i] = out[i + 1] = out[i + 2] = out[i + 3] = 0;
    }
  }
  return out;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
function time(run) {
  run();
  const samples = [];
  for (let round = 0; round < ROUNDS; round++) {
    const t = performance.now();
    run();
    samples.push(performance.now() - t);
  }
  return median(samples);
}

console.log(`custom blend, ${WIDTH} × ${HEIGHT}, median of ${ROUNDS} rounds`);
console.log("mode          JS loop ms   SIMD ms  scalar ms   JS/SIMD  JS/scalar");
const ratios = [];
for (const mode of MODES) {
  const js = time(() => javascriptBlend(mode, backdrop, source));
  // Each run works on a fresh copy, as the loop's does.
  const kernel = (engine) =>
    mode === "dissolve"
      ? () => engine.dissolveRgba8(new Uint8ClampedArray(source), WIDTH, HEIGHT, 0, 0)
      : () => engine.customBlendRgba8(new Uint8ClampedArray(backdrop), source, WIDTH, HEIGHT, mode, 0, 0);
  const withSimd = time(kernel(simd));
  const withScalar = time(kernel(scalar));
  ratios.push(js / withSimd);
  console.log(
    `${mode.padEnd(12)} ${js.toFixed(1).padStart(10)} ${withSimd.toFixed(1).padStart(9)} ${withScalar.toFixed(1).padStart(10)} ${(js / withSimd).toFixed(2).padStart(8)}x ${(js / withScalar).toFixed(2).padStart(9)}x`,
  );
}
console.log(`smallest JS/SIMD ratio ${Math.min(...ratios).toFixed(2)}x (goal at least 3x)`);
