// Text layout of 2,000 wrapped paragraphs in headless Chromium (Debian's
// /usr/bin/chromium through playwright-core), in the bundled Inter: the text
// layout cold (empty cache, every line measured) and warm (every paragraph a
// cache hit), beside the browser's DOM layout of the same texts and widths.
// Prints medians of several rounds and the ratios; the goals are cold within
// 2x of the DOM and warm at least 50x faster than the DOM.
//
//   node bench/text/text_layout_bench.mjs

import { build } from "esbuild";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { fileURLToPath } from "node:url";

import { launchChromium } from "../../e2e/support/chromium.mjs";

const root = fileURLToPath(new URL("../../", import.meta.url));
const PARAGRAPHS = 2000;
const ROUNDS = 7;

const bundled = await build({
  entryPoints: [fileURLToPath(new URL("./text_layout_bench_page.ts", import.meta.url))],
  define: { PARAGRAPHS: String(PARAGRAPHS), ROUNDS: String(ROUNDS) },
  bundle: true,
  format: "esm",
  platform: "browser",
  target: "es2022",
  write: false,
  logLevel: "error",
});
const interLatin = readFileSync(`${root}node_modules/@fontsource-variable/inter/files/inter-latin-wght-normal.woff2`);
const page = `<!doctype html><meta charset="utf-8">
<style>@font-face { font-family: "Inter"; src: url(/inter.woff2) format("woff2"); font-weight: 100 900; }</style>
<body><script type="module" src="/bench.js"></script></body>`;
const files = {
  "/": ["text/html", page],
  "/bench.js": ["text/javascript", bundled.outputFiles[0].text],
  "/inter.woff2": ["font/woff2", interLatin],
};
const server = createServer((request, response) => {
  const file = files[/** @type {keyof typeof files} */ (new URL(request.url ?? "/", "http://127.0.0.1").pathname)];
  if (!file) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { "Content-Type": file[0] }).end(file[1]);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(undefined)));
const browser = await launchChromium();
try {
  const tab = await browser.newPage();
  const address = server.address();
  await tab.goto(`http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}/`);
  await tab.waitForFunction(() => typeof (/** @type {any} */ (window)).runTextBench === "function");
  const r = await tab.evaluate(() => (/** @type {any} */ (window)).runTextBench());
  console.log(`text layout of ${PARAGRAPHS} wrapped paragraphs in Inter, headless Chromium, median of ${ROUNDS} rounds:`);
  console.log(`  text layout cold ${r.cold.toFixed(1)} ms (${r.lines} lines), warm ${r.warm.toFixed(2)} ms; DOM layout ${r.dom.toFixed(1)} ms (${r.domLines} lines)`);
  console.log(`  cold / DOM: ${(r.cold / r.dom).toFixed(2)}x (goal: within 2x: ${r.cold / r.dom <= 2 ? "met" : "missed"})`);
  console.log(`  DOM / warm: ${(r.dom / r.warm).toFixed(0)}x faster warm (goal: at least 50x: ${r.dom / r.warm >= 50 ? "met" : "missed"})`);
} finally {
  await browser.close();
  server.close();
}
