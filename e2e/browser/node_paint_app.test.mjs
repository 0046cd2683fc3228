// Blend modes in the running application in headless Chromium, by real input:
// two rectangles drawn with the R key, the upper one's blend mode chosen in
// the properties panel, the stage's own pixels read from screenshots.
// Subtract over the lower rectangle is black and over the page's transparency
// the fill as it is; dissolve at half opacity shows about half its pixels, the
// same after a repaint; each change is one undo step.
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, test } from "node:test";
import { useBrowserSession } from "../support/browser_session.mjs";
import { decodePng } from "../support/png_pixels.mjs";
import { pollUntil } from "../support/poll.mjs";

const session = useBrowserSession();
const shots = mkdtempSync(join(tmpdir(), "qel-node-paint-app-"));

const stageState = (page) => page.evaluate(() => window.qelAutomation.stage());
const documentOf = (page) => page.evaluate(() => window.qelAutomation.currentDocument());
const settled = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

async function screenOf(page, x, y) {
  const { camera, stage } = await stageState(page);
  return [stage.left + camera.panX + x * camera.zoom, stage.top + camera.panY + y * camera.zoom];
}

/** The stage's pixels over a document rectangle, from a screenshot of the page. */
async function stagePixels(page, name, x, y, width, height) {
  await settled(page);
  const [left, top] = await screenOf(page, x, y);
  const bytes = await page.screenshot({ clip: { x: left, y: top, width, height } });
  writeFileSync(join(shots, `${name}.png`), bytes);
  return decodePng(bytes);
}

describe("blend modes in the application", () => {
  test("a rectangle's blend mode chosen in the properties panel changes the stage's pixels as the kernel blends them", async () => {
    const page = await session.browser.newPage({ viewport: { width: 1440, height: 900 } });
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.addInitScript(() => (window.__QEL_AUTOMATION__ = true));
    await page.goto(session.server.url);
    await page.getByTestId("new-document").click();
    await page.getByTestId("page-stage").waitFor();
    await pollUntil(() => stageState(page), (s) => s !== null && s.stage !== null, { what: "the stage" });
    await page.keyboard.press("Shift+0");
    await pollUntil(() => stageState(page), (s) => s.camera.zoom === 1, { what: "100 % zoom" });

    // The middle button pans the page's origin to just inside the rulers.
    const { stage } = await stageState(page);
    const [ox, oy] = await screenOf(page, 0, 0);
    const [mx, my] = [stage.left + stage.width / 2, stage.top + stage.height / 2];
    await page.mouse.move(mx, my);
    await page.mouse.down({ button: "middle" });
    await page.mouse.move(mx + stage.left + 60 - ox, my + stage.top + 60 - oy, { steps: 4 });
    await page.mouse.up({ button: "middle" });
    await page.screenshot({ path: join(shots, "start.png") });

    // Rectangle A, then rectangle B overlapping its lower right part.
    const draw = async (x, y, width, height) => {
      await page.keyboard.press("r");
      const [x1, y1] = await screenOf(page, x, y);
      const [x2, y2] = await screenOf(page, x + width, y + height);
      await page.mouse.move(x1, y1);
      await page.mouse.down();
      for (let i = 1; i <= 6; i++) await page.mouse.move(x1 + ((x2 - x1) * i) / 6, y1 + ((y2 - y1) * i) / 6);
      await page.mouse.up();
      return (await documentOf(page)).nodes.at(-1);
    };
    const a = await draw(100, 100, 200, 160);
    const b = await draw(200, 180, 200, 160);
    assert.equal((await documentOf(page)).nodes.length, 2);
    assert.equal(b.fill, a.fill);
    const fill = [1, 3, 5].map((i) => Number.parseInt(b.fill.slice(i, i + 2), 16));
    const isFill = (p) => p.slice(0, 3).every((v, i) => Math.abs(v - fill[i]) <= 3);

    // Subtract: over A the fill minus itself, black; where B lies over the page's transparency, the fill as it is.
    await page.getByTestId("layer-blend").selectOption("subtract");
    await pollUntil(() => documentOf(page), (d) => d.nodes.at(-1).blendMode === "subtract", { what: "subtract stored" });
    const overA = await stagePixels(page, "subtract-over-a", 230, 200, 40, 40);
    await page.screenshot({ path: join(shots, "app-subtract.png") });
    assert.deepEqual(overA.pixel(20, 20), [0, 0, 0, 255], "subtract over the opaque rectangle");
    const overNothing = await stagePixels(page, "subtract-over-transparency", 330, 290, 40, 40);
    assert.ok(isFill(overNothing.pixel(21, 21)), `subtract over transparency shows the fill: ${overNothing.pixel(21, 21)}`);

    // Dissolve at half opacity over transparency: about half the pixels are the fill at full strength.
    await page.getByTestId("layer-blend").selectOption("dissolve");
    const opacity = page.getByTestId("layer-opacity").locator("input");
    await opacity.fill("50");
    await opacity.press("Enter");
    await pollUntil(() => documentOf(page), (d) => d.nodes.at(-1).blendMode === "dissolve" && Math.abs(d.nodes.at(-1).opacity - 0.5) < 1e-9, { what: "dissolve at 50 %" });
    await page.keyboard.press("Escape");
    const dots = await stagePixels(page, "dissolve", 320, 280, 60, 60);
    await page.screenshot({ path: join(shots, "app-dissolve.png") });
    let taken = 0;
    for (let y = 0; y < 60; y++) for (let x = 0; x < 60; x++) if (isFill(dots.pixel(x, y))) taken++;
    assert.ok(taken > 3600 * 0.4 && taken < 3600 * 0.6, `${taken} of 3600 pixels taken`);
    // A pan and back repaints the stage: the same dots.
    const before = (await stageState(page)).camera;
    await page.mouse.move(700, 450);
    await page.mouse.wheel(0, 40);
    await pollUntil(() => stageState(page), (st) => st.camera.panY !== before.panY, { what: "the pan" });
    await page.mouse.wheel(0, -40);
    await pollUntil(() => stageState(page), (st) => st.camera.panX === before.panX && st.camera.panY === before.panY, { what: "the camera back" });
    const again = await stagePixels(page, "dissolve-again", 320, 280, 60, 60);
    let same = 0;
    for (let y = 0; y < 60; y++) for (let x = 0; x < 60; x++) if (again.pixel(x, y).every((v, i) => v === dots.pixel(x, y)[i])) same++;
    assert.equal(same, 3600, "the dots stay where they were");

    await page.keyboard.press("Control+z");
    await pollUntil(() => documentOf(page), (d) => d.nodes.at(-1).opacity === 1 && d.nodes.at(-1).blendMode === "dissolve", { what: "the opacity undone, one step" });
    await page.keyboard.press("Control+z");
    await pollUntil(() => documentOf(page), (d) => d.nodes.at(-1).blendMode === "subtract", { what: "dissolve undone" });
    console.log(`screenshots: ${shots}`);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
