// A layer's export presets in headless Chromium: the dialog's choices saved as
// a preset of the selected layer (one undoable change), then run from the
// dialog into a download of the preset's type, scale and name.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { useBrowserSession } from "../support/browser_session.mjs";
import { exportedSize, signatureOf } from "../support/export_files.mjs";
import { pollUntil } from "../support/poll.mjs";

const session = useBrowserSession();
const work = mkdtempSync(join(tmpdir(), "qel-export-presets-e2e-"));

async function rectanglePage() {
  const page = await session.browser.newPage({ viewport: { width: 1440, height: 900 }, acceptDownloads: true });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(() => (window.__QEL_AUTOMATION__ = true));
  await page.goto(session.server.url);
  await page.getByTestId("new-document").click();
  await page.getByTestId("page-stage").waitFor();
  const box = await page.getByTestId("page-stage").boundingBox();
  const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
  await page.getByTestId("tool-rect").click();
  await page.mouse.move(x - 150, y - 100);
  await page.mouse.down();
  for (let i = 1; i <= 4; i++) await page.mouse.move(x - 150 + (150 * i) / 4, y - 100 + (100 * i) / 4);
  await page.mouse.up();
  await page.getByTestId("tool-select").click();
  await page.mouse.click(x - 75, y - 50);
  const rect = await pollUntil(
    () => page.evaluate(() => window.qelAutomation.currentDocument().nodes.find((n) => n.kind === "rect")),
    Boolean,
    { what: "the rectangle", timeoutMs: 30000 },
  );
  return { page, errors, rect, centre: [x - 75, y - 50] };
}

const presetsOf = (page) => page.evaluate(() => window.qelAutomation.currentDocument().nodes.find((n) => n.kind === "rect")?.exportPresets ?? null);

describe("layer export presets in the dialog", () => {
  test("the dialog's choices become a preset of the layer, which then exports under its own name; one undo removes it", async () => {
    const { page, errors, rect } = await rectanglePage();
    await page.keyboard.press("Control+Shift+E");
    await page.getByTestId("export-dialog").waitFor();
    assert.equal(await page.getByTestId("export-preset-run-0").count(), 0, "no presets yet");
    await page.getByTestId("export-format").selectOption("svg");
    assert.equal(await page.getByTestId("export-preset-save").isDisabled(), true, "an SVG is no raster preset");
    await page.getByTestId("export-format").selectOption("jpeg");
    await page.getByTestId("export-scale-2").click();
    await page.getByTestId("export-quality").selectOption("80");
    await page.getByTestId("export-preset-save").click();
    const saved = await pollUntil(() => presetsOf(page), (p) => Array.isArray(p) && p.length === 1, { what: "the saved preset", timeoutMs: 10000 });
    assert.deepEqual({ ...saved[0], id: undefined }, { id: undefined, type: "image/jpeg", scale: 2, suffix: "", quality: "0.8" });
    await page.getByTestId("export-preset-run-0").waitFor();
    if (process.env.QEL_EXPORT_KEEP) await page.getByTestId("export-dialog").screenshot({ path: join(process.env.QEL_EXPORT_KEEP, "export-presets-dialog.png") });

    // Running the preset ignores the dialog's own choices.
    await page.getByTestId("export-format").selectOption("png");
    await page.getByTestId("export-scale-1").click();
    const downloaded = page.waitForEvent("download");
    await page.getByTestId("export-preset-run-0").click();
    const download = await downloaded;
    assert.equal(download.suggestedFilename(), `${rect.name ?? "export"}@2x.jpg`);
    const path = join(work, download.suggestedFilename());
    await download.saveAs(path);
    assert.equal(signatureOf(new Uint8Array(readFileSync(path))), "jpeg");
    assert.deepEqual(exportedSize(path), { width: Math.round(rect.width * 2), height: Math.round(rect.height * 2) });
    await page.getByTestId("export-dialog").waitFor({ state: "detached" });

    await page.keyboard.press("Control+z");
    await pollUntil(() => presetsOf(page), (p) => p === null || (Array.isArray(p) && p.length === 0), { what: "the preset undone", timeoutMs: 10000 });
    const rectStill = await page.evaluate(() => window.qelAutomation.currentDocument().nodes.some((n) => n.kind === "rect"));
    assert.equal(rectStill, true, "the undo took back the preset only, not the rectangle");
    assert.deepEqual(errors, []);
    await page.close();
  });
});
