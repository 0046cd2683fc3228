// The stage's painter in the running application (headless Chromium): a
// dragged rectangle is repainted only where it was and is, and that frame is
// exactly what a whole repaint draws; a pan is drawn and the render
// statistics on the automation hooks count it.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { useBrowserSession } from "../support/browser_session.mjs";
import { pollUntil } from "../support/poll.mjs";

const session = useBrowserSession();

async function newDesign() {
  const page = await session.browser.newPage({ viewport: { width: 1440, height: 900 } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(() => {
    window.__QEL_AUTOMATION__ = true;
  });
  await page.goto(session.server.url);
  await page.getByTestId("new-document").click();
  await page.getByTestId("page-stage").waitFor();
  return { page, errors };
}

const renderStats = (page) => page.evaluate(() => window.qelAutomation.renderStats());

/** A digest of every pixel of the stage canvas. */
function stagePixels(page) {
  return page.evaluate(async () => {
    const canvas = document.querySelector("[data-testid='page-stage']");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const digest = await crypto.subtle.digest("SHA-256", data);
    return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
  });
}

/** Waits until the stage has drawn `more` frames beyond `after`. */
function framesAfter(page, after, more = 1) {
  return pollUntil(() => renderStats(page), (s) => s !== null && s.frames >= after.frames + more, { what: "stage frames" });
}

async function drag(page, [x1, y1], [x2, y2]) {
  await page.mouse.move(x1, y1);
  await page.mouse.down();
  for (let i = 1; i <= 6; i++) await page.mouse.move(x1 + ((x2 - x1) * i) / 6, y1 + ((y2 - y1) * i) / 6);
  await page.mouse.up();
}

describe("the stage painter in the application", () => {
  test("a dragged rectangle is repainted in place, and the frame equals a whole repaint", async () => {
    const { page, errors } = await newDesign();
    const box = await page.getByTestId("page-stage").boundingBox();
    const cx = box.x + box.width / 2;
    const cy = box.y + box.height / 2;
    await page.getByTestId("tool-rect").click();
    await drag(page, [cx - 80, cy - 60], [cx + 80, cy + 60]);
    let stats = await framesAfter(page, { frames: 0 });
    const before = stats;
    // Press inside the drawn rectangle and move it.
    await drag(page, [cx, cy], [cx + 50, cy + 40]);
    stats = await pollUntil(() => renderStats(page), (s) => s.partialPaints > before.partialPaints, { what: "a partial repaint" });
    // Let the last frame land, then read what the stage shows.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const partial = await stagePixels(page);
    const settled = await renderStats(page);
    // A theme change asks for a whole repaint of the same picture.
    await page.evaluate(() => window.qelAutomation.dispatchAppEvent("qel:theme-changed"));
    const whole = await framesAfter(page, settled);
    assert.ok(whole.fullDocumentPaints > settled.fullDocumentPaints, "the theme change repainted the whole stage");
    assert.equal(await stagePixels(page), partial);
    const dir = join(tmpdir(), "qel-render-stage");
    mkdirSync(dir, { recursive: true });
    await page.screenshot({ path: join(dir, "dragged.png") });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a wheel pan repaints the stage and the statistics count frames and their times", async () => {
    const { page, errors } = await newDesign();
    const box = await page.getByTestId("page-stage").boundingBox();
    const start = await framesAfter(page, { frames: 0 });
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let i = 0; i < 5; i++) await page.mouse.wheel(0, 40);
    const stats = await framesAfter(page, start, 2);
    assert.ok(stats.frameTimes.count > 0 && stats.frameTimes.p95 >= stats.frameTimes.p50);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
