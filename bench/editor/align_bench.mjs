// Align left and even gaps on 10 000 selected of 20 000 rectangles in headless
// Chromium, as the editor does them (layout items from visual bounds, moves,
// descendants, one history entry), beside one immutable pass writing the same
// positions; the fastest round of each and the median in brackets, and the
// ratio (goal: within 3x).
//
//   node bench/editor/align_bench.mjs

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build, preview } from "vite";
import { launchChromium } from "../../e2e/support/chromium.mjs";

const root = fileURLToPath(new URL("../../", import.meta.url));
const PAGE = "bench/editor/align_bench_page.html";
const ROUNDS = 15;
const outDir = mkdtempSync(join(tmpdir(), "qel-align-bench-"));
await build({ root, configFile: false, logLevel: "silent", build: { outDir, emptyOutDir: true, target: "es2022", rollupOptions: { input: join(root, PAGE) } } });
const server = await preview({ root, configFile: false, logLevel: "silent", build: { outDir }, preview: { host: "127.0.0.1", port: 0 } });
const browser = await launchChromium();
const best = (values) => Math.min(...values);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.httpServer.address().port}/${PAGE}`);
  await page.waitForFunction(() => window.alignBench?.ready === true, null, { timeout: 60_000 });
  if (process.env.ALIGN_PARTS) console.log(await page.evaluate(() => window.alignBench.parts(10)));
  console.log(`10 000 selected of 20 000 rectangles, ${ROUNDS} rounds each (fastest, median in brackets):`);
  for (const [kind, name] of [["alignLeft", "align left"], ["distributeGaps", "even horizontal gaps"]]) {
    const r = await page.evaluate(([k, n]) => window.alignBench.bench(k, n), [kind, ROUNDS]);
    const ratio = best(r.editor) / best(r.peer);
    console.log(
      `  ${name.padEnd(22)} editor ${best(r.editor).toFixed(1)} ms (${median(r.editor).toFixed(1)}), ${r.entries} history entry; ` +
        `one immutable pass ${best(r.peer).toFixed(1)} ms (${median(r.peer).toFixed(1)}); editor / pass ${ratio.toFixed(2)}x (goal within 3x: ${ratio <= 3 ? "met" : "missed"})`,
    );
  }
} finally {
  await browser.close();
  server.httpServer.close();
  rmSync(outDir, { recursive: true, force: true });
}
