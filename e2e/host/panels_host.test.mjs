// The layers and properties panels and the document tabs in the real host's
// web view under Xvfb. The page draws two shapes and says where its fields
// and rows are; the X keyboard and mouse then type a colour into the fill
// field and drag a layer above another, and the page checks each step on the
// document and the history before it hides, locks and switches tabs.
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

const panelsScript = (readyFile) => `
  ${waitForApp}
  ${untilInPage}
  const byId = (id) => document.querySelector('[data-testid="' + id + '"]');
  const doc = () => window.qelAutomation.currentDocument();
  const history = () => window.qelAutomation.stage()?.history.map((e) => e.name) ?? [];
  const frames = async () => {
    for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));
  };
  const rowOf = (kind) => [...document.querySelectorAll('[data-testid="layer-row"]')].find((row) => doc().nodes.find((n) => n.id === row.dataset.layerId)?.kind === kind);
  const centreOf = (element) => {
    const box = element.getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
  };
  // until() gives back its last value when time is up; each wait here says what it saw instead.
  const must = async (test, what) => {
    if (!(await until(test))) throw new Error(what + ": nodes " + JSON.stringify(doc()?.nodes.map((n) => n.kind)) + ", history " + JSON.stringify(history()));
  };
  byId("new-document").click();
  // The stage's own box, once it has one.
  await must(() => window.qelAutomation.stage()?.stage?.width > 0 && history().length === 1 && byId("layers-list"), "the new page on the stage");
  await frames();
  const pointer = (type, x, y) => byId("page-stage").dispatchEvent(new PointerEvent(type, { pointerId: 1, button: 0, buttons: type === "pointerup" ? 0 : 1, clientX: x, clientY: y, bubbles: true }));
  // Drawn about the stage's centre, read after the tool is picked (the bars above the stage may change with it).
  const draw = async (tool, dx) => {
    byId("tool-" + tool).click();
    await frames();
    const stage = window.qelAutomation.stage().stage;
    const x = stage.left + stage.width / 2 + dx;
    const y = stage.top + stage.height / 2 - 40;
    pointer("pointerdown", x, y);
    for (let i = 1; i <= 4; i++) pointer("pointermove", x + i * 20, y + i * 20);
    pointer("pointerup", x + 80, y + 80);
    await frames();
  };
  await draw("rect", -120);
  await must(() => doc().nodes.length === 1, "the rectangle drawn");
  await draw("ellipse", 40);
  await must(() => doc().nodes.length === 2 && rowOf("rect") && rowOf("ellipse"), "two shapes in the list");
  // Select the rectangle from its row, so its fill field shows.
  const press = (element, type) => element.dispatchEvent(new PointerEvent(type, { pointerId: 2, button: 0, buttons: type === "pointerup" ? 0 : 1, clientX: centreOf(element).x, clientY: centreOf(element).y, bubbles: true }));
  press(rowOf("rect"), "pointerdown");
  press(rowOf("rect"), "pointerup");
  await must(() => byId("fill-0-colour-hex") && window.qelAutomation.stage().selection.length === 1, "the rectangle selected from its row");
  await frames();
  const entriesBefore = history().length;
  await window.__QEL_HOST__.writeFileBytes(${JSON.stringify(readyFile)}, new TextEncoder().encode(JSON.stringify({
    hex: centreOf(byId("fill-0-colour-hex")),
    rectRow: centreOf(rowOf("rect")),
    ellipseRow: { ...centreOf(rowOf("ellipse")), top: Math.round(rowOf("ellipse").getBoundingClientRect().top) },
  })));
  // The X keyboard types the colour; the X mouse drags the rectangle's row above the ellipse's.
  const rect = () => doc().nodes.find((n) => n.kind === "rect");
  await until(() => rect().fill === "#3366ff", 20000).catch(() => {
    throw new Error("the typed fill did not arrive: " + JSON.stringify(rect().fill) + ", field " + JSON.stringify(byId("fill-0-colour-hex")?.value));
  });
  const out = { typedFill: rect().fill, fills: rect().fills?.length, afterFill: history().slice(entriesBefore) };
  await until(() => doc().nodes[1].kind === "rect", 20000).catch(() => {
    throw new Error("the drag did not reorder: " + JSON.stringify(doc().nodes.map((n) => n.kind)));
  });
  out.order = doc().nodes.map((n) => n.kind);
  out.afterDrag = history().slice(entriesBefore);
  out.names = [...document.querySelectorAll('[data-testid="layer-name"]')].map((n) => n.innerText);

  rowOf("ellipse").querySelector('[data-testid="layer-visible"]').click();
  rowOf("rect").querySelector('[data-testid="layer-lock"]').click();
  await must(() => doc().nodes.find((n) => n.kind === "ellipse").visible === false && rect().locked === true, "hidden and locked");
  out.flags = history().slice(-2);

  byId("document-tab-new").click();
  await must(() => document.querySelectorAll('[data-testid="document-tab"]').length === 2 && doc().nodes.length === 0, "a second, empty design");
  document.querySelectorAll('[data-testid="document-tab-name"]')[0].click();
  await must(() => doc().nodes.length === 2, "the first design back");
  out.backInFirst = doc().nodes.map((n) => n.kind);
  out.dirtyMarks = [...document.querySelectorAll('[data-testid="document-tab"]')].map((tab) => tab.dataset.dirty === "true");
  return out;
`;

describe("panels in the desktop host", () => {
  test("a fill typed on the X keyboard and a layer dragged with the X mouse, each one step; hide, lock and a second design in a tab", async () => {
    const readyFile = join(mkdtempSync(join(tmpdir(), "qel-e2e-panels-")), "ready");
    const run = runHost({ display: xvfb.display, script: panelsScript(readyFile), userDirs: makeUserDirs(), timeoutMs: 90000 });
    const windowId = await waitForWindow(xvfb.display, "QEL Dozaze");
    await pollUntil(() => existsSync(readyFile) && readFileSync(readyFile, "utf8").length > 0, (ready) => ready, { what: "the panels to be ready", timeoutMs: 40000 });
    const at = JSON.parse(readFileSync(readyFile, "utf8"));
    const env = { ...process.env, DISPLAY: xvfb.display };
    const xdotool = (...args) => promisify(execFile)("xdotool", args, { env });
    await xdotool("windowfocus", "--sync", windowId);
    await xdotool("mousemove", "--window", windowId, String(at.hex.x), String(at.hex.y), "click", "1");
    await xdotool("key", "ctrl+a");
    await xdotool("type", "--delay", "30", "3366ff");
    await xdotool("key", "Return");
    // Press on the rectangle's row, move in steps past the drag threshold, release on the top quarter of the ellipse's row.
    await xdotool("mousemove", "--window", windowId, String(at.rectRow.x), String(at.rectRow.y), "mousedown", "1");
    for (let i = 1; i <= 6; i++) {
      const y = Math.round(at.rectRow.y + ((at.ellipseRow.top + 4 - at.rectRow.y) * i) / 6);
      await xdotool("mousemove", "--window", windowId, String(at.rectRow.x), String(y));
    }
    await xdotool("mouseup", "1");
    const { value } = await run;
    assert.equal(value.typedFill, "#3366ff");
    assert.equal(value.fills, 1, "the fill list keeps one paint");
    assert.deepEqual(value.afterFill, ["editor.history.entry.fill"]);
    assert.deepEqual(value.order, ["ellipse", "rect"], "the rectangle is painted last");
    assert.deepEqual(value.afterDrag, ["editor.history.entry.fill", "editor.history.entry.layerOrder"]);
    assert.deepEqual(value.names, ["Rectangle", "Ellipse"]);
    assert.deepEqual(value.flags, ["editor.history.entry.visibility", "editor.history.entry.lock"]);
    assert.deepEqual(value.backInFirst, ["ellipse", "rect"]);
    assert.deepEqual(value.dirtyMarks, [true, false]);
  });
});
