// Layer and backdrop blurs painted by the page's own painter in headless
// Chromium, checked pixel by pixel, and against Chromium's own blur filter.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { useBrowserSession } from "../support/browser_session.mjs";
import { effectsCasesScript } from "../support/effects_page_cases.mjs";
import { checkBlurCases, checkPathCases, checkSurfaceCases } from "../support/effects_checks.mjs";
import { pathCasesScript, surfaceCasesScript } from "../support/effects_path_cases.mjs";

const session = useBrowserSession();

describe("blur effects in Chromium", () => {
  test("a soft layer blur without a dark fringe, scaled with the surface, a backdrop blur inside its box, close to the engine's own filter", async () => {
    const context = await session.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.addInitScript(() => (window.__QEL_AUTOMATION__ = true));
    await page.goto(session.server.url);
    const out = await page.evaluate(`(async () => { ${effectsCasesScript} })()`);
    checkBlurCases(out, { engine: "chromium" });
    // The same Gaussian as the engine's filter, within a few levels at every pixel of the edge.
    for (let i = 0; i < out.redRow.length; i++) {
      assert.ok(Math.abs(out.redRow[i][3] - out.filterRow[i][3]) <= 3, `pixel ${40 + i}: painter alpha ${out.redRow[i][3]}, filter alpha ${out.filterRow[i][3]}`);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("paths: arrowheads, a tapering width profile, a dot, soft and pressed brush lines, pen fill rules and stroke alignment", async () => {
    const context = await session.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.addInitScript(() => (window.__QEL_AUTOMATION__ = true));
    await page.goto(session.server.url);
    checkPathCases(await page.evaluate(`(async () => { ${pathCasesScript} })()`), { engine: "chromium" });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("glass, bevel, texture and noise on shapes, each on the shape's own pixels", async () => {
    const context = await session.browser.newContext({ viewport: { width: 1280, height: 800 } });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.addInitScript(() => (window.__QEL_AUTOMATION__ = true));
    await page.goto(session.server.url);
    checkSurfaceCases(await page.evaluate(`(async () => { ${surfaceCasesScript} })()`), { engine: "chromium" });
    assert.deepEqual(errors, []);
    await context.close();
  });
});
