import { describe, expect, it } from "vitest";
import type { CanvasNode } from "../../nodes";
import { docOf, frame, rect } from "../selection/selection_fixture";
import { drawnShape, withPlacedFrame, withShapeInFrame } from "./draw_gesture";

// A new frame drawn over the board from (100, 100) to (300, 300), pressed at its top-left corner.

const newFrame = (): CanvasNode => ({ ...drawnShape("frame", { x: 100, y: 100, width: 200, height: 200 }), id: "new" });
const press = { x: 100, y: 100 };
const placed = (nodes: CanvasNode[]) => {
  const doc = withPlacedFrame(docOf(nodes), newFrame(), press);
  return doc.nodes.map((n) => `${n.id}:${n.parentId ?? "-"}`);
};

describe("a drawn frame takes its place", () => {
  it.each([
    ["adopts a small node centred inside, and sits just below it", [rect("in", { x: 150, y: 150 })], ["new:-", "in:new"]],
    ["leaves a node centred outside", [rect("out", { x: 350, y: 150 })], ["out:-", "new:-"]],
    ["leaves a node larger than itself", [rect("big", { x: 0, y: 0, width: 400, height: 400 })], ["big:-", "new:-"]],
    ["leaves hidden and locked nodes", [rect("hidden", { x: 150, y: 150, visible: false }), rect("locked", { x: 160, y: 160, locked: true })], ["hidden:-", "locked:-", "new:-"]],
    [
      "goes inside the frame under the press and adopts only that frame's children",
      [frame("outer", { x: 0, y: 0, width: 500, height: 500 }), rect("child", { x: 150, y: 150, parentId: "outer" }), rect("top", { x: 160, y: 160, parentId: null })],
      ["outer:-", "new:outer", "child:new", "top:-"],
    ],
  ])("%s", (_name, nodes, order) => {
    expect(placed(nodes)).toEqual(order);
  });
});

describe("a drawn shape takes its place", () => {
  it.each([
    ["inside the frame under the press", { x: 150, y: 150 }, "outer"],
    ["on the board beside it", { x: 600, y: 150 }, null],
    ["inside the topmost of two nested frames", { x: 60, y: 60 }, "inner"],
  ])("%s", (_name, press, parent) => {
    const doc = docOf([frame("outer", { x: 0, y: 0, width: 500, height: 500 }), frame("inner", { x: 50, y: 50, width: 50, height: 50, parentId: "outer" })]);
    const shape = { ...drawnShape("rect", { ...press, width: 10, height: 10 }), id: "new" };
    const placed = withShapeInFrame(doc, shape, press).nodes.at(-1)!;
    expect([placed.id, placed.parentId ?? null]).toEqual(["new", parent]);
  });
});
