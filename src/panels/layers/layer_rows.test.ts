import { describe, expect, it } from "vitest";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { dropPlacement, moveLayers, type DropTarget } from "./layer_order";
import { layerRows, rowRange, visibleWindow } from "./layer_rows";

const n = (id: string, fields: Partial<CanvasNode> & Record<string, unknown> = {}): CanvasNode => ({ id, kind: "rect", x: 0, y: 0, width: 10, height: 10, name: id, ...fields });
const doc = (nodes: CanvasNode[]): CanvasDocument => ({ version: 2, width: 100, height: 100, backgroundColor: "#fff", nodes });

// Paint order: a, frame F (with f1, f2), b, region r, g group (with g1).
const page = doc([
  n("a"),
  n("F", { kind: "group", frame: true }),
  n("f1", { parentId: "F" }),
  n("f2", { parentId: "F", clipTo: "f1" }),
  n("b", { visible: false }),
  n("r", { kind: "region" }),
  n("g", { kind: "group" }),
  n("g1", { parentId: "g", kind: "text", text: "Hello" }),
]);

const ids = (rows: { id: string; depth: number }[]) => rows.map((r) => `${"  ".repeat(r.depth)}${r.id}`);

describe("the layer rows", () => {
  it.each([
    ["collapsed: top first, regions last", new Set<string>(), "", ["g", "b", "F", "a", "r"]],
    ["a frame open", new Set(["F"]), "", ["g", "b", "F", "  f2", "  f1", "a", "r"]],
    ["everything open", new Set(["F", "g"]), "", ["g", "  g1", "b", "F", "  f2", "  f1", "a", "r"]],
    ["a filter reveals matches with their ancestors", new Set<string>(), "F2", ["F", "  f2"]],
    ["a filter matches text", new Set<string>(), "hell", ["g", "  g1"]],
    ["a filter with no match", new Set<string>(), "zzz", []],
  ])("%s", (_name, expanded, filter, expected) => {
    expect(ids(layerRows(page, expanded, filter))).toEqual(expected);
  });

  it("marks icons, clipping and hidden ancestors", () => {
    const hiddenGroup = doc([n("g", { kind: "group", visible: false }), n("c", { parentId: "g", kind: "ellipse" }), n("p", { kind: "path", pen: true, maskBase: true })]);
    const rows = layerRows(hiddenGroup, new Set(["g"]));
    expect(rows.map((r) => [r.id, r.icon, r.hiddenByParent, r.mask])).toEqual([
      ["p", "vector", false, true],
      ["g", "group", false, false],
      ["c", "ellipse", true, false],
    ]);
    expect(layerRows(page, new Set(["F"])).find((r) => r.id === "f2")!.clipped).toBe(true);
  });

  it("survives a parent cycle from a damaged file", () => {
    const cyclic = doc([n("x", { kind: "group", parentId: "y" }), n("y", { kind: "group", parentId: "x" }), n("z")]);
    expect(layerRows(cyclic, new Set(["x", "y"])).map((r) => r.id)).toEqual(["z"]);
  });

  it("lists 20 000 layers in one linear pass", () => {
    const many = doc(Array.from({ length: 20_000 }, (_, i) => n(`n${i}`)));
    const rows = layerRows(many, new Set());
    expect(rows).toHaveLength(20_000);
    expect(rows[0]!.id).toBe("n19999");
  });

  it.each([
    ["down", "g", "F", ["g", "b", "F"]],
    ["up", "F", "g", ["g", "b", "F"]],
    ["one row", "b", "b", ["b"]],
    ["unknown anchor", "zz", "b", ["b"]],
  ])("a Shift range %s", (_name, anchor, target, expected) => {
    expect(rowRange(layerRows(page, new Set()), anchor, target)).toEqual(expected);
  });

  it.each([
    [0, 26, 0, 260, { first: 0, last: -1 }],
    [20_000, 26, 0, 260, { first: 0, last: 18 }],
    [20_000, 26, 26_000, 260, { first: 992, last: 1018 }],
    [20_000, 26, 519_974, 260, { first: 19_991, last: 19_999 }],
  ])("the window of %i rows", (count, rowHeight, scrollTop, height, expected) => {
    expect(visibleWindow(count, rowHeight, scrollTop, height)).toEqual(expected);
  });
});

describe("moving layers", () => {
  const order = (d: CanvasDocument | null) => d?.nodes.map((x) => (x.parentId ? `${x.id}<${x.parentId}` : x.id));

  it.each<[string, string[], DropTarget, string[] | undefined]>([
    ["above a sibling", ["a"], { id: "b", placement: "above" }, ["F", "f1<F", "f2<F", "b", "a", "r", "g", "g1<g"]],
    ["below a sibling", ["g"], { id: "a", placement: "below" }, ["g", "g1<g", "a", "F", "f1<F", "f2<F", "b", "r"]],
    ["a frame moves with its children", ["F"], { id: "g", placement: "above" }, ["a", "b", "r", "g", "g1<g", "F", "f1<F", "f2<F"]],
    ["into a group, on top of its children", ["a"], { id: "g", placement: "inside" }, ["F", "f1<F", "f2<F", "b", "r", "g", "g1<g", "a<g"]],
    ["out of a frame, above it", ["f1"], { id: "F", placement: "above" }, ["a", "F", "f2<F", "f1", "b", "r", "g", "g1<g"]],
    ["next to a layer inside a frame", ["b"], { id: "f1", placement: "below" }, ["a", "F", "b<F", "f1<F", "f2<F", "r", "g", "g1<g"]],
    ["a child and its parent move as one", ["g", "g1"], { id: "a", placement: "below" }, ["g", "g1<g", "a", "F", "f1<F", "f2<F", "b", "r"]],
    ["into itself", ["F"], { id: "F", placement: "inside" }, undefined],
    ["into its own child", ["F"], { id: "f1", placement: "above" }, undefined],
    ["inside a shape", ["a"], { id: "b", placement: "inside" }, undefined],
    ["where it already is", ["b"], { id: "F", placement: "above" }, undefined],
  ])("%s", (_name, moving, target, expected) => {
    const moved = moveLayers(page, moving, target);
    expect(order(moved)).toEqual(expected);
  });

  it.each([
    [0.1, false, "above"],
    [0.6, false, "below"],
    [0.1, true, "above"],
    [0.5, true, "inside"],
    [0.9, true, "below"],
  ])("a drop at %d of a row (container %s) goes %s", (fraction, container, placement) => {
    expect(dropPlacement(fraction, container)).toBe(placement);
  });
});
