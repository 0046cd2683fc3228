// The pen in headless Chromium at 1440 × 900, by real pointer and key input
// only: a path drafted with clicks, a drag and a finishing double click;
// undo and redo while drafting; the path edited (an anchor dragged) after a
// double click with the select tool, and the edit undone. The document, the
// pen's state and the history are checked after each step; screenshots go to
// a temporary folder named in the output.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { useBrowserSession } from "../support/browser_session.mjs";
import { documentOf, historyNames, openNewDesign, screenOf, settled, stageState } from "../support/stage_page.mjs";
import { pollUntil } from "../support/poll.mjs";

const session = useBrowserSession();
const shots = mkdtempSync(join(tmpdir(), "qel-pen-"));

async function newDesign() {
  const opened = await openNewDesign(session);
  await pollUntil(() => opened.page.evaluate(() => window.qelAutomation.pen()), (p) => p?.ready === true, { what: "the pen's geometry kernel" });
  return opened;
}

const penState = (page) => page.evaluate(() => window.qelAutomation.pen());

async function click(page, x, y) {
  await settled(page);
  const [sx, sy] = await screenOf(page, x, y);
  await page.mouse.click(sx, sy);
}

async function drag(page, from, to, steps = 8) {
  await settled(page);
  const [x1, y1] = await screenOf(page, ...from);
  const [x2, y2] = await screenOf(page, ...to);
  await page.mouse.move(x1, y1);
  await page.mouse.down();
  for (let i = 1; i <= steps; i++) await page.mouse.move(x1 + ((x2 - x1) * i) / steps, y1 + ((y2 - y1) * i) / steps);
  await page.mouse.up();
}

/** Where a pen node's anchors show on the page (the node is not turned). */
function pageAnchors(node) {
  const sx = node.baseWidth ? node.width / node.baseWidth : 1;
  const sy = node.baseHeight ? node.height / node.baseHeight : 1;
  return node.points.map((p) => ({ x: node.x + p.x * sx, y: node.y + p.y * sy, in: p.in, out: p.out, close: p.close === true }));
}

const penNodes = async (page) => (await documentOf(page)).nodes.filter((n) => n.kind === "path" && n.pen === true);
/** Pointer positions reach the page quantised (a few hundred-thousandths of a pixel), so a point the pointer placed is compared to a thousandth. */
const POINTER_TOLERANCE = 1e-3;
const near = (a, b, what, tolerance = 1e-6) => assert.ok(Math.abs(a - b) <= tolerance, `${what}: ${a} is not ${b}`);

describe("the pen, by hand", () => {
  test("a path drafted, drafts undone anchor by anchor, the path edited and the edit undone", async () => {
    const { page, errors } = await newDesign();
    await page.keyboard.press("Shift+0");
    await page.keyboard.press("p");
    assert.equal((await stageState(page)).tool, "pen");
    const start = await historyNames(page);

    // Two clicks, a drag that pulls handles out of the third anchor, and a double click that adds the fourth and finishes.
    await click(page, 350, 200);
    await click(page, 550, 200);
    await drag(page, [550, 400], [610, 400]);
    let pen = await penState(page);
    assert.equal(pen.draft.anchors.length, 3);
    assert.deepEqual(pen.draft.anchors[2].out, [60, 0]);
    assert.deepEqual(pen.draft.anchors[2].in, [-60, 0]);
    await settled(page);
    await page.screenshot({ path: join(shots, "1-drafting.png") });
    const [dx, dy] = await screenOf(page, 350, 400);
    await page.mouse.dblclick(dx, dy);
    await pollUntil(() => penNodes(page), (nodes) => nodes.length === 1, { what: "the committed path" });
    const [path] = await penNodes(page);
    const anchors = pageAnchors(path);
    assert.equal(anchors.length, 4, "the double click's second press added no anchor");
    assert.deepEqual(anchors.map((a) => [Math.round(a.x), Math.round(a.y)]), [[350, 200], [550, 200], [550, 400], [350, 400]]);
    assert.equal(path.fill, path.stroke);
    assert.equal(path.fillOpacity, 0.85);
    assert.deepEqual((await historyNames(page)).slice(start.length), ["pen"]);
    assert.equal((await penState(page)).draft, null);

    // A second draft: undo takes back its last anchor and leaves the history alone; redo does nothing; Escape drops it.
    await click(page, 800, 200);
    await click(page, 900, 250);
    await click(page, 850, 350);
    const beforeUndo = await historyNames(page);
    await page.keyboard.press("Control+z");
    pen = await penState(page);
    assert.deepEqual(pen.draft.anchors.map((a) => [Math.round(a.x * 1e6) / 1e6, Math.round(a.y * 1e6) / 1e6]), [[800, 200], [900, 250]]);
    assert.deepEqual(await historyNames(page), beforeUndo);
    assert.equal((await penNodes(page)).length, 1, "the undo left the committed path alone");
    await page.keyboard.press("Control+Shift+z");
    assert.equal((await penState(page)).draft.anchors.length, 2);
    await page.keyboard.press("Escape");
    assert.equal((await penState(page)).draft, null);
    assert.deepEqual(await historyNames(page), beforeUndo);

    // The select tool's double click on the path edits it; a drag moves the pressed anchor by the pointer's travel.
    await page.keyboard.press("v");
    await click(page, 1000, 700);
    const [ix, iy] = await screenOf(page, 450, 300);
    await page.mouse.dblclick(ix, iy);
    await pollUntil(() => penState(page), (p) => p.edit?.nodeId === path.id, { what: "edit mode on the path" });
    await page.getByTestId("pen-edit-bar").waitFor();
    const beforeEdit = await historyNames(page);
    await drag(page, [550, 200], [590, 160]);
    const edited = pageAnchors((await penNodes(page))[0]);
    near(edited[1].x, 590, "moved anchor x", POINTER_TOLERANCE);
    near(edited[1].y, 160, "moved anchor y", POINTER_TOLERANCE);
    for (const i of [0, 2, 3]) {
      near(edited[i].x, anchors[i].x, `anchor ${i} x`);
      near(edited[i].y, anchors[i].y, `anchor ${i} y`);
    }
    assert.deepEqual((await historyNames(page)).slice(beforeEdit.length), ["pen"]);
    assert.deepEqual((await penState(page)).edit.selected, [1]);
    await settled(page);
    await page.screenshot({ path: join(shots, "2-edited.png") });

    // Undo puts the anchor back and ends editing.
    await page.keyboard.press("Control+z");
    await pollUntil(async () => pageAnchors((await penNodes(page))[0]), (a) => Math.abs(a[1].x - 550) < 1e-6 && Math.abs(a[1].y - 200) < 1e-6, { what: "the anchor back" });
    assert.equal((await penState(page)).edit, null);
    assert.deepEqual(await historyNames(page), beforeEdit);
    await settled(page);
    await page.screenshot({ path: join(shots, "3-undone.png") });

    assert.deepEqual(errors, []);
    console.log(`screenshots: ${shots}`);
    await page.close();
  });

  test("a Ctrl press with the pen edits the selected path, a midpoint press inserts and drags an anchor, Done ends editing", async () => {
    const { page, errors } = await newDesign();
    await page.keyboard.press("Shift+0");
    await page.keyboard.press("p");
    await click(page, 350, 200);
    await click(page, 550, 200);
    await click(page, 550, 400);
    await page.keyboard.press("Enter");
    await pollUntil(() => penNodes(page), (nodes) => nodes.length === 1, { what: "the committed path" });
    const [path] = await penNodes(page);
    assert.deepEqual((await stageState(page)).selection, [path.id]);
    const start = await historyNames(page);

    // Ctrl held: the press on an anchor of the selected path edits it instead of starting a draft.
    await page.keyboard.down("Control");
    await drag(page, [550, 200], [600, 220]);
    await page.keyboard.up("Control");
    assert.equal((await penState(page)).edit?.nodeId, path.id);
    assert.equal((await penState(page)).draft, null);
    let anchors = pageAnchors((await penNodes(page))[0]);
    near(anchors[1].x, 600, "dragged anchor x", POINTER_TOLERANCE);
    near(anchors[1].y, 220, "dragged anchor y", POINTER_TOLERANCE);

    // A press on the first segment's midpoint splits it there and drags the new anchor.
    await drag(page, [475, 210], [475, 150]);
    anchors = pageAnchors((await penNodes(page))[0]);
    assert.equal(anchors.length, 4);
    near(anchors[1].x, 475, "inserted anchor x", POINTER_TOLERANCE);
    near(anchors[1].y, 150, "inserted anchor y", POINTER_TOLERANCE);
    assert.deepEqual((await penState(page)).edit.selected, [1]);
    assert.deepEqual((await historyNames(page)).slice(start.length), ["pen", "pen"]);
    await settled(page);
    await page.screenshot({ path: join(shots, "4-inserted.png") });

    await page.getByTestId("pen-done").click();
    assert.equal((await penState(page)).edit, null);
    assert.equal((await stageState(page)).tool, "pen");
    assert.deepEqual(errors, []);
    await page.close();
  });
});
