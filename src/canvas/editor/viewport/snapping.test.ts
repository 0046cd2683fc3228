import { describe, expect, it, vi } from "vitest";
import { dozazeDocument, dozazeGroupNode, dozazeRectNode, type CanvasDocument, type CanvasNode } from "../../nodes";
import type { Rect } from "../../pages";
import { Rows, snapBox, snapTolerance, X_AXIS, Y_AXIS, type SnapGuide, type SnapRequest } from "./snapping";

function rect(id: string, x: number, y: number, width: number, height: number, extra: Partial<CanvasNode> = {}): CanvasNode {
  return { ...dozazeRectNode(x, y, width, height), id, ...extra };
}

function page(nodes: CanvasNode[], width = 4000, height = 4000): CanvasDocument {
  return { ...dozazeDocument(width, height, "#ffffff", { canvasId: "page-snap" }), nodes };
}

/** A wide neighbour whose centre and right edge stay far from the boxes under test, on a page whose lines do too. */
const neighbourAt500 = page([rect("n", 500, 0, 1000, 100)]);

const snap = (request: Partial<SnapRequest> & Pick<SnapRequest, "rect">): ReturnType<typeof snapBox> =>
  snapBox({ zoom: 1, doc: page([]), ...request });

describe("tolerance", () => {
  it.each([
    { zoom: 0.25, active: false, expected: 20 },
    { zoom: 1, active: false, expected: 5 },
    { zoom: 4, active: false, expected: 3 },
    { zoom: 0.25, active: true, expected: 36 },
    { zoom: 1, active: true, expected: 9 },
    { zoom: 4, active: true, expected: 4 },
  ])("at zoom $zoom (active $active) is $expected document units", ({ zoom, active, expected }) => {
    expect(snapTolerance(zoom, active)).toBe(expected);
  });
});

describe("snapping to a neighbour's left edge", () => {
  const zooms = [0.5, 1, 1.5];

  it.each(zooms)("snaps a box moved within 4 screen px of the edge at zoom %s", (zoom) => {
    const result = snap({ doc: neighbourAt500, zoom, rect: { x: 500 - 4 / zoom, y: 300, width: 80, height: 80 } });
    expect(result).toMatchObject({ x: 500, y: 300, deltaX: expect.closeTo(4 / zoom, 9), deltaY: 0, snapped: true });
    expect(result.guides).toEqual([{ type: "v", pos: 500, startY: -8, endY: 388 }]);
  });

  it.each(zooms.flatMap((zoom) => [
    { zoom, screen: 6, active: false, snaps: false },
    { zoom, screen: 6, active: true, snaps: true },
    { zoom, screen: 8.9, active: true, snaps: true },
    { zoom, screen: 9, active: true, snaps: false },
    { zoom, screen: 12, active: true, snaps: false },
  ]))("at zoom $zoom, $screen screen px away with an active snap $active: snaps $snaps", ({ zoom, screen, active, snaps }) => {
    const x = 500 + screen / zoom;
    const result = snap({ doc: neighbourAt500, zoom, activeSnap: active, rect: { x, y: 300, width: 80, height: 80 } });
    expect(result.x).toBe(snaps ? 500 : x);
    expect(result.snapped).toBe(snaps);
    expect(result.guides.length > 0).toBe(snaps);
  });

  it("lets a box follow the pointer out of the snap and back in as the drag goes on", () => {
    let active = false;
    const steps = [3, 6, 8, 9.5, 7, 4].map((screen) => {
      const result = snap({ doc: neighbourAt500, activeSnap: active, rect: { x: 500 - screen, y: 300, width: 80, height: 80 } });
      active = result.snapped;
      return result.x;
    });
    expect(steps).toEqual([500, 500, 500, 490.5, 493, 500]);
  });

  it.each([
    { name: "Ctrl held", request: { modifiers: { ctrlKey: true } } },
    { name: "Meta held", request: { modifiers: { metaKey: true } } },
    { name: "snapping switched off", request: { snappingEnabled: false } },
  ])("does not snap with $name", ({ request }) => {
    const box = { x: 498, y: 300, width: 80, height: 80 };
    expect(snap({ doc: neighbourAt500, rect: box, grid: { enabled: true, size: 32, type: "rectangular", visible: true }, options: { grid: true, pixel: true }, ...request })).toEqual({
      ...box,
      deltaX: 0,
      deltaY: 0,
      guides: [],
      snapped: false,
    });
  });
});

describe("candidate nodes", () => {
  it.each([
    { name: "a hidden node", nodes: [rect("n", 500, 0, 100, 100, { visible: false })], moving: [] },
    { name: "a node inside a hidden group", nodes: [{ ...dozazeGroupNode(400, 0, 300, 300), id: "g", visible: false }, rect("n", 500, 0, 100, 100, { parentId: "g" })], moving: [] },
    { name: "a moving node", nodes: [rect("n", 500, 0, 100, 100)], moving: ["n"] },
    { name: "a child of a moving group", nodes: [{ ...dozazeGroupNode(450, -20, 300, 300), id: "g" }, rect("n", 500, 0, 100, 100, { parentId: "g" })], moving: ["g"] },
    { name: "a node outside the neighbourhood", nodes: [rect("far", 500, 2000, 100, 100)], moving: [] },
  ])("ignores $name", ({ nodes, moving }) => {
    const result = snap({ doc: page(nodes), rect: { x: 497, y: 300, width: 80, height: 80 }, movingIds: moving });
    expect(result.x).toBe(497);
  });

  it("snaps to the frame around a moving child", () => {
    const doc = page([{ ...dozazeGroupNode(500, 0, 600, 600), id: "frame" }, rect("child", 503, 300, 80, 80, { parentId: "frame" })]);
    expect(snap({ doc, rect: { x: 503, y: 300, width: 80, height: 80 }, movingIds: ["child"] }).x).toBe(500);
  });

  it("asks the spatial index for neighbours on a page of more than 32 nodes", () => {
    const nodes = Array.from({ length: 40 }, (_, i) => rect(`r${i}`, 3000 + i * 3, 3000, 10, 10));
    nodes.push(rect("listed", 700, 0, 100, 100), rect("unlisted", 500, 0, 100, 100));
    const doc = page(nodes);
    const findNeighbours = vi.fn((_window: Rect) => nodes.filter((n) => n.id === "listed" || n.id === "unlisted").slice(0, 1));
    const result = snap({ doc, rect: { x: 497, y: 300, width: 80, height: 80 }, findNeighbours });
    expect(result.x).toBe(497);
    expect(findNeighbours).toHaveBeenCalledTimes(1);
    expect(findNeighbours.mock.calls[0]![0]).toEqual({ x: 497 - 1000, y: 300 - 1000, width: 80 + 2000, height: 80 + 2000 });
    const near = snap({ doc, rect: { x: 702, y: 300, width: 80, height: 80 }, findNeighbours });
    expect(near.x).toBe(700);
  });

  it("scans every node when the page has few", () => {
    const findNeighbours = vi.fn(() => []);
    expect(snap({ doc: neighbourAt500, rect: { x: 497, y: 300, width: 80, height: 80 }, findNeighbours }).x).toBe(500);
    expect(findNeighbours).not.toHaveBeenCalled();
  });

  it("widens the neighbourhood to three times a large box", () => {
    const doc = page([rect("n", 500, 0, 100, 100)]);
    expect(snap({ doc, zoom: 4, rect: { x: 498, y: 1500, width: 500, height: 500 } }).x).toBe(500);
    expect(snap({ doc, zoom: 4, rect: { x: 498, y: 1500, width: 100, height: 100 } }).x).toBe(498);
  });
});

describe("lines", () => {
  it("snaps to the page's centre lines", () => {
    const result = snap({ doc: page([], 1000, 800), rect: { x: 452, y: 358, width: 100, height: 80 } });
    expect(result).toMatchObject({ x: 450, y: 360 });
    expect(result.guides).toEqual([
      { type: "v", pos: 500, startY: -8, endY: 808 },
      { type: "h", pos: 400, startX: -8, endX: 1008 },
    ]);
  });

  it("prefers the nearest of left, centre and right", () => {
    const doc = page([rect("a", 600, 0, 100, 100)]);
    const result = snap({ doc, rect: { x: 557, y: 300, width: 90, height: 80 } });
    expect(result.x).toBe(555);
    expect(result.guides[0]).toMatchObject({ type: "v", pos: 600 });
  });

  it.each([
    { guides: true, expected: 700 },
    { guides: false, expected: 703 },
  ])("snaps to ruler guides only while guides are on ($guides)", ({ guides, expected }) => {
    const result = snap({ rect: { x: 703, y: 300, width: 80, height: 80 }, guides: [{ id: "guide-1", type: "v", pos: 700 }], options: { guides } });
    expect(result.x).toBe(expected);
    if (guides) expect(result.guides).toEqual([{ type: "v", pos: 700 }]);
  });

  it.each([
    { handle: "e", rect: { x: 300, y: 300, width: 197, height: 80 }, expected: { x: 300, width: 200, deltaX: 3 } },
    { handle: "se", rect: { x: 300, y: 300, width: 197, height: 80 }, expected: { x: 300, width: 200, deltaX: 3 } },
    { handle: "w", rect: { x: 604, y: 300, width: 200, height: 80 }, expected: { x: 600, width: 204, deltaX: -4 } },
    { handle: "n", rect: { x: 300, y: 102, width: 80, height: 80 }, expected: { y: 100, height: 82, deltaY: -2 } },
    { handle: "s", rect: { x: 300, y: 300, width: 80, height: 100 }, expected: { y: 300, height: 100, deltaY: 0 } },
  ])("moves only the edge of handle $handle", ({ handle, rect: box, expected }) => {
    const doc = page([rect("n", 500, 0, 100, 100)]);
    expect(snap({ doc, rect: box, handle })).toMatchObject(expected);
  });

  it("snaps a resized edge to any line of a box, centre included", () => {
    const doc = page([rect("n", 500, 0, 100, 100)]);
    expect(snap({ doc, rect: { x: 300, y: 300, width: 248, height: 80 }, handle: "e" }).width).toBe(250);
  });
});

describe("grid", () => {
  const grid = { enabled: true, size: 32, type: "rectangular" as const, visible: true };

  it.each([
    { name: "the nearest of left, centre and right for a move", rect: { x: 70, y: 130, width: 50, height: 40 }, handle: null, expected: { x: 71, y: 128 } },
    { name: "the dragged edge of a resize", rect: { x: 70, y: 130, width: 48, height: 40 }, handle: "e", expected: { x: 70, width: 58, y: 130, height: 40 } },
    { name: "both edges of a corner", rect: { x: 70, y: 130, width: 48, height: 40 }, handle: "nw", expected: { x: 64, width: 54, y: 128, height: 42 } },
  ])("snaps $name", ({ rect: box, handle, expected }) => {
    expect(snap({ rect: box, handle, grid, options: { objects: false, grid: true } })).toMatchObject(expected);
  });

  it("uses 10 when there is no grid size", () => {
    expect(snap({ rect: { x: 12, y: 26, width: 50, height: 40 }, grid: null, options: { objects: false, grid: true } })).toMatchObject({ x: 10, y: 30 });
  });

  it("does nothing while snap to grid is off", () => {
    expect(snap({ rect: { x: 70, y: 130, width: 50, height: 40 }, grid, options: { objects: false, grid: false } })).toMatchObject({ x: 70, y: 130 });
  });

  it("lets a nearer object line win over the grid", () => {
    const doc = page([rect("n", 81, 0, 100, 100)]);
    expect(snap({ doc, rect: { x: 80, y: 300, width: 50, height: 40 }, grid: { ...grid, size: 100 }, options: { grid: true } }).x).toBe(81);
  });

  it("pulls the top-left corner to the isometric lattice within 1.5 t", () => {
    const isometric = { enabled: true, size: 30, type: "isometric" as const, visible: true };
    const column = 30 * Math.sqrt(3);
    const near = snap({ rect: { x: column + 5, y: 4, width: 40, height: 40 }, grid: isometric, options: { objects: false, grid: true } });
    expect(near).toMatchObject({ x: expect.closeTo(column, 9), y: 0, snapped: true });
    expect(near.guides).toEqual([{ type: "isometric", x: column, y: 0, angle: 30 }]);
    const far = snap({ rect: { x: column / 2 - 8, y: 7.5, width: 40, height: 40 }, grid: isometric, options: { objects: false, grid: true } });
    expect(far).toMatchObject({ x: column / 2 - 8, y: 7.5, guides: [] });
  });

  it("pulls a resize's moving corner to the isometric lattice", () => {
    const isometric = { enabled: true, size: 30, type: "isometric" as const, visible: true };
    const result = snap({ rect: { x: 0, y: 0, width: 50, height: 32 }, handle: "se", grid: isometric, options: { objects: false, grid: true } });
    expect(result.width).toBeCloseTo(30 * Math.sqrt(3), 9);
    expect(result.height).toBe(30);
  });
});

describe("equal spacing", () => {
  const row = [rect("a", 1000, 1000, 100, 100), rect("b", 1140, 1000, 100, 100), rect("c", 1280, 1000, 100, 100)];
  const gaps = (guides: SnapGuide[]) => guides.filter((g) => g.type === "gap_h" || g.type === "gap_v");

  it("places a fourth box exactly 40 after three boxes 40 apart and shows every span", () => {
    const result = snap({ doc: page(row), rect: { x: 1422.5, y: 1000, width: 100, height: 100 } });
    expect(result).toMatchObject({ x: 1420, y: 1000, deltaX: -2.5, deltaY: 0 });
    expect(gaps(result.guides)).toEqual([
      { type: "gap_h", x1: 1100, x2: 1140, y: 1050, gap: 40, label: "40px", pos: 1120 },
      { type: "gap_h", x1: 1240, x2: 1280, y: 1050, gap: 40, label: "40px", pos: 1260 },
      { type: "gap_h", x1: 1380, x2: 1420, y: 1050, gap: 40, label: "40px", pos: 1400 },
    ]);
    const summary = result.guides.find((g) => g.type === "gap");
    expect(summary).toMatchObject({ type: "gap", axis: "h", gap: 40, label: "40px", pos: 1420 });
    expect(summary?.type === "gap" && summary.spans.map((s) => s.label)).toEqual(["40px", "40px", "40px"]);
    expect(result.guides.map((g) => g.type)).toEqual(["gap_h", "gap_h", "gap_h", "gap", "h"]);
  });

  it.each([0.5, 1, 2])("lands exactly 40 away at zoom %s", (zoom) => {
    const result = snap({ doc: page(row), zoom, rect: { x: 1420 + 2.5 / zoom, y: 1003, width: 60, height: 60 } });
    expect(result.x).toBe(1420);
  });

  it.each([
    { off: 4.9, zoom: 1, snaps: true },
    { off: 5, zoom: 1, snaps: false },
    { off: 9.8, zoom: 0.5, snaps: true },
    { off: 10, zoom: 0.5, snaps: false },
  ])("spaces only within tolerance: $off units off at zoom $zoom snaps $snaps", ({ off, zoom, snaps }) => {
    const result = snap({ doc: page(row), zoom, rect: { x: 1420 + off, y: 1000, width: 100, height: 100 } });
    expect(result.x).toBe(snaps ? 1420 : 1420 + off);
    expect(result.guides.some((g) => g.type === "gap")).toBe(snaps);
  });

  it("continues the row before its first box", () => {
    const result = snap({ doc: page(row), rect: { x: 863, y: 1000, width: 100, height: 100 } });
    expect(result.x).toBe(860);
    expect(gaps(result.guides).map((g) => g.type === "gap_h" && [g.x1, g.x2])).toEqual([
      [960, 1000],
      [1100, 1140],
      [1240, 1280],
    ]);
    expect(result.guides.find((g) => g.type === "gap")).toMatchObject({ pos: 960 });
  });

  it("centres a box in a wide gap", () => {
    const doc = page([rect("a", 1000, 1000, 100, 100), rect("b", 1400, 1000, 100, 100)]);
    const result = snap({ doc, rect: { x: 1202, y: 1300, width: 100, height: 50 } });
    expect(result.x).toBe(1200);
    expect(gaps(result.guides)).toEqual([
      { type: "gap_h", x1: 1100, x2: 1200, y: expect.closeTo(1187.5, 9), gap: 100, label: "100px", pos: 1150 },
      { type: "gap_h", x1: 1300, x2: 1400, y: expect.closeTo(1187.5, 9), gap: 100, label: "100px", pos: 1350 },
    ]);
  });

  it("spaces boxes in a column", () => {
    const column = [rect("a", 1000, 1000, 100, 100), rect("b", 1000, 1150, 100, 100)];
    const result = snap({ doc: page(column), rect: { x: 1500, y: 1302, width: 100, height: 100 } });
    expect(result.y).toBe(1300);
    expect(result.guides.find((g) => g.type === "gap")).toMatchObject({ axis: "v", gap: 50, label: "50px" });
  });

  it.each([
    { name: "a single neighbour", nodes: [rect("c", 1280, 1000, 100, 100)] },
    { name: "a row more than 450 units away", nodes: row.map((n) => ({ ...n, y: n.y - 1000 })) },
    { name: "a gap of 4 or less", nodes: [rect("a", 1000, 1000, 100, 100), rect("b", 1104, 1000, 100, 100)] },
  ])("does not space with $name", ({ nodes }) => {
    const x = nodes.at(-1)!.x + 100 + (nodes.length > 1 ? nodes[1]!.x - nodes[0]!.x - 100 : 40) + 2;
    const result = snap({ doc: page(nodes), rect: { x, y: 600, width: 100, height: 100 } });
    expect(result.guides.some((g) => g.type === "gap")).toBe(false);
  });

  it("is not tried for a resize", () => {
    const result = snap({ doc: page(row), rect: { x: 1422, y: 1200, width: 100, height: 100 }, handle: "e" });
    expect(result.guides.some((g) => g.type === "gap")).toBe(false);
  });
});

describe("snap to pixel", () => {
  it("rounds the box after snapping", () => {
    expect(snap({ rect: { x: 10.4, y: 2000.6, width: 20.5, height: 7.2 }, options: { objects: false, pixel: true } })).toMatchObject({
      x: 10,
      y: 2001,
      width: 21,
      height: 7,
      deltaX: expect.closeTo(-0.4, 9),
      deltaY: expect.closeTo(0.4, 9),
    });
  });
});

// Partners are looked up by bands across the rows; the answer must be the plain walk's: the first box
// wholly after one, other than itself, within 100 units across. Boxes on a coarse grid touch and tie
// often; a few very tall or wide ones span many bands.
describe("the partner of each box along a row", () => {
  let seed = 4242;
  const next = (n: number) => Math.floor(((seed = (seed * 1_103_515_245 + 12_345) % 2 ** 31) / 2 ** 31) * n);
  const boxes = Array.from({ length: 400 }, (_, i) =>
    i % 50 === 0 ? { x: next(40) * 50, y: next(40) * 50, width: 30, height: 20_000 + next(3) * 10_000 } : { x: next(40) * 50, y: next(40) * 50, width: 10 + next(8) * 10, height: 10 + next(8) * 10 },
  );
  it.each([
    ["along x", X_AXIS],
    ["along y", Y_AXIS],
  ] as const)("%s is the plain walk's", (_name, axis) => {
    const rows = new Rows(axis, boxes);
    const cross = axis === X_AXIS ? Y_AXIS : X_AXIS;
    const sorted = rows.all();
    const plain = (box: (typeof boxes)[number]) => {
      const after = axis.start(box) + axis.size(box);
      for (const other of sorted) {
        if (axis.start(other) < after || other === box) continue;
        const gap = Math.max(cross.start(other) - cross.start(box) - cross.size(box), cross.start(box) - cross.start(other) - cross.size(other));
        if (gap <= 100) return other;
      }
      return null;
    };
    const differing = sorted.filter((box) => rows.partnerOf(box) !== plain(box));
    expect(differing).toEqual([]);
    expect(sorted.filter((box) => rows.partnerOf(box) !== null).length).toBeGreaterThan(100);
  });
});
