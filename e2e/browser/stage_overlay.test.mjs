// The stage overlay in headless Chromium, on real Canvas 2D pixels: outlines
// of a selection lying partly off the stage are left out only where they
// would colour nothing, so the stage shows exactly what a larger stage shows
// of the same place.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { serveBundledPage } from "../support/bundled_page.mjs";
import { launchChromium } from "../support/chromium.mjs";

let browser;
let server;
let page;

before(async () => {
  server = await serveBundledPage(new URL("./stage_overlay_page.ts", import.meta.url));
  browser = await launchChromium();
  page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => typeof window.overlayKit === "object");
});

after(async () => {
  await browser?.close();
  server?.stop();
});

const STAGE = { width: 200, height: 150 };
const GROW = 120;
const rect = (id, x, y, width, height, fields = {}) => ({ id, kind: "rect", x, y, width, height, fill: "#888888", opacity: 1, ...fields });

/** Boxes hugging each edge of the stage from outside, a line width or less away, and some well beyond it. */
function edgeHuggers(fields = {}) {
  const { width: w, height: h } = STAGE;
  return [
    rect("left", -41.5, 40, 40, 30, fields),
    rect("top", 60, -31, 40, 30, fields),
    rect("right", w + 1.5, 80, 40, 30, fields),
    rect("bottom", 120, h + 1, 40, 30, fields),
    rect("far left", -300, 20, 50, 50, fields),
    rect("far below", 50, h + 90, 50, 50, fields),
    rect("inside", 70, 50, 40, 30, fields),
  ];
}

/** Hundreds of small boxes on a grid running past every edge of the stage: one thin line each. */
function manyBoxes(fields = {}) {
  const out = [];
  for (let row = 0; row < 16; row++) for (let col = 0; col < 20; col++) out.push(rect(`m${row}-${col}`, -60 + col * 17, -45 + row * 14, 11, 9, fields));
  return out;
}

// Turned outlines are compared on the right and bottom edges only (see the page).
const rightAndBottom = (fields) => edgeHuggers(fields).filter((node) => !["left", "top", "far left"].includes(node.id));

const CASES = [
  ["a few plain boxes against each edge (two-tone lines)", "grown", edgeHuggers(), { zoom: 1, panX: 0, panY: 0 }],
  ["boxes of negative size against each edge", "grown", edgeHuggers({ width: -40 }), { zoom: 1, panX: 0, panY: 0 }],
  ["hundreds of plain boxes past every edge (one thin line each)", "grown", manyBoxes(), { zoom: 1, panX: 0, panY: 0 }],
  ["hundreds of plain boxes past every edge, zoomed", "grown", manyBoxes(), { zoom: 1.7, panX: -33, panY: -21 }],
  ["a few turned boxes against the right and bottom edges", "wider", rightAndBottom({ rotation: 30 }), { zoom: 1, panX: 0, panY: 0 }],
  ["sheared and mirrored boxes against the right and bottom edges", "wider", rightAndBottom({ shear: 20, flipH: true }), { zoom: 1, panX: 0, panY: 0 }],
  ["hundreds of turned boxes past every edge, zoomed", "wider", manyBoxes({ rotation: -12 }), { zoom: 1.5, panX: -20, panY: -10 }],
];

describe("selection outlines at the stage's edges", () => {
  for (const [name, mode, selection, camera] of CASES) {
    test(`${name}: the stage shows what a larger stage shows of the same place`, async () => {
      const result = await page.evaluate(
        ([m, s, c, w, h, g]) => window.overlayKit.compareWithLargerStage(m, s, c, w, h, g),
        [mode, selection, camera, STAGE.width, STAGE.height, GROW],
      );
      assert.ok(result.inked > 100, `the overlay drew on the stage (${result.inked} pixels)`);
      assert.deepEqual({ differing: result.differing, largest: result.largest }, { differing: 0, largest: 0 });
    });
  }
});
