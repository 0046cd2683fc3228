// The "+" tab in headless Chromium starts a design kept in the browser's
// workspace, as the start screen's "New design" does: Design1 from the start
// screen, Design2 from "+", both listed once the tabs are closed. A first
// run stores the browser's workspace settings.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { useBrowserSession } from "../support/browser_session.mjs";
import { pollUntil } from "../support/poll.mjs";

const session = useBrowserSession();

describe("new designs from the tab bar in the browser", () => {
  test("the + tab keeps its design in the workspace under the next free name", async () => {
    const page = await session.browser.newPage({ viewport: { width: 1280, height: 800 } });
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(session.server.url);
    await page.getByTestId("start-screen").waitFor();
    const settings = await pollUntil(
      () => page.evaluate(() => Object.fromEntries(["type", "path", "name"].map((key) => [key, JSON.parse(localStorage.getItem("qel.workspace." + key) ?? "null")]))),
      (value) => value.type !== null,
      { what: "the first-run workspace settings" },
    );
    assert.deepEqual(settings, { type: "web-idb", path: "Virtual Workspace", name: "Virtual Workspace" });

    const tabNames = () => page.getByTestId("document-tab-name").allInnerTexts();
    await page.getByTestId("new-document").click();
    await pollUntil(tabNames, (names) => names.join() === "Design1", { what: "the first design" });
    await page.getByTestId("document-tab-new").click();
    await pollUntil(tabNames, (names) => names.join() === "Design1,Design2", { what: "the design started by +" });

    for (let open = 2; open > 0; open -= 1) {
      await page.getByTestId("document-tab-close").first().click();
      await pollUntil(tabNames, (names) => names.length === open - 1, { what: "a closed tab" });
    }
    await page.getByTestId("start-screen").waitFor();
    const listed = await pollUntil(
      () => page.getByTestId("start-entry-name").allInnerTexts(),
      (names) => names.length >= 2,
      { what: "the workspace's designs on the start screen" },
    );
    assert.deepEqual([...listed].sort(), ["Design1.qel", "Design2.qel"]);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
