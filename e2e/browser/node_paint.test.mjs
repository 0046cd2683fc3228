// The node painter's steps in headless Chromium, on real Canvas 2D pixels:
// per-pixel blend modes composited over the backdrop's alpha by the engine's
// kernel, dissolve's fixed pattern, native modes as composite operations,
// offscreens cut to the target (a node far larger than the stage still
// draws) and to the frame's clip, and layer masks inside their mask box.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { serveBundledPage } from "../support/bundled_page.mjs";
import { launchChromium } from "../support/chromium.mjs";

let browser;
let server;
let page;
const pageErrors = [];

before(async () => {
  server = await serveBundledPage(new URL("./node_paint_page.ts", import.meta.url));
  browser = await launchChromium();
  page = await browser.newPage();
  page.on("pageerror", (error) => pageErrors.push(error.message));
  page.on("console", (message) => { if (message.type() === "error") pageErrors.push(message.text()); });
  await page.goto(server.url);
  await page.waitForFunction(() => typeof window.nodeKit === "object");
  assert.equal(await page.evaluate(() => window.nodeKit.ready()), true, "the engine's kernel loads");
});

after(async () => {
  await browser?.close();
  server?.stop();
});

const paint = (c) => page.evaluate((arg) => window.nodeKit.paint(arg), c);
const at = (pixels, width, x, y) => pixels.slice((y * width + x) * 4, (y * width + x) * 4 + 4);
const rect = (fields) => ({ id: fields.id ?? "r", kind: "rect", x: 0, y: 0, width: 40, height: 40, fill: "#cc3333", opacity: 1, visible: true, ...fields });
const near = (got, want, tolerance, what) =>
  got.forEach((v, i) => assert.ok(Math.abs(v - want[i]) <= tolerance, `${what}: got [${got}], want [${want}] ± ${tolerance}`));

describe("per-pixel blend modes", () => {
  // The source (0.8, 0.2, 0.2) over backdrops of no, half and full alpha.
  for (const c of [
    { mode: "linear-burn", backdrop: undefined, want: [204, 51, 51, 255], why: "over a transparent pixel the source shows as it is" },
    { mode: "subtract", backdrop: "rgba(255, 255, 255, 0.5)", want: [128, 128, 128, 255], why: "over half-transparent white the result is mid grey" },
    { mode: "subtract", backdrop: "#ffffff", want: [51, 204, 204, 255], why: "over opaque white it is the plain subtraction" },
    { mode: "linear-dodge", backdrop: "#202020", want: [236, 83, 83, 255], why: "linear dodge adds" },
    { mode: "divide", backdrop: "#666666", want: [128, 255, 255, 255], why: "divide over an opaque grey" },
  ]) {
    test(`${c.mode}: ${c.why}`, async () => {
      const pixels = await paint({ width: 60, height: 60, backdrop: c.backdrop, nodes: [rect({ x: 10, y: 10, blendMode: c.mode })] });
      near(at(pixels, 60, 30, 30), c.want, 2, c.mode);
      // Outside the node the backdrop is untouched.
      near(at(pixels, 60, 5, 5), c.backdrop === undefined ? [0, 0, 0, 0] : at(pixels, 60, 55, 55), 0, "outside");
    });
  }

  test("dissolve at half opacity shows about half its pixels opaque, the rest the backdrop, the same dots every frame", async () => {
    const c = { width: 120, height: 120, backdrop: "#0000ff", nodes: [rect({ x: 10, y: 10, width: 100, height: 100, opacity: 0.5, blendMode: "dissolve" })] };
    const first = await paint(c);
    let red = 0;
    for (let y = 10; y < 110; y++) {
      for (let x = 10; x < 110; x++) {
        const p = at(first, 120, x, y);
        // A taken pixel is the node's colour at full alpha (within the canvas's premultiplied rounding of 50 %).
        if (p[2] !== 255) {
          near(p, [204, 51, 51, 255], 2, `taken pixel ${x},${y}`);
          red++;
        } else assert.deepEqual(p, [0, 0, 255, 255], `pixel ${x},${y}`);
      }
    }
    assert.ok(red > 4500 && red < 5500, `${red} of 10000 pixels taken`);
    assert.deepEqual(await paint(c), first);
  });

  test("a node far larger than the stage at zoom 8 still blends every visible pixel", async () => {
    // 5,000 units at 8 device pixels each: 40,000 pixels a side, cut to the stage.
    const pixels = await paint({ width: 200, height: 100, scale: 8, backdrop: "#ffffff", nodes: [rect({ x: -1000, y: -1000, width: 5000, height: 5000, blendMode: "subtract" })] });
    for (const [x, y] of [[0, 0], [199, 99], [100, 50]]) near(at(pixels, 200, x, y), [51, 204, 204, 255], 1, `pixel ${x},${y}`);
  });

  test("a blend under a frame's clip leaves what lies outside the clip", async () => {
    const clip = { x: 20, y: 0, width: 20, height: 60 };
    const pixels = await paint({ width: 60, height: 60, backdrop: "#ffffff", clip, nodes: [rect({ x: 0, y: 0, width: 60, height: 60, blendMode: "linear-burn" })] });
    near(at(pixels, 60, 30, 30), [204, 51, 51, 255], 1, "inside the clip");
    near(at(pixels, 60, 10, 30), [255, 255, 255, 255], 0, "left of the clip");
    near(at(pixels, 60, 50, 30), [255, 255, 255, 255], 0, "right of the clip");
  });

  test("a blend result is reused while its backdrop key holds, and moved with the camera while it moves", async () => {
    const out = await page.evaluate(() => window.nodeKit.cachedBlend());
    near(out.first, [51, 204, 204, 255], 1, "subtract over white");
    near(out.cached, [51, 204, 204, 255], 1, "the same key: the cached result, though the backdrop is now black");
    near(out.fresh, [0, 0, 0, 255], 0, "a new backdrop generation: blended again over black");
    near(out.movingAt, [0, 0, 0, 255], 0, "camera moving: the last result (over black) moved 10 px right");
    near(out.movingLeft, [255, 255, 255, 255], 0, "where the node was before the move, the backdrop");
  });

  test("a container's unit is composited by its blend mode as one piece: no darker overlap, the kernel's modes over the backdrop's alpha", async () => {
    const unit = (mode, opacity) => page.evaluate(([m, o]) => window.nodeKit.composite(m, o), [mode, opacity]);
    const subtract = await unit("subtract", 1);
    near(subtract.overlap, [128, 128, 128, 255], 2, "subtract over half-transparent white, where the squares overlap");
    near(subtract.alone, [128, 128, 128, 255], 2, "and where one square lies alone: the same");
    near(subtract.empty, [255, 255, 255, 128], 1, "no unit, the backdrop");
    const t = subtract.transform;
    assert.deepEqual([t[0], t[1], t[4], t[5], t[12], t[13]], [2, 0, 0, 2, 5, 5], "the target's transform is left as it was");
    const half = await unit("source-over", 0.5);
    assert.deepEqual(half.overlap, half.alone, "a half-opaque unit shows no darker overlap");
    const native = await unit("multiply", 1);
    near(native.alone, [204, 51, 51, 255], 2, "multiply over half-transparent white");
    // A name no build knows reads as normal blending.
    const unknown = await unit("not-a-mode", 1);
    assert.equal(unknown.error, undefined);
    near(unknown.alone, [204, 51, 51, 255], 1, "an unknown mode composites normally");
  });

  test("a blended layer's shadow stays outside its box, a normal layer's shows through its own see-through parts", async () => {
    const shadow = { enabled: true, color: "#000000", blur: 0, offsetX: 10, offsetY: 10, spread: 0, opacity: 100 };
    const layer = (blendMode) => rect({ x: 10, y: 10, width: 40, height: 40, fill: "#ffffff", blendMode, effects: { shadow } });
    const multiplied = await paint({ width: 70, height: 70, backdrop: "#ffffff", nodes: [layer("multiply")] });
    near(at(multiplied, 70, 40, 40), [255, 255, 255, 255], 0, "inside the box where the shadow would lie under it");
    near(at(multiplied, 70, 55, 55), [0, 0, 0, 255], 0, "the shadow outside the box");
    const subtracted = await paint({ width: 70, height: 70, backdrop: "#ffffff", nodes: [layer("subtract")] });
    // A per-pixel mode blends the content alone: white minus white, no shadow at all.
    near(at(subtracted, 70, 30, 30), [0, 0, 0, 255], 0, "subtract's content");
    near(at(subtracted, 70, 55, 55), [255, 255, 255, 255], 0, "no shadow for a per-pixel mode");
  });

  test("a native mode is the context's composite operation", async () => {
    const pixels = await paint({ width: 60, height: 60, backdrop: "#ff8000", nodes: [rect({ x: 10, y: 10, fill: "#808080", blendMode: "multiply" })] });
    near(at(pixels, 60, 30, 30), [128, 64, 0, 255], 1, "multiply");
  });
});

describe("layer masks", () => {
  test("keep the node where the mask is opaque inside the mask box and everything outside it", async () => {
    // Mask box: the node's top half; the mask's left half is opaque.
    const node = rect({ x: 0, y: 0, width: 40, height: 40, fill: "#00ff00", maskId: "mask-1", maskBox: { dx: 0, dy: 0, width: 40, height: 20 } });
    const pixels = await paint({ width: 40, height: 40, nodes: [node], masks: { "mask-1": { width: 10, height: 10, opaqueColumns: 5 } } });
    near(at(pixels, 40, 10, 10), [0, 255, 0, 255], 0, "top left: the mask is opaque");
    near(at(pixels, 40, 30, 10), [0, 0, 0, 0], 0, "top right: the mask is transparent");
    near(at(pixels, 40, 30, 30), [0, 255, 0, 255], 0, "below the mask box: kept");
  });

  test("with a mask box by default the whole node is masked; a mask not loaded yet leaves the node out", async () => {
    const node = rect({ x: 0, y: 0, width: 40, height: 40, fill: "#00ff00", maskId: "mask-1" });
    const masked = await paint({ width: 40, height: 40, nodes: [node], masks: { "mask-1": { width: 10, height: 10, opaqueColumns: 5 } } });
    near(at(masked, 40, 10, 30), [0, 255, 0, 255], 0, "left");
    near(at(masked, 40, 30, 30), [0, 0, 0, 0], 0, "right");
    const waiting = await paint({ width: 40, height: 40, nodes: [node] });
    assert.ok(waiting.every((v) => v === 0), "nothing drawn while the mask loads");
  });

  test("a masked node with a per-pixel mode blends only what the mask keeps", async () => {
    const node = rect({ x: 0, y: 0, width: 40, height: 40, blendMode: "subtract", maskId: "mask-1" });
    const pixels = await paint({ width: 40, height: 40, backdrop: "#ffffff", nodes: [node], masks: { "mask-1": { width: 10, height: 10, opaqueColumns: 5 } } });
    near(at(pixels, 40, 10, 20), [51, 204, 204, 255], 1, "kept and blended");
    near(at(pixels, 40, 30, 20), [255, 255, 255, 255], 0, "masked away");
    assert.deepEqual(pageErrors, []);
  });
});

describe("pictures", () => {
  test("a picture warped by perspective corners fills the squeezed shape and nothing outside it", async () => {
    const pixels = await page.evaluate(() =>
      window.nodeKit.warped({ perspectiveCorners: [{ x: 0, y: 0 }, { x: 1, y: 0.25 }, { x: 1, y: 0.75 }, { x: 0, y: 1 }] }),
    );
    near(at(pixels, 100, 5, 5), [255, 0, 0, 255], 0, "left edge, top");
    near(at(pixels, 100, 95, 50), [255, 0, 0, 255], 0, "right edge, middle");
    near(at(pixels, 100, 95, 8), [0, 0, 0, 0], 0, "right edge above the squeezed corner");
    near(at(pixels, 100, 95, 92), [0, 0, 0, 0], 0, "right edge below it");
    // No seams between the mesh's triangles: every pixel well inside the shape is fully red.
    for (let y = 30; y < 70; y++) for (let x = 2; x < 98; x++) near(at(pixels, 100, x, y), [255, 0, 0, 255], 0, `inside ${x},${y}`);
  });

  test("a puppet mesh leaves its inactive cells empty", async () => {
    const points = [];
    for (let row = 0; row <= 2; row++) for (let col = 0; col <= 2; col++) points.push({ x: col / 2 + (col === 1 && row === 1 ? 0.01 : 0), y: row / 2, origU: col / 2, origV: row / 2 });
    const pixels = await page.evaluate((mesh) => window.nodeKit.warped({ warpMesh: mesh }), { cols: 2, rows: 2, points, isCurve: false, activeCells: [true, false, true, true] });
    near(at(pixels, 100, 25, 25), [255, 0, 0, 255], 0, "an active cell");
    near(at(pixels, 100, 75, 25), [0, 0, 0, 0], 0, "the inactive cell");
    near(at(pixels, 100, 75, 75), [255, 0, 0, 255], 0, "another active cell");
  });

  test("the bitmap cache refuses, stands in, restores, caps and levels pictures decoded by the browser", async () => {
    const out = await page.evaluate(() => window.nodeKit.pictures());
    const unavailable = Object.fromEntries(out.before.events.map((e) => [e.key, e]));
    assert.deepEqual(unavailable["too-wide"], { event: "asset-unavailable", key: "too-wide", code: "image-too-large", message: "Image 9000×100 exceeds max dimension 8192" });
    assert.equal(unavailable.broken.code, "asset-unavailable");
    assert.equal(unavailable["comes-back"].code, "asset-unavailable");
    assert.equal(out.before.events.length, 3);
    // The placeholder stands in at the node's size, clamped, and draws grey where the picture would be.
    assert.deepEqual(out.placeholder, { width: 120, height: 80 });
    const [r, g, b, a] = out.before.placeholderCentre;
    assert.ok(a === 255 && r === g && g === b && r > 100 && r < 230, `placeholder pixel ${out.before.placeholderCentre}`);
    assert.deepEqual(out.after, [{ event: "asset-restored", key: "comes-back" }]);
    near(out.restoredPixel, [255, 0, 0, 255], 0, "restored picture");
    // 4096×1024 is kept at 2048×512 and still cropped in its own pixels: the right half is blue.
    assert.deepEqual({ width: out.wide.width, height: out.wide.height }, { width: 4096, height: 1024 });
    assert.equal(out.wideLevel0Scale, 0.5);
    near(out.cropPixel, [0, 0, 255, 255], 0, "cropped right half");
    // 2048×1536 at a display scale of 0.3 draws from its quarter; 1200×900 always whole.
    assert.deepEqual(out.quarter, { width: 512, height: 384, scale: 0.25 });
    assert.equal(out.smallLevel, 0);
    near(out.roundedCorner, [0, 0, 0, 0], 0, "outside the rounded corner");
    near(out.roundedInside, [255, 0, 0, 255], 0, "inside the corners");
    near(out.tintedLeft, [0, 255, 0, 255], 0, "a colour fill drawn where the picture has alpha");
  });
});
