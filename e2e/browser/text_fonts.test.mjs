// Text layout and the bundled fonts in headless Chromium, as browser mode
// serves them: every request that leaves the application's own server is
// refused and recorded, so the fonts are shown to work offline.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { useBrowserSession } from "../support/browser_session.mjs";
import { allFamiliesScript, textCasesScript } from "../support/text_page_cases.mjs";
import { checkTextCases } from "../support/text_case_checks.mjs";

const session = useBrowserSession();

async function openOffline({ locale } = {}) {
  const context = await session.browser.newContext({ viewport: { width: 1280, height: 800 }, ...(locale ? { locale } : {}) });
  const outside = [];
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith(session.server.url)) return route.continue();
    outside.push(url);
    return route.abort();
  });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(() => (window.__QEL_AUTOMATION__ = true));
  await page.goto(session.server.url);
  return { context, page, outside, errors };
}

const run = (page, script) => page.evaluate(`(async () => { ${script} })()`);

describe("text and fonts in Chromium", () => {
  test("the text table with the bundled Inter and Noto Sans SC", async () => {
    const { context, page, outside, errors } = await openOffline();
    checkTextCases(await run(page, textCasesScript), { engine: "chromium" });
    assert.deepEqual(outside, []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("all 17 built-in families load with outside requests refused; another family answers false without a request", async () => {
    const { context, page, outside, errors } = await openOffline();
    const result = await run(page, allFamiliesScript);
    assert.equal(result.families.length, 17);
    for (const family of result.families) assert.deepEqual(family, { family: family.family, answer: true, loadedFace: true, differs: true });
    assert.equal(result.unknown, false);
    assert.equal(result.requestsForUnknown, 0);
    assert.deepEqual(outside, []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("the interface's Chinese texts draw in the bundled CJK face", async () => {
    const { context, page, outside } = await openOffline();
    await page.getByTestId("root-screen").waitFor();
    await page.getByTestId("language-switch-zh").click();
    await page.getByText("未打开文档").waitFor();
    const face = await page.evaluate(async () => {
      await document.fonts.ready;
      const label = document.querySelector('[data-testid="language-switch-zh"]');
      const loaded = [...document.fonts].filter((f) => f.family.replace(/"/g, "") === "QEL Interface CJK" && f.status === "loaded");
      return {
        family: getComputedStyle(label).fontFamily,
        loaded: loaded.length,
        // Only CJK characters come from it: Latin text keeps the system face.
        latinCovered: loaded.some((f) => /U\+(0|[0-9a-f]{1,3})(-|,|$)/i.test(f.unicodeRange)),
        check: document.fonts.check('12px "QEL Interface CJK"', "未打开文档" + label.textContent),
      };
    });
    assert.match(face.family, /^"QEL Interface CJK", system-ui/);
    assert.ok(face.loaded > 0, "a face of the interface's CJK family was loaded");
    assert.equal(face.latinCovered, false);
    assert.equal(face.check, true);
    assert.deepEqual(outside, []);
    await context.close();
  });

  test("the splash's Chinese reload hint draws in the bundled CJK face before any script has run", async () => {
    const { context, page, outside } = await openOffline();
    await context.route(/\/assets\/.*\.js$/, (route) => route.abort());
    await page.reload();
    await page.getByText("加载较慢？点击重新加载").waitFor({ timeout: 10000 });
    const face = await page.evaluate(async () => {
      await document.fonts.ready;
      const hint = document.querySelector(".boot-splash-hint");
      return {
        family: hint ? getComputedStyle(hint).fontFamily : "",
        loaded: [...document.fonts].some((f) => f.family.replace(/"/g, "") === "QEL Interface CJK" && f.status === "loaded"),
      };
    });
    assert.match(face.family, /QEL Interface CJK/);
    assert.equal(face.loaded, true);
    assert.deepEqual(outside, []);
    await context.close();
  });
});
