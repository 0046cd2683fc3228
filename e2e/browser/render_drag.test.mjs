// A preview drag of a selection that other nodes interleave in z, drawn by
// the stage painter's drag split in headless Chromium and compared with a
// fresh whole paint of each frame: moved nodes entering the stage from
// beyond each edge and leaving it, still nodes beyond the stage, hidden
// ones, and a moved node changed otherwise than by the drag's translation.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { serveBundledPage } from "../support/bundled_page.mjs";
import { launchChromium } from "../support/chromium.mjs";

let browser;
let server;
let page;

before(async () => {
  server = await serveBundledPage(new URL("./render_page.ts", import.meta.url));
  browser = await launchChromium();
  page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => typeof window.renderKit === "object");
  assert.equal(await page.evaluate(() => window.renderKit.ready()), true, "the engine's blur kernel loads");
});

after(async () => {
  await browser?.close();
  server?.stop();
});

const kit = (method, ...args) => page.evaluate(([m, a]) => window.renderKit[m](...a), [method, args]);

/** 600 overlapping shapes on a 40 × 15 grid of 30 px steps, wider and taller than the stage on every side. */
function grid() {
  const nodes = [];
  for (let i = 0; i < 600; i++) {
    const kind = i % 3 === 0 ? { kind: "ellipse", stroke: "#000000", strokeWidth: 3 } : i % 5 === 1 ? { kind: "text", text: `T${i}`, fontSize: 14, width: 40, height: 18 } : { kind: "rect", cornerRadius: i % 2 ? 4 : 0 };
    nodes.push({ id: `g${i}`, kind: "rect", x: (i % 40) * 30 - 300, y: Math.floor(i / 40) * 30 - 60, width: 42, height: 36, fill: `#${(0x406080 + i * 0x050301).toString(16).slice(-6)}`, opacity: 0.8, visible: i % 23 !== 5, ...kind });
  }
  return { version: 2, width: 1200, height: 500, backgroundColor: "#ffffff", nodes };
}

/** Frames of a drag of `dragged`, each moved by `step(k)` from the page as it was, as the move gesture's previews. */
const frames = (page, dragged, count, step) => {
  const moved = new Set(dragged);
  return Array.from({ length: count }, (_, k) => {
    const { dx, dy } = step(k + 1);
    return { ...page, nodes: page.nodes.map((n) => (moved.has(n.id) ? { ...n, x: n.x + dx, y: n.y + dy } : n)) };
  });
};

const STAGE = { width: 500, height: 300, index: true, camera: { zoom: 1, panX: 0, panY: 0 } };
// Every seventh node: spread over the page and over the z order, so others lie between them.
const SPREAD = Array.from({ length: 86 }, (_, i) => `g${i * 7}`);

const CASES = [
  ["moved in from beyond the left and top edges", SPREAD, (k) => ({ dx: 60 * k, dy: 12 * k })],
  ["moved out past the left and top edges", SPREAD, (k) => ({ dx: -60 * k, dy: -12 * k })],
  ["moved in from beyond the right and bottom edges", SPREAD, (k) => ({ dx: -45 * k, dy: -30 * k })],
  ["moved by fractions of a pixel, at a zoom", SPREAD, (k) => ({ dx: 13.37 * k, dy: -7.5 * k })],
];

describe("a drag the still nodes interleave", () => {
  for (const [label, dragged, step] of CASES) {
    test(`${label}: each frame equals a whole paint`, async () => {
      const stage = label.includes("zoom") ? { ...STAGE, camera: { zoom: 1.6, panX: 130, panY: 40 } } : STAGE;
      const steps = await kit("dragScript", frames(grid(), dragged, 6, step), dragged, stage);
      for (const [i, s] of steps.entries()) {
        assert.equal(s.differing, 0, `frame ${i}: ${JSON.stringify(s)}`);
        assert.equal(s.fullDocumentPaint, false, "drawn from the split");
        assert.ok(s.nodesPainted > 0 && s.nodesPainted < 600, `frame ${i} painted the middle's nodes one by one: ${s.nodesPainted}`);
      }
    });
  }

  test("a moved node changed otherwise than by the shared translation is still drawn as a whole paint draws it", async () => {
    const moves = frames(grid(), SPREAD, 4, (k) => ({ dx: 20 * k, dy: 10 * k }));
    // The third frame also recolours and widens one moved node.
    moves[2] = { ...moves[2], nodes: moves[2].nodes.map((n) => (n.id === "g14" ? { ...n, fill: "#00ff00", width: 90 } : n)) };
    const steps = await kit("dragScript", moves, SPREAD, STAGE);
    for (const [i, s] of steps.entries()) assert.equal(s.differing, 0, `frame ${i}: ${JSON.stringify(s)}`);
  });
});
