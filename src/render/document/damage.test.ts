import { describe, expect, it } from "vitest";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { DAMAGE_MARGIN_PX, plainRectangleDamage, unionOf } from "./damage";

const rect = (id: string, fields: Partial<CanvasNode> = {}): CanvasNode => ({ id, kind: "rect", x: 0, y: 0, width: 10, height: 10, fill: "#112233", ...fields }) as CanvasNode;
const page = (nodes: CanvasNode[], fields: Record<string, unknown> = {}): CanvasDocument => ({ version: 2, width: 100, height: 100, backgroundColor: "#ffffff", nodes, ...fields });

describe("plainRectangleDamage", () => {
  const a = rect("a");
  const b = rect("b", { x: 50 });
  const before = page([a, b]);

  it("is the old and new box of each moved rectangle, widened by the margin at the zoom", () => {
    const damage = plainRectangleDamage(before, page([{ ...a, x: 20 }, b]), 2);
    const grow = DAMAGE_MARGIN_PX / 2;
    expect(damage?.rects).toEqual([
      { x: -grow, y: -grow, width: 10 + 2 * grow, height: 10 + 2 * grow },
      { x: 20 - grow, y: -grow, width: 10 + 2 * grow, height: 10 + 2 * grow },
    ]);
    expect([...damage!.changedIds]).toEqual(["a"]);
  });

  it("is empty for an unchanged node array", () => {
    expect(plainRectangleDamage(before, page([a, b]), 1)).toEqual({ rects: [], changedIds: new Set() });
  });

  it.each<[string, CanvasDocument]>([
    ["a node added", page([a, b, rect("c")])],
    ["the order changed", page([b, a])],
    ["a page field changed", page([a, b], { backgroundColor: "#000000" })],
    ["a rectangle became rounded", page([{ ...a, cornerRadius: 4 }, b])],
    ["a rectangle got a stroke", page([{ ...a, strokeWidth: 2, stroke: "#000000" }, b])],
    ["a rectangle was rotated", page([{ ...a, rotation: 10 }, b])],
    ["a rectangle was put in a group", page([{ ...a, parentId: "g" }, b])],
    ["a rectangle's fill became a gradient", page([{ ...a, fill: "linear-gradient(90deg, #000000, #ffffff)" }, b])],
  ])("is null (a whole repaint) when %s", (_name, after) => {
    expect(plainRectangleDamage(before, after, 1)).toBeNull();
  });

  it("is null when a changed node was not a plain rectangle before", () => {
    const text = { id: "t", kind: "text", x: 0, y: 0, width: 10, height: 10, text: "x" } as CanvasNode;
    expect(plainRectangleDamage(page([text]), page([{ ...text, x: 3 }]), 1)).toBeNull();
  });
});

describe("unionOf", () => {
  it("holds every rectangle", () => {
    expect(unionOf([{ x: 5, y: -2, width: 1, height: 1 }, { x: -3, y: 4, width: 2, height: 10 }])).toEqual({ x: -3, y: -2, width: 9, height: 16 });
    expect(unionOf([])).toBeNull();
  });
});
