// The node painter in the real host's web view under Xvfb: a page with text,
// a shadow and per-pixel blend modes drawn with the engine's kernel, checked
// by pixel, saved as a picture to look at, and dissolve's dots compared with
// headless Chromium's: the pattern comes from the kernel, so both engines
// take the same pixels.
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { launchChromium } from "../support/chromium.mjs";
import { makeUserDirs, runHost } from "../support/host.mjs";
import { startUiServer } from "../support/ui_server.mjs";
import { startXvfb } from "../support/xvfb.mjs";
import { checkNodePaintCases, nodePaintCasesScript } from "./node_paint_cases.mjs";

const near = (got, want, tolerance, what) =>
  got.forEach((v, i) => assert.ok(Math.abs(v - want[i]) <= tolerance, `${what}: got [${got}], want [${want}] ± ${tolerance}`));

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(async () => {
  await xvfb?.stop();
});

async function inChromium() {
  const server = await startUiServer();
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    await page.addInitScript(() => (window.__QEL_AUTOMATION__ = true));
    await page.goto(server.url);
    return await page.evaluate(`(async () => { ${nodePaintCasesScript} })()`);
  } finally {
    await browser.close();
    await server.stop();
  }
}

describe("the node painter in the desktop host", () => {
  test("text, a shadow and custom blends over transparency as in Chromium, with the same dissolve dots", async () => {
    const { value } = await runHost({ display: xvfb.display, script: nodePaintCasesScript, userDirs: makeUserDirs(), timeoutMs: 90000 });
    checkNodePaintCases(value, near, "host web view");
    const folder = mkdtempSync(join(tmpdir(), "qel-node-paint-"));
    const picture = join(folder, "host.png");
    writeFileSync(picture, Buffer.from(value.png.split(",")[1], "base64"));
    console.log(`host picture: ${picture}`);
    const chromium = await inChromium();
    checkNodePaintCases(chromium, near, "Chromium");
    assert.equal(value.dissolveTaken, chromium.dissolveTaken, "dissolve takes the same pixels in both engines");
  });
});
