// The pen, a boolean by key and the command palette in the real host's web
// view under Xvfb, driven by the X pointer and keyboard (xdotool): a path
// drafted with two clicks and a drag, its last anchor taken back by the
// history panel's Undo button while drafting, finished with Enter; two
// rectangles drawn and united with Ctrl+Alt+U; the palette opened with
// Ctrl+K runs Group; then Ctrl+Z takes back each entry in turn. The page
// says where to point and what it saw in files the test reads; a screenshot
// of the window with the united squares and the path is kept for a look.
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
import { captureWindow } from "../support/x11_capture.mjs";

const run = promisify(execFile);

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(async () => {
  await xvfb?.stop();
});

/** The page's side: each step says where to point in a file named for it, then waits for what the X input does. */
const penScript = (dir) => `
  ${waitForApp}
  ${untilInPage}
  const byId = (id) => document.querySelector('[data-testid="' + id + '"]');
  const say = (name, value) => window.__QEL_HOST__.writeFileBytes(${JSON.stringify(dir)} + "/" + name, new TextEncoder().encode(JSON.stringify(value)));
  const doc = () => window.qelAutomation.currentDocument();
  const nodes = () => doc()?.nodes ?? [];
  const kinds = () => nodes().map((n) => n.kind + (n.pen ? ":pen" : ""));
  const history = () => window.qelAutomation.historyEntries().map((e) => ({ name: e.name, commandId: e.commandId ?? null }));
  const draftCount = () => window.qelAutomation.pen()?.draft?.anchors.length ?? 0;
  const centreOf = (el) => {
    const r = el.getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
  };
  const fail = (what) => {
    throw new Error(what + ": kinds " + JSON.stringify(kinds()) + ", draft " + draftCount() + ", history " + JSON.stringify(history()) + ", stage " + JSON.stringify(window.qelAutomation.stage()?.tool));
  };
  byId("new-document").click();
  if (!(await until(() => byId("page-stage") && window.qelAutomation.stage() && window.qelAutomation.pen()?.ready && byId("history-undo"), 30000))) fail("no stage");
  const stage = byId("page-stage").getBoundingClientRect();
  const cx = Math.round(stage.left + stage.width / 2);
  const cy = Math.round(stage.top + stage.height / 2);
  const out = {};
  await say("pen", { focus: [cx, cy + 150], clicks: [[cx - 160, cy - 90], [cx - 60, cy + 40]], drag: [[cx + 40, cy - 40], [cx + 100, cy - 10]] });
  // The third anchor is in once its press lands; its handles come with the drag, and the release ends it.
  const released = () => draftCount() === 3 && !window.qelAutomation.pen().draft.dragging && window.qelAutomation.pen().draft.anchors[2].out !== null;
  if (!(await until(released, 30000))) fail("no draft of three anchors, the last dragged");
  out.drafted = { anchors: draftCount(), tool: window.qelAutomation.stage().tool, dragged: window.qelAutomation.pen().draft.anchors[2].out !== null, entries: history().length };
  await say("undo-button", { at: centreOf(byId("history-undo")) });
  if (!(await until(() => draftCount() === 2, 20000))) fail("the panel's Undo did not take back the draft anchor");
  out.afterPanelUndo = { anchors: draftCount(), entries: history().length };
  await say("finish", { at: [cx, cy + 150] });
  if (!(await until(() => kinds().includes("path:pen"), 20000))) fail("no pen path after Enter");
  out.finished = { kinds: kinds(), anchors: nodes().find((n) => n.pen).points.length, last: history().at(-1) };
  const squares = [[[cx - 120, cy + 60], [cx - 20, cy + 160]], [[cx - 60, cy + 100], [cx + 40, cy + 200]]];
  for (let i = 0; i < squares.length; i++) {
    // The rectangle tool may stay on after a shape, and its key pressed again would switch back; the tool settles first.
    await new Promise((r) => setTimeout(r, 600));
    await say("square-" + i, { pressR: window.qelAutomation.stage().tool !== "rect", drag: squares[i] });
    if (!(await until(() => kinds().filter((k) => k === "rect").length === i + 1, 30000))) fail("rectangle " + i + " was not drawn");
  }
  out.squares = kinds();
  await new Promise((r) => setTimeout(r, 600));
  await say("select-squares", { pressV: window.qelAutomation.stage().tool !== "select", from: [cx - 140, cy + 50], to: [cx + 60, cy + 215] });
  if (!(await until(() => window.qelAutomation.stage().selection.length === 2, 20000))) fail("the squares were not selected");
  await say("unite", {});
  if (!(await until(() => !kinds().includes("rect") && kinds().length === 2, 20000))) fail("Ctrl+Alt+U did not unite the squares");
  const united = nodes()[1];
  out.united = { kinds: kinds(), id: united.id, box: [united.x, united.y, united.width, united.height], last: history().at(-1) };
  await say("palette", {});
  if (!(await until(() => kinds().includes("group"), 20000))) fail("the palette's Group made no group");
  out.grouped = { kinds: kinds(), last: history().at(-1) };
  await say("screenshot", {});
  // The test takes the picture, then presses Ctrl+Z once per remaining step.
  const undos = [];
  const rects = (k) => k.filter((x) => x === "rect").length;
  const steps = [
    (k) => !k.includes("group") && k.join() === "path:pen,path:pen",
    (k) => rects(k) === 2 && k.length === 3,
    (k) => rects(k) === 1 && k.length === 2,
    (k) => k.join() === "path:pen",
    (k) => k.length === 0,
  ];
  for (const want of steps) {
    await say("undo-" + undos.length, {});
    if (!(await until(() => want(kinds()), 20000))) fail("undo " + undos.length);
    undos.push(kinds());
  }
  out.undos = undos;
  return out;
`;

describe("pen and path commands in the desktop host", () => {
  test("X pointer and keys draft a pen path (the panel's Undo takes back a draft anchor), unite two squares by key, run Group from the palette, and undo each", async () => {
    const dir = mkdtempSync(join(tmpdir(), "qel-e2e-pen-"));
    const hostRun = runHost({ display: xvfb.display, script: penScript(dir), userDirs: makeUserDirs(), timeoutMs: 180000 });
    const windowId = await waitForWindow(xvfb.display, "QEL Dozaze");
    const env = { ...process.env, DISPLAY: xvfb.display };
    const xdo = (...args) => run("xdotool", args.map(String), { env });
    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    const step = async (name) => {
      const file = join(dir, name);
      await pollUntil(() => existsSync(file) && readFileSync(file, "utf8").length > 0, (ready) => ready, { what: `the page's step "${name}"`, timeoutMs: 60000 });
      return JSON.parse(readFileSync(file, "utf8"));
    };
    const click = async ([x, y]) => {
      await xdo("mousemove", "--window", windowId, x, y);
      await xdo("click", 1);
    };
    const drag = async ([x0, y0], [x1, y1]) => {
      await xdo("mousemove", "--window", windowId, x0, y0);
      await xdo("mousedown", 1);
      for (let i = 1; i <= 6; i++) await xdo("mousemove", "--window", windowId, Math.round(x0 + ((x1 - x0) * i) / 6), Math.round(y0 + ((y1 - y0) * i) / 6));
      await xdo("mouseup", 1);
    };
    const key = (chord) => xdo("key", "--window", windowId, chord);
    await xdo("windowfocus", "--sync", windowId);

    const pen = await step("pen");
    // A click on the empty page gives the web view the keyboard; P picks the pen.
    await click(pen.focus);
    await key("p");
    await pause(300);
    for (const at of pen.clicks) {
      await click(at);
      // Apart in time, so no two presses read as a double click.
      await pause(700);
    }
    await drag(pen.drag[0], pen.drag[1]);
    await click((await step("undo-button")).at);
    await step("finish");
    await key("Return");

    for (const i of [0, 1]) {
      const square = await step(`square-${i}`);
      if (square.pressR) await key("r");
      await pause(300);
      await drag(square.drag[0], square.drag[1]);
    }
    const band = await step("select-squares");
    if (band.pressV) await key("v");
    await pause(300);
    await drag(band.from, band.to);
    await step("unite");
    await key("ctrl+alt+u");
    await step("palette");
    await key("ctrl+a");
    await pause(300);
    await key("ctrl+k");
    await pause(500);
    await xdo("type", "--delay", 40, "group");
    await pause(300);
    await key("Return");

    await step("screenshot");
    const shot = join(dir, "pen_host.png");
    await captureWindow(env.DISPLAY, windowId, shot);
    console.log(`screenshot: ${shot}`);
    for (let i = 0; i < 5; i++) {
      await step(`undo-${i}`);
      await key("ctrl+z");
    }

    const { value } = await hostRun;
    assert.deepEqual(value.drafted, { anchors: 3, tool: "pen", dragged: true, entries: value.drafted.entries });
    // The panel's Undo took back the dragged anchor and left the history as it was.
    assert.deepEqual(value.afterPanelUndo, { anchors: 2, entries: value.drafted.entries });
    assert.deepEqual(value.finished.kinds, ["path:pen"]);
    assert.equal(value.finished.anchors, 2);
    assert.equal(value.finished.last.name, "editor.history.entry.pen");
    assert.deepEqual(value.squares, ["path:pen", "rect", "rect"]);
    // The squares (100 wide, the second 60 right and 40 down) became one pen path over both.
    assert.deepEqual(value.united.kinds, ["path:pen", "path:pen"]);
    assert.ok(value.united.id.startsWith("bool-"), value.united.id);
    const [, , width, height] = value.united.box;
    assert.ok(Math.abs(width / height - 160 / 140) < 0.03, `united box ${width} × ${height}`);
    assert.equal(value.united.last.name, "editor.history.entry.booleanUnion");
    assert.ok(value.grouped.kinds.includes("group"), JSON.stringify(value.grouped));
    assert.deepEqual(value.grouped.last, { name: "editor.history.entry.group", commandId: "group_selection" });
    assert.equal(value.undos.length, 5);
  });
});
