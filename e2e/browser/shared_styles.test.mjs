// Shared styles in headless Chromium at 1440 × 900, by real pointer and key
// input: a paint style made from one square, applied to a second, updated from
// the second so that both change, renamed, and the update undone in one step.
// Screenshots go to a temporary folder named in the output.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { useBrowserSession } from "../support/browser_session.mjs";
import { documentOf, historyNames, openNewDesign, screenOf, settled, stageState } from "../support/stage_page.mjs";
import { pollUntil } from "../support/poll.mjs";

const session = useBrowserSession();
const shots = mkdtempSync(join(tmpdir(), "qel-shared-styles-"));

async function newDesign() {
  const opened = await openNewDesign(session);
  // The whole page in view.
  await opened.page.keyboard.press("Shift+1");
  return opened;
}


async function drawSquare(page, x, y, size) {
  await settled(page);
  if ((await stageState(page)).tool !== "rect") await page.keyboard.press("r");
  await pollUntil(() => stageState(page), (s) => s.tool === "rect", { what: "the rectangle tool" });
  const [x1, y1] = await screenOf(page, x, y);
  const [x2, y2] = await screenOf(page, x + size, y + size);
  await page.mouse.move(x1, y1);
  await page.mouse.down();
  for (let i = 1; i <= 6; i++) await page.mouse.move(x1 + ((x2 - x1) * i) / 6, y1 + ((y2 - y1) * i) / 6);
  await page.mouse.up();
}

async function clickAt(page, x, y) {
  await settled(page);
  const [sx, sy] = await screenOf(page, x, y);
  await page.mouse.click(sx, sy);
}

async function typeInto(locator, text) {
  await locator.click();
  await locator.press("Control+a");
  await locator.pressSequentially(text);
  await locator.press("Enter");
}

/** The colour the stage shows at a page point. */
async function pixelAt(page, x, y) {
  await settled(page);
  const [sx, sy] = await screenOf(page, x, y);
  return page.evaluate(
    ({ sx, sy }) => {
      const canvas = document.querySelector('[data-testid="page-stage"]');
      const box = canvas.getBoundingClientRect();
      const scale = canvas.width / box.width;
      return [...canvas.getContext("2d").getImageData(Math.round((sx - box.left) * scale), Math.round((sy - box.top) * scale), 1, 1).data].slice(0, 3);
    },
    { sx, sy },
  );
}

const fills = async (page) => (await documentOf(page)).nodes.filter((n) => n.kind === "rect").map((n) => n.fill);

describe("shared styles, by hand", () => {
  test("a paint style made from one square, applied to another, updated so both change, one undo", async () => {
    const { page, errors } = await newDesign();
    await drawSquare(page, 100, 100, 120);
    await drawSquare(page, 320, 100, 120);
    await pollUntil(() => documentOf(page), (d) => d.nodes.filter((n) => n.kind === "rect").length === 2, { what: "two squares" });
    if ((await stageState(page)).tool !== "select") await page.keyboard.press("v");

    // The first square, orange, becomes the style's source and its first linked layer.
    await clickAt(page, 160, 160);
    await pollUntil(() => stageState(page), (s) => s.selection.length === 1, { what: "the first square selected" });
    await typeInto(page.getByTestId("fill-0-colour-hex"), "#f80");
    await pollUntil(() => fills(page), (f) => f[0] === "#ff8800", { what: "the orange fill" });
    const start = await historyNames(page);
    await page.getByTestId("style-paint-create").click();
    const created = await pollUntil(() => documentOf(page), (d) => (d.styles?.paint ?? []).length === 1, { what: "the paint style" });
    const style = created.styles.paint[0];
    assert.equal(style.value.fill, "#ff8800");
    assert.equal(created.nodes.find((n) => n.kind === "rect").styleIds?.paintId, style.id);
    assert.equal(await page.getByTestId("style-paint").inputValue(), style.id);

    // The second square takes the style from the list.
    await clickAt(page, 380, 160);
    await pollUntil(() => page.getByTestId("style-paint").inputValue(), (v) => v === "", { what: "the second square unlinked" });
    await page.getByTestId("style-paint").selectOption(style.id);
    await pollUntil(() => fills(page), (f) => f[1] === "#ff8800", { what: "the style applied to the second square" });

    // Its fill changed by hand, then the style updated from it: both squares follow.
    await typeInto(page.getByTestId("fill-0-colour-hex"), "#0a0");
    await pollUntil(() => fills(page), (f) => f[0] === "#ff8800" && f[1] === "#00aa00", { what: "the second square green" });
    await page.getByTestId("style-paint-update").click();
    await pollUntil(() => fills(page), (f) => f[0] === "#00aa00" && f[1] === "#00aa00", { what: "both squares green" });
    const names = (await historyNames(page)).slice(start.length);
    assert.deepEqual([names[0], names[1], names.at(-1)], ["style", "style", "style"], `entries after the orange fill: ${names.join(", ")}`);
    // Both are drawn green: the first square's paint list, which the painter draws, follows the style.
    assert.deepEqual(await pixelAt(page, 160, 190), [0, 170, 0]);
    assert.deepEqual(await pixelAt(page, 380, 190), [0, 170, 0]);
    await page.screenshot({ path: join(shots, "1-updated.png") });

    // Renamed with the name field and Enter, one more entry.
    await typeInto(page.getByTestId("style-paint-name"), "Brand green");
    await pollUntil(() => documentOf(page), (d) => d.styles.paint[0].name === "Brand green", { what: "the renamed style" });
    await page.keyboard.press("Control+z");
    await pollUntil(() => documentOf(page), (d) => d.styles.paint[0].name !== "Brand green", { what: "the rename undone" });

    // One more undo takes back the update alone: the first square is orange again, the second stays green.
    await page.keyboard.press("Control+z");
    await pollUntil(() => fills(page), (f) => f[0] === "#ff8800" && f[1] === "#00aa00", { what: "the update undone" });
    assert.equal((await documentOf(page)).styles.paint[0].value.fill, "#ff8800");
    assert.deepEqual(await pixelAt(page, 160, 190), [255, 136, 0]);
    assert.deepEqual(await pixelAt(page, 380, 190), [0, 170, 0]);
    await page.screenshot({ path: join(shots, "2-undone.png") });
    assert.deepEqual(errors, []);
    console.log(`screenshots: ${shots}`);
  });
});
