import { describe, expect, it } from "vitest";

import { serialiseDocument } from "../../document_io";
import { dozazeDocument, dozazeGroupNode, dozazeRectNode, type CanvasNode } from "../../nodes";
import { EditorEngine } from "../editor_engine";
import { align, canAlignSelection, distributeCentres, distributeSpacing, layoutSelection, spacingInfo, type AlignKind, type LayoutItem } from "./layout_selection";

const item = (id: string, x: number, y: number, w: number, h: number, order = 0): LayoutItem => ({ id, x, y, w, h, order });
const positions = (moves: { id: string; x: number; y: number }[]) => Object.fromEntries(moves.map((m) => [m.id, [m.x, m.y]]));

describe("align", () => {
  const two = [item("a", 0, 0, 10, 10), item("b", 30, 5, 20, 10)];
  it.each<[AlignKind, Record<string, number[]>]>([
    ["left", { a: [0, 0], b: [0, 5] }],
    ["right", { a: [40, 0], b: [30, 5] }],
    ["center", { a: [20, 0], b: [15, 5] }],
    ["top", { a: [0, 0], b: [30, 0] }],
    ["bottom", { a: [0, 5], b: [30, 5] }],
    ["middle", { a: [0, 3], b: [30, 3] }],
  ])("%s of two items", (kind, expected) => {
    expect(positions(align(two, kind))).toEqual(expected);
  });

  it("left moves only the item further right", () => {
    const moves = align(two, "left").filter((m, i) => m.x !== two[i]!.x || m.y !== two[i]!.y);
    expect(moves.map((m) => m.id)).toEqual(["b"]);
  });

  it("centres items 10 and 11 wide round an extent of odd width on whole units", () => {
    const moves = align([item("a", 0, 0, 10, 4), item("b", 6, 0, 11, 4)], "center");
    // Extent 0 … 17, middle 8.5: 3.5 and 3 round to 4 and 3.
    expect(positions(moves)).toEqual({ a: [4, 0], b: [3, 0] });
  });

  it.each<[string, { x: number; y: number; width: number; height: number } | null, AlignKind, number[] | null]>([
    ["to the right edge of its frame", { x: 100, y: 100, width: 200, height: 50 }, "right", [290, 0]],
    ["to the middle of its frame", { x: 100, y: 100, width: 200, height: 50 }, "middle", [0, 120]],
    ["nowhere without a parent box", null, "right", null],
  ])("one item aligns %s", (_name, box, kind, expected) => {
    const moves = align([item("a", 0, 0, 10, 10)], kind, box);
    expect(moves.length === 0 ? null : [moves[0]!.x, moves[0]!.y]).toEqual(expected);
  });

  it("does nothing for an unknown kind", () => {
    expect(align(two, "diagonal" as AlignKind)).toEqual([]);
  });
});

describe("distribute", () => {
  it("spaces centres evenly between the first and last, which stay", () => {
    const items = [item("a", 0, 0, 10, 10), item("c", 100, 0, 10, 10), item("b", 20, 0, 20, 10)];
    expect(positions(distributeCentres(items, "horizontal"))).toEqual({ b: [45, 0] });
  });

  it("breaks ties of centre by position and then by selection order", () => {
    const items = [item("a", 0, 0, 10, 10, 0), item("z", 50, 0, 10, 10, 1), item("y", 50, 0, 10, 10, 2), item("last", 90, 0, 10, 10, 3)];
    expect(positions(distributeCentres(items, "horizontal"))).toEqual({ z: [30, 0], y: [60, 0] });
  });

  // The order the rule gives, written plainly: each key compared within the tie tolerance, then selection order.
  const plainOrder = (items: readonly LayoutItem[], keys: ((i: LayoutItem) => number)[]) =>
    [...items]
      .sort((a, b) => {
        for (const key of keys) {
          const d = key(a) - key(b);
          if (Math.abs(d) > 1e-4) return d;
        }
        return (a.order ?? 0) - (b.order ?? 0);
      })
      .map((i) => i.id);
  // A small random generator, so that a failing case can be run again.
  const random = (seed: number) => () => ((seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0) / 2 ** 32);

  it.each([
    ["many exact ties", 0, 0, 10],
    ["near ties within the tolerance", 1e-5, 0, 10],
    ["values just past the tolerance", 2e-4, 0, 10],
    ["negative, zero and fractional positions", 0, -15, 0.37],
    ["negative positions with near ties", 3e-5, -15, 0.37],
    ["far from the origin", 0, -15, 1e9],
    ["whole negative positions in a narrow span", 0, -15, 1],
    ["whole positions spread far wider than their count", 0, -15, 100_003],
  ])("orders large selections as the plain rule does, with %s", (_name, nudge, origin, step) => {
    for (const seed of [1, 2, 3]) {
      const next = random(seed);
      const items = Array.from({ length: 400 }, (_, k) => {
        const x = (Math.floor(next() * 30) + origin) * step + (next() < 0.3 ? nudge : 0);
        return item(`n${k}`, x, Math.floor(next() * 4), 5 + Math.floor(next() * 3) * 2, 4, Math.floor(next() * 1000));
      });
      const centre = (i: LayoutItem) => i.x + i.w / 2;
      const start = (i: LayoutItem) => i.x;
      expect(distributeCentres(items, "horizontal").map((m) => m.id)).toEqual(plainOrder(items, [centre, start]).slice(1, -1));
      const gaps = distributeSpacing(items, { axis: "horizontal", gap: 1 }).map((m) => m.id);
      expect(gaps).toEqual(plainOrder(items, [start, centre]).slice(1));
    }
  });

  it("gives three overlapping items equal negative gaps", () => {
    const items = [item("a", 0, 0, 40, 10), item("b", 10, 0, 40, 10), item("c", 40, 0, 40, 10)];
    const moved = distributeSpacing(items, { axis: "horizontal" });
    expect(positions(moved)).toEqual({ b: [20, 0] });
    const after = [items[0]!, { ...items[1]!, x: 20 }, items[2]!];
    expect(spacingInfo(after, "horizontal")).toMatchObject({ minGap: -20, maxGap: -20, isEquidistant: true });
  });

  it("packs edge to edge from the first with a fixed gap of 0", () => {
    const items = [item("a", 5, 0, 10, 10), item("b", 40, 0, 20, 10), item("c", 100, 0, 5, 10)];
    expect(positions(distributeSpacing(items, { axis: "horizontal", gap: 0 }))).toEqual({ b: [15, 0], c: [35, 0] });
  });

  it("needs three items without a gap and two with one", () => {
    const two = [item("a", 0, 0, 10, 10), item("b", 50, 0, 10, 10)];
    expect(distributeSpacing(two, { axis: "horizontal" })).toEqual([]);
    expect(distributeCentres(two, "horizontal")).toEqual([]);
    expect(positions(distributeSpacing(two, { axis: "horizontal", gap: 8 }))).toEqual({ b: [18, 0] });
  });

  it("reports gaps rounded to whole units or one decimal and the dominant axis", () => {
    const info = spacingInfo([item("a", 0, 0, 10, 10), item("b", 12.25, 0, 10, 10), item("c", 24, 0, 10, 10)])!;
    expect(info).toMatchObject({ dominantAxis: "horizontal", axis: "horizontal", minGap: 1.8, maxGap: 2.3, avgGap: 2, isEquidistant: true });
    expect(spacingInfo([item("a", 0, 0, 10, 10)])).toBeNull();
  });
});

describe("layoutSelection on the page", () => {
  const frame: CanvasNode = { ...dozazeGroupNode(100, 100, 200, 100), id: "frame", frame: true };
  const group: CanvasNode = { ...dozazeGroupNode(0, 0, 1, 1), id: "group" };
  const rect = (id: string, x: number, y: number, extra: Partial<CanvasNode> = {}): CanvasNode => ({ ...dozazeRectNode(x, y, 10, 10), id, ...extra });

  function open(nodes: CanvasNode[], selected: string[]): EditorEngine {
    const engine = new EditorEngine({ scheduleFrame: () => () => {} });
    engine.open(serialiseDocument({ ...dozazeDocument(400, 400, "#ffffff"), nodes }));
    engine.selectExactly(selected);
    return engine;
  }
  const at = (engine: EditorEngine, id: string) => {
    const n = engine.getDocument().nodes.find((node) => node.id === id)!;
    return [n.x, n.y];
  };
  const entries = (engine: EditorEngine) => engine.getHistoryEntries().map((e) => e.name);

  it("moves a group by its children's bounds, and its children with it, in one Align entry", () => {
    const engine = open([group, rect("g1", 50, 50, { parentId: "group" }), rect("g2", 70, 60, { parentId: "group" }), rect("solo", 10, 0)], ["group", "solo"]);
    expect(layoutSelection(engine, align, "left")).toBe(true);
    // The group's own box (0, 0, 1, 1) is not what is aligned: its children's union starts at 50.
    expect(at(engine, "solo")).toEqual([10, 0]);
    expect(at(engine, "g1")).toEqual([10, 50]);
    expect(at(engine, "g2")).toEqual([30, 60]);
    expect(at(engine, "group")).toEqual([-40, 0]);
    expect(entries(engine)).toEqual(["editor.history.entry.open", "editor.history.entry.align"]);
  });

  it.each([
    ["in page order", ["a", "group", "b"]],
    ["against page order", ["b", "group", "a"]],
    ["mixed", ["group", "b", "a"]],
    ["in page order up to one placed before the last", ["a", "b", "group"]],
  ])("distributes units selected %s alike, carrying a group's children", (_name, selected) => {
    const engine = open([rect("a", 0, 0), group, rect("g1", 50, 50, { parentId: "group" }), rect("g2", 60, 50, { parentId: "group" }), rect("b", 200, 0)], selected);
    expect(layoutSelection(engine, distributeSpacing, { axis: "horizontal" as const })).toBe(true);
    // The group's children span 50 … 70 (20 wide) between a (0 … 10) and b (200 … 210): gaps of 85.
    expect([at(engine, "a"), at(engine, "g1"), at(engine, "g2"), at(engine, "b")]).toEqual([[0, 0], [95, 50], [105, 50], [200, 0]]);
    expect(at(engine, "group")).toEqual([45, 0]);
  });

  it("leaves locked and position-locked descendants where they are", () => {
    const engine = open([group, rect("free", 50, 0, { parentId: "group" }), rect("locked", 60, 20, { parentId: "group", locked: true }), rect("pinned", 55, 10, { parentId: "group", lockPosition: true }), rect("solo", 0, 0)], ["group", "solo"]);
    layoutSelection(engine, align, "left");
    expect(at(engine, "free")).toEqual([0, 0]);
    expect(at(engine, "locked")).toEqual([60, 20]);
    expect(at(engine, "pinned")).toEqual([55, 10]);
  });

  it("moves the right nodes when an empty group among units in page order has no bounds", () => {
    const hollow: CanvasNode = { ...dozazeGroupNode(30, 30, 1, 1), id: "hollow" };
    const engine = open([rect("a", 0, 0), hollow, rect("b", 13, 0), rect("c", 100, 0)], ["a", "hollow", "b", "c"]);
    expect(layoutSelection(engine, distributeSpacing, { axis: "horizontal" as const })).toBe(true);
    expect([at(engine, "a"), at(engine, "hollow"), at(engine, "b"), at(engine, "c")]).toEqual([[0, 0], [30, 30], [50, 0], [100, 0]]);
  });

  it("skips position-locked units", () => {
    const engine = open([rect("a", 0, 0), rect("b", 50, 0, { lockPosition: true }), rect("c", 80, 0)], ["a", "b", "c"]);
    layoutSelection(engine, align, "right");
    expect(at(engine, "b")).toEqual([50, 0]);
    expect(at(engine, "a")).toEqual([80, 0]);
  });

  it("aligns a single node in a frame to the frame's right edge", () => {
    const engine = open([frame, rect("inside", 120, 120, { parentId: "frame" })], ["inside"]);
    expect(canAlignSelection(engine)).toBe(true);
    expect(layoutSelection(engine, align, "right")).toBe(true);
    expect(at(engine, "inside")).toEqual([290, 120]);
  });

  it("does not move a single node on the page, adds no entry, and reports it cannot align", () => {
    const engine = open([rect("solo", 10, 10)], ["solo"]);
    expect(canAlignSelection(engine)).toBe(false);
    expect(layoutSelection(engine, align, "right")).toBe(false);
    expect(at(engine, "solo")).toEqual([10, 10]);
    expect(entries(engine)).toEqual(["editor.history.entry.open"]);
  });

  it("moves a frame by its own box and carries its children", () => {
    const engine = open([frame, rect("inside", 120, 120, { parentId: "frame" }), rect("other", 0, 0)], ["frame", "other"]);
    layoutSelection(engine, align, "bottom");
    expect(at(engine, "other")).toEqual([0, 190]);
    expect(at(engine, "frame")).toEqual([100, 100]);
    expect(at(engine, "inside")).toEqual([120, 120]);
  });

  it("distributes gaps of the selection with one entry, undone in one step", async () => {
    const engine = open([rect("a", 0, 0), rect("b", 13, 0), rect("c", 100, 0)], ["a", "b", "c"]);
    expect(layoutSelection(engine, distributeSpacing, { axis: "horizontal" as const })).toBe(true);
    expect(at(engine, "b")).toEqual([50, 0]);
    await engine.undo();
    expect(at(engine, "b")).toEqual([13, 0]);
  });
});
