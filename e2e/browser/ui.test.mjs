// The same UI in headless Chromium, served as browser mode serves it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchChromium } from "../support/chromium.mjs";
import { startUiServer } from "../support/ui_server.mjs";
import { blurFixture, pageVersion } from "../support/paths.mjs";
import { blurFixtureScript } from "../support/page_scripts.mjs";

let server;
let browser;
before(async () => {
  server = await startUiServer();
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

async function openApp() {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(() => {
    window.__QEL_AUTOMATION__ = true;
  });
  await page.goto(server.url);
  await page.getByTestId("title-bar").waitFor();
  return { page, errors };
}

describe("browser mode", () => {
  test("shows the title bar without window buttons and an About box with the page's version", async () => {
    const { page, errors } = await openApp();
    assert.equal(await page.title(), "QEL Dozaze");
    assert.equal(await page.getByTestId("window-close").count(), 0);
    await page.getByTestId("about-open").click();
    await page.getByTestId("about-box").waitFor();
    assert.match(await page.getByTestId("about-version").innerText(), new RegExp(pageVersion().replace(/\./g, "\\.")));
    assert.match(await page.getByTestId("about-platform").innerText(), /browser/);
    await page.keyboard.press("Escape");
    await page.getByTestId("about-box").waitFor({ state: "detached" });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("the WebAssembly kernel gives the native bytes in Chromium", async () => {
    const fixture = blurFixture();
    const { page } = await openApp();
    const value = await page.evaluate(`(async () => { ${blurFixtureScript(fixture)} })()`);
    assert.equal(value.inputSha256, fixture.inputSha256);
    assert.equal(value.preferred.simd, true);
    assert.equal(value.preferred.sha256, fixture.outputSha256);
    assert.equal(value.scalar.simd, false);
    assert.equal(value.scalar.sha256, fixture.outputSha256);
    await page.close();
  });
});
