// Path operations and align in headless Chromium at 1440 × 900, by real pointer
// and key input only: two squares drawn with the rectangle tool are united by
// key into one path and the union undone; the same squares combined from the
// selection toolbar into a boolean node that is drawn as one outline; three
// squares aligned by a button of the properties panel and by an Alt key, each
// one Align entry, and undone. Screenshots go to a temporary folder named in
// the output.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { useBrowserSession } from "../support/browser_session.mjs";
import { documentOf, historyNames, openNewDesign, screenOf, settled, stageState } from "../support/stage_page.mjs";
import { pollUntil } from "../support/poll.mjs";

const session = useBrowserSession();
const shots = mkdtempSync(join(tmpdir(), "qel-path-operations-"));

async function newDesign() {
  const opened = await openNewDesign(session);
  // The whole page in view.
  await opened.page.keyboard.press("Shift+1");
  return opened;
}


async function drag(page, from, to, steps = 6) {
  await settled(page);
  const [x1, y1] = await screenOf(page, ...from);
  const [x2, y2] = await screenOf(page, ...to);
  await page.mouse.move(x1, y1);
  await page.mouse.down();
  for (let i = 1; i <= steps; i++) await page.mouse.move(x1 + ((x2 - x1) * i) / steps, y1 + ((y2 - y1) * i) / steps);
  await page.mouse.up();
}

/** Draws squares with the rectangle tool (R, then a drag each) and returns the new rectangles. */
async function drawSquares(page, squares) {
  const before = (await documentOf(page)).nodes.length;
  for (const [x, y, size] of squares) {
    // The tool may stay on after a shape; pressing its key again would switch back.
    if ((await stageState(page)).tool !== "rect") await page.keyboard.press("r");
    await pollUntil(() => stageState(page), (s) => s.tool === "rect", { what: "the rectangle tool" });
    await drag(page, [x, y], [x + size, y + size]);
  }
  const nodes = await pollUntil(() => documentOf(page), (doc) => doc.nodes.length === before + squares.length, { what: "the drawn squares" });
  return nodes.nodes.slice(before);
}

const near = (a, b, what) => assert.ok(Math.abs(a - b) < 1e-6, `${what}: ${a} is not ${b}`);
const rects = async (page) => (await documentOf(page)).nodes.filter((n) => n.kind === "rect");

/** The colour at a page point in a screenshot of the whole window. */
async function pixelAt(page, x, y) {
  const [sx, sy] = await screenOf(page, x, y);
  return page.evaluate(
    async ({ sx, sy }) => {
      const canvas = document.querySelector('[data-testid="page-stage"]');
      const box = canvas.getBoundingClientRect();
      const ctx = canvas.getContext("2d");
      const scale = canvas.width / box.width;
      return [...ctx.getImageData(Math.round((sx - box.left) * scale), Math.round((sy - box.top) * scale), 1, 1).data];
    },
    { sx, sy },
  );
}

describe("path operations and align, by hand", () => {
  test("two squares united by key, the union undone, then combined from the selection toolbar", async () => {
    const { page, errors } = await newDesign();
    const drawn = await drawSquares(page, [[100, 100, 120], [160, 160, 120]]);
    assert.deepEqual(drawn.map((n) => n.kind), ["rect", "rect"]);
    await page.keyboard.press("v");
    await page.keyboard.press("Control+a");
    await page.getByTestId("selection-toolbar").waitFor();
    const start = await historyNames(page);

    await page.keyboard.press("Control+Alt+u");
    const united = await pollUntil(() => documentOf(page), (doc) => doc.nodes.some((n) => n.kind === "path"), { what: "the united path" });
    assert.equal(united.nodes.length, 1, "both squares became one path");
    const path = united.nodes[0];
    assert.equal(path.pen, true);
    assert.ok(path.id.startsWith("bool-"));
    // The union spans both squares' box.
    const span = (axis, size) => Math.max(...drawn.map((n) => n[axis] + n[size])) - Math.min(...drawn.map((n) => n[axis]));
    assert.ok(Math.abs(path.width - span("x", "width")) < 1e-6 && Math.abs(path.height - span("y", "height")) < 1e-6, `${path.width} × ${path.height}`);
    assert.equal(path.fill, drawn[0].fill);
    assert.deepEqual((await historyNames(page)).slice(start.length), ["booleanUnion"]);
    await settled(page);
    await page.screenshot({ path: join(shots, "1-united.png") });

    await page.keyboard.press("Control+z");
    await pollUntil(() => rects(page), (r) => r.length === 2, { what: "the squares back" });
    assert.deepEqual(await historyNames(page), start);

    // The toolbar's union makes a boolean node holding both squares, drawn as one outline.
    await page.keyboard.press("Control+a");
    await page.getByTestId("selection-toolbar-union").click();
    const combined = await pollUntil(() => documentOf(page), (doc) => doc.nodes.some((n) => n.kind === "boolean"), { what: "the boolean node" });
    const boolean = combined.nodes.find((n) => n.kind === "boolean");
    assert.deepEqual(combined.nodes.filter((n) => n.parentId === boolean.id).map((n) => n.kind), ["rect", "rect"]);
    assert.equal(boolean.operation, "union");
    assert.deepEqual((await historyNames(page)).slice(start.length), ["boolean"]);
    await settled(page);
    const inside = await pixelAt(page, 130, 130);
    const outside = await pixelAt(page, 250, 120);
    assert.notDeepEqual(inside, outside, "the boolean's outline is filled and the corner it leaves out is not");
    await page.screenshot({ path: join(shots, "2-combined.png") });

    assert.deepEqual(errors, []);
    await page.close();
  });

  test("three squares aligned by a button and by a key, each one entry, undone", async () => {
    const { page, errors } = await newDesign();
    await drawSquares(page, [[100, 100, 60], [260, 200, 80], [420, 320, 40]]);
    await page.keyboard.press("v");
    await page.keyboard.press("Control+a");
    const section = page.getByTestId("align-section");
    await section.waitFor();
    // The last square drawn was selected alone; with all three the distribute buttons come on.
    await pollUntil(() => page.getByTestId("distribute-gaps-horizontal").isDisabled(), (disabled) => disabled === false, { what: "distribute enabled for three" });
    const start = await historyNames(page);
    const before = await rects(page);
    const lefts = before.map((n) => n.x);

    await page.getByTestId("align-left").click();
    let now = await pollUntil(() => rects(page), (r) => r.every((n) => Math.abs(n.x - r[0].x) < 1e-6), { what: "the left edges aligned" });
    near(now[0].x, Math.min(...lefts), "the common left edge");
    assert.deepEqual((await historyNames(page)).slice(start.length), ["align"]);
    await settled(page);
    await page.screenshot({ path: join(shots, "3-aligned-left.png") });

    // Alt+D aligns the right edges; the widest square's right edge is where they all end.
    await page.keyboard.press("Alt+d");
    now = await pollUntil(() => rects(page), (r) => r.every((n) => Math.abs(n.x + n.width - (r[0].x + r[0].width)) < 1e-6), { what: "the right edges aligned" });
    near(now[0].x + now[0].width, Math.min(...lefts) + Math.max(...before.map((n) => n.width)), "the common right edge");
    assert.deepEqual((await historyNames(page)).slice(start.length), ["align", "align"]);
    await settled(page);
    await page.screenshot({ path: join(shots, "4-aligned-right.png") });

    await page.keyboard.press("Control+z");
    await page.keyboard.press("Control+z");
    await pollUntil(() => rects(page), (r) => r.every((n, i) => Math.abs(n.x - lefts[i]) < 1e-6), { what: "the squares back" });
    assert.deepEqual(await historyNames(page), start);

    // The gap field: a gap typed in packs the squares along the axis they spread most in, one entry;
    // scrubbing its label sets another gap, one entry more.
    const gapsOf = (r, x = "x", width = "width") => {
      const sorted = [...r].sort((a, b) => a[x] - b[x]);
      return sorted.slice(1).map((n, i) => n[x] - (sorted[i][x] + sorted[i][width]));
    };
    const gapInput = page.getByTestId("align-gap-input");
    // Back where they were drawn, the squares spread most from left to right.
    await pollUntil(() => gapInput.getAttribute("aria-label"), (name) => name === "Horizontal gap", { what: "the gap field on the horizontal axis" });
    await gapInput.click();
    await gapInput.press("Control+a");
    await gapInput.pressSequentially("10");
    await gapInput.press("Enter");
    now = await pollUntil(() => rects(page), (r) => gapsOf(r).every((g) => Math.abs(g - 10) <= 1), { what: "gaps of 10" });
    assert.deepEqual((await historyNames(page)).slice(start.length), ["align"]);
    // Packed side by side, the squares now spread most from top to bottom: the field works vertically.
    await pollUntil(() => gapInput.getAttribute("aria-label"), (name) => name === "Vertical gap", { what: "the gap field on the vertical axis" });
    const label = await page.getByTestId("align-gap-label").boundingBox();
    await page.mouse.move(label.x + label.width / 2, label.y + label.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) await page.mouse.move(label.x + label.width / 2 + i * 6, label.y + label.height / 2);
    await page.mouse.up();
    now = await pollUntil(() => rects(page), (r) => gapsOf(r, "y", "height").every((g) => g > 20), { what: "wider vertical gaps after the scrub" });
    const scrubbed = gapsOf(now, "y", "height");
    assert.ok(Math.abs(scrubbed[0] - scrubbed[1]) <= 1, `equal gaps after the scrub: ${scrubbed}`);
    assert.deepEqual((await historyNames(page)).slice(start.length), ["align", "align"]);
    await settled(page);
    await page.screenshot({ path: join(shots, "5-gap.png") });
    // Escape leaves the field, so the undo keys reach the page rather than the field's text.
    await gapInput.press("Escape");
    await page.keyboard.press("Control+z");
    await page.keyboard.press("Control+z");
    await pollUntil(() => rects(page), (r) => r.every((n, i) => Math.abs(n.x - lefts[i]) < 1e-6), { what: "the squares back again" });

    // Two layers: distributing needs three, and says so.
    await page.keyboard.press("Escape");
    const [first, second] = await rects(page);
    const [x1, y1] = await screenOf(page, first.x + 5, first.y + 5);
    const [x2, y2] = await screenOf(page, second.x + 5, second.y + 5);
    await page.mouse.click(x1, y1);
    await page.mouse.click(x2, y2, { modifiers: ["Shift"] });
    await page.getByTestId("align-need-three").waitFor();
    assert.equal(await page.getByTestId("distribute-gaps-horizontal").isDisabled(), true);
    // One layer on the page: the align buttons are disabled and its key moves nothing.
    await page.mouse.click(x1, y1);
    await pollUntil(() => page.getByTestId("align-left").isDisabled(), (disabled) => disabled === true, { what: "align disabled for one layer" });
    await page.keyboard.press("Alt+d");
    await settled(page);
    assert.deepEqual(await historyNames(page), start);

    assert.deepEqual(errors, []);
    console.log(`screenshots: ${shots}`);
    await page.close();
  });
});
