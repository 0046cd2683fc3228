// Exporting from the dialog in headless Chromium: every format downloads a
// file whose bytes are of its format and whose size is the one the dialog
// showed; a cancelled dialog downloads nothing.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { useBrowserSession } from "../support/browser_session.mjs";
import { exportedSize, signatureOf, toolCheck } from "../support/export_files.mjs";
import { pixelAt, pngFile, pngImage } from "../support/png_files.mjs";
import { pollUntil } from "../support/poll.mjs";

const session = useBrowserSession();
const work = mkdtempSync(join(tmpdir(), "qel-export-e2e-"));
const HOSTILE_TEXT = "a < b & c";

async function drawOnStage(page, tool, [x1, y1], [x2, y2]) {
  await page.getByTestId(`tool-${tool}`).click();
  await page.mouse.move(x1, y1);
  await page.mouse.down();
  for (let i = 1; i <= 4; i++) await page.mouse.move(x1 + ((x2 - x1) * i) / 4, y1 + ((y2 - y1) * i) / 4);
  await page.mouse.up();
}

/** A new design with a rectangle, an ellipse and a text typed through the text tool. */
async function posterPage(options = {}) {
  const page = await session.browser.newPage({ viewport: { width: 1440, height: 900 }, acceptDownloads: true, ...options });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(() => (window.__QEL_AUTOMATION__ = true));
  await page.goto(session.server.url);
  await page.getByTestId("new-document").click();
  await page.getByTestId("page-stage").waitFor();
  const box = await page.getByTestId("page-stage").boundingBox();
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  await drawOnStage(page, "rect", [cx - 200, cy - 150], [cx, cy]);
  await drawOnStage(page, "ellipse", [cx + 20, cy - 150], [cx + 180, cy]);
  await page.getByTestId("tool-text").click();
  await page.mouse.click(cx - 150, cy + 60);
  await page.keyboard.type(HOSTILE_TEXT);
  await page.keyboard.press("Escape");
  const kinds = await pollUntil(
    () => page.evaluate(() => window.qelAutomation?.currentDocument()?.nodes.map((n) => (n.kind === "text" ? `text:${n.text}` : n.kind)) ?? []),
    (list) => list.length === 3 && list.includes(`text:${"a < b & c"}`),
    { what: "a rectangle, an ellipse and the typed text", timeoutMs: 30000 },
  );
  assert.deepEqual(kinds.sort(), ["ellipse", "rect", `text:${HOSTILE_TEXT}`].sort());
  return { page, errors };
}

async function openDialog(page) {
  await page.keyboard.press("Control+Shift+E");
  await page.getByTestId("export-dialog").waitFor();
}

describe("export from the dialog in Chromium", () => {
  test("every format downloads a file of its kind at the size the dialog shows", async () => {
    const { page, errors } = await posterPage();
    const cases = [
      { format: "png", scale: 2, extension: ".png" },
      { format: "jpeg", scale: 1, extension: ".jpg" },
      { format: "webp", scale: 3, extension: ".webp" },
      { format: "svg", scale: null, extension: ".svg" },
      { format: "pdf", scale: null, extension: ".pdf" },
    ];
    for (const { format, scale, extension } of cases) {
      await openDialog(page);
      await page.getByTestId("export-format").selectOption(format);
      if (scale) await page.getByTestId(`export-scale-${scale}`).click();
      assert.equal(await page.getByTestId(`export-scale-1`).count(), scale ? 1 : 0, `${format}: scale offered only for rasters`);
      const line = await page.getByTestId("export-resolution").innerText();
      const [, w, h] = /^(\d+) × (\d+) px$/.exec(line) ?? [];
      assert.ok(w, `${format}: resolution line "${line}"`);
      const downloaded = page.waitForEvent("download");
      await page.getByTestId("export-submit").click();
      const download = await downloaded;
      const name = download.suggestedFilename();
      assert.ok(name.endsWith(scale && scale > 1 ? `@${scale}x${extension}` : extension), `${format}: file name ${name}`);
      const path = join(work, name);
      await download.saveAs(path);
      if (process.env.QEL_EXPORT_KEEP) await download.saveAs(join(process.env.QEL_EXPORT_KEEP, name));
      assert.equal(signatureOf(new Uint8Array(readFileSync(path))), format, `${format}: signature of ${name}`);
      assert.deepEqual(exportedSize(path), { width: Number(w), height: Number(h) }, `${format}: size of ${name}`);
      assert.equal(toolCheck(path, format), null);
      // The page's box starts at the rectangle's corner: its fill is the first pixel; the board between shapes stays clear.
      if (format === "png") assert.deepEqual([pixelAt(pngImage(path), 4, 4), pngImage(path).pixels[3 + 4 * (Number(w) * (Number(h) - 4) + Number(w) - 4)]], [[212, 212, 212, 255], 0]);
      if (format === "svg") assert.ok(readFileSync(path, "utf8").includes("a &lt; b &amp; c"), "the typed text is in the SVG, escaped");
      await page.getByTestId("export-dialog").waitFor({ state: "detached" });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("the menu's export event opens the dialog on its format; Cancel and Escape close it and download nothing", async () => {
    const { page, errors } = await posterPage();
    let downloads = 0;
    page.on("download", () => downloads++);
    await page.evaluate(() => window.qelAutomation.dispatchAppEvent("qel:editor-export", { format: "svg" }));
    await page.getByTestId("export-dialog").waitFor();
    assert.equal(await page.getByTestId("export-format").inputValue(), "svg");
    await page.getByTestId("export-cancel").click();
    await page.getByTestId("export-dialog").waitFor({ state: "detached" });
    await openDialog(page);
    await page.getByTestId("export-format").selectOption("jpeg");
    assert.equal(await page.getByTestId("export-transparent").isDisabled(), true, "JPEG has no transparency");
    await page.keyboard.press("Escape");
    await page.getByTestId("export-dialog").waitFor({ state: "detached" });
    // Closing is synchronous; a download it had started would have been announced before the dialog went away.
    assert.equal(downloads, 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a selection exports alone, at its own box, named after the layer", async () => {
    const { page } = await posterPage();
    // The whole page's file is named after the design; an unnamed layer's file falls back to that name.
    await openDialog(page);
    const pageDownload = page.waitForEvent("download");
    await page.getByTestId("export-submit").click();
    const designName = (await pageDownload).suggestedFilename().replace(/\.png$/, "");
    await page.getByTestId("export-dialog").waitFor({ state: "detached" });
    const box = await page.getByTestId("page-stage").boundingBox();
    await page.getByTestId("tool-select").click();
    await page.mouse.click(box.x + box.width / 2 - 100, box.y + box.height / 2 - 75);
    const rect = await pollUntil(
      () => page.evaluate(() => window.qelAutomation.currentDocument().nodes.find((n) => n.kind === "rect")),
      Boolean,
      { what: "the rectangle", timeoutMs: 30000 },
    );
    await openDialog(page);
    await page.getByTestId("export-range").selectOption("selection");
    const downloaded = page.waitForEvent("download");
    await page.getByTestId("export-submit").click();
    const download = await downloaded;
    // One selected layer names the file, else the document does.
    assert.equal(download.suggestedFilename(), `${rect.name ?? designName}.png`);
    const path = join(work, `selection-${download.suggestedFilename()}`);
    await download.saveAs(path);
    assert.deepEqual(exportedSize(path), { width: Math.round(rect.width), height: Math.round(rect.height) });
    const image = pngImage(path);
    assert.deepEqual(pixelAt(image, image.width - 3, image.height - 3), [212, 212, 212, 255], "only the rectangle, edge to edge");
    await page.close();
  });

  test("copying a selected layer puts its SVG and PNG on the system clipboard", async () => {
    const { page, errors } = await posterPage({ permissions: ["clipboard-read", "clipboard-write"] });
    const box = await page.getByTestId("page-stage").boundingBox();
    await page.getByTestId("tool-select").click();
    await page.mouse.click(box.x + box.width / 2 - 100, box.y + box.height / 2 - 75);
    await page.keyboard.press("Control+C");
    const clip = await pollUntil(
      () =>
        page.evaluate(async () => {
          const items = await navigator.clipboard.read();
          const item = items[0];
          if (!item) return null;
          const text = item.types.includes("text/plain") ? await (await item.getType("text/plain")).text() : "";
          const png = item.types.includes("image/png") ? new Uint8Array(await (await item.getType("image/png")).arrayBuffer()) : null;
          return { types: [...item.types], text, pngHead: png ? [...png.subarray(0, 24)] : null };
        }),
      (value) => Boolean(value?.types.includes("image/png")),
      { what: "a PNG on the clipboard", timeoutMs: 30000 },
    );
    assert.ok(clip.text.startsWith("<?xml") && clip.text.includes("<rect"), `SVG text on the clipboard: ${clip.text.slice(0, 80)}`);
    const head = new Uint8Array(clip.pngHead);
    const rect = await page.evaluate(() => window.qelAutomation.currentDocument().nodes.find((n) => n.kind === "rect"));
    assert.deepEqual([new DataView(head.buffer).getUint32(16), new DataView(head.buffer).getUint32(20)], [Math.round(rect.width), Math.round(rect.height)]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a dropped picture is drawn in the PNG and embedded in the SVG, from the asset store", async () => {
    const { page, errors } = await posterPage();
    const box = await page.getByTestId("page-stage").boundingBox();
    const red = Buffer.from(pngFile(200, 100, new Uint8Array(200 * 100 * 4).map((_v, i) => [230, 30, 30, 255][i % 4]))).toString("base64");
    await page.evaluate(
      ([b64, x, y]) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], "red.png", { type: "image/png" }));
        const canvas = document.querySelector("[data-testid='page-stage']");
        for (const type of ["dragover", "drop"]) canvas.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true, clientX: x, clientY: y }));
      },
      [red, box.x + box.width / 2 + 100, box.y + box.height / 2 + 150],
    );
    const doc = await pollUntil(
      () => page.evaluate(() => window.qelAutomation.currentDocument()),
      (d) => d.nodes.some((n) => n.kind === "image"),
      { what: "the dropped picture", timeoutMs: 30000 },
    );
    const image = doc.nodes.find((n) => n.kind === "image");
    assert.match(image.imageId, /^img-/, "the picture is kept in the asset store");
    const saved = {};
    for (const format of ["png", "svg"]) {
      await openDialog(page);
      await page.getByTestId("export-format").selectOption(format);
      const downloaded = page.waitForEvent("download");
      await page.getByTestId("export-submit").click();
      const download = await downloaded;
      saved[format] = join(work, `picture-${download.suggestedFilename()}`);
      await download.saveAs(saved[format]);
      await page.getByTestId("export-dialog").waitFor({ state: "detached" });
    }
    // The page box is the union of the layers; the picture's centre is where the file shows it.
    const left = Math.min(...doc.nodes.map((n) => n.x));
    const top = Math.min(...doc.nodes.map((n) => n.y));
    const png = pngImage(saved.png);
    assert.deepEqual(pixelAt(png, Math.round(image.x - left + image.width / 2), Math.round(image.y - top + image.height / 2)), [230, 30, 30, 255]);
    const svg = readFileSync(saved.svg, "utf8");
    assert.match(svg, /<image [^>]*href="data:image\/png;base64,/);
    for (const bad of ["blob:", "file:", "img-"]) assert.ok(!svg.includes(bad), `no ${bad} in the SVG`);
    assert.equal(toolCheck(saved.svg, "svg"), null);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("Tab stays inside the dialog", async () => {
    const { page } = await posterPage();
    await openDialog(page);
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press("Tab");
      assert.equal(await page.evaluate(() => Boolean(document.activeElement?.closest("[data-testid='export-dialog']"))), true, `after ${i + 1} Tab presses`);
    }
    await page.close();
  });
});
