// The editor's commands by name in headless Chromium, by real keys and
// pointer only: the command palette (Ctrl+K, a typed query, Enter, one undo,
// the recent list), find and replace over two text layers (Ctrl+F, the
// counter, Replace all as one entry), and the canvas's context menu (a right
// click on an unselected layer). Screenshots go to a temporary folder named
// in the output.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { useBrowserSession } from "../support/browser_session.mjs";
import { pollUntil } from "../support/poll.mjs";

const session = useBrowserSession();
const shots = mkdtempSync(join(tmpdir(), "qel-commands-"));
console.log(`screenshots: ${shots}`);

async function newDesign() {
  const page = await session.browser.newPage({ viewport: { width: 1280, height: 800 } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(() => (window.__QEL_AUTOMATION__ = true));
  await page.goto(session.server.url);
  await page.getByTestId("new-document").click();
  await page.getByTestId("page-stage").waitFor();
  await pollUntil(() => page.evaluate(() => window.qelAutomation?.stage?.() ?? null), (s) => s !== null && s.stage !== null, { what: "the stage" });
  return { page, errors };
}

const stageState = (page) => page.evaluate(() => window.qelAutomation.stage());
const documentOf = (page) => page.evaluate(() => window.qelAutomation.currentDocument());
/** The entries up to the current one, with the command that tagged each. */
const history = async (page) => {
  const entries = await page.evaluate(() => window.qelAutomation.historyEntries());
  const current = entries.findIndex((e) => e.active);
  return entries.slice(0, current + 1).map((e) => ({ name: e.name.replace("editor.history.entry.", ""), commandId: e.commandId ?? null }));
};
const settled = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

async function screenOf(page, x, y) {
  const { camera, stage } = await stageState(page);
  return [stage.left + camera.panX + x * camera.zoom, stage.top + camera.panY + y * camera.zoom];
}

async function drag(page, from, to) {
  await settled(page);
  const [x1, y1] = await screenOf(page, ...from);
  const [x2, y2] = await screenOf(page, ...to);
  await page.mouse.move(x1, y1);
  await page.mouse.down();
  for (let i = 1; i <= 6; i++) await page.mouse.move(x1 + ((x2 - x1) * i) / 6, y1 + ((y2 - y1) * i) / 6);
  await page.mouse.up();
}

async function rectangle(page, x, y, width, height) {
  await page.keyboard.press("r");
  const before = new Set((await documentOf(page)).nodes.map((n) => n.id));
  await drag(page, [x, y], [x + width, y + height]);
  const made = (await documentOf(page)).nodes.find((n) => !before.has(n.id));
  assert.ok(made, "a rectangle was drawn");
  return made.id;
}

async function typedText(page, x, y, body) {
  await page.keyboard.press("t");
  const [tx, ty] = await screenOf(page, x, y);
  await page.mouse.click(tx, ty);
  await page.getByTestId("stage-text-editor").waitFor();
  await page.keyboard.type(body);
  await page.keyboard.press("Escape");
  await pollUntil(() => documentOf(page), (doc) => doc.nodes.some((n) => n.kind === "text" && n.text === body), { what: `the text ${body}` });
  await page.keyboard.press("Escape");
}

const topLevelIds = async (page) => (await documentOf(page)).nodes.filter((n) => !n.parentId).map((n) => n.id);

describe("commands by name", () => {
  test("the palette opens by key, finds Group by a subsequence, runs it as one entry that undo takes back, and lists it as recent", async () => {
    const { page, errors } = await newDesign();
    const a = await rectangle(page, 100, 100, 120, 80);
    const b = await rectangle(page, 300, 140, 100, 100);
    await page.keyboard.press("Control+a");
    assert.deepEqual([...(await stageState(page)).selection].sort(), [a, b].sort());
    const before = await history(page);

    await page.keyboard.press("Control+k");
    const palette = page.getByTestId("command-palette");
    await palette.waitFor();
    assert.equal(await page.getByTestId("command-palette-query").getAttribute("placeholder"), "Search commands and actions");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("data-testid")), "command-palette-query");
    // Empty: commands first (actions further down), the first entry highlighted; the footer's three hints.
    assert.equal(await palette.locator(".command-palette-heading").first().textContent(), "Commands");
    assert.equal(await palette.locator('[role="option"]').first().getAttribute("aria-selected"), "true");
    assert.deepEqual(await palette.locator("footer span").allTextContents(), ["↑↓ navigate", "↵ run", "esc close"]);

    await page.keyboard.type("grp");
    assert.equal(await palette.locator('[role="option"][aria-selected="true"] .command-palette-label').textContent(), "Group");
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Backspace");
    await page.keyboard.type("group");
    const labels = await palette.locator('[role="option"] .command-palette-label').allTextContents();
    assert.equal(labels[0], "Group");
    assert.ok(labels.indexOf("Ungroup") > 0, `Ungroup ranks below Group: ${labels.join(", ")}`);
    await page.screenshot({ path: join(shots, "1-palette-group.png") });
    await page.keyboard.press("Enter");
    await palette.waitFor({ state: "detached" });

    const grouped = await documentOf(page);
    const groupNode = grouped.nodes.find((n) => n.kind === "group");
    assert.ok(groupNode, "a group was made");
    assert.deepEqual(grouped.nodes.filter((n) => n.parentId === groupNode.id).map((n) => n.id).sort(), [a, b].sort());
    assert.deepEqual((await history(page)).slice(before.length), [{ name: "group", commandId: "group_selection" }]);

    await page.keyboard.press("Control+z");
    await pollUntil(() => documentOf(page), (doc) => !doc.nodes.some((n) => n.kind === "group"), { what: "the group undone" });
    assert.deepEqual(await history(page), before);

    // Opened again, empty: Group is the one recent entry, first.
    await page.keyboard.press("Control+k");
    await palette.waitFor();
    assert.equal(await palette.locator(".command-palette-heading").first().textContent(), "Recent");
    assert.equal(await palette.locator('[role="option"] .command-palette-label').first().textContent(), "Group");
    // Arrow up from the first entry wraps to the last, scrolled into view; only the rows in view are drawn.
    const optionsAtTop = await palette.locator('[role="option"]').count();
    await page.keyboard.press("ArrowUp");
    const last = palette.locator('[role="option"][aria-selected="true"]');
    assert.notEqual(await last.locator(".command-palette-label").textContent(), "Group");
    assert.ok(await last.isVisible(), "the last entry is scrolled into view");
    assert.match(await last.getAttribute("data-entry-id"), /^action:/, "the actions come last");
    const listHeight = await palette.locator('[role="listbox"] > div').evaluate((inner) => inner.getBoundingClientRect().height);
    assert.ok(listHeight / 32 > 40, `a long list: ${listHeight / 32} rows`);
    assert.ok(optionsAtTop < 24 && (await palette.locator('[role="option"]').count()) < 24, `rows drawn: ${optionsAtTop}`);
    await page.keyboard.press("Home");
    assert.equal(await palette.locator('[role="option"][aria-selected="true"] .command-palette-label').textContent(), "Group");
    await page.keyboard.press("Escape");
    await palette.waitFor({ state: "detached" });
    assert.deepEqual(await history(page), before);
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem("qel.commandPalette.recent") ?? "null")), ["command:group_selection"]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("find and replace counts matches across two text layers, steps through them, and replaces all as one entry", async () => {
    const { page, errors } = await newDesign();
    await typedText(page, 100, 100, "Big cat sale");
    await typedText(page, 100, 250, "concat cat.cat");
    const texts = (await documentOf(page)).nodes.filter((n) => n.kind === "text");
    assert.equal(texts.length, 2);
    const before = await history(page);

    await page.keyboard.press("Control+f");
    const bar = page.getByTestId("find-replace");
    await bar.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("data-testid")), "find-query");
    await page.keyboard.type("cat");
    const counter = page.getByTestId("find-counter");
    assert.equal(await counter.textContent(), "1 / 4");
    assert.deepEqual((await stageState(page)).selection, [texts[0].id]);
    await page.keyboard.press("Enter");
    assert.equal(await counter.textContent(), "2 / 4");
    assert.deepEqual((await stageState(page)).selection, [texts[1].id]);
    await page.keyboard.press("Shift+Enter");
    assert.equal(await counter.textContent(), "1 / 4");
    await page.keyboard.press("Control+g");
    await page.keyboard.press("Control+g");
    assert.equal(await counter.textContent(), "3 / 4");
    await page.keyboard.press("Shift+Enter");
    await page.keyboard.press("Shift+Enter");
    // Whole word leaves out the cat inside concat; the option resets the current match to the first.
    await page.getByTestId("find-whole-word").click();
    assert.equal(await counter.textContent(), "1 / 3");
    await page.getByTestId("find-replacement").click();
    await page.keyboard.type("dog");
    await page.screenshot({ path: join(shots, "2-find-replace.png") });
    await page.getByTestId("find-replace-all").click();
    await pollUntil(() => documentOf(page), (doc) => doc.nodes.some((n) => n.text === "Big dog sale"), { what: "the replacement" });
    const after = (await documentOf(page)).nodes.filter((n) => n.kind === "text").map((n) => n.text);
    assert.deepEqual(after, ["Big dog sale", "concat dog.dog"]);
    assert.equal(await counter.textContent(), "No results");
    assert.deepEqual((await history(page)).slice(before.length).map((e) => e.name), ["replaceText"]);
    await page.getByTestId("find-query").click();
    await page.keyboard.press("Escape");
    await bar.waitFor({ state: "detached" });
    await page.keyboard.press("Control+z");
    await pollUntil(() => documentOf(page), (doc) => doc.nodes.some((n) => n.text === "Big cat sale"), { what: "the replacement undone" });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a right click on an unselected layer selects it and opens the menu at the pointer; its item runs as one entry", async () => {
    const { page, errors } = await newDesign();
    const back = await rectangle(page, 100, 100, 160, 120);
    const front = await rectangle(page, 200, 160, 160, 120);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    assert.deepEqual(await topLevelIds(page), [back, front]);
    const before = await history(page);

    const [x, y] = await screenOf(page, 130, 120);
    await page.mouse.click(x, y, { button: "right" });
    const menu = page.getByTestId("canvas-context-menu");
    await menu.waitFor();
    assert.deepEqual((await stageState(page)).selection, [back]);
    // At the pointer, moved up only as far as it must to end 8 px above the window's bottom.
    const { width, height } = page.viewportSize();
    const box = await menu.boundingBox();
    const expectedTop = Math.max(8, Math.min(y, height - 8 - box.height));
    assert.ok(Math.abs(box.x - x) < 1 && Math.abs(box.y - expectedTop) < 1, `the menu opens at the pointer: ${box.x},${box.y} vs ${x},${expectedTop}`);
    const items = await menu.locator('[role="menuitem"]').allTextContents();
    assert.deepEqual(items.slice(0, 3), ["Cut", "Duplicate", "Delete"]);
    assert.equal(await menu.locator('[data-menu-item="group"]').isDisabled(), true);
    assert.equal(await menu.locator('[data-menu-item="sendToBack"]').isDisabled(), true);
    await page.screenshot({ path: join(shots, "3-context-menu.png") });
    await menu.locator('[data-menu-item="bringToFront"]').click();
    await menu.waitFor({ state: "detached" });
    assert.deepEqual(await topLevelIds(page), [front, back]);
    assert.deepEqual((await history(page)).slice(before.length), [{ name: "layerOrder", commandId: "bring_to_front" }]);

    // Both squares selected: the Path group unites them into one boolean layer, one entry.
    await page.keyboard.press("Control+a");
    const [ux, uy] = await screenOf(page, 250, 200);
    await page.mouse.click(ux, uy, { button: "right" });
    await menu.waitFor();
    assert.equal((await stageState(page)).selection.length, 2);
    await menu.locator('[data-menu-item="union"]').click();
    await pollUntil(() => documentOf(page), (doc) => doc.nodes.some((n) => n.kind === "boolean"), { what: "the union" });
    assert.deepEqual((await history(page)).slice(before.length + 1), [{ name: "boolean", commandId: "combine_union" }]);
    await settled(page);
    await page.screenshot({ path: join(shots, "4-union-from-menu.png") });

    // At the stage's bottom right corner the menu is moved to stay 8 px inside the window.
    const { stage } = await stageState(page);
    await page.mouse.click(stage.left + stage.width - 3, stage.top + stage.height - 3, { button: "right" });
    await menu.waitFor();
    const corner = await menu.boundingBox();
    assert.ok(corner.x >= 8 - 0.5 && corner.y >= 8 - 0.5 && corner.x + corner.width <= width - 8 + 0.5 && corner.y + corner.height <= height - 8 + 0.5, `kept inside: ${JSON.stringify(corner)}`);
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
    assert.deepEqual(errors, []);
    await page.close();
  });
});
