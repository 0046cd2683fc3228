// Saving and reopening a project in headless Chromium: shapes, a shape with
// an image fill from the asset store and an image layer known only by a blob:
// URL are saved to a file with Ctrl+Shift+S (a download where the save picker
// is missing; Ctrl+S keeps a new design in the browser's workspace) and opened
// with Ctrl+O in a fresh browser profile, nodes and pixels intact.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { useBrowserSession } from "../support/browser_session.mjs";
import { pollUntil } from "../support/poll.mjs";

const session = useBrowserSession();

/** A fresh profile (a new browser context) with the editor open on a new design. */
async function newDesign() {
  const page = await session.browser.newPage({ viewport: { width: 1280, height: 800 }, acceptDownloads: true });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  // Catching file choosers is switched on in the browser asynchronously when
  // the first listener is added; a listener from the start means a chooser
  // opened right after a later waitForEvent is never missed.
  page.on("filechooser", () => {});
  await page.addInitScript(() => {
    window.__QEL_AUTOMATION__ = true;
    // The pickers cannot be answered by a test: the download and the file input are used instead.
    window.showSaveFilePicker = undefined;
    window.showOpenFilePicker = undefined;
  });
  await page.goto(session.server.url);
  await page.getByTestId("new-document").click();
  await page.getByTestId("page-stage").waitFor();
  await pollUntil(() => page.evaluate(() => Boolean(window.qelProjectFilesAutomation && window.qelAutomation?.currentDocument())), Boolean, { what: "the page's hooks" });
  // The new design takes the name of its file in the workspace.
  await pollUntil(() => page.getByTestId("document-tab-name").allInnerTexts(), (names) => names.join() === "Design1", { what: "the design's workspace name" });
  return { page, errors };
}

/** A PNG made by the page: `width` × `height` of one colour. */
function makePng(page, colour, width = 8, height = 6) {
  return page.evaluate(async ([fill, w, h]) => {
    const canvas = new OffscreenCanvas(w, h);
    const context = canvas.getContext("2d");
    context.fillStyle = fill;
    context.fillRect(0, 0, w, h);
    return [...new Uint8Array(await (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer())];
  }, [colour, width, height]);
}

/** The centre pixel of a stored asset, decoded by the browser. */
function assetPixel(page, id) {
  return page.evaluate(async (assetId) => {
    const asset = await window.qelProjectFilesAutomation.assetBytes(assetId);
    if (!asset) return null;
    const bitmap = await createImageBitmap(new Blob([Uint8Array.from(asset.bytes)], { type: asset.mime }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    return { size: [bitmap.width, bitmap.height], rgba: [...context.getImageData(bitmap.width >> 1, bitmap.height >> 1, 1, 1).data] };
  }, id);
}

describe("project files in the browser", () => {
  test("a project saved with Ctrl+Shift+S opens with Ctrl+O on a fresh profile with its pages, layers and pictures", async () => {
    const first = await newDesign();
    const red = await makePng(first.page, "#ff0000");
    const blue = await makePng(first.page, "#0000ff", 5, 7);
    const blobUrl = await first.page.evaluate((bytes) => URL.createObjectURL(new Blob([Uint8Array.from(bytes)], { type: "image/png" })), blue);
    const added = await first.page.evaluate(
      async ([png, url]) => {
        await window.qelProjectFilesAutomation.putImage("img-fill-red", png);
        return window.qelProjectFilesAutomation.addNodes([
          { id: "shape-filled", kind: "rect", x: 40, y: 40, width: 200, height: 120, rotation: 0, opacity: 1, locked: false, visible: true,
            fill: "#cccccc", fills: [{ id: "f1", fill: "blob:gone", imageId: "img-fill-red", opacity: 1, visible: true, blendMode: "source-over" }] },
          { id: "shape-plain", kind: "ellipse", x: 300, y: 60, width: 90, height: 90, rotation: 0, opacity: 1, locked: false, visible: true, fill: "#22aa44" },
          { id: "picture", kind: "image", x: 420, y: 80, width: 50, height: 70, rotation: 0, opacity: 1, locked: false, visible: true, imageId: null, src: url, maskId: null },
        ]);
      },
      [red, blobUrl],
    );
    assert.equal(added, true);
    const before = await first.page.evaluate(() => window.qelAutomation.currentDocument());

    const downloadEvent = first.page.waitForEvent("download");
    await first.page.keyboard.press("Control+Shift+s");
    const download = await downloadEvent;
    assert.equal(download.suggestedFilename(), "Design1.qel");
    const path = join(mkdtempSync(join(tmpdir(), "qel-e2e-save-")), download.suggestedFilename());
    await download.saveAs(path);
    const saved = readFileSync(path);
    assert.equal(saved.subarray(0, 8).toString("latin1"), "QELBIN01");
    // The preview is a PNG of the page at most 512 pixels long, stored last.
    const headerLength = saved.readUInt32LE(8);
    const index = JSON.parse(saved.subarray(12, 12 + headerLength).toString("utf8")).assetIndex;
    assert.equal(Object.keys(index).at(-1), "__preview");
    const previewAt = 12 + headerLength + index.__preview.offset;
    const png = saved.subarray(previewAt, previewAt + index.__preview.length);
    assert.equal(png.subarray(1, 4).toString("latin1"), "PNG");
    assert.ok(Math.max(png.readUInt32BE(16), png.readUInt32BE(20)) <= 512, `preview ${png.readUInt32BE(16)} × ${png.readUInt32BE(20)}`);
    await pollUntil(() => first.page.evaluate(() => window.qelProjectFilesAutomation.events), (events) => events.some((e) => e.type === "saved"), { what: "the save to finish" });
    await first.page.close();

    const second = await newDesign();
    assert.equal(await second.page.evaluate(() => window.qelProjectFilesAutomation.assetBytes("img-fill-red")), null, "the fresh profile holds no assets");
    const chooser = second.page.waitForEvent("filechooser");
    await second.page.keyboard.press("Control+o");
    await (await chooser).setFiles(path);
    await pollUntil(() => second.page.evaluate(() => window.qelProjectFilesAutomation.events), (events) => events.some((e) => e.type === "opened"), { what: "the open to finish" });
    const after = await pollUntil(
      () => second.page.evaluate(() => window.qelAutomation.currentDocument()),
      (doc) => doc?.nodes?.some((n) => n.id === "picture"),
      { what: "the opened page in the editor" },
    );

    const pick = (doc, id) => doc.nodes.find((n) => n.id === id);
    assert.deepEqual(after.nodes.map((n) => n.id), before.nodes.map((n) => n.id));
    for (const id of ["shape-filled", "shape-plain"]) {
      const { x, y, width, height, kind } = pick(after, id);
      assert.deepEqual({ x, y, width, height, kind }, (({ x, y, width, height, kind }) => ({ x, y, width, height, kind }))(pick(before, id)));
    }
    assert.equal(pick(after, "shape-filled").fills[0].imageId, "img-fill-red");
    const pictureId = pick(after, "picture").imageId;
    assert.match(pictureId, /^img-[0-9a-f-]{36}$/, "the blob: picture was saved as an asset");

    assert.deepEqual(await assetPixel(second.page, "img-fill-red"), { size: [8, 6], rgba: [255, 0, 0, 255] });
    assert.deepEqual(await assetPixel(second.page, pictureId), { size: [5, 7], rgba: [0, 0, 255, 255] });
    assert.deepEqual(first.errors, []);
    assert.deepEqual(second.errors, []);
    await second.page.close();
  });

  test("unsaved work in two projects survives a reload, each project back on its own", async () => {
    const { page, errors } = await newDesign();
    const drawRect = async (id, width) => {
      await page.evaluate(([nodeId, w]) => window.qelProjectFilesAutomation.addNodes([{ id: nodeId, kind: "rect", x: 10, y: 10, width: w, height: 40, rotation: 0, opacity: 1, locked: false, visible: true, fill: "#ff8800" }]), [id, width]);
    };
    await drawRect("first-project-rect", 120);
    await page.getByTestId("document-tab-new").click();
    await pollUntil(() => page.evaluate(() => window.qelAutomation.currentDocument()?.nodes.some((n) => n.id === "first-project-rect")), (found) => found === false, { what: "the second project's editor" });
    await drawRect("second-project-rect", 80);
    // Both projects hold the same page id; their drafts must not replace each other.
    const draftCount = () =>
      page.evaluate(
        () =>
          new Promise((resolve) => {
            const open = indexedDB.open("qel-crash-recovery");
            open.onsuccess = () => {
              const db = open.result;
              if (!db.objectStoreNames.contains("drafts")) return resolve(0);
              const all = db.transaction("drafts").objectStore("drafts").getAll();
              all.onsuccess = () => resolve(all.result.filter((d) => d.document.nodes.some((n) => n.kind === "rect")).length);
            };
            open.onerror = () => resolve(-1);
          }),
      );
    await pollUntil(draftCount, (n) => n === 2, { what: "two crash drafts" });
    await page.reload();
    await pollUntil(() => page.evaluate(() => Boolean(window.qelAutomation?.currentDocument())), Boolean, { what: "a restored project in the editor" });
    const projects = await pollUntil(() => page.evaluate(() => window.qelProjectFilesAutomation.openProjects()), (list) => list.length === 2, { what: "two restored projects" });
    assert.deepEqual(
      projects.map((p) => [p.dirty, p.layerIds.join(",")]).sort(),
      [[true, "first-project-rect"], [true, "second-project-rect"]],
      "each project came back on its own, dirty",
    );
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a snapshot package exported from one profile opens in another as a project without a path", async () => {
    const first = await newDesign();
    const red = await makePng(first.page, "#ff0000");
    await first.page.evaluate(async (png) => {
      await window.qelProjectFilesAutomation.putImage("img-snap", png);
      window.qelProjectFilesAutomation.addNodes([{ id: "snap-picture", kind: "image", x: 0, y: 0, width: 8, height: 6, rotation: 0, opacity: 1, locked: false, visible: true, imageId: "img-snap", src: null, maskId: null }]);
    }, red);
    const downloadEvent = first.page.waitForEvent("download");
    await first.page.evaluate(() => window.qelAutomation.dispatchAppEvent("qel:file-export-snapshot"));
    const download = await downloadEvent;
    assert.equal(download.suggestedFilename(), "Design1.zip");
    const path = join(mkdtempSync(join(tmpdir(), "qel-e2e-snapshot-")), "Design1.zip");
    await download.saveAs(path);
    assert.equal(readFileSync(path).subarray(0, 4).toString("hex"), "504b0304");
    await first.page.close();

    const second = await newDesign();
    const chooser = second.page.waitForEvent("filechooser");
    await second.page.keyboard.press("Control+o");
    await (await chooser).setFiles(path);
    const opened = await pollUntil(() => second.page.evaluate(() => window.qelProjectFilesAutomation.events.filter((e) => e.type === "opened")), (events) => events.length === 1, { what: "the snapshot to open" });
    assert.deepEqual(opened, [{ type: "opened", fileName: "Design1.qel", filePath: null }]);
    await pollUntil(() => second.page.evaluate(() => window.qelAutomation.currentDocument()?.nodes.some((n) => n.id === "snap-picture")), Boolean, { what: "the snapshot's layer" });
    assert.deepEqual(await assetPixel(second.page, "img-snap"), { size: [8, 6], rgba: [255, 0, 0, 255] });
    assert.deepEqual(second.errors, []);
    await second.page.close();
  });

  test("a picture chosen with Ctrl+O is placed on the open page as an image layer with its pixels", async () => {
    const { page, errors } = await newDesign();
    const green = await makePng(page, "#00ff00", 12, 10);
    const path = join(mkdtempSync(join(tmpdir(), "qel-e2e-picture-")), "photo.PNG");
    writeFileSync(path, Buffer.from(green));
    const chooser = page.waitForEvent("filechooser");
    await page.keyboard.press("Control+o");
    await (await chooser).setFiles(path);
    const image = await pollUntil(
      () => page.evaluate(() => window.qelAutomation.currentDocument()?.nodes.find((n) => n.kind === "image") ?? null),
      (node) => node !== null,
      { what: "the picture's layer" },
    );
    assert.match(image.imageId, /^img-/);
    assert.deepEqual(await assetPixel(page, image.imageId), { size: [12, 10], rgba: [0, 255, 0, 255] });
    assert.deepEqual(errors, []);
    await page.close();
  });
});

