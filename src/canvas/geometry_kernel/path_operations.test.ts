import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

import { loadGeometryKernel } from "./geometry_kernel";
import { booleanNodeOutline } from "./boolean_outline";
import { contoursToPathNode, convertToPathNode, expandStrokeNode, joinPathNodes, nodeAnchors, nodeOutline, offsetPathNode, type ShapeNodeRecord } from "./path_operations";

const MODULE_DIR = fileURLToPath(new URL("../../../public/engine/", import.meta.url));
const kernel = () =>
  loadGeometryKernel({ forceScalar: true, fetchBytes: async (url) => new Uint8Array(await readFile(MODULE_DIR + basename(url))).buffer });

const line: ShapeNodeRecord = {
  id: "line-1", kind: "path", pen: true, x: 10, y: 20, width: 100, height: 1, baseWidth: 100, baseHeight: 1,
  points: [{ x: 0, y: 0, in: null, out: null }, { x: 100, y: 0, in: null, out: null }],
  stroke: "#ff0000", strokeWidth: 10, strokeCap: "round", strokeOpacity: 0.5, name: "Line",
};

describe("expand stroke on records", () => {
  it("keeps the node's id and fields and becomes a filled pen path", async () => {
    const out = expandStrokeNode(await kernel(), line)!;
    expect(out.id).toBe("line-1");
    expect(out.name).toBe("Line");
    expect(out).toMatchObject({ kind: "path", pen: true, fill: "#ff0000", fillOpacity: 0.5, stroke: "transparent", strokeWidth: 0, rotation: 0, shear: 0, fillRule: "evenodd" });
    expect(out.points).toHaveLength(6);
    // A capsule 10 wide around the line, from 5 before it to 5 after it.
    expect(out.height).toBeCloseTo(10, 9);
    expect(out.width).toBeCloseTo(110, 9);
    expect(out.x).toBeCloseTo(5, 9);
    expect(out.y).toBeCloseTo(15, 9);
    expect(out.baseWidth).toBe(out.width);
  });

  it("puts rotated rectangles on the page and drops their shape fields", async () => {
    const rect: ShapeNodeRecord = { id: "r", kind: "rect", x: 0, y: 0, width: 100, height: 50, rotation: 90, cornerRadius: 0, stroke: "", strokeWidth: 4, flipH: true };
    const out = expandStrokeNode(await kernel(), rect)!;
    expect(out.id).toBe("r");
    expect(out.fill).toBe("#3b82f6");
    expect("cornerRadius" in out).toBe(false);
    expect("flipH" in out).toBe(false);
    // Turned a quarter about its centre (50, 25): 50 wide and 100 tall, plus the stroke.
    expect(out.width).toBeCloseTo(54, 9);
    expect(out.height).toBeCloseTo(104, 9);
  });

  it("refuses what has no stroke to expand", async () => {
    const k = await kernel();
    expect(expandStrokeNode(k, { ...line, strokeWidth: 0 })).toBeNull();
    expect(expandStrokeNode(k, { ...line, kind: "text" })).toBeNull();
    expect(expandStrokeNode(k, { ...line, points: [{ x: 0, y: 0, in: null, out: null }] })).toBeNull();
  });
});

describe("offset on records", () => {
  const square: ShapeNodeRecord = {
    id: "sq", kind: "path", pen: true, x: 100, y: 100, width: 40, height: 40, baseWidth: 20, baseHeight: 20, strokeWidth: 2,
    points: [[0, 0], [20, 0], [20, 20], [0, 20]].map(([x, y], i) => ({ x: x!, y: y!, in: null, out: null, ...(i === 3 ? { close: true } : {}) })),
  };

  it("outsets in the node's scaled space and regrows the box by half the stroke", async () => {
    const result = offsetPathNode(await kernel(), square, 4);
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect(result.node.id).toBe("sq");
    // 40 × 40 on the page, outset by 4 and grown by 1.
    expect(result.node.width).toBeCloseTo(50, 9);
    expect(result.node.x).toBeCloseTo(95, 9);
    expect(result.node.baseWidth).toBe(result.node.width);
  });

  it.each([
    { name: "inset past half the width", node: square, distance: -21, error: "FOLDED" },
    { name: "a rectangle", node: { ...square, kind: "rect" }, distance: 4, error: "NOT_PATH" },
    { name: "a rotated path", node: { ...square, rotation: 5 }, distance: 4, error: "TRANSFORMED" },
    { name: "a zero distance", node: square, distance: 0, error: "INVALID_DISTANCE" },
  ])("refuses $name", async ({ node, distance, error }) => {
    expect(offsetPathNode(await kernel(), node, distance)).toEqual({ ok: false, error });
  });
});

describe("contours to a path node", () => {
  it("makes a new bool- id with the base's fill and no transform", async () => {
    const base: ShapeNodeRecord = { id: "a", kind: "rect", x: 0, y: 0, width: 10, height: 10, rotation: 30, cornerRadius: 4, fill: null, strokeWidth: 2 };
    const node = contoursToPathNode(await kernel(), [[{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }, { x: 0, y: 10 }]], base, 1700000000000, () => 0.12345)!;
    expect(node.id).toBe("bool-1700000000000-1234");
    expect(node).toMatchObject({ kind: "path", pen: true, rotation: 0, fill: "#3b82f6", x: -1, y: -1, width: 12, height: 12 });
    expect("cornerRadius" in node).toBe(false);
    expect(node.points).toHaveLength(4);
    expect(contoursToPathNode(await kernel(), [], base)).toBeNull();
  });
});

describe("node outlines for booleans", () => {
  const area = (c: { x: number; y: number }[]) =>
    c.reduce((sum, p, i) => sum + p.x * c[(i + 1) % c.length]!.y - c[(i + 1) % c.length]!.x * p.y, 0) / 2;

  it("maps stored anchors through the box and base size", async () => {
    const square: ShapeNodeRecord = {
      id: "p", kind: "path", pen: true, x: 50, y: 50, width: 20, height: 20, baseWidth: 10, baseHeight: 10,
      points: [[0, 0], [10, 0], [10, 10], [0, 10]].map(([x, y], i) => ({ x: x!, y: y!, in: null, out: null, ...(i === 3 ? { close: true } : {}) })),
    };
    const [contour] = nodeOutline(await kernel(), square);
    expect(area(contour!)).toBeCloseTo(400, 9);
    expect(Math.min(...contour!.map((p) => p.x))).toBeCloseTo(50, 9);
  });

  it("takes pen points already in page coordinates as they are", async () => {
    const pagePoints: ShapeNodeRecord = {
      id: "p", kind: "path", pen: true, x: 50, y: 50, width: 20, height: 20,
      points: [[50, 50], [70, 50], [70, 70], [50, 70]].map(([x, y], i) => ({ x: x!, y: y!, in: null, out: null, ...(i === 3 ? { close: true } : {}) })),
    };
    const [contour] = nodeOutline(await kernel(), pagePoints);
    expect(Math.min(...contour!.map((p) => p.x))).toBeCloseTo(50, 9);
    expect(Math.max(...contour!.map((p) => p.x))).toBeCloseTo(70, 9);
  });

  // A pen square drawn 100 wide and shown 50 wide: its stored points reach past
  // its box wherever it lies, and only its base size says they are not page points.
  it.each([
    { at: 0, name: "at the origin" },
    { at: 5, name: "off the origin" },
  ])("reads a shrunk pen square $name through its base size", async ({ at }) => {
    const shrunk: ShapeNodeRecord = {
      id: "p", kind: "path", pen: true, x: at, y: at, width: 50, height: 50, baseWidth: 100, baseHeight: 100,
      points: [[0, 0], [100, 0], [100, 100], [0, 100]].map(([x, y], i) => ({ x: x!, y: y!, in: null, out: null, ...(i === 3 ? { close: true } : {}) })),
    };
    const [contour] = nodeOutline(await kernel(), shrunk);
    expect(area(contour!)).toBeCloseTo(2500, 9);
    expect(Math.min(...contour!.map((p) => p.x))).toBeCloseTo(at, 9);
  });

  it("gives rectangles, ellipses and polygons an outline and text none", async () => {
    const k = await kernel();
    expect(area(nodeOutline(k, { id: "r", kind: "rect", x: 0, y: 0, width: 10, height: 20 })[0]!)).toBeCloseTo(200, 9);
    // Chords within the flatness 0.25 of a radius-10 circle lose a few percent of its area.
    const disc = area(nodeOutline(k, { id: "e", kind: "ellipse", x: 0, y: 0, width: 20, height: 20 })[0]!);
    expect(disc).toBeLessThan(Math.PI * 100);
    expect(disc).toBeGreaterThan(Math.PI * 100 * 0.97);
    const triangle: ShapeNodeRecord = { id: "t", kind: "path", poly: true, closed: true, x: 0, y: 0, width: 10, height: 10, points: [[0, 0], [10, 0], [0, 10]] };
    expect(area(nodeOutline(k, triangle)[0]!)).toBeCloseTo(50, 9);
    expect(nodeOutline(k, { id: "x", kind: "text", x: 0, y: 0, width: 10, height: 10 })).toEqual([]);
  });
});

describe("convert to path on records", () => {
  it.each([
    { name: "a sharp rectangle", node: { id: "r", kind: "rect", x: 1, y: 2, width: 30, height: 20, cornerRadius: 0, rotation: 15 }, anchors: 4 },
    { name: "a rounded rectangle", node: { id: "r", kind: "rect", x: 1, y: 2, width: 30, height: 20, cornerRadius: [2, 3, 4, 5] }, anchors: 8 },
    { name: "an ellipse", node: { id: "e", kind: "ellipse", x: 0, y: 0, width: 30, height: 20 }, anchors: 4 },
    { name: "a star", node: { id: "s", kind: "path", poly: true, closed: true, polyKind: "star", spikes: 3, x: 0, y: 0, width: 10, height: 10, baseWidth: 8, baseHeight: 8, points: [[0, 0], [1, 0], [2, 2], [3, 0], [4, 4], [0, 4]] }, anchors: 6 },
  ] as { name: string; node: ShapeNodeRecord; anchors: number }[])("turns $name into a closed pen path", async ({ node, anchors }) => {
    const out = convertToPathNode(await kernel(), node)!;
    expect(out).toMatchObject({ id: node.id, kind: "path", pen: true, x: node.x, y: node.y, baseWidth: node.width, baseHeight: node.height });
    const points = out.points as { close?: boolean }[];
    expect(points).toHaveLength(anchors);
    expect(points[points.length - 1]!.close).toBe(true);
    for (const field of ["cornerRadius", "poly", "polyKind", "spikes"]) expect(field in out).toBe(false);
    if (node.rotation) expect(out.rotation).toBe(node.rotation);
  });

  it("sets the stroke defaults of former rectangles and ellipses only when unset", async () => {
    const k = await kernel();
    expect(convertToPathNode(k, { id: "r", kind: "rect", x: 0, y: 0, width: 1, height: 1 })).toMatchObject({ strokeAlign: "inside", strokeJoin: "miter" });
    expect(convertToPathNode(k, { id: "r", kind: "rect", x: 0, y: 0, width: 1, height: 1, strokeAlign: "center" })).toMatchObject({ strokeAlign: "center", strokeJoin: "miter" });
    const ellipse = convertToPathNode(k, { id: "e", kind: "ellipse", x: 0, y: 0, width: 1, height: 1 })!;
    expect(ellipse.strokeAlign).toBe("inside");
    expect("strokeJoin" in ellipse).toBe(false);
    expect(convertToPathNode(k, { id: "t", kind: "text", x: 0, y: 0, width: 1, height: 1 })).toBeNull();
    expect(convertToPathNode(k, { ...line })).toBeNull();
  });
});

describe("anchors of stored points", () => {
  it.each([
    { name: "a closed polygon closes its last point", node: { poly: true, closed: true }, close: true },
    { name: "an open line does not close", node: { line: true }, close: false },
    { name: "a pen path keeps its own flags", node: { pen: true }, close: false },
  ])("$name", async ({ node, close }) => {
    const record: ShapeNodeRecord = { id: "p", kind: "path", x: 0, y: 0, width: 10, height: 10, points: [[0, 0, 0.5], [10, 0], [5, 10], "junk"], ...node };
    const anchors = nodeAnchors(await kernel(), record);
    expect(anchors.map((a) => [a.x, a.y])).toEqual([[0, 0], [10, 0], [5, 10]]);
    expect(anchors.every((a) => a.in === null && a.out === null)).toBe(true);
    expect(anchors[2]!.close === true).toBe(close);
  });
});

describe("joining pen paths on records", () => {
  const pen = (id: string, fields: Partial<ShapeNodeRecord>, points: [number, number][]): ShapeNodeRecord => ({
    id, kind: "path", pen: true, x: 0, y: 0, width: 10, height: 10, ...fields,
    points: points.map(([x, y]) => ({ x, y, in: null, out: null })),
  });

  it("keeps the first path's id, fields and transform, and every anchor on the page", async () => {
    const k = await kernel();
    const first = pen("a", { x: 100, y: 50, width: 40, height: 20, baseWidth: 20, baseHeight: 20, rotation: 35, shear: 8, flipV: true, strokeWidth: 0, name: "First" }, [[0, 0], [20, 20]]);
    const second = pen("b", { x: 200, y: 90, width: 30, height: 30, rotation: -15 }, [[0, 0], [30, 10]]);
    const out = joinPathNodes(k, [first, second])!;
    expect(out).toMatchObject({ id: "a", name: "First", rotation: 35, shear: 8, flipV: true });
    expect(out.baseWidth).toBe(out.width);
    const frameOf = (n: ShapeNodeRecord) => ({ x: n.x, y: n.y, width: n.width, height: n.height, baseWidth: n.baseWidth ?? 0, baseHeight: n.baseHeight ?? 0, rotation: n.rotation ?? 0, shear: n.shear ?? 0, flipH: n.flipH === true, flipV: n.flipV === true });
    const expected = k.joinPaths(k.anchorsToPage(nodeAnchors(k, first), frameOf(first)), k.anchorsToPage(nodeAnchors(k, second), frameOf(second)));
    const placed = k.anchorsToPage(out.points as never, frameOf(out));
    expect(placed).toHaveLength(4);
    placed.forEach((p, i) => {
      expect(p.x).toBeCloseTo(expected[i]!.x, 6);
      expect(p.y).toBeCloseTo(expected[i]!.y, 6);
    });
    // A zero stroke width counts as 1: the box is grown by a half on each side.
    const box = k.pathBounds(out.points as never)!;
    expect(box.minX).toBeCloseTo(0.5, 9);
    expect(box.minY).toBeCloseTo(0.5, 9);
  });

  it.each([
    { name: "a single path", nodes: (a: ShapeNodeRecord) => [a] },
    { name: "a path that is not a pen path", nodes: (a: ShapeNodeRecord) => [a, { ...a, id: "r", kind: "rect" }] },
    { name: "a path without anchors", nodes: (a: ShapeNodeRecord) => [a, { ...a, id: "e", points: [] }] },
  ])("refuses $name", async ({ nodes }) => {
    expect(joinPathNodes(await kernel(), nodes(pen("a", {}, [[0, 0], [5, 5]])))).toBeNull();
  });
});

// Mixed radii are stored as {tl, tr, br, bl}; a list and a number are read too.
describe("per-corner radii in every stored form", () => {
  const area = (c: { x: number; y: number }[]) =>
    Math.abs(c.reduce((sum, p, i) => sum + p.x * c[(i + 1) % c.length]!.y - c[(i + 1) % c.length]!.x * p.y, 0) / 2);
  const totalArea = (contours: { x: number; y: number }[][]) => contours.reduce((sum, c) => sum + area(c), 0);
  // A 20 × 20 square with the top-left and bottom-right corners rounded by 8.
  const rounded = 400 - 2 * (64 - 16 * Math.PI);
  const square = (cornerRadius: ShapeNodeRecord["cornerRadius"]): ShapeNodeRecord => ({
    id: "r", kind: "rect", x: 10, y: 10, width: 20, height: 20, cornerRadius, stroke: "#000000", strokeWidth: 2,
  });
  const forms = [
    { form: "a record", radius: { tl: 8, tr: 0, br: 8, bl: 0 } },
    { form: "a list", radius: [8, 0, 8, 0] },
  ];

  it.each(forms)("convert to path rounds only the set corners of $form", async ({ radius }) => {
    const out = convertToPathNode(await kernel(), square(radius))!;
    const points = out.points as { in: unknown; out: unknown }[];
    // Two anchors per rounded corner, one per sharp corner.
    expect(points).toHaveLength(6);
    expect(points.filter((p) => p.in || p.out)).toHaveLength(4);
  });

  it.each(forms)("the boolean outline of $form keeps its rounded corners", async ({ radius }) => {
    const k = await kernel();
    // Flattening within 0.25 of the arcs loses a little of the area; square corners would give 400.
    expect(totalArea(nodeOutline(k, square(radius)))).toBeGreaterThan(rounded - 4);
    expect(totalArea(nodeOutline(k, square(radius)))).toBeLessThan(rounded + 0.5);
    const source = { type: "rect", x: 0, y: 0, w: 20, h: 20, cornerRadius: radius };
    const node = { x: 0, y: 0, operation: "union", sources: [source, { ...source, x: 100 }] };
    const contours = booleanNodeOutline(k, node);
    expect(totalArea(contours)).toBeGreaterThan(2 * (rounded - 4));
    expect(totalArea(contours)).toBeLessThan(2 * (rounded + 0.5));
  });

  it.each(forms)("expand stroke of $form follows the rounded corners", async ({ radius }) => {
    const k = await kernel();
    // The ring's outer edge: 22 × 22, less two rounded corners of radius 8 (the
    // grown box keeps the radii), less what flattening the arcs loses.
    const outer = (node: ShapeNodeRecord) => Math.max(...nodeOutline(k, expandStrokeNode(k, node)!).map(area));
    expect(outer(square(0))).toBeCloseTo(484, 6);
    expect(outer(square(radius))).toBeGreaterThan(484 - 2 * (64 - 16 * Math.PI) - 4);
    expect(outer(square(radius))).toBeLessThan(484 - 2 * (64 - 16 * Math.PI) + 0.5);
  });

  it("a single number rounds all four corners", async () => {
    const out = convertToPathNode(await kernel(), square(8))!;
    expect(out.points).toHaveLength(8);
  });
});
