import { describe, expect, it } from "vitest";

import { dozazeAdjustmentNode, dozazeImageNode, dozazeRegionNode, dozazeTextNode, type CanvasNode } from "../../nodes";
import { docOf, ellipse, frame, group, rect } from "../selection/selection_fixture";
import { copyStyleOf, pasteStyleInto } from "./style_clipboard";

const shadow = { type: "dropShadow", color: "#000", offset: { x: 2, y: 2 } };
const source = rect("source", {
  fill: "#ff0000",
  fills: [{ fill: "#ff0000", opacity: 1, visible: true }],
  stroke: "#00ff00",
  strokeWidth: 3,
  cornerRadius: 8,
  opacity: 0.5,
  blendMode: "multiply",
  effects: [shadow],
  fontFamily: "Inter",
  fontSize: 40,
  text: "not a style",
  x: 123,
});

describe("copyStyleOf", () => {
  it("takes the style properties that are set, and nothing else", () => {
    const style = copyStyleOf(source);
    expect(Object.keys(style).sort()).toEqual(
      ["fill", "fills", "stroke", "strokeWidth", "cornerRadius", "opacity", "blendMode", "effects", "fontFamily", "fontSize"].sort(),
    );
    expect(style).not.toHaveProperty("x");
    expect(style).not.toHaveProperty("text");
  });

  it("copies lists and records one level deep", () => {
    const style = copyStyleOf(source);
    expect(style.effects).toEqual([shadow]);
    expect(style.effects).not.toBe(source.effects);
    expect(style.fills).not.toBe(source.fills);
  });
});

describe("pasteStyleInto", () => {
  const style = copyStyleOf(source);
  const text = { ...dozazeTextNode(0, 0, "Hello"), id: "text" } as CanvasNode;
  const image = { ...dozazeImageNode(0, 0, 10, 10, null, null), id: "image" } as CanvasNode;
  const region = { ...dozazeRegionNode(0, 0, 20, 20), id: "region" } as CanvasNode;
  const adjustment = { ...dozazeAdjustmentNode(), id: "adjustment" } as CanvasNode;
  const video = { ...rect("video"), kind: "video" } as CanvasNode;
  const doc = docOf([rect("rect"), ellipse("ellipse"), frame("frame"), group("group"), image, text, video, adjustment, region, rect("locked", { locked: true })]);
  const result = pasteStyleInto(doc, doc.nodes.map((n) => n.id), style)!;
  const after = (id: string) => result.nodes.find((n) => n.id === id)!;

  it.each([
    ["rect", { fill: "#ff0000", stroke: "#00ff00", cornerRadius: 8, opacity: 0.5, fontFamily: undefined }],
    ["ellipse", { fill: "#ff0000", strokeWidth: 3, blendMode: "multiply" }],
    ["frame", { fill: "#ff0000", cornerRadius: 8, effects: [shadow] }],
    ["group", { fill: "#ff0000", opacity: 0.5 }],
    ["image", { fill: "#ff0000", opacity: 0.5, fontSize: undefined }],
    ["text", { fill: "#ff0000", fontFamily: "Inter", fontSize: 40, text: "Hello" }],
    ["video (kept its own paint)", { fill: "#999999", stroke: "#ffffff", opacity: 0.5, effects: [shadow] }],
    ["adjustment", { fill: undefined, opacity: 0.5 }],
    ["region", { fill: undefined, cornerRadius: undefined, opacity: 0.5 }],
  ])("%s takes only the properties its kind has", (name, expected) => {
    const id = name.split(" ")[0]!;
    for (const [key, value] of Object.entries(expected)) expect(after(id)[key]).toEqual(value);
  });

  it("leaves locked nodes and nodes outside the list as they were", () => {
    expect(after("locked")).toBe(doc.nodes.find((n) => n.id === "locked"));
    const partial = pasteStyleInto(doc, ["rect"], style)!;
    expect(partial.nodes.filter((n, i) => n !== doc.nodes[i]).map((n) => n.id)).toEqual(["rect"]);
  });

  it("reports no change when every target already has the style, or when the style does not apply", () => {
    expect(pasteStyleInto(result, ["rect", "text"], style)).toBeNull();
    expect(pasteStyleInto(doc, ["video"], { fill: "#123456", fontSize: 12 })).toBeNull();
    expect(pasteStyleInto(doc, ["gone"], style)).toBeNull();
  });
});
