// The command palette's search per keystroke in headless Chromium: every
// entry of the palette plus 10 000 entries named like layers (a stress set),
// queries of 1 to 8 characters typed one character at a time, beside fuse.js
// with the palette's field weights and beside a plain `includes` scan of the
// same fields. Prints p50/p95 of each and the ratios (goals: p95 under 5 ms,
// at least 10× faster than fuse.js; the ratio to the scan is reported).
//
//   node bench/editor/palette_bench.mjs
//
import { build } from "esbuild";
import { fileURLToPath } from "node:url";
import { launchChromium } from "../../e2e/support/chromium.mjs";

const ROUNDS = 9;
const entry = fileURLToPath(new URL("./palette_bench_page.mjs", import.meta.url));
const bundle = await build({ entryPoints: [entry], bundle: true, format: "iife", platform: "browser", target: "chrome120", write: false, logLevel: "error" });

const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.setContent("<!doctype html><title>palette bench</title>");
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
  const result = await page.evaluate((rounds) => window.paletteBench(rounds), ROUNDS);
  const line = (name, r) => `  ${name.padEnd(34)} p50 ${r.p50.toFixed(3)} ms, p95 ${r.p95.toFixed(3)} ms, slowest ${r.max.toFixed(3)} ms (${r.found} results in all)`;
  console.log(`palette search per keystroke: ${result.entries} entries, ${result.queries} keystrokes of 1 to 8 characters, each the median of ${result.rounds} rounds`);
  console.log(line("palette (scoring, sections)", result.palette));
  console.log(line("fuse.js, the same weights (peer)", result.fuse));
  console.log(line("plain includes scan (peer)", result.scan));
  console.log(`  fuse.js / palette p95: ${(result.fuse.p95 / result.palette.p95).toFixed(1)}× (goal ≥ 10×); palette / scan p95: ${(result.palette.p95 / result.scan.p95).toFixed(1)}×; goal: palette p95 under 5 ms`);
} finally {
  await browser.close();
}
