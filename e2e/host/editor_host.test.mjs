// The editor in the real host's web view under Xvfb: a new design, an insert
// drawn on the stage, and undo and redo from the keyboard.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { startXvfb } from "../support/xvfb.mjs";
import { makeUserDirs, runHost } from "../support/host.mjs";
import { untilInPage, waitForApp } from "../support/page_scripts.mjs";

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
