// What the blur fixtures (effects_page_cases.mjs) must show in every engine.
import assert from "node:assert/strict";

/** Checks the answers of effectsCasesScript; `engine` names the engine in messages. */
export function checkBlurCases(out, { engine }) {
  assert.equal(out.kernelLoaded, true, `${engine}: the blur kernel loaded`);
  // Row 100 from x = 40; the square's left edge is at x = 70 (index 30).
  const alpha = out.redRow.map((p) => p[3]);
  assert.equal(out.sharpRow[29][3], 0, `${engine}: the unblurred square ends at its edge`);
  assert.ok(alpha[25] > 0, `${engine}: the blur reaches 5 px outside the square (alpha ${alpha[25]})`);
  assert.ok(alpha[29] > 60 && alpha[29] < 200, `${engine}: one pixel out is half covered (alpha ${alpha[29]})`);
  assert.equal(alpha[59], 255, `${engine}: the square's middle stays opaque`);
  for (let i = 1; i < alpha.length; i++) assert.ok(alpha[i] >= alpha[i - 1], `${engine}: alpha rises towards the square at ${40 + i}`);
  // No dark fringe: wherever the halo shows, it is the square's red.
  for (const [i, [r, g, b, a]] of out.redRow.entries()) {
    if (a > 0) assert.deepEqual([r, g, b], [255, 0, 0], `${engine}: pixel ${40 + i} of the halo (alpha ${a})`);
  }
  // At 2x the blur is twice as wide in device pixels: pixel 2k there matches pixel k at 1x.
  const alpha2x = out.redRow2x.map((p) => p[3]);
  for (let k = 0; k < 60; k++) {
    assert.ok(Math.abs(alpha2x[2 * k] - alpha[k]) <= 12, `${engine}: 2x pixel ${80 + 2 * k} (${alpha2x[2 * k]}) against 1x pixel ${40 + k} (${alpha[k]})`);
  }
  // Backdrop: inside the box the split is soft, outside it stays sharp.
  const inside = out.backdropInside.map((p) => p[0]);
  assert.ok(inside[9] > 40 && inside[9] < 215, `${engine}: the split under the box is grey (${inside[9]})`);
  assert.ok(inside[0] > 0 && inside[19] < 255, `${engine}: the backdrop blur spreads across the split`);
  assert.deepEqual(out.backdropOutside.map((p) => p[0]), [...Array(10).fill(0), ...Array(10).fill(255)], `${engine}: outside the box the split stays sharp`);
  for (const p of [...out.backdropInside, ...out.backdropOutside]) assert.equal(p[3], 255, `${engine}: the backdrop stays opaque`);
  // The shadow: the square ends at x = 120 (index 20), its shadow 10 px further; at 2x both in device pixels twice as far.
  const shadow = out.shadowRow;
  assert.deepEqual(shadow[10].slice(0, 3), [0, 0, 255], `${engine}: the square itself is drawn over its shadow`);
  assert.ok(shadow[25][3] > 200 && shadow[25][2] < 40, `${engine}: 5 px right of the square lies its dark shadow (${shadow[25]})`);
  assert.equal(shadow[45][3], 0, `${engine}: the shadow ends about 12 px past its offset edge`);
  for (let k = 0; k < 50; k++) {
    const one = shadow[k][3];
    const two = out.shadowRow2x[2 * k][3];
    assert.ok(Math.abs(one - two) <= 24, `${engine}: shadow at 2x pixel ${200 + 2 * k} (${two}) against 1x pixel ${100 + k} (${one})`);
  }
  // The overlay's end stops show at the bar's ends: black at its left, white at its right, nothing outside.
  const overlay = out.overlayRow;
  assert.equal(overlay[0][3], 0, `${engine}: nothing left of the bar`);
  assert.ok(overlay[2][0] < 16 && overlay[2][3] === 255, `${engine}: the bar's first pixel is black (${overlay[2]})`);
  assert.ok(overlay[101][0] > 239, `${engine}: the bar's last pixel is white (${overlay[101]})`);
  assert.ok(Math.abs(overlay[52][0] - 128) < 12, `${engine}: the bar's middle is mid grey (${overlay[52]})`);
  // Stroke alignment: the 6 px band lies inside the edge at x = 80, astride it, or outside it.
  const band = (from, to) => Array.from({ length: 20 }, (_, i) => (70 + i < from ? "none" : 70 + i < to ? "red" : "white"));
  assert.deepEqual(out.strokeRows.inside, band(80, 86), `${engine}: inside stroke`);
  assert.deepEqual(out.strokeRows.center, band(77, 83), `${engine}: centred stroke`);
  assert.deepEqual(out.strokeRows.outside, band(74, 80), `${engine}: outside stroke`);
  // Inner shadow: six dark columns inside the square's left edge, then its white.
  assert.deepEqual(out.innerRow, [...Array(5).fill("none"), ...Array(6).fill("dark"), ...Array(9).fill("white")], `${engine}: inner shadow`);
  // A node far larger than any raster still paints (its effect plane is scaled down), and its middle is its own fill.
  assert.deepEqual(out.hugeCentre, [0, 255, 0, 255], `${engine}: the huge node's middle`);
  // Spread: the shadow is the square grown by 4 and moved 30 right (x 106 … 154); nothing rings the square itself.
  const spreadBand = Array.from({ length: 90 }, (_, i) => {
    const x = 70 + i;
    return x >= 80 && x < 120 ? "white" : x >= 106 && x < 154 ? "dark" : "none";
  });
  assert.deepEqual(out.spreadRow, spreadBand, `${engine}: spread shadow`);
}

const RED = [255, 0, 0, 255];
const BLUE = [0, 0, 255, 255];
const NONE = [0, 0, 0, 0];

/** Checks the answers of pathCasesScript (effects_path_cases.mjs); `engine` names the engine in messages. */
export function checkPathCases(out, { engine }) {
  const cases = [
    ["a triangle arrowhead covers a pixel beside the line", out.triangle, RED],
    ["without `arrow` that pixel stays empty", out.noArrow, NONE],
    ["the default barbs (size 10 at stroke width 4) reach below the line", out.barb, RED],
    ["a start barb when asked", out.startBarb.start, RED],
    ["no end barb when `arrowEnd` is false", out.startBarb.end, NONE],
    ["a pen path's circle head follows the end anchor's own handle", out.penCircle, RED],
    ["a line tapering in is empty beside its start", out.taper.start, NONE],
    ["and full width at its end", out.taper.end, RED],
    ["an even line is full width at its start", out.taper.evenStart, RED],
    ["a one-point path is a dot", out.dot.centre, RED],
    ["the dot's radius is half the stroke width", out.dot.inside, RED],
    ["nothing beyond the dot", out.dot.outside, NONE],
    ["a hard brush line is solid to its edge", out.brush.hardEdge, RED],
    ["where the even hard line has ended", out.brush.hardWide, NONE],
    ["a pen path's fill between its outlines", out.pen.ring, BLUE],
    ["even-odd by default leaves the nested square's hole", out.pen.holeDefault, NONE],
    ["`nonzero` fills the hole", out.pen.holeNonzero, BLUE],
  ];
  for (const [name, got, want] of cases) assert.deepEqual(got, want, `${engine}: ${name}`);
  // Stamped lines pile up many dabs, which engines round a level or two apart.
  const stamped = [
    ["a soft brush line is solid at its middle", out.brush.softCentre],
    ["a point pressed harder widens the stamped line", out.brush.pressedWide],
  ];
  for (const [name, got] of stamped) assert.ok(got.every((v, i) => Math.abs(v - RED[i]) <= 3), `${engine}: ${name} (${got})`);
  // The soft line fades: near its edge it is faint where the hard one is solid.
  const softAlpha = out.brush.softEdge[3];
  assert.ok(softAlpha > 0 && softAlpha < 128, `${engine}: the soft line's edge is faint (alpha ${softAlpha})`);
  // Row 100 at x = 16, 18, 21 across the closed square's left edge at x = 20.
  assert.deepEqual(out.penStroke.outside, [RED, RED, BLUE], `${engine}: a closed pen path stroked outside its edge`);
  assert.deepEqual(out.penStroke.centre, [NONE, RED, RED], `${engine}: a closed pen path stroked on its edge`);
  const { penLeft, penRight, brush } = out.pathExtra;
  assert.ok(penLeft[2] > penLeft[1] + 100 && penLeft[0] === 0, `${engine}: a pen path's gradient extra stroke blue on the left (${penLeft})`);
  assert.ok(penRight[1] > penRight[2] + 100 && penRight[0] === 0, `${engine}: a pen path's gradient extra stroke green on the right (${penRight})`);
  assert.ok(brush.every((v, i) => Math.abs(v - [128, 0, 127, 255][i]) <= 3), `${engine}: a brush line's extra stroke at half over its red (${brush})`);
}

/** Checks the answers of surfaceCasesScript; `engine` names the engine in messages. */
export function checkSurfaceCases(out, { engine }) {
  assert.equal(out.kernelLoaded, true, `${engine}: the kernels loaded`);
  const { bevel, glass, texture, noise } = out;
  // Bevel at 90°: d = A(x − 8, y) − A(x + 8, y), so the left band is shaded (black over grey) and the right lit (white).
  assert.ok(bevel.left[0] < 20 && bevel.left[3] === 255, `${engine}: the bevel's shaded edge (${bevel.left})`);
  assert.ok(bevel.right[0] > 235, `${engine}: the bevel's lit edge (${bevel.right})`);
  assert.deepEqual(bevel.middle, [128, 128, 128, 255], `${engine}: the bevel leaves the middle as it is`);
  assert.deepEqual(bevel.outside, [0, 0, 0, 0], `${engine}: nothing outside the bevelled square`);
  // Glass: half-white tint over black is mid grey; the highlight brightens the start of its line more than the middle.
  assert.ok(Math.abs(glass.plainMiddle[0] - 128) <= 3, `${engine}: the glass tint at 50 % (${glass.plainMiddle})`);
  assert.ok(glass.litStart[0] > glass.plainStart[0] + 20, `${engine}: the highlight at its line's start (${glass.litStart} against ${glass.plainStart})`);
  assert.ok(glass.litStart[0] > glass.litMiddle[0], `${engine}: the highlight fades towards the middle`);
  assert.deepEqual(glass.corner, [0, 0, 0, 0], `${engine}: the glass stays inside the ellipse`);
  // Texture multiplied onto white: varied darker pixels inside the ellipse, nothing in the box's corner outside it.
  assert.ok(new Set(texture.middle).size > 8 && Math.min(...texture.middle) < 200, `${engine}: grain inside the ellipse (${texture.middle.slice(0, 8)})`);
  assert.deepEqual(texture.corner, [0, 0, 0, 0], `${engine}: no texture outside the ellipse`);
  assert.ok(new Set(noise.row).size > 8 && Math.min(...noise.row) < 220, `${engine}: noise on the square`);
  assert.deepEqual(noise.outside, [0, 0, 0, 0], `${engine}: no noise outside the square`);
  // The unit at half opacity: each part at alpha 128 (piled up without a unit, the glow would reach 191).
  const near = (got, want) => got.every((v, i) => Math.abs(v - want[i]) <= 3);
  assert.ok(near(out.unit.glow, [255, 255, 255, 128]), `${engine}: the glow in the unit (${out.unit.glow})`);
  assert.ok(near(out.unit.middle, [255, 0, 0, 128]), `${engine}: the square in the unit (${out.unit.middle})`);
  assert.ok(near(out.unit.shadow, [0, 0, 0, 128]), `${engine}: the shadow past the box (${out.unit.shadow})`);
  assert.deepEqual(out.paintList, [0, 0, 0, 255], `${engine}: a blue paint multiplied over a red one`);
  assert.ok(near(out.extraStroke.band, [128, 0, 127, 255]), `${engine}: the extra stroke at half over the main one, the hidden one left out (${out.extraStroke.band})`);
  assert.deepEqual(out.extraStroke.inside, [255, 255, 255, 255], `${engine}: inside the strokes the fill`);
  const [left, right] = [out.gradientStroke.left, out.gradientStroke.right];
  assert.ok(left[2] > 200 && left[1] < 60 && left[0] === 0, `${engine}: the gradient extra stroke blue at the left edge (${left})`);
  assert.ok(right[1] > 200 && right[2] < 60 && right[0] === 0, `${engine}: the gradient extra stroke green at the right edge (${right})`);
  assert.deepEqual(out.gradientStroke.inside, [255, 255, 255, 255], `${engine}: inside the gradient stroke the fill`);
  // Effect stroke: four red columns inside the edge at x = 50, astride it, or outside it (row from x = 45).
  const band = (from, to) => Array.from({ length: 10 }, (_, i) => (45 + i < from ? "none" : 45 + i < to ? "red" : "white"));
  assert.deepEqual(out.effectStroke.inside, band(50, 54), `${engine}: effect stroke inside`);
  assert.deepEqual(out.effectStroke.center, band(48, 52), `${engine}: effect stroke centred`);
  assert.deepEqual(out.effectStroke.outside, band(46, 50), `${engine}: effect stroke outside`);
}
