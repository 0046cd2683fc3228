import { describe, expect, it } from "vitest";
import type { CanvasNode } from "../../canvas/nodes";
import { visualBounds } from "../scene/visual_bounds";
import { largestPaintOutset, paintBounds, paintOutset } from "./paint_bounds";

const node = (fields: Record<string, unknown>): CanvasNode => ({ id: "n", kind: "rect", x: 0, y: 0, width: 10, height: 10, ...fields }) as CanvasNode;

describe("paintBounds", () => {
  it.each<[string, Record<string, unknown>, number]>([
    ["a plain rectangle", {}, 0],
    ["a rectangle's stroke (kept by the visual bounds)", { strokeWidth: 4, stroke: "#000000" }, 0],
    ["a mitred path", { kind: "path", strokeWidth: 4, stroke: "#000000", strokeJoin: "miter", strokeMiterLimit: 10 }, 20],
    ["a round-joined path", { kind: "path", strokeWidth: 4, stroke: "#000000" }, 0],
    ["an arrowhead", { kind: "line", strokeWidth: 2, stroke: "#000000", endArrow: "triangle" }, 20],
    ["text of 20 px", { kind: "text", fontSize: 20 }, 40],
    ["text of the default size", { kind: "text" }, 32],
  ])("grows %s by what the visual bounds leave out", (_name, fields, outset) => {
    const n = node(fields);
    expect(paintOutset(n)).toBe(outset);
    const inner = visualBounds(n);
    expect(paintBounds(n)).toEqual({ minX: inner.minX - outset, minY: inner.minY - outset, maxX: inner.maxX + outset, maxY: inner.maxY + outset });
  });

  it("the largest outset of a list is its widest node's", () => {
    expect(largestPaintOutset([node({}), node({ kind: "text", fontSize: 30 }), node({ kind: "text", fontSize: 10 })])).toBe(60);
    expect(largestPaintOutset([])).toBe(0);
  });
});
