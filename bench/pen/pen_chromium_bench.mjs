// The pen per pointer move in headless Chromium (Debian's /usr/bin/chromium
// through playwright-core) on a 5 000-anchor path: an anchor and a handle
// dragged in edit mode and the handles of a 5 001st draft anchor dragged
// (the edit, the kernel's rebase, the document change and index update, the
// pen overlay), beside paper.js making the same edit in the same page
// (`hitTest` with segments and handles, the segment or handle moved,
// `bounds`, the path selected, the view drawn). Prints mean, median and 95th
// percentile and the ratios; the two sides' moves are interleaved so the
// machine's load falls on both alike. Goals: p95 under 4 ms and at least 5x
// faster.
//
//   scripts/build-wasm.sh && node bench/pen/pen_chromium_bench.mjs

import { build } from "esbuild";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { fileURLToPath } from "node:url";

import { launchChromium } from "../../e2e/support/chromium.mjs";

const root = fileURLToPath(new URL("../../", import.meta.url));
const ANCHORS = 5000;
const MOVES = 120;

const bundled = await build({
  entryPoints: [fileURLToPath(new URL("./pen_bench_page.ts", import.meta.url))],
  define: { ANCHORS: String(ANCHORS), MOVES: String(MOVES), "import.meta.env.DEV": "false" },
  bundle: true,
  format: "esm",
  platform: "browser",
  target: "es2022",
  write: false,
  logLevel: "error",
});
const files = {
  "/": ["text/html", '<!doctype html><meta charset="utf-8"><body><script type="module" src="/bench.js"></script></body>'],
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
  const tab = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  tab.on("pageerror", (error) => console.error(`page error: ${error.message}`));
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  await tab.waitForFunction(() => typeof window.runPenBench === "function");
  const { ours, peer } = await tab.evaluate(() => window.runPenBench());
  console.log(`pen per pointer move on a ${ANCHORS}-anchor path, headless Chromium, ${MOVES} moves:`);
  const line = (who, r) => `  ${`${who} ${r.name}`.padEnd(24)} mean ${r.mean.toFixed(3)} ms, median ${r.p50.toFixed(3)} ms, p95 ${r.p95.toFixed(3)} ms, max ${r.max.toFixed(3)} ms`;
  for (let i = 0; i < ours.length; i++) {
    console.log(line("pen", ours[i]));
    console.log(line("paper.js", peer[i]));
  }
  for (let i = 0; i < ours.length; i++) {
    const speedup = peer[i].p95 / ours[i].p95;
    const medians = peer[i].p50 / ours[i].p50;
    console.log(`  ${ours[i].name}: ${speedup.toFixed(1)}x faster than paper.js at p95 (goal 5x: ${speedup >= 5 ? "met" : "missed"}), ${medians.toFixed(1)}x at the median; p95 under 4 ms: ${ours[i].p95 < 4 ? "met" : "missed"}`);
  }
} finally {
  await browser.close();
  server.close();
}
