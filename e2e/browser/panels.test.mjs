// The layers and properties panels, the document tabs and the menu in headless
// Chromium, driven only by real pointer and keyboard input; each step is
// checked on the document and on the history list.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { useBrowserSession } from "../support/browser_session.mjs";
import { pollUntil } from "../support/poll.mjs";

const session = useBrowserSession();
const SHOTS = join(tmpdir(), "qel-panels-shots");

async function newDesign({ theme = "dark", locale = "en" } = {}) {
  const page = await session.browser.newPage({ viewport: { width: 1440, height: 900 } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(
    ([theme, locale]) => {
      window.__QEL_AUTOMATION__ = true;
      localStorage.setItem("qel.editor.theme", JSON.stringify(theme));
      localStorage.setItem("ciw.locale", JSON.stringify(locale));
    },
    [theme, locale],
  );
  await page.goto(session.server.url);
  await page.getByTestId("new-document").click();
  await page.getByTestId("page-stage").waitFor();
  return { page, errors };
}

const doc = (page) => page.evaluate(() => window.qelAutomation.currentDocument());
const historyRows = (page) => page.getByTestId("history-panel").getByTestId("history-row").allInnerTexts();

/** The history once it has `count` rows; the newest row first. */
function historyWhen(page, count) {
  return pollUntil(() => historyRows(page), (rows) => rows.length === count, { what: `${count} history rows` });
}

/** The document once `check` holds for it. */
function docWhen(page, check, what) {
  return pollUntil(() => doc(page), check, { what });
}

async function drawAt(page, tool, [x1, y1], [x2, y2]) {
  await page.getByTestId(`tool-${tool}`).click();
  await page.mouse.move(x1, y1);
  await page.mouse.down();
  for (let i = 1; i <= 4; i++) await page.mouse.move(x1 + ((x2 - x1) * i) / 4, y1 + ((y2 - y1) * i) / 4);
  await page.mouse.up();
}

async function stageCentre(page) {
  const box = await page.getByTestId("page-stage").boundingBox();
  return [box.x + box.width / 2, box.y + box.height / 2];
}

/** Drags with the mouse in small steps from one point to another. */
async function drag(page, [x1, y1], [x2, y2], steps = 6) {
  await page.mouse.move(x1, y1);
  await page.mouse.down();
  for (let i = 1; i <= steps; i++) await page.mouse.move(x1 + ((x2 - x1) * i) / steps, y1 + ((y2 - y1) * i) / steps);
  await page.mouse.up();
}

async function typeInto(locator, text) {
  await locator.click();
  await locator.press("Control+a");
  await locator.pressSequentially(text);
  await locator.press("Enter");
}

/** Where a page point shows on the screen. */
async function screenPoint(page, x, y) {
  const { camera, stage } = await page.evaluate(() => window.qelAutomation.stage());
  return [stage.left + camera.panX + x * camera.zoom, stage.top + camera.panY + y * camera.zoom];
}

const rowOf = (page, name) => page.getByTestId("layer-row").filter({ has: page.getByTestId("layer-name").getByText(name, { exact: true }) });

describe("the layers and properties panels", () => {
  test("a rectangle styled with the picker, typed hex, a second fill and a shadow, each one step", async () => {
    const { page, errors } = await newDesign();
    const [cx, cy] = await stageCentre(page);
    await drawAt(page, "rect", [cx - 100, cy - 60], [cx + 60, cy + 60]);
    await historyWhen(page, 2);
    const rect = () => doc(page).then((d) => d.nodes.find((n) => n.kind === "rect"));

    // A drag across the picker's colour area is one step, whatever the number of moves.
    await page.getByTestId("fill-0-colour-swatch").click();
    const area = await page.getByTestId("colour-picker-area").boundingBox();
    await drag(page, [area.x + 5, area.y + 5], [area.x + area.width - 4, area.y + area.height * 0.3], 10);
    const picked = await pollUntil(rect, (n) => n.fill !== "#d4d4d4", { what: "the picked fill" });
    assert.match(picked.fill, /^#[0-9a-f]{6}$/);
    assert.equal((await historyWhen(page, 3))[0].includes("Fill"), true);
    await page.keyboard.press("Escape");

    // Typed hex: three digits are read as six; the field shows what is stored.
    await typeInto(page.getByTestId("fill-0-colour-hex"), "#f80");
    await pollUntil(rect, (n) => n.fill === "#ff8800", { what: "the typed fill" });
    await historyWhen(page, 4);
    assert.equal(await page.getByTestId("fill-0-colour-hex").inputValue(), "FF8800");
    // A typed rgb() out of range is clamped.
    await typeInto(page.getByTestId("fill-0-colour-hex"), "rgb(300, 10, -4)");
    await pollUntil(rect, (n) => n.fill === "#ff0a00", { what: "the clamped fill" });
    await historyWhen(page, 5);
    // Text that is not a colour changes nothing and shows the stored value again.
    await typeInto(page.getByTestId("fill-0-colour-hex"), "not a colour");
    assert.equal(await page.getByTestId("fill-0-colour-hex").inputValue(), "FF0A00");
    assert.equal((await historyRows(page)).length, 5);

    await page.getByTestId("fill-add").click();
    const twoFills = await pollUntil(rect, (n) => Array.isArray(n.fills) && n.fills.length === 2, { what: "a second fill" });
    assert.equal(twoFills.fills[0].fill, "#ff0a00", "the first fill stays");
    await historyWhen(page, 6);

    await page.getByTestId("effect-add").focus();
    await page.getByTestId("effect-add").selectOption("shadow");
    const shadowed = await pollUntil(rect, (n) => n.effects?.shadow !== undefined, { what: "a drop shadow" });
    assert.equal(shadowed.effects.shadow.blur, 8);
    await typeInto(page.getByTestId("effect-shadow-blur-input"), "20");
    await pollUntil(rect, (n) => n.effects.shadow.blur === 20, { what: "the shadow's blur" });
    const rows = await historyWhen(page, 8);
    assert.match(rows[0], /Effects/);

    // One undo takes back only the blur.
    await page.keyboard.press("Control+z");
    await pollUntil(rect, (n) => n.effects?.shadow?.blur === 8, { what: "undo of the blur" });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a fill turned into a linear gradient, its stop dragged along the bar as one step", async () => {
    const { page, errors } = await newDesign();
    const [cx, cy] = await stageCentre(page);
    await drawAt(page, "rect", [cx - 100, cy - 60], [cx + 60, cy + 60]);
    await historyWhen(page, 2);
    const rect = () => doc(page).then((d) => d.nodes.find((n) => n.kind === "rect"));
    await page.getByTestId("fill-0-type").focus();
    await page.getByTestId("fill-0-type").selectOption("linear");
    const linear = await pollUntil(rect, (n) => /^linear-gradient\(/.test(n.fill), { what: "a linear gradient fill" });
    assert.match(linear.fill, /100%\)$/);
    await historyWhen(page, 3);
    const stops = page.getByTestId("fill-0-stop");
    assert.equal(await stops.count(), 2);
    const bar = await stops.nth(1).boundingBox();
    const from = [bar.x + bar.width / 2, bar.y + bar.height / 2];
    const barBox = await page.locator(".gradient-bar").boundingBox();
    await drag(page, from, [barBox.x + barBox.width * 0.6, from[1]], 8);
    const moved = await pollUntil(rect, (n) => !/100%\)$/.test(n.fill), { what: "the stop moved" });
    assert.match(moved.fill, / (59|60|61)(\.\d+)?%\)$/, moved.fill);
    assert.equal((await historyWhen(page, 4)).length, 4, "one step for the whole drag");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("layers reorder by drag, hide, lock and rename; several selected show Mixed and change together", async () => {
    const { page, errors } = await newDesign();
    const [cx, cy] = await stageCentre(page);
    await drawAt(page, "rect", [cx - 200, cy - 50], [cx - 100, cy + 50]);
    await drawAt(page, "ellipse", [cx + 50, cy - 50], [cx + 150, cy + 50]);
    await historyWhen(page, 3);
    const names = () => page.getByTestId("layer-name").allInnerTexts();
    assert.deepEqual(await names(), ["Ellipse", "Rectangle"], "top first");

    // Drag the rectangle above the ellipse.
    const ellipseRow = await rowOf(page, "Ellipse").boundingBox();
    const rectRow = await rowOf(page, "Rectangle").boundingBox();
    await drag(page, [rectRow.x + 60, rectRow.y + rectRow.height / 2], [ellipseRow.x + 60, ellipseRow.y + 4]);
    await pollUntil(names, (n) => n[0] === "Rectangle", { what: "the rectangle on top" });
    const order = await doc(page).then((d) => d.nodes.map((n) => n.kind));
    assert.deepEqual(order, ["ellipse", "rect"], "the rectangle is painted last");
    assert.match((await historyWhen(page, 4))[0], /Layer Order/);

    // Selecting on the canvas highlights its row.
    const ellipse = (await doc(page)).nodes.find((n) => n.kind === "ellipse");
    await page.mouse.click(...(await screenPoint(page, ellipse.x + ellipse.width / 2, ellipse.y + ellipse.height / 2)));
    const selectedRows = () => page.locator('[data-testid="layer-row"][aria-selected="true"]').allInnerTexts();
    await pollUntil(selectedRows, (rows) => rows.length === 1 && rows[0].includes("Ellipse"), { what: "the canvas selection in the list" });

    // Hide the ellipse and lock the rectangle from their rows.
    await rowOf(page, "Ellipse").hover();
    await rowOf(page, "Ellipse").getByTestId("layer-visible").click();
    await rowOf(page, "Rectangle").hover();
    await rowOf(page, "Rectangle").getByTestId("layer-lock").click();
    const flagged = await docWhen(page, (d) => d.nodes.some((n) => n.visible === false) && d.nodes.some((n) => n.locked === true), "hidden and locked");
    assert.equal(flagged.nodes.find((n) => n.kind === "ellipse").visible, false);
    assert.equal(flagged.nodes.find((n) => n.kind === "rect").locked, true);
    await historyWhen(page, 6);

    // Rename by double-click.
    await rowOf(page, "Rectangle").dblclick();
    const input = page.getByTestId("layer-rename");
    await input.fill("Poster card");
    await input.press("Enter");
    await docWhen(page, (d) => d.nodes.some((n) => n.name === "Poster card"), "the new name");
    assert.match((await historyWhen(page, 7))[0], /Rename/);

    // Both selected from the list (Ctrl-click): different X reads Mixed; a typed X moves both in one step.
    await rowOf(page, "Ellipse").click();
    await rowOf(page, "Poster card").click({ modifiers: ["Control"] });
    await pollUntil(() => page.getByTestId("props-count").count(), (c) => c === 1, { what: "two selected" });
    const x = page.getByTestId("geometry-x-input");
    assert.equal(await x.inputValue(), "");
    assert.equal(await x.getAttribute("placeholder"), "Mixed");
    await typeInto(x, "40");
    const moved = await docWhen(page, (d) => d.nodes.every((n) => n.x === 40), "both at x 40");
    assert.equal(moved.nodes.length, 2);
    assert.match((await historyWhen(page, 8))[0], /Transform/);

    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a layer dragged onto a frame's row moves into it, and dragged above the frame moves out, one step each", async () => {
    const { page, errors } = await newDesign();
    const [cx, cy] = await stageCentre(page);
    await drawAt(page, "frame", [cx - 250, cy - 100], [cx - 50, cy + 100]);
    await drawAt(page, "rect", [cx + 50, cy - 40], [cx + 150, cy + 40]);
    await historyWhen(page, 3);
    const parentOfRect = () => doc(page).then((d) => d.nodes.find((n) => n.kind === "rect").parentId ?? null);
    assert.equal(await parentOfRect(), null);
    const frameId = (await doc(page)).nodes.find((n) => n.kind === "group").id;

    const rectRow = await rowOf(page, "Rectangle").boundingBox();
    const frameRow = await rowOf(page, "Frame").boundingBox();
    await page.mouse.move(rectRow.x + 60, rectRow.y + rectRow.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 6; i++) await page.mouse.move(frameRow.x + 60, rectRow.y + rectRow.height / 2 + ((frameRow.y + frameRow.height / 2 - rectRow.y - rectRow.height / 2) * i) / 6);
    // While dragging, the frame's row shows it will take the layer.
    assert.equal(await page.getByTestId("layers-drop-indicator").getAttribute("data-inside"), "true");
    await page.mouse.up();
    await pollUntil(parentOfRect, (p) => p === frameId, { what: "the rectangle inside the frame" });
    assert.match((await historyWhen(page, 4))[0], /Layer Order/);
    // The frame opened to show its new child, one level in.
    await pollUntil(() => rowOf(page, "Rectangle").getAttribute("aria-level"), (level) => level === "2", { what: "the rectangle's row inside the frame" });

    const inner = await rowOf(page, "Rectangle").boundingBox();
    const frame = await rowOf(page, "Frame").boundingBox();
    await drag(page, [inner.x + 60, inner.y + inner.height / 2], [frame.x + 60, frame.y + 2]);
    await pollUntil(parentOfRect, (p) => p === null, { what: "the rectangle out of the frame" });
    assert.deepEqual((await doc(page)).nodes.map((n) => n.kind), ["group", "rect"], "above the frame in the stack");
    await historyWhen(page, 5);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("Shift-click selects a range of rows, Ctrl-click takes one out, and a filter finds a layer by name", async () => {
    const { page, errors } = await newDesign();
    const [cx, cy] = await stageCentre(page);
    await drawAt(page, "rect", [cx - 250, cy - 40], [cx - 170, cy + 40]);
    await drawAt(page, "ellipse", [cx - 120, cy - 40], [cx - 40, cy + 40]);
    await drawAt(page, "rect", [cx + 10, cy - 40], [cx + 90, cy + 40]);
    await historyWhen(page, 4);
    const selected = () => page.evaluate(() => window.qelAutomation.stage().selection.length);
    const rows = page.getByTestId("layer-row");
    await rows.nth(0).click();
    await rows.nth(2).click({ modifiers: ["Shift"] });
    await pollUntil(selected, (n) => n === 3, { what: "three layers selected" });
    assert.equal(await page.getByTestId("props-count").innerText(), "3 layers selected");
    await rows.nth(1).click({ modifiers: ["Control"] });
    await pollUntil(selected, (n) => n === 2, { what: "the middle one taken out" });

    // Hovering a row outlines its layer where it is drawn.
    await page.getByTestId("layer-row").filter({ hasText: "Ellipse" }).hover();
    const outline = await page.getByTestId("layer-hover-outline").boundingBox();
    const ellipse = (await doc(page)).nodes.find((n) => n.kind === "ellipse");
    const [left, top] = await screenPoint(page, ellipse.x, ellipse.y);
    const [right, bottom] = await screenPoint(page, ellipse.x + ellipse.width, ellipse.y + ellipse.height);
    for (const [seen, wanted] of [[outline.x, left], [outline.y, top], [outline.x + outline.width, right], [outline.y + outline.height, bottom]]) {
      assert.ok(Math.abs(seen - wanted) < 2, `outline ${JSON.stringify(outline)} around ${[left, top, right, bottom]}`);
    }
    await page.mouse.move(5, 400);
    await page.getByTestId("layer-hover-outline").waitFor({ state: "detached" });

    await page.getByTestId("layers-filter").fill("ellip");
    assert.deepEqual(await page.getByTestId("layer-name").allInnerTexts(), ["Ellipse"]);
    await page.getByTestId("layers-filter").fill("nothing like it");
    assert.equal(await rows.count(), 0);
    await page.getByTestId("layers-filter").fill("");
    assert.equal(await rows.count(), 3);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a second design in a tab, switched back and forth; the unsaved mark follows each design", async () => {
    const { page, errors } = await newDesign();
    const [cx, cy] = await stageCentre(page);
    await drawAt(page, "rect", [cx - 50, cy - 50], [cx + 50, cy + 50]);
    await historyWhen(page, 2);
    const tabs = () => page.getByTestId("document-tab");
    await pollUntil(() => tabs().first().getAttribute("data-dirty"), (v) => v === "true", { what: "the unsaved mark" });

    await page.getByTestId("document-tab-new").click();
    await pollUntil(() => tabs().count(), (n) => n === 2, { what: "two tabs" });
    await docWhen(page, (d) => d.nodes.length === 0, "an empty second design");
    assert.equal(await tabs().nth(1).getAttribute("aria-selected"), "true");
    assert.equal(await tabs().nth(1).getAttribute("data-dirty"), null);
    await drawAt(page, "ellipse", [cx - 30, cy - 30], [cx + 30, cy + 30]);
    await docWhen(page, (d) => d.nodes.length === 1 && d.nodes[0].kind === "ellipse", "the ellipse in the second design");

    await tabs().nth(0).getByTestId("document-tab-name").click();
    const first = await docWhen(page, (d) => d.nodes.length === 1 && d.nodes[0].kind === "rect", "the first design back");
    assert.equal(first.nodes[0].kind, "rect");
    assert.deepEqual(await historyRows(page).then((rows) => rows.length), 2, "its history came back with it");
    await tabs().nth(1).getByTestId("document-tab-name").click();
    await docWhen(page, (d) => d.nodes[0]?.kind === "ellipse", "the second design again");

    // Closing an unsaved design asks first; dismissing keeps it open.
    page.once("dialog", (dialog) => dialog.dismiss());
    await tabs().nth(1).getByTestId("document-tab-close").click();
    await page.waitForTimeout(200);
    assert.equal(await tabs().count(), 2);
    page.once("dialog", (dialog) => dialog.accept());
    await tabs().nth(1).getByTestId("document-tab-close").click();
    await pollUntil(() => tabs().count(), (n) => n === 1, { what: "one tab left" });
    await docWhen(page, (d) => d.nodes[0]?.kind === "rect", "the first design active");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("the menu lists only built actions and runs them; the zoom is typed as a percentage", async () => {
    const { page, errors } = await newDesign();
    const [cx, cy] = await stageCentre(page);
    await drawAt(page, "rect", [cx - 50, cy - 50], [cx + 50, cy + 50]);
    await drawAt(page, "ellipse", [cx + 60, cy - 50], [cx + 120, cy + 50]);
    await historyWhen(page, 3);

    await page.getByTestId("menu-object").click();
    const entries = await page.getByTestId("menu-popup").getByRole("menuitem").allInnerTexts();
    assert.ok(entries.some((e) => /Send to back/.test(e) && /Ctrl\+\[/.test(e)), `the key is shown: ${entries}`);
    await page.getByTestId("menu-entry-object:sendToBack").click();
    await docWhen(page, (d) => d.nodes[0].kind === "ellipse", "the ellipse sent to the back");
    await historyWhen(page, 4);

    await page.getByTestId("menu-edit").click();
    await page.getByTestId("menu-entry-edit:undo").click();
    await docWhen(page, (d) => d.nodes[0].kind === "rect", "the order undone");

    // Nothing selected: the object menu offers nothing it could not do.
    await page.keyboard.press("Escape");
    await page.getByTestId("menu-object").click();
    assert.equal(await page.getByTestId("menu-entry-object:sendToBack").count(), 0);
    await page.keyboard.press("Escape");

    await typeInto(page.getByTestId("zoom-percent"), "200");
    await pollUntil(() => page.getByTestId("zoom-percent").inputValue(), (v) => v === "200%", { what: "the zoom at 200 %" });
    assert.equal(await page.evaluate(() => window.qelAutomation.stage().camera.zoom), 2);
    assert.deepEqual(errors, []);
    await page.close();
  });

  for (const mode of ["companion", "harness", "embed"]) {
    test(`a ${mode} page starts on an Untitled project instead of the welcome screen`, async () => {
      const page = await session.browser.newPage({ viewport: { width: 1200, height: 800 } });
      const errors = [];
      page.on("pageerror", (error) => errors.push(error.message));
      await page.addInitScript(() => (window.__QEL_AUTOMATION__ = true));
      await page.goto(`${session.server.url}?${mode}`);
      await page.getByTestId("page-stage").waitFor();
      assert.equal(await page.getByTestId("new-document").count(), 0);
      if (mode !== "embed") assert.deepEqual(await page.getByTestId("document-tab-name").allInnerTexts(), ["Untitled"]);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test("every surface follows the theme, in both languages", async () => {
    mkdirSync(SHOTS, { recursive: true });
    const luminance = (rgb) => {
      const [r, g, b] = rgb.match(/\d+/g).map(Number);
      return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
    };
    for (const [theme, locale] of [["dark", "en"], ["light", "en"], ["dark", "zh"], ["light", "zh"]]) {
      const { page, errors } = await newDesign({ theme, locale });
      const [cx, cy] = await stageCentre(page);
      await drawAt(page, "rect", [cx - 50, cy - 50], [cx + 50, cy + 50]);
      await historyWhen(page, 2);
      const surfaces = await page.evaluate(() =>
        ["workspace-inspector", "workspace-layers", "title-bar", "document-tabs", "page-stage"].map((id) => {
          let element = document.querySelector(`[data-testid="${id}"]`);
          while (element && getComputedStyle(element).backgroundColor === "rgba(0, 0, 0, 0)") element = element.parentElement;
          return [id, element ? getComputedStyle(element).backgroundColor : ""];
        }),
      );
      for (const [id, colour] of surfaces) {
        const light = luminance(colour) > 0.6;
        assert.equal(light, theme === "light", `${id} is ${colour} in the ${theme} theme`);
      }
      await page.getByTestId("menu-file").click();
      const menuText = await page.getByTestId("menu-file").innerText();
      assert.equal(menuText, locale === "zh" ? "文件" : "File");
      await page.screenshot({ path: join(SHOTS, `panels-${theme}-${locale}.png`) });
      assert.deepEqual(errors, []);
      await page.close();
    }
  });
});
