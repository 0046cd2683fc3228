// The select tool's gestures per pointer move in headless Chromium (Debian's
// /usr/bin/chromium through playwright-core): moving, multi-resizing and
// multi-rotating 5 000 of 20 000 nodes (document change, snapping, index and
// selection overlay; not the artwork) beside the floor of one immutable pass
// writing the same fields, and a marquee over 20 000 nodes beside a
// brute-force outline test of each. Prints mean, median and 95th percentile
// and the ratios. Goals: transforms p95 under 8 ms and within 3x of the
// floor; marquee p95 under 4 ms and 5x faster than brute force.
//
//   scripts/build-wasm.sh && node bench/tools/tools_chromium_bench.mjs

import { build } from "esbuild";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { fileURLToPath } from "node:url";

import { launchChromium } from "../../e2e/support/chromium.mjs";

const root = fileURLToPath(new URL("../../", import.meta.url));
const NODES = 20000;
const SELECTED = 5000;
const MOVES = 60;

const bundled = await build({
  entryPoints: [fileURLToPath(new URL("./tools_bench_page.ts", import.meta.url))],
  define: { NODES: String(NODES), SELECTED: String(SELECTED), MOVES: String(MOVES), "import.meta.env.DEV": "false" },
  bundle: true,
  format: "esm",
  platform: "browser",
  target: "es2022",
  write: false,
  logLevel: "error",
});
const files = {
  "/": ["text/html", '<!doctype html><meta charset="utf-8"><script type="module" src="/bench.js"></script>'],
  "/bench.js": ["text/javascript", bundled.outputFiles[0].text],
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
  // The page reports where each gesture's time goes (the move itself, the index, the overlay).
  tab.on("console", (message) => message.type() === "log" && console.log(`  ${message.text()}`));
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  await tab.waitForFunction(() => typeof window.runToolsBench === "function");
  const results = await tab.evaluate(() => window.runToolsBench());
  const by = Object.fromEntries(results.map((r) => [r.name, r]));
  console.log(`select tool per pointer move, ${SELECTED} of ${NODES} nodes, headless Chromium, ${MOVES} moves:`);
  for (const r of results) console.log(`  ${r.name.padEnd(20)} mean ${r.mean.toFixed(3)} ms, median ${r.p50.toFixed(3)} ms, p95 ${r.p95.toFixed(3)} ms, max ${r.max.toFixed(3)} ms`);
  for (const kind of ["move", "resize", "rotate"]) {
    const ratio = by[kind].p95 / by[`${kind} floor`].p95;
    console.log(`  ${kind}: p95 ${ratio.toFixed(2)}x the floor (goal within 3x: ${ratio <= 3 ? "met" : "missed"}), p95 under 8 ms: ${by[kind].p95 < 8 ? "met" : "missed"}`);
  }
  const speedup = by["marquee brute force"].p95 / by.marquee.p95;
  console.log(`  marquee: ${speedup.toFixed(1)}x faster than brute force at p95 (goal 5x: ${speedup >= 5 ? "met" : "missed"}), p95 under 4 ms: ${by.marquee.p95 < 4 ? "met" : "missed"}`);
} finally {
  await browser.close();
  server.close();
}
