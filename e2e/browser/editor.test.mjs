// Editing a page in headless Chromium: the history panel follows every step,
// undo and redo go through the keyboard, and a drag is one step.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { useBrowserSession } from "../support/browser_session.mjs";
import { pollUntil } from "../support/poll.mjs";

const session = useBrowserSession();

async function newDesign({ compiledIndex = false } = {}) {
  const page = await session.browser.newPage({ viewport: { width: 1440, height: 900 } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript((compiled) => {
    window.__QEL_AUTOMATION__ = true;
    if (compiled) localStorage.setItem("qel.wasm-engine", JSON.stringify("1"));
  }, compiledIndex);
  await page.goto(session.server.url);
  await page.getByTestId("new-document").click();
  await page.getByTestId("page-stage").waitFor();
  return { page, errors };
}

async function historyRows(page) {
  return page.getByTestId("history-panel").getByTestId("history-row").allInnerTexts();
}

/** The history rows once there are `count` of them. */
function historyRowsWhen(page, count) {
  return pollUntil(() => historyRows(page), (rows) => rows.length === count, { what: `${count} history rows` });
}

/** The text of the history's current row once it matches `pattern`. */
function currentRowWhen(page, pattern) {
  const current = () => page.getByTestId("history-panel").locator('[data-testid="history-row"][aria-current="step"]').innerText();
  return pollUntil(current, (text) => pattern.test(text), { what: `the current history row to match ${pattern}` });
}

const samePixel = (a, b) => a.every((value, i) => value === b[i]);

/** Picks a tool on the tool bar and drags on the stage from one client point to another. */
async function draw(page, tool, [x1, y1], [x2, y2], { modifiers = [] } = {}) {
  await page.getByTestId(`tool-${tool}`).click();
  await page.mouse.move(x1, y1);
  for (const key of modifiers) await page.keyboard.down(key);
  await page.mouse.down();
  for (let i = 1; i <= 4; i++) await page.mouse.move(x1 + ((x2 - x1) * i) / 4, y1 + ((y2 - y1) * i) / 4);
  await page.mouse.up();
  for (const key of modifiers) await page.keyboard.up(key);
}

/** Draws a shape of the tool, `width` × `height` screen pixels, centred on the stage. */
async function drawAtCentre(page, tool, width, height) {
  const box = await page.getByTestId("page-stage").boundingBox();
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  await draw(page, tool, [cx - width / 2, cy - height / 2], [cx + width / 2, cy + height / 2]);
}

/** The fill of newly drawn shapes. */
const DRAWN = [212, 212, 212];

async function stagePixel(page, x, y) {
  return page.evaluate(([px, py]) => {
    const canvas = document.querySelector("[data-testid='page-stage']");
    const box = canvas.getBoundingClientRect();
    const scale = canvas.width / box.width;
    const data = canvas.getContext("2d").getImageData(Math.round((px - box.left) * scale), Math.round((py - box.top) * scale), 1, 1).data;
    return [data[0], data[1], data[2]];
  }, [x, y]);
}

describe("editing a page", () => {
  test("drawing and dragging make one entry each; undo and redo move the shape back and forth", async () => {
    const { page, errors } = await newDesign();
    await currentRowWhen(page, /Open/);
    await drawAtCentre(page, "rect", 160, 120);
    const box = await page.getByTestId("page-stage").boundingBox();
    const cx = box.x + box.width / 2;
    const cy = box.y + box.height / 2;
    const drawn = await pollUntil(() => stagePixel(page, cx, cy), (p) => samePixel(p, DRAWN), { what: "the drawn rectangle to be painted" });

    await page.mouse.move(cx, cy);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) await page.mouse.move(cx + i * 30, cy);
    await page.mouse.up();
    const rows = await historyRowsWhen(page, 3);
    assert.equal(rows.length, 3, `open, add, one transform: ${rows}`);
    assert.match(rows[0], /Transform/);
    const pixel = () => stagePixel(page, cx, cy);
    await pollUntil(pixel, (p) => !samePixel(p, drawn), { what: "the shape to leave the centre" });

    await page.keyboard.press("Control+z");
    await currentRowWhen(page, /Shape/);
    assert.deepEqual(await pollUntil(pixel, (p) => samePixel(p, drawn), { what: "undo to paint the shape back" }), drawn);
    await page.keyboard.press("Control+Shift+z");
    await currentRowWhen(page, /Transform/);
    await pollUntil(pixel, (p) => !samePixel(p, drawn), { what: "redo to move the shape again" });
    // Undo and redo each bring back the selection of their entry: the shape stays selected.
    const selectedShapes = () => page.getByTestId("selection-geometry").count();
    assert.equal(await selectedShapes(), 1, "selected after redo");
    await page.keyboard.press("Control+z");
    await currentRowWhen(page, /Shape/);
    assert.equal(await selectedShapes(), 1, "selected after undo");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("drawing tools: keys and the bar pick them; Shift draws a square; a tiny drag is discarded; each drawing returns to select", async () => {
    const { page, errors } = await newDesign();
    const doc = () => page.evaluate(() => window.qelAutomation.currentDocument());
    const pressed = (tool) => page.getByTestId(`tool-${tool}`).getAttribute("aria-pressed");
    const pressedWhen = (tool) => pollUntil(() => pressed(tool), (v) => v === "true", { what: `the ${tool} tool to be active` });
    const box = await page.getByTestId("page-stage").boundingBox();
    const cx = box.x + box.width / 2;
    const cy = box.y + box.height / 2;
    await currentRowWhen(page, /Open/);

    // R picks the rectangle; R again returns to the tool before it; O picks the ellipse.
    await page.keyboard.press("r");
    await pressedWhen("rect");
    await page.keyboard.press("r");
    await pressedWhen("select");
    await page.keyboard.press("o");
    await pressedWhen("ellipse");
    await page.mouse.move(cx - 100, cy - 100);
    await page.keyboard.down("Shift");
    await page.mouse.down();
    for (let i = 1; i <= 4; i++) await page.mouse.move(cx - 100 + i * 40, cy - 100 + i * 15);
    await page.mouse.up();
    await page.keyboard.up("Shift");
    await pressedWhen("select");
    const [ellipse] = (await doc()).nodes;
    assert.equal(ellipse.kind, "ellipse");
    assert.ok(Math.abs(ellipse.width - ellipse.height) < 1e-9 && ellipse.width > 100, `a circle: ${ellipse.width} × ${ellipse.height}`);
    assert.match((await historyRowsWhen(page, 2))[0], /Shape/);

    // A drag 3 page units wide with the rectangle tool leaves the page, the selection and the history as they were
    // (measured in page units, so the side panels' width, which sets the zoom, does not matter).
    const zoom = await page.evaluate(() => window.qelAutomation.stage().camera.zoom);
    await draw(page, "rect", [cx + 200, cy + 100], [cx + 200 + 3 * zoom, cy + 160]);
    assert.equal((await doc()).nodes.length, 1);
    assert.equal((await historyRows(page)).length, 2);
    await page.getByTestId("selection-geometry").waitFor();

    await draw(page, "frame", [cx + 150, cy + 50], [cx + 350, cy + 200]);
    await draw(page, "line", [cx - 300, cy + 150], [cx - 100, cy + 150]);
    await pressedWhen("select");
    const kinds = (await doc()).nodes.map((n) => (n.line ? "line" : n.containerType ?? n.kind));
    assert.deepEqual(kinds, ["ellipse", "frame", "line"]);
    assert.equal((await historyRowsWhen(page, 4)).length, 4);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a selected rectangle shows an outline that stands out on its own fill; a click on the empty board hides it", async () => {
    const { page, errors } = await newDesign();
    await drawAtCentre(page, "rect", 160, 120);
    const box = await page.getByTestId("page-stage").boundingBox();
    const cx = box.x + box.width / 2;
    const cy = box.y + box.height / 2;
    // A row a little below the centre, clear of the side handle.
    /** The row of pixels from inside the shape out to the right. */
    const row = () => page.evaluate(([x0, y]) => {
      const canvas = document.querySelector("[data-testid='page-stage']");
      const rect = canvas.getBoundingClientRect();
      const scale = canvas.width / rect.width;
      const data = canvas.getContext("2d").getImageData(Math.round((x0 - rect.left) * scale), Math.round((y - rect.top) * scale), Math.round(300 * scale), 1).data;
      return Array.from({ length: data.length / 4 }, (_, i) => [data[i * 4], data[i * 4 + 1], data[i * 4 + 2]]);
    }, [cx, cy + 15]);
    /** The pixels just around where the fill ends. */
    const edgeOf = (pixels) => {
      const edge = pixels.findIndex((p) => !samePixel(p, pixels[0]));
      assert.ok(edge > 0, "the fill ends inside the sampled row");
      return pixels.slice(Math.max(0, edge - 1), edge + 4);
    };
    // Standing out is a difference in lightness, which a line in the fill's own hue lacks.
    const lightness = ([r, g, b]) => 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const standsOut = (p, fill) => Math.abs(lightness(p) - lightness(fill)) > 80;
    const selected = await row();
    const fill = selected[0];
    assert.ok(edgeOf(selected).some((p) => standsOut(p, fill)), `a selection line at the edge lighter or darker than the fill: ${JSON.stringify(edgeOf(selected))}`);

    await page.mouse.click(box.x + 60, box.y + 60);
    await page.getByTestId("selection-geometry").waitFor({ state: "detached" });
    const plain = await pollUntil(row, (pixels) => !samePixel(edgeOf(pixels)[1], edgeOf(selected)[1]), { what: "the outline to go" });
    assert.notDeepEqual(edgeOf(plain), edgeOf(selected));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a marquee on the empty board selects what it touches; a click on one of them narrows to it; Delete after an empty click keeps the page", async () => {
    const { page, errors } = await newDesign();
    const nodeCount = () => page.evaluate(() => window.qelAutomation.currentDocument()?.nodes.length ?? null);
    const nodeCountWhen = (count) => pollUntil(nodeCount, (n) => n === count, { what: `${count} nodes on the page` });
    const box = await page.getByTestId("page-stage").boundingBox();
    const cx = box.x + box.width / 2;
    const cy = box.y + box.height / 2;
    await drawAtCentre(page, "rect", 160, 120);
    // Move the rectangle left, out from under the ellipse inserted next at the centre.
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    for (let i = 1; i <= 5; i++) await page.mouse.move(cx - i * 50, cy);
    await page.mouse.up();
    await drawAtCentre(page, "ellipse", 140, 140);
    await nodeCountWhen(2);

    // A click on the empty board, then Delete: no layer and no page goes.
    await page.mouse.click(cx + 300, cy + 200);
    await page.keyboard.press("Delete");
    assert.equal(await nodeCount(), 2);
    assert.equal((await page.getByTestId("page-label").allInnerTexts()).length, 1);

    // A marquee from the empty board over both, a click on the ellipse without moving, Delete: only the ellipse goes.
    await page.mouse.move(cx + 300, cy + 200);
    await page.mouse.down();
    for (let i = 1; i <= 8; i++) await page.mouse.move(cx + 300 - i * 75, cy + 200 - i * 30);
    await page.mouse.up();
    await page.mouse.click(cx, cy);
    await page.keyboard.press("Delete");
    await nodeCountWhen(1);
    assert.equal((await page.evaluate(() => window.qelAutomation.currentDocument())).nodes[0].kind, "rect");

    // Undo brings the ellipse back; a marquee over both and Delete removes both.
    await page.keyboard.press("Control+z");
    await nodeCountWhen(2);
    await page.mouse.move(cx + 300, cy + 200);
    await page.mouse.down();
    for (let i = 1; i <= 8; i++) await page.mouse.move(cx + 300 - i * 75, cy + 200 - i * 30);
    await page.mouse.up();
    await page.keyboard.press("Delete");
    await nodeCountWhen(0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("clicking a history row jumps there; a new edit then drops the later entries", async () => {
    const { page } = await newDesign();
    await drawAtCentre(page, "rect", 160, 120);
    await drawAtCentre(page, "ellipse", 140, 140);
    await drawAtCentre(page, "line", 220, 0);
    assert.equal((await historyRowsWhen(page, 4)).length, 4);
    await page.getByTestId("history-panel").getByText("Open").click();
    await currentRowWhen(page, /Open/);
    await drawAtCentre(page, "ellipse", 140, 140);
    const rows = await historyRowsWhen(page, 2);
    assert.equal(rows.length, 2, `${rows}`);
    await page.close();
  });

  test("a guide pulled from the ruler is one step and a guide dropped back on its ruler is deleted; a drag snaps to a neighbour's edge", async () => {
    const { page, errors } = await newDesign();
    const doc = () => page.evaluate(() => window.qelAutomation.currentDocument());
    const box = await page.getByTestId("page-stage").boundingBox();
    const gx = box.x + box.width / 2 + 200;
    await page.mouse.move(gx, box.y + 10);
    await page.mouse.down();
    for (let i = 1; i <= 5; i++) await page.mouse.move(gx, box.y + 10 + i * 40);
    await page.mouse.up();
    const guides = (await doc()).guides;
    assert.equal(guides.length, 1);
    assert.equal(guides[0].type, "h");
    assert.match((await historyRowsWhen(page, 2))[0], /Guides/);
    // Drag it back onto the ruler: it goes away, as its own step.
    await page.mouse.move(gx, box.y + 210);
    await page.mouse.down();
    for (let i = 1; i <= 5; i++) await page.mouse.move(gx, box.y + 210 - i * 41);
    await page.mouse.up();
    assert.deepEqual((await doc()).guides, []);

    await drawAtCentre(page, "rect", 160, 120);
    const inserted = (await doc()).nodes[0];
    const cx = box.x + box.width / 2;
    const cy = box.y + box.height / 2;
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    for (let i = 1; i <= 6; i++) await page.mouse.move(cx - i * 50, cy);
    await page.mouse.up();
    await drawAtCentre(page, "ellipse", 140, 140);
    const [rect, ellipse] = (await doc()).nodes;
    const zoom = 300 / (inserted.x - rect.x);
    // Bring the ellipse's top to 3 screen px below the rectangle's top: it lands exactly on it.
    const dy = (rect.y - ellipse.y) * zoom + 3;
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    for (let i = 1; i <= 5; i++) await page.mouse.move(cx + i * 20, cy + (dy * i) / 5);
    await page.mouse.up();
    const moved = (await doc()).nodes[1];
    assert.equal(moved.y, rect.y);
    assert.ok(Math.abs(moved.x - (ellipse.x + 100 / zoom)) < 1e-6, `${moved.x} vs ${ellipse.x + 100 / zoom}`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("typing an expression into the width field makes one Transform step; undo brings the old width back", async () => {
    const { page, errors } = await newDesign();
    const doc = () => page.evaluate(() => window.qelAutomation.currentDocument());
    await drawAtCentre(page, "rect", 160, 120);
    const before = (await doc()).nodes[0].width;
    // A drawn size is in document units, which the field shows to two decimals; the expression starts from what it shows.
    const shown = Math.round(before * 100) / 100;
    const input = page.getByTestId("geometry-width-input");
    await input.click();
    await input.fill("+40");
    await input.press("Enter");
    assert.ok(Math.abs((await doc()).nodes[0].width - (shown + 40)) < 1e-9);
    const rows = await historyRowsWhen(page, 3);
    assert.equal(rows.length, 3, `${rows}`);
    assert.match(rows[0], /Transform/);
    await page.getByTestId("history-undo").click();
    await pollUntil(doc, (d) => d.nodes[0].width === before, { what: "undo to bring the old width back" });
    assert.equal(await pollUntil(() => input.inputValue(), (v) => v === String(shown), { what: "the field to show the old width" }), String(shown));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("with the compiled scene engine switched on, it serves the editor: clicks select, drags move", async () => {
    const { page, errors } = await newDesign({ compiledIndex: true });
    await drawAtCentre(page, "rect", 160, 120);
    assert.equal(await page.evaluate(() => window.qelAutomation.wasmEngineStatus()), "ready");
    const doc = () => page.evaluate(() => window.qelAutomation.currentDocument());
    const box = await page.getByTestId("page-stage").boundingBox();
    const cx = box.x + box.width / 2;
    const cy = box.y + box.height / 2;
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    for (let i = 1; i <= 5; i++) await page.mouse.move(cx + i * 40, cy + i * 10);
    await page.mouse.up();
    assert.equal((await historyRowsWhen(page, 3)).length, 3);
    // A click on empty board clears the selection; a click on the moved shape's new place finds it through the index.
    await page.mouse.click(box.x + 60, box.y + 60);
    await page.getByTestId("selection-geometry").waitFor({ state: "detached" });
    await page.mouse.click(cx + 200, cy + 50);
    await page.getByTestId("selection-geometry").waitFor();
    assert.equal(Number(await page.getByTestId("geometry-x-input").inputValue()), Math.round((await doc()).nodes[0].x * 100) / 100);
    // A click on its old place finds nothing there any more, so it clears the selection (a stale index would keep it).
    await page.mouse.click(cx - 60, cy);
    await page.getByTestId("selection-geometry").waitFor({ state: "detached" });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("pages: each page keeps its own history across switches; deleting a page is undone from the keyboard", async () => {
    const { page, errors } = await newDesign();
    const labels = () => page.getByTestId("page-label").allInnerTexts();
    const focusedPage = () => page.getByTestId("page-row").evaluateAll((rows) => rows.findIndex((row) => row.getAttribute("aria-current") === "page"));
    const focusedPageWhen = (index) => pollUntil(focusedPage, (i) => i === index, { what: `page ${index} to be focused` });
    const nodeCount = () => page.evaluate(() => window.qelAutomation.currentDocument()?.nodes.length ?? null);
    const nodeCountWhen = (count) => pollUntil(nodeCount, (n) => n === count, { what: `${count} nodes on the focused page` });
    await drawAtCentre(page, "rect", 160, 120);
    await page.getByTestId("page-add").click();
    assert.equal((await pollUntil(labels, (l) => l.length === 2, { what: "a second page" })).length, 2);
    await focusedPageWhen(1);
    assert.equal((await historyRowsWhen(page, 1)).length, 1, "a new page starts with its open entry only");
    await drawAtCentre(page, "ellipse", 140, 140);
    await drawAtCentre(page, "ellipse", 140, 140);
    assert.equal((await historyRowsWhen(page, 3)).length, 3);

    await page.getByTestId("page-label").nth(0).click();
    await focusedPageWhen(0);
    assert.equal((await historyRowsWhen(page, 2)).length, 2, "the first page's history came back with it");
    await page.getByTestId("page-label").nth(1).click();
    await focusedPageWhen(1);
    assert.equal((await historyRowsWhen(page, 3)).length, 3, "and so did the second page's");
    assert.equal(await nodeCountWhen(2), 2);

    await page.getByTestId("page-label").nth(0).click();
    await focusedPageWhen(0);
    await page.getByTestId("page-delete").nth(1).click();
    assert.equal((await pollUntil(labels, (l) => l.length === 1, { what: "the page to go" })).length, 1);
    await page.keyboard.press("Control+z");
    assert.equal((await pollUntil(labels, (l) => l.length === 2, { what: "the page to come back" })).length, 2, "workspace undo brings the page back");
    await page.getByTestId("page-label").nth(1).click();
    await focusedPageWhen(1);
    assert.equal(await nodeCountWhen(2), 2, "with its content");
    assert.deepEqual(errors, []);
    await page.close();
  });
});
