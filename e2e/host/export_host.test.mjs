// Exporting from the dialog in the real host under Xvfb: every format goes
// through the host's own save dialog (answered at the keyboard) and its byte
// path; each file is of its format at the size the dialog showed, WebP
// included although the web view's canvas has no WebP encoder; a cancelled
// save dialog writes nothing.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { startXvfb } from "../support/xvfb.mjs";
import { makeUserDirs, runHost } from "../support/host.mjs";
import { untilInPage, waitForApp } from "../support/page_scripts.mjs";
import { pressKey, waitForWindow } from "../support/x11.mjs";
import { exportedSize, signatureOf, toolCheck } from "../support/export_files.mjs";
import { pixelAt, pngFile, pngImage } from "../support/png_files.mjs";
import { pollUntil } from "../support/poll.mjs";
import { execFile } from "node:child_process";
import { promisify } from "node:util";

const run = promisify(execFile);
let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(async () => {
  await xvfb?.stop();
});

const CASES = [
  { format: "png", scale: 2 },
  { format: "jpeg", scale: 1 },
  { format: "webp", scale: 2 },
  { format: "svg", scale: null },
  { format: "pdf", scale: null },
];

// A 200 × 100 red picture, dropped on the page like a file from the desktop.
const RED = Buffer.from(pngFile(200, 100, new Uint8Array(200 * 100 * 4).map((_v, i) => [230, 30, 30, 255][i % 4]))).toString("base64");

const exportScript = `
  ${waitForApp}
  ${untilInPage}
  const byId = (id) => document.querySelector('[data-testid="' + id + '"]');
  const settled = async () => {
    for (let i = 0; i < 4; i++) await new Promise((r) => requestAnimationFrame(r));
  };
  const choose = (id, value) => {
    const select = byId(id);
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  };
  byId("new-document").click();
  await until(() => byId("page-stage") && window.qelAutomation.currentDocument());
  await settled();
  const stage = byId("page-stage").getBoundingClientRect();
  const cx = stage.left + stage.width / 2;
  const cy = stage.top + stage.height / 2;
  const pointer = (type, x, y) => byId("page-stage").dispatchEvent(new PointerEvent(type, { pointerId: 1, button: 0, buttons: type === "pointerup" ? 0 : 1, clientX: x, clientY: y, bubbles: true }));
  const draw = async (tool, x1, y1, x2, y2, count) => {
    byId("tool-" + tool).click();
    await settled();
    pointer("pointerdown", x1, y1);
    for (let i = 1; i <= 4; i++) pointer("pointermove", x1 + ((x2 - x1) * i) / 4, y1 + ((y2 - y1) * i) / 4);
    pointer("pointerup", x2, y2);
    await until(() => window.qelAutomation.currentDocument().nodes.length === count);
  };
  await draw("rect", cx - 200, cy - 150, cx, cy, 1);
  await draw("ellipse", cx + 20, cy - 150, cx + 180, cy, 2);
  byId("tool-select").click();
  const transfer = new DataTransfer();
  transfer.items.add(new File([Uint8Array.from(atob("${RED}"), (c) => c.charCodeAt(0))], "red.png", { type: "image/png" }));
  for (const type of ["dragover", "drop"]) byId("page-stage").dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true, clientX: cx + 100, clientY: cy + 150 }));
  await until(() => window.qelAutomation.currentDocument().nodes.some((n) => n.kind === "image"));
  const openDialog = async () => {
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "E", code: "KeyE", ctrlKey: true, shiftKey: true, bubbles: true }));
    return until(() => byId("export-dialog"));
  };
  const out = { exports: [], hint: null, doc: window.qelAutomation.currentDocument() };
  for (const { format, scale } of ${JSON.stringify(CASES)}) {
    if (!(await openDialog())) throw new Error("the export dialog did not open for " + format);
    choose("export-format", format);
    await settled();
    if (scale) byId("export-scale-" + scale).click();
    await settled();
    out.hint = document.querySelector(".export-hint")?.textContent ?? null;
    const resolution = byId("export-resolution").textContent;
    byId("export-submit").click();
    // The dialog closes once the file is written; the test answers the host's save dialog meanwhile.
    const closed = await until(() => !byId("export-dialog"), 60000);
    out.exports.push({ format, resolution, closed, error: byId("export-error")?.textContent ?? null });
    if (!closed) return out;
  }
  // A save dialog cancelled: the export dialog stays, ready for another try, and nothing is written.
  await openDialog();
  choose("export-format", "png");
  await settled();
  byId("export-submit").click();
  await until(() => byId("export-submit")?.textContent === "Exporting…");
  out.afterCancel = await until(() => byId("export-dialog") && !byId("export-submit").disabled && byId("export-submit").textContent, 60000);
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
  document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
  out.closedByEscape = await until(() => !byId("export-dialog"));
  return out;
`;

/** Answers the host's next save dialog with a key, then waits for that dialog to go. */
async function answerSaveDialog(display, key) {
  const id = await waitForWindow(display, "Save file", 60000);
  await pressKey(display, id, key);
  const visible = async () => {
    try {
      return (await run("xdotool", ["search", "--onlyvisible", "--name", "Save file"], { env: { ...process.env, DISPLAY: display } })).stdout.split("\n").includes(id);
    } catch {
      return false;
    }
  };
  await pollUntil(visible, (shown) => !shown, { what: "the save dialog to close", timeoutMs: 20000, intervalMs: 100 });
}

describe("export in the desktop host", () => {
  test("every format is saved through the host's save dialog at the size the dialog shows; a cancelled save writes nothing", { timeout: 240_000 }, async () => {
    const userDirs = makeUserDirs();
    mkdirSync(userDirs.env.XDG_CONFIG_HOME, { recursive: true });
    writeFileSync(join(userDirs.env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n');
    const folder = join(userDirs.root, "Documents/QEL/Projects");
    const host = runHost({ display: xvfb.display, userDirs, script: exportScript, timeoutMs: 200_000 });
    const failed = host.then(
      () => null,
      (error) => error,
    );
    for (let i = 0; i < CASES.length; i++) {
      const answered = answerSaveDialog(xvfb.display, "Return");
      const early = await Promise.race([answered.then(() => null), failed]);
      if (early) throw early;
    }
    const before = existsSync(folder) ? readdirSync(folder).sort() : [];
    await answerSaveDialog(xvfb.display, "Escape");
    const { value } = await host;

    assert.ok(value.hint && value.hint.includes("save location"), `host hint: ${value.hint}`);
    assert.equal(value.exports.length, CASES.length, JSON.stringify(value.exports));
    const files = readdirSync(folder).sort();
    assert.deepEqual(files, before, "the cancelled save wrote nothing");
    assert.equal(value.afterCancel, "Export");
    assert.equal(value.closedByEscape, true);
    for (const [i, { format, scale }] of CASES.entries()) {
      const { resolution, closed, error } = value.exports[i];
      assert.equal(error, null, `${format}: ${error}`);
      assert.equal(closed, true, `${format}: the dialog closed after saving`);
      const extension = format === "jpeg" ? "jpg" : format;
      const name = `Design 1${scale && scale > 1 ? `@${scale}x` : ""}.${extension}`;
      assert.ok(files.includes(name), `${format}: ${name} among ${files.join(", ")}`);
      const path = join(folder, name);
      assert.equal(signatureOf(new Uint8Array(readFileSync(path))), format, `${format}: signature`);
      const [, w, h] = /^(\d+) × (\d+) px$/.exec(resolution);
      assert.deepEqual(exportedSize(path), { width: Number(w), height: Number(h) }, `${format}: size`);
      assert.equal(toolCheck(path, format), null);
      const image = value.doc.nodes.find((n) => n.kind === "image");
      assert.ok(image, "the dropped picture is on the page");
      if (format === "png") {
        const png = pngImage(path);
        const left = Math.min(...value.doc.nodes.map((n) => n.x));
        const top = Math.min(...value.doc.nodes.map((n) => n.y));
        assert.deepEqual(pixelAt(png, 8, 8), [212, 212, 212, 255], "the rectangle's fill at the page box's corner");
        assert.deepEqual(pixelAt(png, Math.round((image.x - left + image.width / 2) * 2), Math.round((image.y - top + image.height / 2) * 2)), [230, 30, 30, 255], "the picture at 2x");
      }
      if (format === "svg") {
        const svg = readFileSync(path, "utf8");
        assert.match(svg, /<image [^>]*href="data:image\/png;base64,/);
        for (const bad of ["blob:", "file:", "qel:"]) assert.ok(!svg.includes(bad), `no ${bad} in the SVG`);
      }
    }
  });
});

// Two slices with the same label and one of its own over a page of two colours.
const sliceScript = `
  ${waitForApp}
  ${untilInPage}
  const byId = (id) => document.querySelector('[data-testid="' + id + '"]');
  byId("new-document").click();
  if (!(await until(() => window.qelAutomation.currentDocument() && window.qelProjectFilesAutomation))) throw new Error("no editor");
  const page = window.qelAutomation.currentDocument();
  const base = { rotation: 0, shear: 0, opacity: 1, locked: false, visible: true, parentId: null };
  const region = (id, x, y, width, height, label) => ({ ...base, id, kind: "region", x, y, width, height, label, intent: "place", hostId: null });
  window.qelProjectFilesAutomation.addNodes([
    { ...base, id: "ground", kind: "rect", x: 0, y: 0, width: page.width, height: page.height, fill: "#204080" },
    { ...base, id: "spot", kind: "rect", x: 300, y: 200, width: 100, height: 100, fill: "#e0c020" },
    region("s1", 20, 30, 120, 80, "hero"),
    region("s2", 310, 210, 60, 40, "hero"),
    region("s3", 50, 400, 90, 30, "foot/note"),
  ]);
  await until(() => window.qelAutomation.currentDocument().nodes.length === 5);
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "E", code: "KeyE", ctrlKey: true, shiftKey: true, bubbles: true }));
  if (!(await until(() => byId("export-dialog")))) throw new Error("the export dialog did not open");
  const range = byId("export-range");
  range.value = "slices";
  range.dispatchEvent(new Event("change", { bubbles: true }));
  await until(() => byId("export-submit").textContent !== "Export");
  const submit = byId("export-submit").textContent;
  byId("export-scale-2").click();
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const resolution = byId("export-resolution").textContent;
  byId("export-submit").click();
  const closed = await until(() => !byId("export-dialog"), 60000);
  return { submit, resolution, closed, error: byId("export-error")?.textContent ?? null };
`;

describe("slices in the desktop host", () => {
  test("slices go to one folder picked through the host, each named once and cut from the page at the chosen scale", { timeout: 180_000 }, async () => {
    const userDirs = makeUserDirs();
    const folder = join(userDirs.root, "Exported slices");
    mkdirSync(folder, { recursive: true });
    // Nothing is granted beforehand: only the folder picked for the export may be written. A bare X
    // server draws the folder dialog black and it takes no keys, so the run names the folder it picks.
    const { value } = await runHost({ display: xvfb.display, userDirs, script: sliceScript, timeoutMs: 150_000, grantedFolders: [], env: { QEL_HOST_AUTOMATION_PICK_DIRECTORY: folder } });

    assert.equal(value.error, null, String(value.error));
    assert.equal(value.closed, true, "the dialog closed once the slices were written");
    assert.match(value.submit, /3/, `the button counts the slices: ${value.submit}`);
    const expected = [
      ["Design 1-foot_note@2x.png", 180, 60, [0x20, 0x40, 0x80, 255]],
      ["Design 1-hero-2@2x.png", 120, 80, [0xe0, 0xc0, 0x20, 255]],
      ["Design 1-hero@2x.png", 240, 160, [0x20, 0x40, 0x80, 255]],
    ];
    assert.deepEqual(readdirSync(folder).sort(), expected.map(([name]) => name));
    for (const [name, width, height, centre] of expected) {
      const path = join(folder, name);
      assert.equal(signatureOf(new Uint8Array(readFileSync(path))), "png", name);
      assert.deepEqual(exportedSize(path), { width, height }, name);
      assert.equal(toolCheck(path, "png"), null);
      assert.deepEqual(pixelAt(pngImage(path), width >> 1, height >> 1), centre, `${name}: its centre pixel`);
    }
  });
});
