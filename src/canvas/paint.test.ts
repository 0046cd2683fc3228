import { describe, expect, it } from "vitest";

import { fillKind, imagePlacement, imageTransformMatrix, paintList, paintsNothing, writePaintList } from "./paint";
import { dozazeTexturePaint, parseTexturePaint } from "./texture_paint";

describe("paint kinds, in their order of recognition", () => {
  it.each([
    [dozazeTexturePaint({ pattern: "grid" }), "texture"],
    ["data:image/png;base64,AAAA", "image"],
    ["BLOB:http://x/1", "image"],
    ["HTTPS://example.test/a.png", "image"],
    ["file:///tmp/a.png", "image"],
    ["Linear-Gradient(90deg, red, blue)", "gradient"],
    ["conic-gradient(from 0deg, red, blue)", "gradient"],
    ["#ff0000", "solid"],
    ["rgba(0,0,0,0.5)", "solid"],
    ["transparent", "solid"],
  ])("%s is %s", (paint, kind) => {
    expect(fillKind(paint)).toBe(kind);
  });

  it.each([["transparent", true], [" NONE ", true], ["", true], ["#00000000", false], ["#fff", false]])("%j paints nothing: %s", (paint, nothing) => {
    expect(paintsNothing(paint)).toBe(nothing);
  });

  it("reads texture settings back, clamped", () => {
    expect(parseTexturePaint(dozazeTexturePaint({ pattern: "lines", color: "#112233", scale: 1000 }))).toEqual({ pattern: "lines", color: "#112233", scale: 400 });
    expect(parseTexturePaint("#ffffff")).toBeNull();
  });
});

describe("paint lists", () => {
  it("builds one entry from the single fields when a node has no list", () => {
    expect(paintList({ id: "n1", fill: "#ff0000", fillOpacity: 0.5, fillHidden: true, fillBlendMode: "multiply" })).toEqual([
      { id: "n1-paint-0", fill: "#ff0000", opacity: 0.5, visible: false, blendMode: "multiply" },
    ]);
  });

  it("names entries without ids after the node and mirrors the first into the single fields", () => {
    const list = paintList({ fills: [{ fill: "#000000", visible: false, opacity: 7 }, { id: "b", fill: "#ffffff", blendMode: "bogus" }] });
    expect(list.map((e) => [e.id, e.opacity, e.blendMode])).toEqual([["fill-paint-0", 1, "source-over"], ["b", 1, "source-over"]]);
    expect(writePaintList(list)).toMatchObject({ fill: "#000000", fillOpacity: 1, fillHidden: true, fillBlendMode: "source-over" });
    expect(writePaintList([])).toMatchObject({ fills: [], fill: "transparent", fillHidden: false });
  });

  it.each([
    ["fill", { scaleX: 2, offsetX: 0, offsetY: -50 }],
    ["fit", { scaleX: 1, offsetX: 50, offsetY: 0 }],
    ["tile", { scaleX: 0.5, offsetX: 0, repeat: true }],
  ])("places an image by %s", (mode, expected) => {
    expect(imagePlacement(mode, 0.5, { width: 200, height: 100 }, { width: 100, height: 100 })).toMatchObject(expected);
  });
});

describe("explicit image placement", () => {
  const box = { x: 10, y: 20, width: 200, height: 100 };
  const apply = (m: number[], x: number, y: number) => [m[0]! * x + m[2]! * y + m[4]!, m[1]! * x + m[3]! * y + m[5]!];

  it("draws the image's unit square onto the box through the inverse transform", () => {
    // The transform shows the right half of the image: box (0..1) → image (0.5..1).
    const m = imageTransformMatrix([0.5, 0, 0, 1, 0.5, 0], box)!;
    expect(apply(m, 0.5, 0)).toEqual([10, 20]);
    expect(apply(m, 1, 1)).toEqual([210, 120]);
  });

  it.each([
    ["a singular transform", [1, 2, 2, 4, 0, 0]],
    ["five numbers", [1, 0, 0, 1, 0]],
    ["a non-finite entry", [1, 0, 0, Number.NaN, 0, 0]],
  ])("is null for %s", (_label, transform) => {
    expect(imageTransformMatrix(transform, box)).toBeNull();
  });
});
