// The layers and properties panels with 20 000 layers in headless Chromium:
// scrolling the layers list (each frame's own work and the frame intervals,
// beside a plain DOM list of every row), revealing a layer selected on the
// stage (frames until its row shows highlighted, and rows re-rendered per
// selection against re-rendering every row), and one fill change over 5 000
// selected layers (the panel's edit, and the same edit typed into the panel,
// beside one immutable pass writing the field).
//
//   node bench/panels/panels_bench.mjs

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build, preview } from "vite";
import { launchChromium } from "../../e2e/support/chromium.mjs";

const root = fileURLToPath(new URL("../../", import.meta.url));
const PAGE = "bench/panels/layers_bench_page.html";
const outDir = mkdtempSync(join(tmpdir(), "qel-panels-bench-"));
await build({ root, configFile: false, logLevel: "silent", esbuild: { jsx: "automatic" }, build: { outDir, emptyOutDir: true, target: "es2022", rollupOptions: { input: join(root, PAGE) } } });
const server = await preview({ root, configFile: false, logLevel: "silent", build: { outDir }, preview: { host: "127.0.0.1", port: 0 } });
const browser = await launchChromium();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
try {
  const page = await browser.newPage({ viewport: { width: 900, height: 820 } });
  await page.goto(`http://127.0.0.1:${server.httpServer.address().port}/${PAGE}`);
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="layer-row"]').length > 0, null, { timeout: 60_000 });

  const scroll = process.env.SKIP_SCROLL ? null : await page.evaluate(() => window.panelsBench.scrollBench(240));
  if (scroll) {
    console.log("layers list, 20 000 layers, scrolled 97 px a frame for 240 frames:");
    const line = (name, s) =>
      `  ${name.padEnd(24)} frame work p50 ${s.work.p50.toFixed(1)} ms, p95 ${s.work.p95.toFixed(1)} ms, max ${s.work.max.toFixed(1)} ms (${s.work.over16} of 16 ms or more); ` +
      `frame interval p50 ${s.p50.toFixed(1)} ms, p95 ${s.p95.toFixed(1)} ms, max ${s.max.toFixed(1)} ms (${s.over16} over 17.7 ms)`;
    console.log(line("virtual rows (panel)", scroll.panel));
    console.log(line("plain list of every row", scroll.peer));
    // An interval can never fall below the display's 16.7 ms, so the goal is read on each frame's own work
    // (from the frame's start through style, layout and paint); the intervals show whether any frame was missed.
    console.log(`  rows in the DOM: ${scroll.renderedRows} of 20 000; frame work p95 panel / plain: ${(scroll.panel.work.p95 / scroll.peer.work.p95).toFixed(2)}x; goal frame work under 16 ms p95: ${scroll.panel.work.p95 < 16 ? "met" : "missed"}; frames missed (interval over 17.7 ms): ${scroll.panel.over16}`);
  }

  const reveal = await page.evaluate(() => window.panelsBench.revealBench(60));
  const within = (n) => reveal.frames.filter((f) => f <= n).length;
  console.log("a layer selected on the stage, 60 random layers of 20 000 (row scrolled into view and highlighted):");
  console.log(`  frames until shown: within 1 frame ${within(1)}/60, within 2 frames ${within(2)}/60, median ${median(reveal.frames)}, max ${Math.max(...reveal.frames)}`);
  console.log(`  rows rendered per selection change that scrolls the list: median ${median(reveal.renders)} (the rows of the new place)`);
  const inView = await page.evaluate(() => window.panelsBench.inViewBench(40));
  console.log(`  rows rendered per selection change among rows in view: median ${median(inView.renders)}, max ${Math.max(...inView.renders)}; a naive list re-renders every row in view (${inView.visible}) or every row (20 000)`);

  const fill = await page.evaluate(() => window.panelsBench.fillBench(15));
  console.log("one fill change over 5 000 selected of 20 000 layers (fastest of 15 rounds, median in brackets):");
  console.log(`  panel's edit (patches and one history step) ${fill.panel.toFixed(1)} ms (${fill.panelMedian.toFixed(1)}), of which the per-layer patches ${fill.patching.toFixed(1)} ms; the editor writing a bare fill field ${fill.plainEngine.toFixed(1)} ms`);
  console.log(`  one immutable pass writing the same fields (fill list and mirrored fill) ${fill.peer.toFixed(1)} ms (${fill.peerMedian.toFixed(1)}); panel / pass ${(fill.panel / fill.peer).toFixed(1)}x (goal within 3x)`);

  // The same change typed into the panel's hex field, timed from Enter to the document holding it.
  await page.evaluate(() => window.panelsBench.selectFirst(5000));
  const hex = page.getByTestId("fill-0-colour-hex");
  await hex.waitFor();
  const typed = [];
  for (const colour of ["12ab34", "56cd78", "9a0b1c"]) {
    await hex.click();
    await hex.press("Control+a");
    await hex.pressSequentially(colour);
    const before = await page.evaluate(() => window.panelsBench.historyLength());
    const started = Date.now();
    await hex.press("Enter");
    await page.waitForFunction((c) => window.panelsBench.fillOf("n4999") === `#${c}`, colour);
    typed.push(Date.now() - started);
    const after = await page.evaluate(() => window.panelsBench.historyLength());
    if (after !== before + 1) throw new Error(`a typed fill made ${after - before} history steps`);
  }
  console.log(`  typed into the panel (Enter to the document changed, through the browser round trip): median ${median(typed)} ms, one history step each`);
} finally {
  await browser.close();
  server.httpServer.close();
  rmSync(outDir, { recursive: true, force: true });
}
