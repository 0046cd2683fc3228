import { describe, expect, it } from "vitest";

import { maskRect, paintSteps } from "./clipping";
import type { CanvasDocument, CanvasNode } from "./nodes";

const node = (id: string, kind: string, fields: Record<string, unknown> = {}) => ({ id, kind, x: 0, y: 0, width: 1, height: 1, ...fields }) as CanvasNode;

describe("clipping runs", () => {
  it("groups consecutive nodes clipped to one base, skipping hidden nodes, plain groups and mask bases", () => {
    const doc = {
      version: 2, width: 1, height: 1, backgroundColor: "", nodes: [
        node("base", "rect", { maskType: "luminance" }),
        node("a", "rect", { clipTo: "base" }),
        node("hidden", "rect", { clipTo: "base", visible: false }),
        node("grp", "group", { clipTo: "base" }),
        node("b", "rect", { clipTo: "base" }),
        node("mask", "rect", { maskBase: true }),
        node("c", "rect", { clipTo: "mask" }),
        node("d", "rect"),
      ],
    } as CanvasDocument;
    const steps = paintSteps(doc).map((s) => (s.type === "node" ? s.node.id : `${s.base.id}:[${s.members.map((m) => m.id).join(",")}]${s.luminance ? "L" : ""}`));
    expect(steps).toEqual(["base", "base:[a,b]L", "mask:[c]", "d"]);
  });
});

describe("mask placement", () => {
  it.each([
    ["the whole box by default", undefined, { x: 0, y: 0, width: 8, height: 4 }],
    ["a mask box", { dx: -2, dy: 1, width: 3, height: 3 }, { x: -2, y: 1, width: 3, height: 3 }],
    ["an empty mask box counts as none", { dx: 0, dy: 0, width: 0, height: 3 }, { x: 0, y: 0, width: 8, height: 4 }],
  ])("%s", (_label, maskBox, expected) => {
    expect(maskRect(node("n", "image", { width: 8, height: 4, maskBox }))).toEqual(expected);
  });
});
