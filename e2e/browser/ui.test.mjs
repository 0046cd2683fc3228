// The same UI in headless Chromium, served as browser mode serves it.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { useBrowserSession } from "../support/browser_session.mjs";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { blurFixture, geometryFixture, pageVersion, repoRoot, sceneCases } from "../support/paths.mjs";
import { blurFixtureScript, geometryFixtureScript, sceneCasesScript } from "../support/page_scripts.mjs";

const session = useBrowserSession();

async function openApp() {
  const page = await session.browser.newPage({ viewport: { width: 1440, height: 900 } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(() => {
    window.__QEL_AUTOMATION__ = true;
  });
  await page.goto(session.server.url);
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

  test("the About box's third-party notices list every production dependency as installed, with its licence text", async () => {
    const { page, errors } = await openApp();
    await page.getByTestId("about-open").click();
    const section = page.getByTestId("about-document-third-party-notices-json");
    await section.locator("summary").click();
    const notices = JSON.parse(await section.locator("pre").innerText());
    const listed = new Map(notices.components.map((component) => [component.name, component]));
    const { dependencies } = JSON.parse(readFileSync(join(repoRoot, "package.json"), "utf8"));
    // What the application itself uses and what one of its packages pulls in.
    for (const name of [...Object.keys(dependencies), "scheduler"]) {
      const installed = JSON.parse(readFileSync(join(repoRoot, "node_modules", name, "package.json"), "utf8"));
      const component = listed.get(name);
      assert.ok(component, `${name} is listed`);
      assert.equal(component.version, installed.version, name);
      assert.equal(component.license, installed.license, name);
      assert.match(component.licenseText ?? "", /\S/, `${name} has its licence text`);
    }
    assert.equal(listed.has("vite"), false, "build tools are not shipped");
    assert.ok(listed.has("WebKitGTK"), "the native libraries are listed too");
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

  test("the geometry kernels answer the native digests in Chromium", async () => {
    const golden = geometryFixture();
    const { page } = await openApp();
    const value = await page.evaluate(`(async () => { ${geometryFixtureScript(golden)} })()`);
    const expected = golden.cases.map((c) => ({ name: c.name, status: 0, digest: c.digest }));
    assert.deepEqual(value.preferred, expected);
    assert.deepEqual(value.scalar, expected);
    await page.close();
  });

  test("the scene engine answers its edge-case table in Chromium", async () => {
    const fixture = sceneCases();
    const { page } = await openApp();
    const value = await page.evaluate(`(async () => { ${sceneCasesScript(fixture)} })()`);
    const expected = fixture.cases.map((c) => ({ name: c.name, steps: c.steps.length, failures: [] }));
    assert.equal(value.preferred.simd, true);
    assert.deepEqual(value.preferred.cases, expected);
    assert.equal(value.scalar.simd, false);
    assert.deepEqual(value.scalar.cases, expected);
    await page.close();
  });
});
