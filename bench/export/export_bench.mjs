// The export path on a 10 000-layer page at 2x (2880 × 1800), in headless
// Chromium and in the desktop host under Xvfb, each beside its peer in the
// same run (medians of several rounds):
//   - the whole PNG export (render, encode, write) against rendering the same
//     page plus the canvas's own toBlob("image/png"): goal within 1.25x;
//   - WebP at quality 0.9 in the host (libwebp in WebAssembly, as the web view
//     has no WebP encoder) against Chromium's own toBlob("image/webp"): goal
//     within 1.5x;
//   - the SVG writer against JSON.stringify of the page: goal within 3x.
// Needs the built UI (dist/) and host (build/qel-dozaze).
//
//   node bench/export/export_bench.mjs [--rounds N] [--no-host] [--svg-only]
//
// --svg-only runs the SVG pieces alone (quicker, and without the raster
// exports' memory churn around them).

import { launchChromium } from "../../e2e/support/chromium.mjs";
import { makeUserDirs, runHost } from "../../e2e/support/host.mjs";
import { startUiServer } from "../../e2e/support/ui_server.mjs";
import { startXvfb } from "../../e2e/support/xvfb.mjs";
import { pressKey, waitForWindow } from "../../e2e/support/x11.mjs";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const args = process.argv.slice(2);
const rounds = Number(args[args.indexOf("--rounds") + 1]) || 5;
const withHost = !args.includes("--no-host");
const svgOnly = args.includes("--svg-only");
const COUNT = 10_000;

const benchCall = (savePathExpression) => `
  const until = async (test, timeoutMs = 30000) => {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await test();
      if (value || Date.now() > deadline) return value;
      await new Promise((r) => setTimeout(r, 20));
    }
  };
  if (!(await until(() => window.qelExportBench))) throw new Error("the export benchmark kit did not load");
  const savePath = ${savePathExpression};
  return ${svgOnly ? `window.qelExportBench.runSvgBench({ count: ${COUNT}, rounds: ${rounds} })` : `window.qelExportBench.runExportBench({ count: ${COUNT}, rounds: ${rounds}, savePath })`};
`;

async function inChromium() {
  const server = await startUiServer();
  const browser = await launchChromium();
  try {
    const page = await browser.newPage({ acceptDownloads: true });
    await page.addInitScript(() => (window.__QEL_AUTOMATION__ = true));
    await page.goto(server.url);
    return await page.evaluate(`(async () => { ${benchCall("null")} })()`);
  } finally {
    await browser.close();
    await server.stop();
  }
}

async function inHost() {
  const xvfb = await startXvfb();
  try {
    const userDirs = makeUserDirs();
    mkdirSync(userDirs.env.XDG_CONFIG_HOME, { recursive: true });
    writeFileSync(join(userDirs.env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n');
    // The write goes to a path chosen in the host's own save dialog, answered here at the keyboard.
    const run = runHost({ display: xvfb.display, userDirs, timeoutMs: 600_000, script: benchCall(svgOnly ? "null" : "await window.qelExportBench.benchSavePath()") });
    if (!svgOnly) await pressKey(xvfb.display, await waitForWindow(xvfb.display, "Save file", 60_000), "Return");
    return (await run).value;
  } finally {
    await xvfb.stop();
  }
}

const ms = (v) => `${v.toFixed(0)} ms`;
const ratio = (a, b) => (a / b).toFixed(2);
const verdict = (r, goal) => (r <= goal ? "met" : "missed");

function svgLines(r) {
  console.log(`  SVG writer ${ms(r.svg)} (${ms(r.svgUnmeasured)} without measuring its 1 000 texts) vs JSON.stringify ${ms(r.json)}: ${ratio(r.svg, r.json)}x (goal within 3x: ${verdict(r.svg / r.json, 3)})`);
  console.log(`  SVG as the export makes it (pictures and rasters looked for, text measured) ${ms(r.svgExport)}: ${ratio(r.svgExport, r.json)}x JSON.stringify`);
}

function report(where, r) {
  if (svgOnly) {
    console.log(`${where}: ${COUNT} layers, SVG pieces only, median of ${rounds} rounds`);
    svgLines(r);
    return;
  }
  console.log(`${where}: ${r.width} × ${r.height}, ${COUNT} layers, median of ${rounds} rounds`);
  const png = r.pngExport / r.renderPlusToBlob;
  console.log(`  PNG export ${ms(r.pngExport)} vs render + toBlob ${ms(r.renderPlusToBlob)} (render alone ${ms(r.render)}, the export's write ${ms(r.write)}): ${ratio(r.pngExport, r.renderPlusToBlob)}x (goal within 1.25x: ${verdict(png, 1.25)})`);
  svgLines(r);
  console.log(`  WebP 0.9 through the export encoder ${ms(r.webp)} (${r.webpBytes} bytes); the canvas's own toBlob("image/webp") ${ms(r.canvasWebp)} gave ${r.canvasWebpType}`);
}

const chromium = await inChromium();
report("Chromium", chromium);
if (withHost) {
  const host = await inHost();
  report("Desktop host (web view)", host);
  const webp = host.webp / chromium.canvasWebp;
  if (!svgOnly) console.log(`WebP: host ${ms(host.webp)} vs Chromium's toBlob ${ms(chromium.canvasWebp)}: ${webp.toFixed(2)}x (goal within 1.5x: ${verdict(webp, 1.5)})`);
}
