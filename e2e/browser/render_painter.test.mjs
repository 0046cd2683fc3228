// The document painter in headless Chromium, on real Canvas 2D pixels: the
// page background, containers composited as one unit, clipping runs, frames
// clipping their content, culling that never loses a visible pixel, the
// plain-rectangle pass against the naive painter, repainting only an edit's
// damage against a fresh paint, and frame scheduling.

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

let counter = 0;
const rect = (fields = {}) => ({ id: `r${++counter}`, kind: "rect", x: 10, y: 10, width: 40, height: 40, fill: "#ff0000", opacity: 1, ...fields });
const doc = (nodes, fields = {}) => ({ version: 2, width: 100, height: 100, backgroundColor: "#ffffff", nodes, ...fields });
const STAGE = { width: 120, height: 120 };

describe("page background", () => {
  test("a transparent page shows the 8 px checkerboard; the board root shows nothing", async () => {
    await kit("paint", "checker", doc([], { backgroundColor: "transparent" }), STAGE);
    // Squares alternate every 8 px from the page's corner: light, then dark.
    assert.deepEqual(await kit("pixel", "checker", 3, 3), [255, 255, 255, 255]);
    assert.deepEqual(await kit("pixel", "checker", 11, 3), [0xe3, 0xe3, 0xe3, 255]);
    assert.deepEqual(await kit("pixel", "checker", 11, 11), [255, 255, 255, 255]);
    // At twice the zoom the squares stay 8 screen pixels.
    await kit("paint", "checker2", doc([], { backgroundColor: "transparent" }), { ...STAGE, camera: { zoom: 2, panX: 0, panY: 0 } });
    assert.deepEqual(await kit("pixel", "checker2", 11, 3), [0xe3, 0xe3, 0xe3, 255]);
    // Outside the page nothing is drawn.
    assert.deepEqual(await kit("pixel", "checker", 110, 110), [0, 0, 0, 0]);
    await kit("paint", "root", doc([], { backgroundColor: "transparent", isCanvasRoot: true }), STAGE);
    assert.equal(await kit("inked", "root"), 0);
  });
});

describe("general pass", () => {
  test("a group at 50 % opacity composites its members as one unit: no darker overlap", async () => {
    const group = { id: "g", kind: "group", x: 10, y: 10, width: 70, height: 40, opacity: 0.5 };
    const a = rect({ id: "a", parentId: "g", fill: "#000000", x: 10, y: 10, width: 40, height: 40 });
    const b = rect({ id: "b", parentId: "g", fill: "#000000", x: 40, y: 10, width: 40, height: 40 });
    await kit("paint", "unit", doc([group, a, b]), STAGE);
    const alone = await kit("pixel", "unit", 20, 30);
    const overlap = await kit("pixel", "unit", 45, 30);
    assert.deepEqual(overlap, alone);
    // Half black over the white page.
    assert.ok(Math.abs(alone[0] - 128) <= 2, `half grey, got ${alone}`);
  });

  test("a clipping run: two nodes clipped to one base are both clipped; a node with another base ends the run", async () => {
    const base = rect({ id: "base", x: 20, y: 20, width: 30, height: 30, fill: "#0000ff" });
    const other = rect({ id: "other", x: 60, y: 60, width: 20, height: 20, fill: "#00ff00" });
    const c1 = rect({ id: "c1", x: 0, y: 0, width: 35, height: 100, fill: "#ff0000", clipTo: "base" });
    const c2 = rect({ id: "c2", x: 35, y: 0, width: 65, height: 100, fill: "#ffff00", clipTo: "base" });
    const c3 = rect({ id: "c3", x: 0, y: 0, width: 100, height: 100, fill: "#ff00ff", clipTo: "other" });
    await kit("paint", "run", doc([base, other, c1, c2, c3]), STAGE);
    assert.deepEqual(await kit("pixel", "run", 25, 25), [255, 0, 0, 255], "c1 inside the base");
    assert.deepEqual(await kit("pixel", "run", 45, 25), [255, 255, 0, 255], "c2 inside the base");
    assert.deepEqual(await kit("pixel", "run", 10, 10), [255, 255, 255, 255], "c1 cut outside the base");
    assert.deepEqual(await kit("pixel", "run", 90, 10), [255, 255, 255, 255], "c2 and c3 cut outside their bases");
    assert.deepEqual(await kit("pixel", "run", 70, 70), [255, 0, 255, 255], "c3 inside its own base");
  });

  test("a luminance base keeps its clipped nodes by its lightness", async () => {
    const base = rect({ id: "lum", x: 0, y: 0, width: 100, height: 50, fill: "#ffffff", maskType: "luminance" });
    const dark = rect({ id: "dark", x: 0, y: 50, width: 100, height: 50, fill: "#000000" });
    const clipped = rect({ id: "clipped", x: 0, y: 0, width: 100, height: 100, fill: "#ff0000", clipTo: "lum" });
    await kit("paint", "lum", doc([base, dark, clipped]), STAGE);
    assert.deepEqual(await kit("pixel", "lum", 50, 25), [255, 0, 0, 255]);
    // Outside the base's shape nothing of the clipped node shows.
    assert.deepEqual(await kit("pixel", "lum", 50, 75), [0, 0, 0, 255]);
  });

  for (const [name, clipContent, expected] of [
    ["a clipping frame cuts its child at its edge", undefined, [255, 255, 255, 255]],
    ["a frame that does not clip lets its child out", false, [255, 0, 0, 255]],
  ]) {
    test(name, async () => {
      const frame = { id: `f-${name}`, kind: "group", frame: true, x: 10, y: 10, width: 40, height: 40, fill: "#00ff00", clipContent };
      const child = rect({ parentId: frame.id, x: 30, y: 30, width: 50, height: 50, fill: "#ff0000" });
      await kit("paint", "frame", doc([frame, child]), STAGE);
      assert.deepEqual(await kit("pixel", "frame", 40, 40), [255, 0, 0, 255], "inside the frame");
      assert.deepEqual(await kit("pixel", "frame", 70, 70), expected, "outside the frame");
    });
  }
});

describe("culling", () => {
  // Nodes just off the stage that paint onto it: shadows, thick strokes, a mitred spike, text glyphs, a blur.
  const reaching = [
    rect({ x: 125, y: 20, width: 30, height: 30, fill: "#222222", effects: { shadow: { enabled: true, color: "#000000", opacity: 1, blur: 2, offsetX: -30, offsetY: 0 } } }),
    { id: "ring", kind: "ellipse", x: -60, y: 30, width: 50, height: 50, fill: "transparent", stroke: "#0000ff", strokeWidth: 30, strokeAlign: "outside" },
    { id: "spike", kind: "path", x: 30, y: 126, width: 40, height: 40, points: [[0, 40], [20, 0], [40, 40]], stroke: "#00aa00", strokeWidth: 10, strokeJoin: "miter", strokeMiterLimit: 10 },
    { id: "blurred", kind: "rect", x: 60, y: -45, width: 40, height: 40, fill: "#aa00aa", layerBlur: 6 },
    // A box shorter than its line: the glyphs hang below it onto the stage.
    { id: "tall-text", kind: "text", x: 10, y: -16, width: 100, height: 8, text: "Wgjy", fontSize: 28, fill: "#000000" },
  ];
  for (const [label, stage] of [
    ["through the index", { ...STAGE, index: true }],
    ["by each node's bounds", { ...STAGE, index: false }],
    ["at 2x and zoomed", { ...STAGE, dpr: 2, camera: { zoom: 1.5, panX: -10, panY: -5 }, index: true }],
  ]) {
    test(`culling ${label} leaves every visible pixel as an unculled paint draws it`, async () => {
      const d = doc(reaching, { width: 120, height: 120 });
      await kit("paint", "culled", d, stage);
      await kit("paint", "unculled", d, { ...stage, cull: false });
      const diff = await kit("compare", "culled", "unculled");
      assert.equal(diff.differing, 0, JSON.stringify(diff));
      // The fixture does reach the stage: without its nodes the picture differs.
      await kit("paint", "blank", doc([], { width: 120, height: 120 }), stage);
      assert.ok((await kit("compare", "unculled", "blank")).differing > 0);
    });
  }

  test("a page of plain rectangles paints in the plain pass as the naive painter does, with only visible nodes", async () => {
    const nodes = [];
    for (let i = 0; i < 400; i++) nodes.push(rect({ x: (i % 20) * 13 - 40, y: Math.floor(i / 20) * 13 - 40, width: 11, height: 9, fill: `#${((i * 2654435761) >>> 8).toString(16).padStart(6, "0").slice(0, 6)}`, opacity: (i % 5) / 5 + 0.2 }));
    const d = doc(nodes, { width: 300, height: 300 });
    const report = await kit("paint", "plain", d, { ...STAGE, index: true });
    await kit("paintNaive", "naive", d, STAGE);
    assert.equal((await kit("compare", "plain", "naive", 1)).differing, 0);
    assert.ok(report.nodesPainted < nodes.length, `culled to ${report.nodesPainted} of ${nodes.length}`);
    assert.ok(report.nodesPainted >= 100);
  });
});

describe("damage", () => {
  test("moving one rectangle repaints only its damage, and the frame equals a fresh paint", async () => {
    const nodes = [rect({ id: "m", x: 10, y: 10 }), rect({ id: "s", x: 60, y: 60, fill: "#00ff00", opacity: 0.5 }), { id: "t", kind: "text", x: 5, y: 80, width: 80, height: 16, text: "Damage", fontSize: 12, fill: "#000000" }];
    const before = doc(nodes);
    const afterDoc = doc([{ ...nodes[0], x: 14, y: 12 }, nodes[1], nodes[2]]);
    const stage = { width: 400, height: 400, index: true };
    const { report, damaged } = await kit("paintEdit", "edit", before, afterDoc, stage);
    assert.ok(damaged);
    assert.equal(report.clear, "partial");
    await kit("paint", "fresh", afterDoc, stage);
    assert.equal((await kit("compare", "edit", "fresh")).differing, 0);
  });

  test("an edit of a node that is not a plain rectangle repaints the whole stage", async () => {
    const text = { id: "t2", kind: "text", x: 5, y: 5, width: 80, height: 16, text: "Whole", fontSize: 12, fill: "#000000" };
    const { report, damaged } = await kit("paintEdit", "edit2", doc([text]), doc([{ ...text, x: 9 }]), { width: 400, height: 400 });
    assert.equal(damaged, false);
    assert.equal(report.clear, "full");
  });
});

describe("frame scheduling", () => {
  test("many render requests within one frame make one repaint; listeners read its pixels back", async () => {
    const result = await kit("coalescing", 25);
    assert.deepEqual(result, { frames: 1, listened: 1, readbackWidth: 20 });
  });
});

describe("tiles", () => {
  // Pixels off by more than 40 in a channel, as a share of the stage: strokes cut at a tile's edge are antialiased apart.
  const ALIASING_SHARE = 0.005;
  /** Mulberry32: the same script on every run. */
  function generator(seed) {
    let a = seed >>> 0;
    return () => {
      a = (a + 0x6d2b79f5) >>> 0;
      let t = a;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }
  const colour = (r) => `#${Math.floor(r() * 0xffffff).toString(16).padStart(6, "0")}`;

  /** A tileable page of 600 nodes: plain and rounded rectangles, stroked ellipses, paths, text, a few shadows. */
  function mixedPage(r) {
    const nodes = [];
    for (let i = 0; i < 600; i++) {
      const x = Math.floor(r() * 1400);
      const y = Math.floor(r() * 1000);
      const w = 8 + Math.floor(r() * 90);
      const h = 8 + Math.floor(r() * 70);
      const kind = i % 7;
      if (kind === 0) nodes.push({ id: `n${i}`, kind: "ellipse", x, y, width: w, height: h, fill: colour(r), stroke: colour(r), strokeWidth: 3 });
      else if (kind === 1) nodes.push({ id: `n${i}`, kind: "text", x, y, width: 120, height: 20, text: `Tile ${i}`, fontSize: 14, fill: colour(r) });
      else if (kind === 2) nodes.push({ id: `n${i}`, kind: "path", x, y, width: w, height: h, points: [[0, 0], [w, h / 2], [0, h]], stroke: colour(r), strokeWidth: 2 });
      else if (kind === 3 && i % 21 === 3) nodes.push({ id: `n${i}`, kind: "rect", x, y, width: w, height: h, fill: colour(r), cornerRadius: 6, effects: { shadow: { enabled: true, color: "#000000", opacity: 0.5, blur: 4, offsetX: 3, offsetY: 3 } } });
      else nodes.push({ id: `n${i}`, kind: "rect", x, y, width: w, height: h, fill: colour(r), opacity: 0.5 + r() / 2, cornerRadius: kind === 4 ? 5 : 0 });
    }
    return doc(nodes, { width: 1500, height: 1100 });
  }

  /** One random edit: move, recolour, resize, delete, add, retext, raise (a reorder), shadow. */
  function edit(page, r, step) {
    const nodes = [...page.nodes];
    const i = Math.floor(r() * nodes.length);
    const n = nodes[i];
    switch (step % 8) {
      case 0: nodes[i] = { ...n, x: n.x + Math.floor(r() * 300) - 150, y: n.y + Math.floor(r() * 200) - 100 }; break;
      case 1: nodes[i] = { ...n, fill: colour(r) }; break;
      case 2: nodes[i] = { ...n, width: n.width * 2, height: n.height + 30 }; break;
      case 3: nodes.splice(i, 1); break;
      case 4: nodes.splice(i, 0, { id: `added${step}`, kind: "rect", x: 300 + step * 20, y: 200 + step * 10, width: 160, height: 90, fill: colour(r) }); break;
      case 5: { const t = nodes.findIndex((m) => m.kind === "text"); nodes[t] = { ...nodes[t], text: "Changed words", x: 40, y: 60 }; break; }
      case 6: nodes.push(nodes.splice(i, 1)[0]); break;
      default: nodes[i] = { ...n, effects: { shadow: { enabled: true, color: "#000000", opacity: 1, blur: 6, offsetX: 10, offsetY: 10 } } };
    }
    return { ...page, nodes };
  }

  test("a random edit script on a tiled page: after each step the frame from tiles equals a fresh whole paint", async () => {
    const r = generator(1313);
    let page0 = mixedPage(r);
    const versions = [page0, page0];
    for (let step = 0; step < 16; step++) versions.push((page0 = edit(page0, r, step)));
    // A camera on a quarter-octave zoom and whole device pixels, where tiles are drawn one to one.
    const stage = { width: 900, height: 700, index: true, camera: { zoom: 1, panX: -120, panY: -64 } };
    const steps = await kit("tiledScript", versions, stage);
    steps.forEach((s, i) => {
      assert.equal(s.clear, "tiles", `step ${i} is drawn from tiles`);
      // Exactly the frame an empty cache gives: no tile an edit touched survived it.
      assert.equal(s.stale, 0, `step ${i}: ${JSON.stringify(s)}`);
      // And the whole paint's picture, but for antialiasing where a stroke meets a tile's edge.
      assert.ok(s.differing <= ALIASING_SHARE * 900 * 700, `step ${i}: ${JSON.stringify(s)}`);
    });
    // The same page twice: the second frame reuses every tile the first drew; an edit redraws only some.
    assert.ok(steps[0].tilesDrawn > 0);
    assert.equal(steps[1].tilesReused, steps[0].tilesDrawn);
    assert.ok(steps.slice(2).some((s) => s.tilesReused > 0 && s.tilesDrawn > 0), "edits drop only the tiles they touch");
    // Raising a node reorders the page: every tile is drawn again.
    assert.equal(steps[2 + 6].tilesReused, 0);
  });

  test("at 2x on a zoom of a quarter octave the tiles still equal a whole paint", async () => {
    const r = generator(77);
    const page0 = mixedPage(r);
    const stage = { width: 400, height: 300, dpr: 2, index: true, camera: { zoom: 2 ** 0.25, panX: -300, panY: -200 } };
    const steps = await kit("tiledScript", [page0, edit(page0, r, 0)], stage);
    for (const s of steps) {
      assert.equal(s.stale, 0, JSON.stringify(s));
      assert.ok(s.differing <= ALIASING_SHARE * 800 * 600, JSON.stringify(s));
    }
  });
});

describe("container blending", () => {
  test("a group with a multiply blend multiplies its members over the page as one unit", async () => {
    const under = rect({ id: "under", x: 0, y: 0, width: 100, height: 100, fill: "#ffff00" });
    const group = { id: "mg", kind: "group", x: 10, y: 10, width: 80, height: 40, blendMode: "multiply" };
    const a = rect({ parentId: "mg", x: 10, y: 10, width: 40, height: 40, fill: "#00ffff" });
    await kit("paint", "multiply", doc([under, group, a]), STAGE);
    // Cyan times yellow is green.
    assert.deepEqual(await kit("pixel", "multiply", 20, 20), [0, 255, 0, 255]);
    assert.deepEqual(await kit("pixel", "multiply", 80, 80), [255, 255, 0, 255]);
  });
});

describe("off-stage renders", () => {
  const page = doc([rect({ id: "left", x: 0, y: 0, width: 50, height: 100, fill: "#ff0000" }), rect({ id: "right", x: 50, y: 0, width: 50, height: 100, fill: "#0000ff", opacity: 0.5 })], { backgroundColor: "transparent" });

  test("a region at a scale: its size, its bounds and the page's pixels there", async () => {
    const result = await kit("region", "region", page, { x: 40, y: 10, width: 20, height: 30 }, 2, "png");
    assert.deepEqual(result, { width: 40, height: 60, bounds: { x: 40, y: 10, width: 20, height: 30 }, mime: "image/png" });
    assert.deepEqual(await kit("pixel", "region", 5, 5), [255, 0, 0, 255]);
    // Half-opaque blue over the transparent page's checkerboard, kept as drawn.
    const blue = await kit("pixel", "region", 35, 5);
    assert.equal(blue[3], 255);
    assert.ok(blue[2] > blue[0]);
  });

  test("a JPEG region of a page is flattened: the board root's transparency becomes white", async () => {
    const root = { ...page, isCanvasRoot: true };
    const result = await kit("region", "jpeg", root, { x: 50, y: 0, width: 60, height: 20 }, 1, "jpeg");
    assert.equal(result.mime, "image/jpeg");
    // Beyond the nodes the JPEG shows white; under the half blue, blue over white.
    const outside = await kit("pixel", "jpeg", 55, 10);
    assert.ok(outside.every((c) => c > 240), `white, got ${outside}`);
    const half = await kit("pixel", "jpeg", 20, 10);
    assert.ok(Math.abs(half[0] - 128) < 12 && half[2] > 240, `blue over white, got ${half}`);
  });

  test("a thumbnail fits the page into its box with the aspect kept", async () => {
    await kit("thumbnail", "thumb", doc([rect({ id: "t", x: 0, y: 0, width: 100, height: 100, fill: "#00ff00" })]), 40, 20);
    // A square page in a 40 × 20 box: 20 wide, centred.
    assert.deepEqual(await kit("pixel", "thumb", 20, 10), [0, 255, 0, 255]);
    assert.deepEqual(await kit("pixel", "thumb", 5, 10), [0, 0, 0, 0]);
  });
});

describe("drag split", () => {
  const grid = () => {
    const nodes = [];
    // Large enough for the split (smaller pages repaint a drag's damage).
    for (let i = 0; i < 600; i++) {
      const kind = i % 3 === 0 ? { kind: "ellipse", stroke: "#000000", strokeWidth: 2 } : { kind: "rect", cornerRadius: i % 2 ? 4 : 0 };
      nodes.push(rect({ id: `d${i}`, ...kind, x: (i % 30) * 22, y: Math.floor(i / 30) * 22, width: 30, height: 26, fill: `#${(0x203040 + i * 0x030507).toString(16).slice(-6)}`, opacity: 0.7 }));
    }
    return doc(nodes, { width: 680, height: 460 });
  };
  /** Versions of the page with the dragged nodes moved by whole pixels, as a drag's previews. */
  const dragVersions = (page, dragged, steps) => {
    const moved = new Set(dragged);
    return Array.from({ length: steps }, (_, k) => ({ ...page, nodes: page.nodes.map((n) => (moved.has(n.id) ? { ...n, x: n.x + 7 * (k + 1), y: n.y + 3 * (k + 1) } : n)) }));
  };
  const stage = { width: 500, height: 400, index: true, camera: { zoom: 1, panX: -20, panY: -10 } };

  for (const [label, dragged, layered] of [
    ["a selection next to each other in z moves as one translated layer", Array.from({ length: 40 }, (_, i) => `d${100 + i}`), true],
    ["a selection other nodes interleave paints the nodes between them one by one", Array.from({ length: 40 }, (_, i) => `d${i * 7}`), false],
  ]) {
    test(`${label}, and each frame equals a whole paint`, async () => {
      const steps = await kit("dragScript", dragVersions(grid(), dragged, 5), dragged, stage);
      for (const [i, s] of steps.entries()) {
        assert.equal(s.differing, 0, `step ${i}: ${JSON.stringify(s)}`);
        assert.equal(s.fullDocumentPaint, false, "drawn from the split");
      }
      if (layered) assert.ok(steps.every((s) => s.nodesPainted === 0), "the moved set is a layer");
      else assert.ok(steps.every((s) => s.nodesPainted > 0 && s.nodesPainted < 600), JSON.stringify(steps.map((s) => s.nodesPainted)));
    });
  }
});

describe("camera motion", () => {
  test("panning 5000 plain rectangles draws cached tiles without a whole-document paint; one exact paint follows at rest, then reused", async () => {
    const nodes = [];
    for (let i = 0; i < 5000; i++) nodes.push(rect({ id: `p${i}`, x: (i % 100) * 30, y: Math.floor(i / 100) * 30, width: 24, height: 24, fill: `#${(0x102030 + i * 0x010203).toString(16).slice(-6)}` }));
    const page = doc(nodes, { width: 3000, height: 1500 });
    const at = (i) => ({ zoom: 1, panX: -100 - i * 9, panY: -50 - i * 4 });
    const frames = [{ camera: at(0), moving: false }, ...Array.from({ length: 20 }, (_, i) => ({ camera: at(i + 1), moving: true })), { camera: at(20), moving: false }, { camera: at(20), moving: false }];
    const reports = await kit("cameraScript", page, frames, { width: 800, height: 600, index: true });
    const motion = reports.slice(1, 21);
    assert.ok(motion.every((r) => r.clear === "tiles" && !r.fullDocumentPaint), JSON.stringify(motion[0]));
    assert.ok(motion.slice(1).every((r) => r.tilesReused > 0));
    // The first frame at rest is one exact whole paint; a repaint at the same camera reuses it.
    assert.equal(reports[21].fullDocumentPaint, true);
    assert.equal(reports[22].fullDocumentPaint, false);
    assert.equal(reports[22].nodesPainted, 0);
  });
});

describe("snapshot at rest", () => {
  test("after a damage repaint of a large page, the next frame at rest shows its chrome once, as a fresh paint does", async () => {
    const nodes = Array.from({ length: 600 }, (_, i) => rect({ id: `s${i}`, x: (i % 30) * 20, y: Math.floor(i / 30) * 20, width: 16, height: 16, fill: "#4488cc" }));
    const before = doc(nodes, { width: 600, height: 400 });
    const after = { ...before, nodes: before.nodes.map((n, i) => (i === 31 ? { ...n, x: n.x + 5 } : n)) };
    const diff = await kit("damageThenRest", before, after, { width: 400, height: 300, index: true, camera: { zoom: 1, panX: 30, panY: 30 } });
    assert.equal(diff.differing, 0, JSON.stringify(diff));
  });
});
