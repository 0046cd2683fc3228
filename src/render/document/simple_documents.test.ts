import { describe, expect, it } from "vitest";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { isPlainRectangle, isPlainRectangleDocument, isRectangleAndTextDocument, isTileablePage, paintsSameInTiles } from "./simple_documents";

const rect = (fields: Record<string, unknown> = {}): CanvasNode => ({ id: "r", kind: "rect", x: 0, y: 0, width: 10, height: 10, fill: "#aabbcc", ...fields }) as CanvasNode;
const text = (fields: Record<string, unknown> = {}): CanvasNode => ({ id: "t", kind: "text", x: 0, y: 0, width: 10, height: 10, text: "a", ...fields }) as CanvasNode;
const page = (nodes: CanvasNode[]): CanvasDocument => ({ version: 2, width: 10, height: 10, backgroundColor: "#ffffff", nodes });

describe("isPlainRectangle", () => {
  it.each<[string, Record<string, unknown>]>([
    ["the defaults the model writes", { opacity: 0.4, rotation: 0, shear: 0, blendMode: "source-over", clipTo: null, effects: null, fillOpacity: 1 }],
    ["a normal blend named normal", { blendMode: "normal" }],
    ["zero radii", { cornerRadius: 0, cornerRadii: { tl: 0, tr: 0, br: 0, bl: 0 } }],
  ])("is plain with %s", (_name, fields) => {
    expect(isPlainRectangle(rect(fields))).toBe(true);
  });

  it.each<[string, Record<string, unknown>]>([
    ["a short colour", { fill: "#abc" }],
    ["a gradient", { fill: "linear-gradient(90deg, #000000, #ffffff)" }],
    ["fill opacity below 1", { fillOpacity: 0.5 }],
    ["a fills list", { fills: [] }],
    ["a strokes list", { strokes: [] }],
    ["a stroke width", { strokeWidth: 1 }],
    ["a corner radius", { cornerRadius: 2 }],
    ["one rounded corner", { cornerRadii: { tl: 0, tr: 3, br: 0, bl: 0 } }],
    ["a rotation", { rotation: 5 }],
    ["a shear", { shear: 0.1 }],
    ["a flip", { flipH: true }],
    ["a parent", { parentId: "g" }],
    ["a mask", { maskId: "m" }],
    ["a clip", { clipTo: "b" }],
    ["a layer blur", { layerBlur: 2 }],
    ["a backdrop blur", { backgroundBlur: 2 }],
    ["noise", { noise: 0.2 }],
    ["an enabled effect", { effects: { shadow: { enabled: true, blur: 2 } } }],
    ["a blend mode", { blendMode: "multiply" }],
    ["a fill blend mode", { fillBlendMode: "screen" }],
  ])("is not plain with %s", (_name, fields) => {
    expect(isPlainRectangle(rect(fields))).toBe(false);
  });

  it("is never an ellipse", () => {
    expect(isPlainRectangle({ ...rect(), kind: "ellipse" } as CanvasNode)).toBe(false);
  });
});

describe("the two kinds of simple page", () => {
  it.each<[string, CanvasNode[], boolean, boolean]>([
    ["rectangles only", [rect(), rect({ id: "r2" })], true, true],
    ["rectangles and top-level plain text", [rect(), text()], false, true],
    ["text turned", [text({ rotation: 30 })], false, false],
    ["text inside a group", [text({ parentId: "g" })], false, false],
    ["an ellipse", [rect(), { ...rect(), id: "e", kind: "ellipse" } as CanvasNode], false, false],
    ["no nodes", [], true, true],
  ])("%s", (_name, nodes, rectangles, rectanglesAndText) => {
    expect(isPlainRectangleDocument(page(nodes))).toBe(rectangles);
    expect(isRectangleAndTextDocument(page(nodes))).toBe(rectanglesAndText);
  });
});

describe("tiles", () => {
  it.each<[string, Record<string, unknown>, boolean]>([
    ["a stroked, rounded, turned rectangle with a shadow", { strokeWidth: 3, stroke: "#000000", cornerRadius: 4, rotation: 20, effects: { shadow: { enabled: true, blur: 4 } } }, true],
    ["a native blend mode", { blendMode: "multiply" }, true],
    ["a custom blend mode", { blendMode: "linear-burn" }, false],
    ["dissolve", { blendMode: "dissolve" }, false],
    ["a custom fill blend mode", { fillBlendMode: "subtract" }, false],
    ["a custom blend in its fills list", { fills: [{ fill: "#000000", blendMode: "divide" }] }, false],
    ["a backdrop blur", { backgroundBlur: 4 }, false],
    ["glass", { effects: { glass: { enabled: true, blur: 6 } } }, false],
    ["a layer blur", { layerBlur: 3 }, false],
    ["an inner shadow", { effects: { innerShadow: { enabled: true, blur: 3 } } }, false],
  ])("%s: painted the same in tiles is %s", (_name, fields, same) => {
    expect(paintsSameInTiles(rect(fields))).toBe(same);
    expect(isTileablePage(page([rect(), rect(fields)]))).toBe(same);
  });

  it("an adjustment layer reads its backdrop", () => {
    expect(paintsSameInTiles({ id: "a", kind: "adjustment", x: 0, y: 0, width: 1, height: 1 } as CanvasNode)).toBe(false);
  });
});
