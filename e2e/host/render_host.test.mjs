// The stage painter in the real host's web view under Xvfb, with the host's
// compositing setting (off): a drawn rectangle is painted, a drag of it is
// repainted in place and shows the same pixels as a whole repaint, the render
// statistics count the frames, and WebGL is still there for the page.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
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

const renderScript = `
  ${waitForApp}
  ${untilInPage}
  const byId = (id) => document.querySelector('[data-testid="' + id + '"]');
  const frames = async (n = 4) => {
    for (let i = 0; i < n; i++) await new Promise((r) => requestAnimationFrame(r));
  };
  const stage = () => byId("page-stage");
  const digest = async () => {
    const canvas = stage();
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    return [...new Uint8Array(await crypto.subtle.digest("SHA-256", data))].map((b) => b.toString(16).padStart(2, "0")).join("");
  };
  const pixelAt = (x, y) => {
    const canvas = stage();
    const box = canvas.getBoundingClientRect();
    const s = canvas.width / box.width;
    return [...canvas.getContext("2d").getImageData(Math.round((x - box.left) * s), Math.round((y - box.top) * s), 1, 1).data];
  };
  const pointer = (type, x, y) => stage().dispatchEvent(new PointerEvent(type, { pointerId: 1, button: 0, buttons: type === "pointerup" ? 0 : 1, clientX: x, clientY: y, bubbles: true }));
  const drag = async (x1, y1, x2, y2) => {
    pointer("pointerdown", x1, y1);
    for (let i = 1; i <= 5; i++) {
      pointer("pointermove", x1 + ((x2 - x1) * i) / 5, y1 + ((y2 - y1) * i) / 5);
      await frames(1);
    }
    pointer("pointerup", x2, y2);
    await frames();
  };
  const out = {};
  byId("new-document").click();
  const rows = () => document.querySelectorAll('[data-testid="history-row"]').length;
  if (!(await until(() => stage() && rows() === 1 && window.qelAutomation.renderStats()?.frames > 0))) throw new Error("the new design never showed");
  await frames();
  byId("tool-rect").click();
  await frames();
  const box = stage().getBoundingClientRect();
  const cx = box.left + box.width / 2;
  const cy = box.top + box.height / 2;
  await drag(cx - 90, cy - 60, cx + 90, cy + 60);
  if (!(await until(() => window.qelAutomation.currentDocument()?.nodes.length === 1))) throw new Error("no rectangle was drawn");
  await frames();
  out.drawnPixel = pixelAt(cx + 30, cy + 20);
  const beforeMove = window.qelAutomation.renderStats();
  await drag(cx, cy, cx + 60, cy + 40);
  await frames();
  const moved = window.qelAutomation.renderStats();
  out.partialPaints = moved.partialPaints - beforeMove.partialPaints;
  out.partialDigest = await digest();
  window.qelAutomation.dispatchAppEvent("qel:theme-changed");
  await frames();
  const whole = window.qelAutomation.renderStats();
  out.wholePaints = whole.fullDocumentPaints - moved.fullDocumentPaints;
  out.wholeDigest = await digest();
  out.movedPixel = pixelAt(cx + 80, cy + 70);
  out.frames = whole.frames;
  out.frameP95 = whole.frameTimes.p95;
  out.webgl = document.createElement("canvas").getContext("webgl") !== null;
  out.png = stage().toDataURL("image/png");
  return out;
`;

describe("the stage painter in the host", () => {
  test("a drawn and dragged rectangle, repainted in place, equals a whole repaint; WebGL stays available", async () => {
    const { value } = await runHost({ display: xvfb.display, script: renderScript, userDirs: makeUserDirs(), timeoutMs: 90000 });
    const dir = join(tmpdir(), "qel-render-host");
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, "stage.png"), Buffer.from(value.png.split(",")[1], "base64"));
    // New shapes are filled #D4D4D4.
    assert.deepEqual(value.drawnPixel.slice(0, 3), [212, 212, 212]);
    assert.deepEqual(value.movedPixel.slice(0, 3), [212, 212, 212], "the rectangle shows where it was dragged");
    assert.ok(value.partialPaints > 0, `the drag repainted in place: ${JSON.stringify(value.partialPaints)}`);
    assert.ok(value.wholePaints > 0);
    assert.equal(value.partialDigest, value.wholeDigest);
    assert.ok(value.frames > 0 && value.frameP95 > 0);
    assert.equal(value.webgl, true);
  });
});
