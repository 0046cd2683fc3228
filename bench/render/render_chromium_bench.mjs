// The stage painter in headless Chromium (Debian's /usr/bin/chromium through
// playwright-core) beside the naive whole-page painter `paintPage` on the
// same frames: pages of 10 000 plain rectangles and of 10 000 mixed nodes, a
// scripted pan, a wheel zoom and a drag of 1 000 selected nodes on a
// 1440 × 900 stage. Prints frame mean, median and 95th percentile, whole-
// document paints during motion, tiles drawn and reused, and the ratios.
// Goals: pan and zoom p95 under 16.7 ms with no whole-document paint during
// motion; drag p95 under 16 ms; per pan frame at least 5x less work than
// paintPage.
//
//   node bench/render/render_chromium_bench.mjs

import { build } from "esbuild";
import { createServer } from "node:http";
import { fileURLToPath } from "node:url";

import { launchChromium } from "../../e2e/support/chromium.mjs";

const NODES = 10000;
const DRAGGED = 1000;
const FRAMES = 60;

const bundled = await build({
  entryPoints: [fileURLToPath(new URL("./render_bench_page.ts", import.meta.url))],
  define: { NODES: String(NODES), DRAGGED: String(DRAGGED), FRAMES: String(FRAMES), "import.meta.env.DEV": "false" },
  bundle: true,
  format: "esm",
  platform: "browser",
  target: "es2022",
  write: false,
  logLevel: "error",
});
const files = {
  "/": ["text/html", '<!doctype html><meta charset="utf-8"><body style="margin:0"><script type="module" src="/bench.js"></script>'],
  "/bench.js": ["text/javascript", bundled.outputFiles[0].text],
};
const server = createServer((request, response) => {
  const file = files[new URL(request.url, "http://127.0.0.1").pathname];
  if (!file) return void response.writeHead(404).end();
  response.writeHead(200, { "Content-Type": file[0] }).end(file[1]);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const browser = await launchChromium();
try {
  const tab = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  tab.on("console", (message) => message.type() === "log" && console.log(`  ${message.text()}`));
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  await tab.waitForFunction(() => typeof window.runRenderBench === "function");
  const results = await tab.evaluate(() => window.runRenderBench());
  const by = Object.fromEntries(results.map((r) => [r.name, r]));
  console.log(`stage painter per frame, ${NODES} nodes, 1440 x 900, headless Chromium, ${FRAMES} frames:`);
  for (const r of results) {
    const extra = r.name.endsWith("paintPage") ? "" : `, whole-document paints ${r.fullPaints}, tiles drawn ${r.tilesDrawn}, reused ${r.tilesReused}`;
    console.log(`  ${r.name.padEnd(22)} mean ${r.mean.toFixed(2)} ms, median ${r.p50.toFixed(2)} ms, p95 ${r.p95.toFixed(2)} ms, max ${r.max.toFixed(2)} ms${extra}`);
  }
  for (const page of ["rects", "mixed"]) {
    for (const motion of ["pan", "zoom", "drag"]) {
      const ours = by[`${page} ${motion}`];
      const peer = by[`${page} ${motion} paintPage`];
      const goal = motion === "drag" ? 16 : 16.7;
      const ratio = peer.mean / ours.mean;
      const motionNote = motion === "drag" ? "" : `, no whole-document paint during motion: ${ours.fullPaints === 0 ? "met" : "missed"}`;
      console.log(`  ${page} ${motion}: ${ratio.toFixed(1)}x less work per frame than paintPage (mean)${motion === "pan" ? ` (goal 5x: ${ratio >= 5 ? "met" : "missed"})` : ""}, p95 ${ours.p95.toFixed(1)} ms under ${goal} ms: ${ours.p95 < goal ? "met" : "missed"}${motionNote}`);
    }
  }
} finally {
  await browser.close();
  server.close();
}
