// The index update while dragging 5 000 of 20 000 nodes, in headless
// Chromium (Debian's /usr/bin/chromium through playwright-core): each frame
// the page makes the moved nodes and the journal entry (as a drag does), then
// the timed part brings the index up to date with the new node array. The
// compiled engine (through the slot adapter and the copy into the module), the
// project's R-tree and rbush (remove and reinsert each moved item) run in the
// same page. Prints mean, median and 95th percentile per frame; the goal for the
// engine is a p95 under 2 ms.
//
//   scripts/build-wasm.sh && node bench/scene/scene_chromium_bench.mjs

import { build } from "esbuild";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { fileURLToPath } from "node:url";

import { launchChromium } from "../../e2e/support/chromium.mjs";

const root = fileURLToPath(new URL("../../", import.meta.url));
const NODES = 20000;
const DRAGGED = 5000;
const FRAMES = 300;
const WARM_UP_FRAMES = 100;

const bundled = await build({
  entryPoints: [fileURLToPath(new URL("./drag_bench_page.ts", import.meta.url))],
  define: { NODES: String(NODES), DRAGGED: String(DRAGGED), FRAMES: String(FRAMES), WARM_UP_FRAMES: String(WARM_UP_FRAMES) },
  bundle: true,
  format: "esm",
  platform: "browser",
  target: "es2022",
  write: false,
  logLevel: "error",
});
const script = bundled.outputFiles[0].text;
const files = {
  "/": ["text/html", '<!doctype html><meta charset="utf-8"><script type="module" src="/bench.js"></script>'],
  "/bench.js": ["text/javascript", script],
  "/engine/qel-engine-simd.wasm": ["application/wasm", readFileSync(`${root}public/engine/qel-engine-simd.wasm`)],
  "/engine/qel-engine.wasm": ["application/wasm", readFileSync(`${root}public/engine/qel-engine.wasm`)],
};
const server = createServer((request, response) => {
  const file = files[new URL(request.url, "http://127.0.0.1").pathname];
  if (!file) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { "Content-Type": file[0] }).end(file[1]);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const browser = await launchChromium();
try {
  const tab = await browser.newPage();
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  await tab.waitForFunction(() => typeof window.runDragBench === "function");
  const results = await tab.evaluate(() => window.runDragBench());
  const simd = await tab.evaluate(() => WebAssembly.validate(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 15, 11])));
  console.log(`index update while dragging ${DRAGGED} of ${NODES} nodes, headless Chromium (SIMD ${simd}), ${FRAMES} frames after ${WARM_UP_FRAMES} to warm up:`);
  for (const r of results) console.log(`  ${r.name.padEnd(7)} mean ${r.mean.toFixed(3)} ms, median ${r.p50.toFixed(3)} ms, p95 ${r.p95.toFixed(3)} ms, max ${r.max.toFixed(3)} ms (warm-up frames: mean ${r.warmUpMean.toFixed(3)} ms)`);
  const [engine, rtree, rbush] = results;
  console.log(`  engine share of that: copy into the module and apply ${engine.applyMean.toFixed(3)} ms a frame; the rest is the slot adapter in JavaScript`);
  console.log(`  rbush / engine: mean ${(rbush.mean / engine.mean).toFixed(1)}x, p95 ${(rbush.p95 / engine.p95).toFixed(1)}x; R-tree / engine: p95 ${(rtree.p95 / engine.p95).toFixed(1)}x`);
  console.log(`  goal: engine p95 under 2 ms: ${engine.p95 < 2 ? "met" : "missed"}`);
} finally {
  await browser.close();
  server.close();
}
