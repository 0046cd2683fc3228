import { describe, expect, it } from "vitest";
import type { CanvasNode } from "../../nodes";
import { flippedNodes, groupedNodes, lockToggled, reorderedNodes, ungroupedNodes, type OrderMove } from "./arrangement";
import { docOf, frame, group, rect } from "./selection_fixture";

const tree = (nodes: readonly CanvasNode[]) => nodes.map((n) => `${n.id}:${n.parentId ?? "-"}`);

describe("order moves among siblings", () => {
  const nodes = () => [rect("a"), group("g"), rect("g1", { parentId: "g" }), rect("g2", { parentId: "g" }), rect("b"), rect("c")];
  it.each([
    ["a to the front carries nothing else", ["a"], "front", ["g", "g1", "g2", "b", "c", "a"]],
    ["the group to the front moves with its children", ["g"], "front", ["a", "b", "c", "g", "g1", "g2"]],
    ["c to the back", ["c"], "back", ["c", "a", "g", "g1", "g2", "b"]],
    ["b forward one step", ["b"], "forward", ["a", "g", "g1", "g2", "c", "b"]],
    ["b backward one step passes the whole group", ["b"], "backward", ["a", "b", "g", "g1", "g2", "c"]],
    ["a child moves among its own siblings only", ["g1"], "front", ["a", "g", "g2", "g1", "b", "c"]],
  ] as const)("%s", (_name, ids, move, order) => {
    expect(reorderedNodes(docOf(nodes()), ids, move as OrderMove)!.nodes.map((n) => n.id)).toEqual(order);
  });

  it("a move that changes nothing answers null", () => {
    expect(reorderedNodes(docOf(nodes()), ["c"], "front")).toBeNull();
  });
});

describe("grouping", () => {
  it("groups at the topmost member's place and ungroups back to the parent", () => {
    const doc = docOf([rect("a", { x: 0, y: 0 }), rect("x", { x: 500 }), rect("b", { x: 100, y: 50 })]);
    const grouped = groupedNodes(doc, ["a", "b"])!;
    const g = grouped.groupId;
    expect(tree(grouped.doc.nodes)).toEqual(["x:-", `${g}:-`, `a:${g}`, `b:${g}`]);
    expect(grouped.doc.nodes.find((n) => n.id === g)).toMatchObject({ x: 0, y: 0, width: 110, height: 60 });
    const released = ungroupedNodes(grouped.doc, [g])!;
    expect([tree(released.doc.nodes), released.released]).toEqual([["x:-", "a:-", "b:-"], ["a", "b"]]);
  });

  it("one node is not a group, but it can be framed; a frame inside a frame keeps the outer parent", () => {
    const doc = docOf([frame("F", { width: 500, height: 500 }), rect("a", { parentId: "F" })]);
    expect(groupedNodes(doc, ["a"])).toBeNull();
    const framed = groupedNodes(doc, ["a"], true)!;
    expect(framed.doc.nodes.find((n) => n.id === framed.groupId)).toMatchObject({ parentId: "F", isFrame: true });
  });
});

describe("lock and flips", () => {
  it("locks all, or unlocks when every one is locked", () => {
    const doc = docOf([rect("a", { locked: true }), rect("b")]);
    const once = lockToggled(doc, ["a", "b"])!;
    expect(once.nodes.map((n) => n.locked)).toEqual([true, true]);
    expect(lockToggled(once, ["a", "b"])!.nodes.map((n) => n.locked)).toEqual([false, false]);
  });

  it("a horizontal flip mirrors places across the joint box and turns flags; an image keeps its flag and is named for a pixel rewrite", () => {
    const doc = docOf([rect("a", { x: 0, y: 0, width: 10 }), { ...rect("p", { x: 90, y: 0, width: 10 }), kind: "image", imageId: "img-1" } as CanvasNode]);
    const flipped = flippedNodes(doc, ["a", "p"], "horizontal")!;
    expect(flipped.doc.nodes.map((n) => [n.id, n.x, n.flipH ?? false])).toEqual([["a", 90, true], ["p", 0, false]]);
    expect(flipped.images).toEqual(["p"]);
  });
});
