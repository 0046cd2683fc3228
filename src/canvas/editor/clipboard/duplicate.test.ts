import { describe, expect, it } from "vitest";

import { freezeDeep } from "../../immutability";
import { dozazePathNode, dozazePenNode, type CanvasDocument, type CanvasNode } from "../../nodes";
import { unitSelectionIds } from "../selection/click_units";
import { deepAndCyclicDocument, docOf, frame, group, idsOf, rect } from "../selection/selection_fixture";
import { duplicateSelection, type DuplicateMemory, type DuplicateResult } from "./duplicate";

const page = docOf([
  frame("F", { x: 0, y: 0, width: 400, height: 400 }),
  rect("a", { parentId: "F", x: 10, y: 10, width: 20, height: 20, rotation: 170 }),
  rect("b", { parentId: "F", x: 50, y: 10, width: 20, height: 20 }),
  rect("bClipped", { parentId: "F", x: 55, y: 15, width: 20, height: 20, clipTo: "b" }),
  group("G", { parentId: "F", x: 100, y: 100, width: 50, height: 50 }),
  rect("g1", { parentId: "G", x: 100, y: 100, width: 10, height: 10 }),
  rect("g2", { parentId: "G", x: 120, y: 120, width: 10, height: 10 }),
  rect("top", { parentId: "F", x: 300, y: 300, width: 10, height: 10 }),
]);

const byId = (doc: CanvasDocument, id: string) => doc.nodes.find((n) => n.id === id)!;

/** The document with one node changed, as a move or resize on the canvas leaves it. */
function edited(doc: CanvasDocument, id: string, patch: Record<string, unknown>): CanvasDocument {
  return freezeDeep({ ...doc, nodes: doc.nodes.map((n) => (n.id === id ? ({ ...n, ...patch } as CanvasNode) : n)) });
}

/** Duplicates what the last result selected, as the editor does after each duplicate. */
function again(result: DuplicateResult, doc = result.doc, repeat = true): DuplicateResult {
  const selection = result.asGroupUnit
    ? { selectedIds: unitSelectionIds(doc, byId(doc, result.asGroupUnit)), selectedGroupId: result.asGroupUnit }
    : { selectedIds: result.newIds, selectedGroupId: null };
  return duplicateSelection(doc, selection, result.memory, repeat)!;
}

const plain = (ids: string[]) => ({ selectedIds: ids, selectedGroupId: null });

/** Numbers rounded to micro-units, so that scaled coordinates compare without float noise. */
const rounded = (value: unknown): unknown =>
  typeof value === "number" ? Math.round(value * 1e6) / 1e6 : Array.isArray(value) ? value.map(rounded)
    : value !== null && typeof value === "object" ? Object.fromEntries(Object.entries(value).map(([k, v]) => [k, rounded(v)])) : value;

describe("duplicate repeating the last transform", () => {
  it("duplicating, moving the copy by (10, 0), then duplicating again places the next copy 10 further right; again repeats the step", () => {
    const first = duplicateSelection(page, plain(["a"]), null, true)!;
    const c1 = byId(first.doc, first.newIds[0]!);
    expect(c1).toMatchObject({ x: 10, y: 10 });
    const second = again(first, edited(first.doc, c1.id, { x: 20 }));
    const c2 = byId(second.doc, second.newIds[0]!);
    expect(c2).toMatchObject({ x: 30, y: 10 });
    const third = again(second);
    expect(byId(third.doc, third.newIds[0]!)).toMatchObject({ x: 40, y: 10 });
    expect(third.memory.delta).toMatchObject({ dx: 10, dy: 0 });
  });

  it.each<[string, (r: DuplicateResult) => DuplicateResult, number]>([
    ["with the repeat turned off, the copy lands on its moved source", (r) => again(r, edited(r.doc, r.newIds[0]!, { x: 20 }), false), 20],
    ["when the selection is not what the last duplicate made", (r) => duplicateSelection(edited(r.doc, r.newIds[0]!, { x: 20 }), plain(["top"]), r.memory, true)!, 300],
  ])("takes no step %s", (_name, next, x) => {
    const second = next(duplicateSelection(page, plain(["a"]), null, true)!);
    expect(second.memory.delta).toEqual({ dx: 0, dy: 0, drot: 0, scaleX: 1, scaleY: 1 });
    expect(byId(second.doc, second.newIds[0]!).x).toBe(x);
  });

  it("repeats a turn, kept in the stored rotation range", () => {
    const first = duplicateSelection(page, plain(["a"]), null, true)!;
    const second = again(first, edited(first.doc, first.newIds[0]!, { rotation: -160 }));
    expect(second.memory.delta.drot).toBeCloseTo(30);
    expect(byId(second.doc, second.newIds[0]!).rotation).toBeCloseTo(-130);
  });

  it("repeats a resize: rounded sizes become the base size, and path points and handles follow", () => {
    const pen = { ...dozazePenNode([{ x: 0, y: 0, in: null, out: [10, 5] }, { x: 100, y: 50, in: [-10, 0], out: null }], "#000", 0), id: "pen" } as CanvasNode;
    const brush = { ...dozazePathNode([[0, 0, 0.5], [100, 50, 0.5]], "#000", 0), id: "brush" } as CanvasNode;
    const doc = docOf([pen, brush]);
    const first = duplicateSelection(doc, plain(["pen", "brush"]), null, true)!;
    const [penCopy, brushCopy] = first.newIds;
    // A canvas resize changes the box only; the stored points keep their base.
    const resized = edited(edited(first.doc, penCopy!, { width: 150.4 }), brushCopy!, { width: 150.4 });
    const second = again(first, resized);
    expect(second.memory.delta.scaleX).toBeCloseTo(1.504);
    const pen2 = byId(second.doc, second.newIds[0]!);
    expect(pen2).toMatchObject({ width: 226, height: 50, baseWidth: 226, baseHeight: 50 });
    expect(rounded(pen2.points)).toEqual([
      { x: 0, y: 0, in: null, out: [22.6, 5] },
      { x: 226, y: 50, in: [-22.6, 0], out: null },
    ]);
    const brush2 = byId(second.doc, second.newIds[1]!);
    expect(brush2).toMatchObject({ width: 226, baseWidth: 226 });
    expect(rounded(brush2.points)).toEqual([[0, 0, 0.5], [226, 50, 0.5]]);
  });
});

describe("duplicate: links and placement", () => {
  it.each([
    ["a leaf lands right above its source", plain(["a"]), ["F", "a", "a'", "b", "bClipped", "G", "g1", "g2", "top"]],
    ["a clip base and its clipped layer land together above both", plain(["b"]), ["F", "a", "b", "bClipped", "b'", "bClipped'", "G", "g1", "g2", "top"]],
    ["a group unit lands above the group's last child", { selectedIds: ["g1", "g2"], selectedGroupId: "G" }, ["F", "a", "b", "bClipped", "G", "g1", "g2", "G'", "g1'", "g2'", "top"]],
    ["a frame lands above its last descendant", plain(["F"]), ["F", "a", "b", "bClipped", "G", "g1", "g2", "top", "F'", "a'", "b'", "bClipped'", "G'", "g1'", "g2'", "top'"]],
  ])("%s", (_name, selection, expected) => {
    const result = duplicateSelection(page, selection, null, true)!;
    const names = new Map<string, string>();
    const sources = idsOf(page.nodes).filter((id) => expected.includes(`${id}'`));
    result.newIds.forEach((id, i) => names.set(id, `${sources[i]}'`));
    expect(result.doc.nodes.map((n) => names.get(n.id) ?? n.id)).toEqual(expected);
    for (const n of page.nodes) expect(result.doc.nodes).toContain(n);
  });

  it("links the copies to each other and keeps a lone copy in its source's parent", () => {
    const result = duplicateSelection(page, plain(["b", "G"]), null, true)!;
    const [b2, clipped2, g2, g1c, g2c] = result.newIds.map((id) => byId(result.doc, id));
    expect(clipped2!.clipTo).toBe(b2!.id);
    expect([g1c!.parentId, g2c!.parentId]).toEqual([g2!.id, g2!.id]);
    expect([b2!.parentId, g2!.parentId]).toEqual(["F", "F"]);
    expect(result.asGroupUnit).toBeNull();
  });

  it("selects a duplicated group as a group unit and repeats its move", () => {
    const first = duplicateSelection(page, { selectedIds: ["g1", "g2"], selectedGroupId: "G" }, null, true)!;
    expect(first.asGroupUnit).toBe(first.newIds[0]);
    expect(first.memory.ids).toEqual([first.asGroupUnit]);
    const second = again(first, edited(first.doc, first.asGroupUnit!, { y: 115 }));
    expect(second.newIds.map((id) => byId(second.doc, id).y)).toEqual([130, 115, 135]);
  });

  it("does nothing without a selection", () => {
    expect(duplicateSelection(page, plain([]), null, true)).toBeNull();
    expect(duplicateSelection(page, plain(["gone"]), null, true)).toBeNull();
  });

  it("ignores a memory that names nodes of another document", () => {
    const stale: DuplicateMemory = { ids: ["a"], initial: {}, delta: { dx: 99, dy: 0, drot: 0, scaleX: 1, scaleY: 1 } };
    const result = duplicateSelection(page, plain(["a"]), stale, true)!;
    expect(byId(result.doc, result.newIds[0]!).x).toBe(10);
  });
});

describe("damaged hierarchies", () => {
  it("duplicates a very deep chain and a parent cycle without hanging or copying the cycle", () => {
    const doc = deepAndCyclicDocument(20_000);
    expect(duplicateSelection(doc, plain(["g19999"]), null, true)!.newIds).toHaveLength(20_002);
    const result = duplicateSelection(doc, plain(["loopA"]), null, true)!;
    const copies = new Map(result.newIds.map((id) => [id, byId(result.doc, id)]));
    const parents = [...copies.values()].map((n) => n.parentId);
    expect(parents.filter((p) => typeof p === "string" && copies.has(p))).toHaveLength(2);
  });
});
