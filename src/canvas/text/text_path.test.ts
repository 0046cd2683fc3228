import { describe, expect, it } from "vitest";

import { textOnPath, textPathGeometry } from "./text_path";

const line = { anchors: [{ x: 0, y: 0 }, { x: 100, y: 0 }] };
const square = { anchors: [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 100 }, { x: 0, y: 100 }], closed: true };
// A quarter circle of radius 100 from (100, 0) to (0, 100), the usual cubic with handles of 55.23.
const K = 55.228474983;
const arc = { anchors: [{ x: 100, y: 0, out: [0, K] }, { x: 0, y: 100, in: { x: K, y: 100 } }] };

const close = (value: number, expected: number, digits = 6) => expect(value).toBeCloseTo(expected, digits);

describe("textPathGeometry", () => {
  it.each([
    ["on an open path", line, 50, { x: 50, y: 0, tx: 1, ty: 0 }],
    ["before the start of an open path, along the first direction", line, -10, { x: -10, y: 0, tx: 1, ty: 0 }],
    ["past the end of an open path, along the last direction", line, 130, { x: 130, y: 0, tx: 1, ty: 0 }],
    ["round a closed path", square, 450, { x: 50, y: 0, tx: 1, ty: 0 }],
    ["on the closing side of a closed path", square, 350, { x: 0, y: 50, tx: 0, ty: -1 }],
    ["before the start of a closed path, from its end", square, -50, { x: 0, y: 50, tx: 0, ty: -1 }],
  ])("finds the point %s", (_label, path, distance, expected) => {
    const p = textPathGeometry(path)!.at(distance);
    close(p.x, expected.x);
    close(p.y, expected.y);
    close(p.tx, expected.tx);
    close(p.ty, expected.ty);
  });

  it("measures a curve by its arc length and follows it", () => {
    const path = textPathGeometry(arc)!;
    expect(path.length / ((Math.PI / 2) * 100)).toBeCloseTo(1, 3);
    const middle = path.at(path.length / 2);
    close(Math.hypot(middle.x, middle.y), 100, 1);
    close(middle.tx, -Math.SQRT1_2, 2);
    close(middle.ty, Math.SQRT1_2, 2);
  });

  it.each([
    ["fewer than two anchors", { anchors: [{ x: 0, y: 0 }] }],
    ["no anchors", { anchors: "none" }],
    ["no record", null],
  ])("has no path with %s", (_label, record) => {
    expect(textPathGeometry(record)).toBeNull();
  });

  it("closes a path whose last anchor closes it, and reads points and offsets", () => {
    const path = textPathGeometry({ points: [[0, 0], [100, 0], { x: 100, y: 100, close: true }] }, { x: 10, y: 20 })!;
    expect(path.closed).toBe(true);
    close(path.length, 200 + Math.SQRT2 * 100, 6);
    close(path.at(0).x, 10);
    close(path.at(0).y, 20);
  });
});

describe("textOnPath", () => {
  const node = (text: string, textPath: Record<string, unknown>, extra: Record<string, unknown> = {}) => ({ text, fontSize: 10, textPath: { ...line, ...textPath }, ...extra });
  const tenWide = () => 10;

  // A segment without handles is a cubic whose speed varies along it, so positions found through the
  // 32-sample table are within a few hundredths of a pixel.
  const near = (value: number, expected: number) => expect(Math.abs(value - expected)).toBeLessThan(0.05);

  it("centres each character on its share of the path, turned to its direction", () => {
    const result = textOnPath(node("abc", {}), undefined, tenWide)!;
    result.glyphs.forEach((g, i) => {
      near(g.x, 5 + 10 * i);
      near(g.y, 0);
      near(g.angle, 0);
    });
  });

  it.each([
    ["centre alignment from the path", { align: "center" }, {}, 40],
    ["right alignment from the node", {}, { align: "right" }, 75],
    ["a start offset", { startOffset: 20 }, {}, 25],
  ])("places the text by %s", (_label, pathFields, nodeFields, firstX) => {
    near(textOnPath(node("abc", pathFields, nodeFields), undefined, tenWide)!.glyphs[0]!.x, firstX);
  });

  it.each([
    ["top", false, { y: -4, angle: 0 }],
    ["bottom", false, { y: 4, angle: 180 }],
    ["top", true, { y: 4, angle: 180 }],
    ["bottom", true, { y: -4, angle: 0 }],
  ])("lifts the baseline and turns the characters on the %s side (reversed %s)", (side, reverse, expected) => {
    const glyph = textOnPath(node("a", { side, reverse, baselineOffset: -3 }, { baselineShift: -1 }), undefined, tenWide)!.glyphs[0]!;
    close(glyph.y, expected.y);
    close(Math.abs(glyph.angle), expected.angle);
  });

  it("wraps a text longer than a closed path round to its start, and runs past the end of an open one", () => {
    const text = "x".repeat(45);
    const closedRun = textOnPath({ text, fontSize: 10, textPath: square }, undefined, tenWide)!;
    const wrapped = closedRun.glyphs[40]!;
    near(wrapped.x, 5);
    near(wrapped.y, 0);
    const openRun = textOnPath(node("x".repeat(12), {}), undefined, tenWide)!;
    near(openRun.glyphs[11]!.x, 115);
    near(openRun.glyphs[11]!.y, 0);
  });

  it("estimates advances without a measurement and adds letter spacing", () => {
    const glyphs = textOnPath(node("i M中a", {}, { letterSpacing: 1 }))!.glyphs;
    [3.8, 4.5, 9.5, 11, 6.5].forEach((advance, i) => close(glyphs[i]!.advance, advance));
  });

  it("bounds the characters by squares of the larger of advance and size", () => {
    const bounds = textOnPath(node("ab", {}, { fontSize: 10 }), undefined, tenWide)!.bounds!;
    near(bounds.x, -5);
    near(bounds.y, -10);
    near(bounds.width, 30);
    near(bounds.height, 20);
    expect(textOnPath(node("", {}))!.bounds).toBeNull();
  });

  it("draws page-space anchors in the node's space, local ones as they are", () => {
    const page = textOnPath({ text: "a", fontSize: 10, textPath: line, x: 40, y: 30 }, { x: -40, y: -30 }, tenWide)!.glyphs[0]!;
    near(page.x, -35);
    near(page.y, -30);
    const local = textOnPath({ text: "a", fontSize: 10, textPath: { ...line, coordinateSpace: "local" } }, { x: -40, y: -30 }, tenWide)!.glyphs[0]!;
    near(local.x, 5);
    near(local.y, 0);
  });
});
