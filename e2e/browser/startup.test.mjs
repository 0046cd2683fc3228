// Start-up of the user interface in headless Chromium, as browser mode serves it.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { useBrowserSession } from "../support/browser_session.mjs";

const session = useBrowserSession();

async function open(path = "", { width = 1440, height = 900, automation = true } = {}) {
  const context = await session.browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  if (automation) await page.addInitScript(() => (window.__QEL_AUTOMATION__ = true));
  await page.goto(session.server.url + path);
  return { context, page, errors };
}

describe("start-up", () => {
  test("reaches the root screen and the splash is gone", async () => {
    const { context, page, errors } = await open();
    await page.getByTestId("root-screen").waitFor();
    assert.equal(await page.getByTestId("boot-splash").count(), 0);
    assert.equal(await page.getByTestId("title-bar").count(), 1);
    assert.equal(await page.getByTestId("agent-button").count(), 1, "AI is on by default");
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), true);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("theme and language chosen in the title bar are kept after a reload", async () => {
    const { context, page, errors } = await open("", { automation: false });
    await page.getByTestId("root-screen").waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "dark");
    await page.getByTestId("theme-switch").click();
    await page.getByTestId("language-switch-zh").click();
    await page.getByText("未打开文档").waitFor();
    await page.reload();
    await page.getByText("未打开文档").waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "light");
    assert.equal(await page.evaluate(() => document.documentElement.lang), "zh-CN");
    await page.getByTestId("language-switch-en").click();
    await page.getByText("No document open").waitFor();
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("under automation the language is English whatever the browser prefers", async () => {
    const context = await session.browser.newContext({ locale: "zh-CN" });
    const page = await context.newPage();
    await page.goto(session.server.url);
    await page.getByText("No document open").waitFor();
    assert.deepEqual(await page.evaluate(() => navigator.languages), ["zh-CN"]);
    await context.close();
  });

  test("offers a reload when the interface is slow to load", async () => {
    const context = await session.browser.newContext();
    const page = await context.newPage();
    await page.route(/\/assets\/.*\.js$/, (route) => route.abort());
    await page.goto(session.server.url);
    const hint = page.getByText("加载较慢？点击重新加载");
    await hint.waitFor({ timeout: 10000 });
    assert.equal(await page.getByTestId("boot-splash").count(), 1);
    await context.close();
  });

  test("embed mode leaves out the title bar and hides AI unless asked for", async () => {
    const embedded = await open("?embed");
    await embedded.page.getByTestId("root-screen").waitFor();
    assert.equal(await embedded.page.getByTestId("root-screen").getAttribute("data-embedded"), "true");
    assert.equal(await embedded.page.getByTestId("title-bar").count(), 0);
    assert.equal(await embedded.page.getByTestId("agent-button").count(), 0);
    await embedded.context.close();

    const withAi = await open("?embed&ai=1");
    await withAi.page.getByTestId("root-screen").waitFor();
    assert.equal(await withAi.page.getByTestId("title-bar").count(), 0);
    assert.equal(await withAi.page.getByTestId("agent-button").count(), 1);
    await withAi.context.close();
  });

  test("the agent panel opens from its floating button at its fixed width and closes", async () => {
    const { context, page } = await open();
    await page.getByTestId("agent-button").click();
    await page.getByTestId("agent-panel").waitFor();
    const width = await page.getByTestId("agent-panel").evaluate((el) => el.getBoundingClientRect().width);
    assert.equal(width, 376);
    assert.equal(await page.getByTestId("agent-button").count(), 0);
    await page.getByTestId("agent-panel-close").click();
    await page.getByTestId("agent-panel").waitFor({ state: "detached" });
    await context.close();
  });

  test("a narrow window splits canvas and agent panel; a tap on the handle snaps the split", async () => {
    const { context, page } = await open("", { width: 700, height: 800 });
    await page.getByTestId("root-split").waitFor();
    const handle = page.getByTestId("split-handle");
    assert.equal(await handle.getAttribute("aria-valuenow"), "64");
    await handle.click();
    assert.equal(await handle.getAttribute("aria-valuenow"), "42");
    await handle.click();
    assert.equal(await handle.getAttribute("aria-valuenow"), "76");
    const box = await handle.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, 100, { steps: 5 });
    await page.mouse.up();
    assert.equal(await handle.getAttribute("aria-valuenow"), "25", "dragging is clamped to 25 %");
    await context.close();
  });

  test("a rendering failure shows the error screen, its details and a copyable report", async () => {
    const { context, page } = await open();
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: session.server.url });
    await page.getByTestId("root-screen").waitFor();
    await page.waitForFunction(() => window.qelAutomation);
    await page.evaluate(() => window.qelAutomation.crashRender());
    await page.getByTestId("error-screen").waitFor();
    assert.equal(await page.getByTestId("root-screen").count(), 0);
    assert.match(await page.getByTestId("error-screen").innerText(), /Something went wrong[\s\S]*The editor hit an unexpected error/);
    await page.getByTestId("error-details-toggle").click();
    assert.match(await page.getByTestId("error-details").innerText(), /Rendering failed on request of a test/);
    await page.getByTestId("error-copy-diagnostics").click();
    await page.getByText("Copied").waitFor();
    const report = JSON.parse(await page.evaluate(() => navigator.clipboard.readText()));
    assert.equal(report.app.name, "QEL Dozaze");
    assert.ok(report.errors.some((e) => e.source === "render-boundary" && /Rendering failed/.test(e.message)));
    await context.close();
  });
});
