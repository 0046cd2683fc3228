// The stage painter in the real host under Xvfb, once with the web view
// compositing through GL (WebKit's default; software GL without a GPU) and
// once with compositing off (the host's setting), by QEL_COMPOSITING. In each
// it prints the time between animation frames while the stage pans a page of
// 10 000 mixed nodes from tiles and with the naive whole-page painter, beside
// the floor of moving one plain full-window element. Goal: at least 30 fps,
// or within 1.3x of the floor where the floor is slower.
//
//   scripts/build.sh --app && node bench/render/render_host_bench.mjs

import { build } from "esbuild";
import { fileURLToPath } from "node:url";
import { startXvfb } from "../../e2e/support/xvfb.mjs";
import { makeUserDirs, runHost } from "../../e2e/support/host.mjs";
import { waitForApp } from "../../e2e/support/page_scripts.mjs";

const NODES = 10000;
const FRAMES = 90;

const bundled = await build({
  entryPoints: [fileURLToPath(new URL("./render_host_page.ts", import.meta.url))],
  define: { NODES: String(NODES), DRAGGED: "0", FRAMES: String(FRAMES), "import.meta.env.DEV": "false" },
  bundle: true,
  format: "iife",
  platform: "browser",
  target: "es2022",
  write: false,
  logLevel: "error",
});
// The bundle also defines the Chromium benchmark's entry; only the host's is called.
const script = `${waitForApp}\n${bundled.outputFiles[0].text}\nreturn await window.runHostRenderBench();`;

const xvfb = await startXvfb();
try {
  const results = {};
  for (const compositing of ["gl", "never"]) {
    const userDirs = makeUserDirs();
    process.env.QEL_COMPOSITING = compositing;
    const { value } = await runHost({ display: xvfb.display, script, userDirs, timeoutMs: 240000 });
    results[compositing] = value;
    console.log(`host under Xvfb, compositing ${compositing === "gl" ? "through GL (the web view's default)" : "off"}, ${FRAMES} frames:`);
    for (const r of value) console.log(`  ${r.name.padEnd(40)} mean ${r.mean.toFixed(1)} ms (${(1000 / r.mean).toFixed(1)} fps), median ${r.p50.toFixed(1)} ms, p95 ${r.p95.toFixed(1)} ms`);
    const floor = value[0];
    const tiles = value[1];
    const naive = value[2];
    const fps = 1000 / tiles.mean;
    const ratio = tiles.mean / floor.mean;
    console.log(`  stage pan from tiles: ${fps.toFixed(1)} fps, ${ratio.toFixed(2)}x the floor's frame time (goal 30 fps, or within 1.3x where the floor is slower: ${fps >= 30 || (floor.mean > 1000 / 30 && ratio <= 1.3) ? "met" : "missed"}); ${(naive.mean / tiles.mean).toFixed(1)}x faster than paintPage`);
  }
  const gl = results.gl[1].mean;
  const never = results.never[1].mean;
  console.log(`compositing off vs through GL, stage pan frame time: ${(gl / never).toFixed(2)}x faster off`);
} finally {
  delete process.env.QEL_COMPOSITING;
  await xvfb.stop();
}
