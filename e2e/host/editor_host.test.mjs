// The editor in the real host's web view under Xvfb: a new design, an insert
// drawn on the stage, and undo and redo from the keyboard; a text typed on
// the X keyboard into the on-canvas field, then undone and redone.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { startXvfb } from "../support/xvfb.mjs";
import { makeUserDirs, runHost } from "../support/host.mjs";
import { untilInPage, waitForApp } from "../support/page_scripts.mjs";
import { pollUntil } from "../support/poll.mjs";
import { waitForWindow } from "../support/x11.mjs";

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(async () => {
  await xvfb?.stop();
});

const editScript = `
  ${waitForApp}
  ${untilInPage}
  const byId = (id) => document.querySelector('[data-testid="' + id + '"]');
  const rows = () => [...document.querySelectorAll('[data-testid="history-row"]')].map((r) => r.innerText.replace(/\\s+/g, " ").trim());
  const nodeCount = () => window.qelAutomation.currentDocument()?.nodes.length ?? null;
  const centre = () => {
    const canvas = byId("page-stage");
    return canvas.getContext("2d").getImageData(Math.round(canvas.width / 2), Math.round(canvas.height / 2), 1, 1).data;
  };
  const centrePixel = () => [...centre().slice(0, 3)];
  // Painting follows the change on the next animation frame; give it a few.
  const settled = async () => {
    for (let i = 0; i < 4; i++) await new Promise((r) => requestAnimationFrame(r));
  };
  const key = (k, shiftKey = false) => window.dispatchEvent(new KeyboardEvent("keydown", { key: k, ctrlKey: true, shiftKey, bubbles: true }));
  const out = {};
  byId("new-document").click();
  // The new page is on the stage once the stage has painted its centre (the page is opaque).
  await until(() => byId("page-stage") && rows().length === 1 && centre()[3] === 255);
  await settled();
  out.emptyPixel = centrePixel();
  // Draw a rectangle around the centre with the tool bar's rectangle tool and a drag on the stage.
  byId("tool-rect").click();
  await settled();
  const stage = byId("page-stage").getBoundingClientRect();
  const cx = stage.left + stage.width / 2;
  const cy = stage.top + stage.height / 2;
  const pointer = (type, x, y) => byId("page-stage").dispatchEvent(new PointerEvent(type, { pointerId: 1, button: 0, buttons: type === "pointerup" ? 0 : 1, clientX: x, clientY: y, bubbles: true }));
  pointer("pointerdown", cx - 80, cy - 60);
  for (let i = 1; i <= 4; i++) pointer("pointermove", cx - 80 + i * 40, cy - 60 + i * 30);
  pointer("pointerup", cx + 80, cy + 60);
  await until(() => nodeCount() === 1);
  await settled();
  out.afterInsert = { rows: rows(), nodes: nodeCount(), pixel: centrePixel() };
  key("z");
  await until(() => nodeCount() === 0);
  await settled();
  out.afterUndo = { nodes: nodeCount(), pixel: centrePixel() };
  key("z", true);
  await until(() => nodeCount() === 1);
  await settled();
  out.afterRedo = { nodes: nodeCount(), pixel: centrePixel() };
  return out;
`;

describe("editor in the desktop host", () => {
  test("drawing a rectangle paints the stage and adds one entry; undo and redo from the keyboard", async () => {
    const { value } = await runHost({ display: xvfb.display, script: editScript, userDirs: makeUserDirs() });
    assert.equal(value.afterInsert.nodes, 1);
    assert.deepEqual(value.afterInsert.rows.map((r) => r.replace(/ ✓$/, "")), ["1 Shape", "★ Open"]);
    assert.notDeepEqual(value.afterInsert.pixel, value.emptyPixel);
    assert.equal(value.afterUndo.nodes, 0);
    assert.deepEqual(value.afterUndo.pixel, value.emptyPixel);
    assert.equal(value.afterRedo.nodes, 1);
    assert.deepEqual(value.afterRedo.pixel, value.afterInsert.pixel);
  });
});

/** The page places a text with the text tool, says it is ready in a file, then waits for the typing to arrive. */
const typingScript = (readyFile) => `
  ${waitForApp}
  ${untilInPage}
  const byId = (id) => document.querySelector('[data-testid="' + id + '"]');
  const doc = () => window.qelAutomation.currentDocument();
  const texts = () => (doc()?.nodes ?? []).filter((n) => n.kind === "text").map((n) => n.text);
  const key = (k, shiftKey = false) => window.dispatchEvent(new KeyboardEvent("keydown", { key: k, ctrlKey: true, shiftKey, bubbles: true }));
  byId("new-document").click();
  // The tool bar is live once the stage's editor is handed to it.
  await until(() => byId("page-stage") && window.qelAutomation.stage() && byId("tool-text") && !byId("tool-text").disabled);
  byId("tool-text").click();
  await until(() => window.qelAutomation.stage().tool === "text");
  const stage = byId("page-stage").getBoundingClientRect();
  const pointer = (type) => byId("page-stage").dispatchEvent(new PointerEvent(type, { pointerId: 1, button: 0, buttons: type === "pointerup" ? 0 : 1, clientX: stage.left + stage.width / 2, clientY: stage.top + stage.height / 2, bubbles: true }));
  pointer("pointerdown");
  pointer("pointerup");
  if (!(await until(() => byId("stage-text-editor") && document.activeElement === byId("stage-text-editor")))) {
    throw new Error("the text field did not open: " + JSON.stringify(window.qelAutomation.stage()));
  }
  // Where the field is, for the pointer that gives the web view the keyboard.
  const field = byId("stage-text-editor").getBoundingClientRect();
  await window.__QEL_HOST__.writeFileBytes(${JSON.stringify(readyFile)}, new TextEncoder().encode(JSON.stringify({ x: Math.round(field.left + 4), y: Math.round(field.top + field.height / 2) })));
  // The X keyboard types "Poster 2026" and presses Escape, which ends the edit.
  if (!(await until(() => !byId("stage-text-editor") && texts().length === 1, 20000))) {
    throw new Error("no typed text: field " + JSON.stringify(byId("stage-text-editor")?.value ?? null) + ", texts " + JSON.stringify(texts()));
  }
  const out = { typed: texts(), tool: window.qelAutomation.stage().tool, history: window.qelAutomation.stage().history.map((e) => e.name) };
  key("z");
  await until(() => texts().length === 0);
  out.afterUndo = texts();
  key("z", true);
  await until(() => texts().length === 1);
  out.afterRedo = texts();
  return out;
`;

describe("typing in the desktop host", () => {
  test("the X keyboard types into the on-canvas text field, digits included, without reaching shortcuts; undo and redo", async () => {
    const readyFile = join(mkdtempSync(join(tmpdir(), "qel-e2e-typing-")), "ready");
    const run = runHost({ display: xvfb.display, script: typingScript(readyFile), userDirs: makeUserDirs(), timeoutMs: 90000 });
    const windowId = await waitForWindow(xvfb.display, "QEL Dozaze");
    await pollUntil(() => existsSync(readyFile) && readFileSync(readyFile, "utf8").length > 0, (ready) => ready, { what: "the text field to be ready", timeoutMs: 30000 });
    const field = JSON.parse(readFileSync(readyFile, "utf8"));
    const env = { ...process.env, DISPLAY: xvfb.display };
    const xdotool = promisify(execFile);
    await xdotool("xdotool", ["windowfocus", "--sync", windowId], { env });
    // A click in the field itself gives the web view the keyboard and leaves the edit open.
    await xdotool("xdotool", ["mousemove", "--window", windowId, String(field.x), String(field.y), "click", "1"], { env });
    await xdotool("xdotool", ["type", "--delay", "30", "Poster 2026"], { env });
    await xdotool("xdotool", ["key", "Escape"], { env });
    const { value } = await run;
    assert.deepEqual(value.typed, ["Poster 2026"]);
    assert.equal(value.tool, "select");
    assert.deepEqual(value.history, ["editor.history.entry.open", "editor.history.entry.shape"]);
    assert.deepEqual(value.afterUndo, []);
    assert.deepEqual(value.afterRedo, ["Poster 2026"]);
  });
});
