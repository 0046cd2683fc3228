// The numeric field and the history panel driven in Chromium: real focus and
// blur, real keys, real pointer capture, and saved versions in the browser's
// own database. The test page is built from the sources into a temporary folder.

import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { build, preview, type PreviewServer } from "vite";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";

const CHROMIUM = "/usr/bin/chromium";
const repoRoot = fileURLToPath(new URL("../..", import.meta.url));
const HARNESS = "src/panels/testing/panels_harness.html";

let server: PreviewServer;
let outDir = "";
let browser: Browser;
let page: Page;
let context: BrowserContext;
let pageUrl: string;
let pageErrors: string[] = [];

interface HarnessLog {
  live: number[];
  commits: number[];
  restored: string[];
}

async function harnessLog(): Promise<HarnessLog> {
  return page.evaluate(() => (window as unknown as { __panels: { log: HarnessLog } }).__panels.log);
}

async function ownerValue(): Promise<string | null> {
  return page.getByTestId("field-owner").getAttribute("data-value");
}

async function rowTexts(): Promise<string[]> {
  return page.getByTestId("history-row").allInnerTexts();
}

// A loaded machine can make a browser round trip slow; the steps themselves wait for what they check.
describe.skipIf(!existsSync(CHROMIUM))("the panels in Chromium", { timeout: 30_000 }, () => {
  beforeAll(async () => {
    // Built once and served as browser mode serves the application, so each page loads quickly.
    outDir = mkdtempSync(join(tmpdir(), "qel-panels-"));
    await build({
      root: repoRoot,
      configFile: false,
      logLevel: "silent",
      esbuild: { jsx: "automatic" },
      build: { outDir, emptyOutDir: true, target: "es2022", rollupOptions: { input: join(repoRoot, HARNESS) } },
    });
    server = await preview({
      root: repoRoot,
      configFile: false,
      logLevel: "silent",
      build: { outDir },
      preview: { host: "127.0.0.1", port: 0 },
    });
    const address = server.httpServer.address();
    if (!address || typeof address === "string") throw new Error("The page server has no port");
    pageUrl = `http://127.0.0.1:${address.port}/${HARNESS}`;
    browser = await chromium.launch({
      executablePath: CHROMIUM,
      headless: true,
      args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
    });
  }, 120_000);

  afterAll(async () => {
    await browser?.close();
    await server?.close();
    if (outDir) rmSync(outDir, { recursive: true, force: true });
  });

  beforeEach(async () => {
    context = await browser.newContext({ viewport: { width: 900, height: 600 } });
    page = await context.newPage();
    pageErrors = [];
    page.on("pageerror", (error) => pageErrors.push(error.message));
    await page.addInitScript(() => {
      (window as unknown as { __QEL_AUTOMATION__: boolean }).__QEL_AUTOMATION__ = true;
      localStorage.setItem("qel.editor.versionHistory", "true");
    });
    await page.goto(pageUrl);
    await page.getByTestId("history-row").first().waitFor();
  }, 30_000);

  afterEach(async () => {
    await context?.close();
    expect(pageErrors).toEqual([]);
  });

  describe("the numeric field", () => {
    it("applies typed arithmetic live, commits once on Enter and lists the edit in the history", async () => {
      const input = page.getByTestId("field-input");
      await input.click();
      await input.selectText();
      await page.keyboard.type("+10*2");
      expect(await ownerValue()).toBe("70");
      expect((await harnessLog()).commits).toEqual([]);
      await page.keyboard.press("Enter");
      expect(await harnessLog()).toMatchObject({ commits: [70] });
      expect(await input.inputValue()).toBe("70");
      expect(await rowTexts()).toEqual(["1\nEdit\n✓", "★\nOpen"]);
    });

    it("restores the committed value on Escape and leaves the field", async () => {
      const input = page.getByTestId("field-input");
      await input.click();
      await input.selectText();
      await page.keyboard.type("120");
      expect(await ownerValue()).toBe("120");
      await page.keyboard.press("Escape");
      expect(await ownerValue()).toBe("50");
      expect(await input.inputValue()).toBe("50");
      expect(await page.evaluate(() => document.activeElement?.getAttribute("data-testid"))).not.toBe("field-input");
      expect((await harnessLog()).commits).toEqual([]);
    });

    it("steps with the arrow keys, ten at a time with Shift, committing each press", async () => {
      await page.getByTestId("field-input").click();
      await page.keyboard.press("ArrowUp");
      await page.keyboard.press("Shift+ArrowDown");
      expect((await harnessLog()).commits).toEqual([51, 41]);
      expect(await page.getByTestId("field-input").inputValue()).toBe("41");
    });

    it("commits on blur, and a refused expression keeps the value", async () => {
      const input = page.getByTestId("field-input");
      await input.click();
      await input.selectText();
      await page.keyboard.type("7/0");
      await page.getByTestId("history-tab").click({ position: { x: 5, y: 200 } });
      expect(await input.inputValue()).toBe("7");
      expect((await harnessLog()).commits).toEqual([7]);
    });

    it("scrubs on the label with the resize cursor, committing once on release", async () => {
      const label = page.getByTestId("field-label");
      const box = (await label.boundingBox())!;
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + 15, y, { steps: 3 });
      expect(await page.evaluate(() => document.body.style.cursor)).toBe("ew-resize");
      await page.mouse.move(x + 30, y, { steps: 3 });
      expect(await ownerValue()).toBe("70");
      await page.mouse.up();
      expect(await page.evaluate(() => document.body.style.cursor)).toBe("");
      expect((await harnessLog()).commits).toEqual([70]);
    });

    it("puts the value back when Escape is pressed mid-scrub", async () => {
      const box = (await page.getByTestId("field-unit").boundingBox())!;
      await page.mouse.move(box.x + 2, box.y + 2);
      await page.mouse.down();
      await page.mouse.move(box.x - 40, box.y + 2, { steps: 4 });
      expect(Number(await ownerValue())).toBeLessThan(50);
      await page.keyboard.press("Escape");
      await page.mouse.up();
      expect(await ownerValue()).toBe("50");
      expect((await harnessLog()).commits).toEqual([]);
    });

    it("focuses the input on a tap of the label", async () => {
      const box = (await page.getByTestId("field-label").boundingBox())!;
      await page.mouse.move(box.x + 2, box.y + 2);
      await page.mouse.down();
      await page.mouse.move(box.x + 3, box.y + 3);
      await page.mouse.up();
      expect(await page.evaluate(() => document.activeElement?.getAttribute("data-testid"))).toBe("field-input");
      expect(await harnessLog()).toMatchObject({ live: [], commits: [] });
    });
  });

  describe("the history panel", () => {
    it("jumps on a click, dims what redo would bring back, and undoes and redoes with its buttons", async () => {
      await page.evaluate(() => {
        const { history } = (window as unknown as { __panels: { history: { push(name: string): void } } }).__panels;
        history.push("editor.history.entry.addLayer");
        history.push("AI: align the cards");
        history.push("editor.history.entry.delete");
      });
      expect(await rowTexts()).toEqual(["3\nDelete\n✓", "2\nAI: align the cards", "1\nAdd Layer", "★\nOpen"]);
      await page.getByTestId("history-row").nth(2).click();
      expect(await page.locator('[data-testid="history-row"][data-future]').allInnerTexts()).toEqual(["3\nDelete", "2\nAI: align the cards"]);
      expect(await page.locator('[data-testid="history-row"][aria-current="step"]').innerText()).toBe("1\nAdd Layer\n✓");
      await page.getByTestId("history-undo").click();
      expect(await page.getByTestId("history-undo").isDisabled()).toBe(true);
      await page.getByTestId("history-redo").click();
      await page.getByTestId("history-redo").click();
      expect(await page.locator('[data-testid="history-row"][aria-current="step"]').innerText()).toBe("2\nAI: align the cards\n✓");
      expect(await page.getByTestId("history-undo").innerText()).toBe("Undo\nCtrl+Z");
    });

    it("saves a named version with Enter, restores it, keeps it across a reload, and deletes it", async () => {
      await page.getByTestId("history-tab-versions").click();
      await page.getByTestId("versions-empty").waitFor();
      const name = page.getByTestId("versions-name");
      await name.fill("Draft to drop");
      await page.keyboard.press("Escape");
      expect(await name.inputValue()).toBe("");
      await name.fill("  Before the review ");
      await page.keyboard.press("Enter");
      await page.getByTestId("version-row").waitFor();
      expect(await page.getByTestId("version-name").allInnerTexts()).toEqual(["Before the review"]);
      expect(await page.getByTestId("version-time").innerText()).toMatch(/^\d\d:\d\d$/);
      await page.getByTestId("versions-save").click();
      await page.getByTestId("version-row").nth(1).waitFor();
      expect(await page.getByTestId("version-name").allInnerTexts()).toEqual(["Untitled version", "Before the review"]);

      await page.getByTestId("version-restore").nth(1).click();
      await page.waitForFunction(() => (window as unknown as { __panels: { log: HarnessLog } }).__panels.log.restored.length === 1);
      expect((await harnessLog()).restored).toEqual(["Before the review"]);

      await page.reload();
      await page.getByTestId("history-tab-versions").click();
      await page.getByTestId("version-row").nth(1).waitFor();
      await page.getByTestId("version-delete").first().click();
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="version-row"]').length === 1);
      expect(await page.getByTestId("version-name").allInnerTexts()).toEqual(["Before the review"]);
    });
  });
});
