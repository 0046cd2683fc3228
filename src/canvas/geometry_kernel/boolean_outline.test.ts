import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

import { booleanNodeOutline, type BooleanNodeRecord, type BooleanSourceRecord } from "./boolean_outline";
import { loadGeometryKernel, type GeometryContour } from "./geometry_kernel";

const MODULE_DIR = fileURLToPath(new URL("../../../public/engine/", import.meta.url));
const kernel = () =>
  loadGeometryKernel({ forceScalar: true, fetchBytes: async (url) => new Uint8Array(await readFile(MODULE_DIR + basename(url))).buffer });

const area = (c: GeometryContour): number =>
  c.reduce((sum, p, i) => {
    const q = c[(i + 1) % c.length]!;
    return sum + p.x * q.y - q.x * p.y;
  }, 0) / 2;
const totalArea = (contours: GeometryContour[]) => contours.reduce((sum, c) => sum + Math.abs(area(c)), 0);
const bounds = (contours: GeometryContour[]) => {
  const xs = contours.flat().map((p) => p.x);
  const ys = contours.flat().map((p) => p.y);
  return { minX: Math.min(...xs), maxX: Math.max(...xs), minY: Math.min(...ys), maxY: Math.max(...ys) };
};

const rect = (x: number, y: number, w: number, h: number, extra: Partial<BooleanSourceRecord> = {}): BooleanSourceRecord => ({ type: "rect", x, y, w, h, ...extra });

describe("boolean node outline", () => {
  it.each([
    { operation: "union", area: 175 },
    { operation: "subtract", area: 75 },
    { operation: "intersect", area: 25 },
    { operation: "exclude", area: 150 },
    { operation: "nonsense", area: 175 }, // anything else reads as union
  ])("folds two rectangles with $operation", async ({ operation, area: expected }) => {
    const node: BooleanNodeRecord = { x: 100, y: 200, operation, sources: [rect(0, 0, 10, 10), rect(5, 5, 10, 10)] };
    const contours = booleanNodeOutline(await kernel(), node);
    expect(totalArea(contours)).toBeCloseTo(expected, 9);
    // Sources are relative to the node's corner.
    expect(bounds(contours).minX).toBeGreaterThanOrEqual(100);
    expect(bounds(contours).minY).toBeGreaterThanOrEqual(200);
  });

  it("folds left to right, places rotated sources and nests booleans", async () => {
    const k = await kernel();
    const nested: BooleanSourceRecord = {
      type: "boolean", x: 0, y: 0, w: 20, h: 20, booleanOperation: "subtract",
      booleanSources: [rect(0, 0, 20, 20), rect(5, 5, 10, 10)],
    };
    const withNested = booleanNodeOutline(k, { x: 0, y: 0, operation: "union", sources: [nested, rect(40, 0, 10, 10)] });
    // The frame with its hole (a ring turning the other way) and the square beside it.
    expect(withNested).toHaveLength(3);
    expect(withNested.reduce((sum, c) => sum + area(c), 0)).toBeCloseTo(400 - 100 + 100, 6);
    // A square rotated 45° about its centre reaches further out than its box.
    const rotated = booleanNodeOutline(k, { x: 0, y: 0, operation: "union", sources: [rect(0, 0, 10, 10, { rotation: 45 }), rect(100, 100, 1, 1)] });
    expect(bounds(rotated).minX).toBeCloseTo(5 - Math.SQRT2 * 5, 9);
    // Three sources: (A ∪ B) − C would differ from A ∪ (B − C).
    const three = booleanNodeOutline(k, { x: 0, y: 0, operation: "subtract", sources: [rect(0, 0, 30, 10), rect(0, 0, 10, 10), rect(20, 0, 10, 10)] });
    expect(totalArea(three)).toBeCloseTo(100, 9);
  });

  it("reads pen and brush path sources through their base size", async () => {
    const pen: BooleanSourceRecord = {
      type: "path", x: 0, y: 0, w: 20, h: 20, baseWidth: 10, baseHeight: 10,
      points: [{ x: 0, y: 0, in: null, out: null }, { x: 10, y: 0, in: null, out: null }, { x: 10, y: 10, in: null, out: null }, { x: 0, y: 10, in: null, out: null, close: true }],
    };
    const brush: BooleanSourceRecord = { type: "path", x: 50, y: 0, w: 10, h: 10, points: [[0, 0], [10, 0], [0, 10]] };
    const contours = booleanNodeOutline(await kernel(), { x: 0, y: 0, operation: "union", sources: [pen, brush] });
    expect(totalArea(contours)).toBeCloseTo(400 + 50, 9);
  });

  it("is cached per sources list and recomputed for a new one", async () => {
    const k = await kernel();
    const sources = [rect(0, 0, 10, 10), rect(5, 5, 10, 10)];
    const first = booleanNodeOutline(k, { x: 0, y: 0, operation: "union", sources });
    expect(booleanNodeOutline(k, { x: 0, y: 0, operation: "union", sources })).toBe(first);
    expect(booleanNodeOutline(k, { x: 0, y: 0, operation: "intersect", sources })).not.toBe(first);
    expect(booleanNodeOutline(k, { x: 0, y: 0, operation: "union", sources: [...sources] })).not.toBe(first);
  });
});

describe("boolean node outline far from the origin", () => {
  it.each([1e6, 1e11, -2e11])("folds squares at %d as it does near the origin", async (far) => {
    const node: BooleanNodeRecord = { x: far, y: far, operation: "union", sources: [rect(0, 0, 10, 10), rect(5, 5, 10, 10)] };
    const contours = booleanNodeOutline(await kernel(), node);
    expect(contours).toHaveLength(1);
    // Measured back at the origin: the shoelace sum cancels at these magnitudes.
    const local = contours.map((c) => c.map((p) => ({ x: p.x - far, y: p.y - far })));
    expect(totalArea(local)).toBeCloseTo(175, 2);
  });
});
