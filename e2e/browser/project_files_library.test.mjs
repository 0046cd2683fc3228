// The start screen in headless Chromium, as a new user meets it: a new design
// is kept in the browser's workspace as Design1.qel, Ctrl+S writes it back
// there, and after a reload the recents list names it and opens it whole; a
// second design is Design2.qel; trash and restore move an entry between tabs;
// a renamed entry keeps its star and a duplicate opens as a design of its own.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { useBrowserSession } from "../support/browser_session.mjs";
import { pollUntil } from "../support/poll.mjs";

const session = useBrowserSession();
const shots = mkdtempSync(join(tmpdir(), "qel-e2e-start-screen-"));

async function freshPage() {
  const page = await session.browser.newPage({ viewport: { width: 1280, height: 800 } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(() => {
    window.__QEL_AUTOMATION__ = true;
  });
  await page.goto(session.server.url);
  return { page, errors };
}

const entryNames = (page) => page.getByTestId("start-entry-name").allInnerTexts();
const tabNames = (page) => page.getByTestId("document-tab-name").allInnerTexts();

/** The names of the draft copies in the page's database. */
const draftCopies = (page) =>
  page.evaluate(
    async () => {
      // Opening a database that does not exist yet would make an empty one the application could not upgrade.
      if (!(await indexedDB.databases()).some((d) => d.name === "qel-unsaved-drafts")) return [];
      return new Promise((resolve) => {
        const open = indexedDB.open("qel-unsaved-drafts");
        open.onsuccess = () => {
          const db = open.result;
          if (!db.objectStoreNames.contains("drafts")) return db.close(), resolve([]);
          const all = db.transaction("drafts").objectStore("drafts").getAll();
          all.onsuccess = () => (db.close(), resolve(all.result.map((d) => d.name)));
        };
        open.onerror = () => resolve(null);
      });
    },
  );

describe("the start screen in the browser", () => {
  test("a new design is kept in the workspace, saved there with Ctrl+S, and reopened from the recents after a reload", async () => {
    const { page, errors } = await freshPage();
    await page.getByTestId("start-screen").waitFor();
    await page.getByTestId("start-tab-recents").waitFor();
    assert.deepEqual(await entryNames(page), [], "a fresh profile lists nothing");

    await page.getByTestId("new-document").click();
    await page.getByTestId("page-stage").waitFor();
    await pollUntil(() => tabNames(page), (names) => names.join() === "Design1", { what: "the design named after its workspace file" });
    await pollUntil(() => page.evaluate(() => Boolean(window.qelProjectFilesAutomation)), Boolean, { what: "the project hooks" });
    await page.evaluate(() =>
      window.qelProjectFilesAutomation.addNodes([{ id: "kept-rect", kind: "rect", x: 30, y: 40, width: 160, height: 90, rotation: 0, opacity: 1, locked: false, visible: true, fill: "#3366ff" }]),
    );
    await page.keyboard.press("Control+s");
    const saved = await pollUntil(() => page.evaluate(() => window.qelProjectFilesAutomation.events.filter((e) => e.type === "saved")), (events) => events.length === 1, { what: "the save" });
    assert.deepEqual(saved, [{ type: "saved", fileName: "Design1.qel", filePath: null }]);
    await pollUntil(() => page.getByTestId("document-tab-dirty").count(), (n) => n === 0, { what: "the saved design to be clean" });

    await page.reload();
    await page.getByTestId("start-screen").waitFor();
    await pollUntil(() => entryNames(page), (names) => names.join() === "Design1.qel", { what: "the saved design in the recents" });
    await pollUntil(() => page.locator('[data-testid="start-entry"] img').count(), (n) => n === 1, { what: "the design's cover" });
    await page.screenshot({ path: join(shots, "recents.png") });

    await page.getByTestId("start-entry").first().locator("button").first().click();
    const opened = await pollUntil(() => page.evaluate(() => window.qelAutomation?.currentDocument() ?? null), (doc) => doc?.nodes?.some((n) => n.id === "kept-rect"), { what: "the reopened design" });
    assert.deepEqual(opened.nodes.map((n) => [n.id, n.x, n.y, n.width, n.height]), [["kept-rect", 30, 40, 160, 90]]);
    assert.deepEqual(await tabNames(page), ["Design1"]);

    // Saved again, the same workspace file is replaced: still one entry.
    await page.evaluate(() => window.qelProjectFilesAutomation.addNodes([{ id: "second-rect", kind: "ellipse", x: 0, y: 0, width: 20, height: 20, rotation: 0, opacity: 1, locked: false, visible: true, fill: "#ff0000" }]));
    await page.keyboard.press("Control+s");
    await pollUntil(() => page.evaluate(() => window.qelProjectFilesAutomation.events.filter((e) => e.type === "saved").length), (n) => n === 1, { what: "the second save" });
    await pollUntil(() => page.getByTestId("document-tab-dirty").count(), (n) => n === 0, { what: "the design clean again" });
    await page.reload();
    await page.getByTestId("start-screen").waitFor();
    await pollUntil(() => entryNames(page), (names) => names.join() === "Design1.qel", { what: "one entry after saving twice" });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("two new designs are Design1 and Design2; trash, restore, star, rename and duplicate act on the entries", async () => {
    const { page, errors } = await freshPage();
    for (const expected of ["Design1", "Design2"]) {
      await page.getByTestId("start-screen").waitFor();
      await page.getByTestId("new-document").click();
      await page.getByTestId("page-stage").waitFor();
      await pollUntil(() => tabNames(page), (names) => names.at(-1) === expected, { what: `the design ${expected}` });
      await page.getByTestId("document-tab-close").last().click();
    }
    await page.getByTestId("start-screen").waitFor();
    await pollUntil(() => entryNames(page), (names) => [...names].sort().join() === "Design1.qel,Design2.qel", { what: "both designs listed" });

    await page.getByTestId("start-search").fill("design2");
    await pollUntil(() => entryNames(page), (names) => names.join() === "Design2.qel", { what: "the search" });
    await page.getByTestId("start-search").fill("");
    await page.getByTestId("start-sort").selectOption("nameDesc");
    await pollUntil(() => entryNames(page), (names) => names.join() === "Design2.qel,Design1.qel", { what: "names Z–A" });

    await page.locator('[data-testid="start-entry"][data-name="Design1.qel"]').getByTestId("start-entry-trash").click();
    await pollUntil(() => entryNames(page), (names) => names.join() === "Design2.qel", { what: "Design1 out of the recents" });
    await page.getByTestId("start-tab-trash").click();
    await pollUntil(() => entryNames(page), (names) => names.join() === "Design1.qel", { what: "Design1 in the trash" });
    await page.screenshot({ path: join(shots, "trash.png") });
    await page.getByTestId("start-entry-restore").click();
    await pollUntil(() => entryNames(page), (names) => names.length === 0, { what: "the trash emptied by the restore" });
    await page.getByTestId("start-tab-recents").click();
    await pollUntil(() => entryNames(page), (names) => [...names].sort().join() === "Design1.qel,Design2.qel", { what: "Design1 back" });

    await page.locator('[data-testid="start-entry"][data-name="Design2.qel"]').getByTestId("start-entry-star").click();
    await page.getByTestId("start-tab-starred").click();
    await pollUntil(() => entryNames(page), (names) => names.join() === "Design2.qel", { what: "the starred design" });

    // Renamed, it keeps its star; its duplicate takes " Copy" after the name without white space.
    page.once("dialog", (dialog) => dialog.accept("Spring poster"));
    await page.getByTestId("start-entry-rename").click();
    await pollUntil(() => entryNames(page), (names) => names.join() === "Spring poster.qel", { what: "the renamed design" });
    await page.getByTestId("start-tab-recents").click();
    await page.locator('[data-testid="start-entry"][data-name="Spring poster.qel"]').getByTestId("start-entry-duplicate").click();
    await pollUntil(() => entryNames(page), (names) => [...names].sort().join() === "Design1.qel,Spring poster.qel,Springposter Copy.qel", { what: "the duplicate" });
    await page.locator('[data-testid="start-entry"][data-name="Springposter Copy.qel"]').locator("button").first().click();
    await pollUntil(() => tabNames(page), (names) => names.join() === "Springposter Copy", { what: "the duplicate opened" });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("an unsaved design closed without saving is listed in the drafts and opens from there whole", async () => {
    const { page, errors } = await freshPage();
    await page.getByTestId("start-screen").waitFor();
    // File > New starts a design without a file (the + tab and New design keep theirs in the workspace).
    await page.getByTestId("menu-file").click();
    await page.getByTestId("menu-entry-file:new").click();
    await page.getByTestId("page-stage").waitFor();
    await pollUntil(() => page.evaluate(() => Boolean(window.qelProjectFilesAutomation && window.qelAutomation?.currentDocument())), Boolean, { what: "the editor and the project hooks" });
    const added = await page.evaluate(() =>
      window.qelProjectFilesAutomation.addNodes([{ id: "drafted-rect", kind: "rect", x: 12, y: 14, width: 70, height: 50, rotation: 0, opacity: 1, locked: false, visible: true, fill: "#ffaa00" }]),
    );
    assert.equal(added, true);
    await pollUntil(() => draftCopies(page), (names) => names?.join() === "Untitled.qel", { what: "the draft copy", timeoutMs: 20000 });
    page.once("dialog", (dialog) => dialog.accept());
    await page.getByTestId("document-tab-close").click();
    await page.getByTestId("start-screen").waitFor();
    await page.getByTestId("start-tab-drafts").click();
    await pollUntil(() => entryNames(page), (names) => names.join() === "Untitled.qel", { what: "the draft in the drafts tab" });
    assert.match(await page.locator(".start-screen-entry-meta").first().innerText(), /^Draft in app · /);
    await page.getByTestId("start-entry").first().locator("button").first().click();
    const doc = await pollUntil(() => page.evaluate(() => window.qelAutomation?.currentDocument() ?? null), (d) => d?.nodes?.some((n) => n.id === "drafted-rect"), { what: "the draft opened" });
    assert.deepEqual(doc.nodes.map((n) => n.id), ["drafted-rect"]);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
