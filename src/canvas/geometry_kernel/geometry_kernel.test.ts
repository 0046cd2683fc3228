import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

import golden from "../../../engine/geometry/testdata/geometry_golden.json";
import { answerDigest, runGoldenCase, type GeometryGolden } from "./geometry_fixture";
import {
  anchorsFromFlat,
  anchorsToFlat,
  contoursFromFlat,
  contoursToFlat,
  loadGeometryKernel,
  type GeometryAnchor,
  type GeometryContour,
  type GeometryKernel,
} from "./geometry_kernel";

const MODULE_DIR = fileURLToPath(new URL("../../../public/engine/", import.meta.url));
const fetchBytes = async (url: string): Promise<ArrayBuffer> => new Uint8Array(await readFile(MODULE_DIR + basename(url))).buffer;

const fixture = golden as GeometryGolden;
const builds = [
  { name: "SIMD", forceScalar: false },
  { name: "scalar", forceScalar: true },
] as const;

const kernelFor = (forceScalar: boolean): Promise<GeometryKernel> => loadGeometryKernel({ forceScalar, fetchBytes });

const corner = (x: number, y: number, close = false): GeometryAnchor => ({ x, y, in: null, out: null, ...(close ? { close: true } : {}) });
const square = (x: number, y: number, s: number): GeometryContour => [
  { x, y }, { x: x + s, y }, { x: x + s, y: y + s }, { x, y: y + s },
];
const area = (c: GeometryContour): number =>
  c.reduce((sum, p, i) => {
    const q = c[(i + 1) % c.length]!;
    return sum + p.x * q.y - q.x * p.y;
  }, 0) / 2;

describe("flat records", () => {
  it("round-trip anchors with their handles and flags", () => {
    const anchors: GeometryAnchor[] = [
      { x: 1, y: 2, in: [3, 4], out: null, moveTo: true },
      { x: 5, y: 6, in: null, out: [-7, 8.5], close: true },
      { x: 0, y: 0, in: [0, 0], out: [0, 0] },
    ];
    const flat = anchorsToFlat(anchors);
    expect(flat).toHaveLength(21);
    expect(anchorsFromFlat(flat)).toEqual(anchors);
  });

  it("round-trip contours with their counts", () => {
    const contours = [square(0, 0, 1), [{ x: 5, y: 5 }, { x: 6, y: 5 }, { x: 6, y: 7 }]];
    const { points, counts } = contoursToFlat(contours);
    expect(Array.from(counts)).toEqual([4, 3]);
    expect(contoursFromFlat(points, counts)).toEqual(contours);
  });
});

describe.each(builds)("the $name geometry build", ({ forceScalar }) => {
  it.each(fixture.cases.map((c) => [c.name, c] as const))("reproduces the golden digest: %s", async (_name, c) => {
    const kernel = await kernelFor(forceScalar);
    const answer = runGoldenCase(kernel, c);
    expect(answer.status).toBe(0);
    expect(await answerDigest(answer)).toBe(c.digest);
  });

  it("answers the path-operation edge cases", async () => {
    const k = await kernelFor(forceScalar);
    expect(k.shapeAnchors("rect", 100, 60)).toHaveLength(4);
    expect(k.shapeAnchors("rect", 100, 60, { topLeft: 5, topRight: 5, bottomRight: 5, bottomLeft: 5 })).toHaveLength(8);

    const box = [corner(0, 0), corner(100, 0), corner(100, 100), corner(0, 100, true)];
    const frame = { x: 0, y: 0, width: 100, height: 100 };
    expect(k.offsetPath(box, frame, -51)).toEqual({ ok: false, error: "FOLDED" });
    const outset = k.offsetPath(box, frame, 4);
    expect(outset.ok && outset.anchors.map((a) => [a.x, a.y])).toEqual([[-4, -4], [104, -4], [104, 104], [-4, 104]]);
    const spike = k.offsetPath([corner(0, 0), corner(100, 5), corner(0, 10, true)], { x: 0, y: 0, width: 100, height: 10 }, 2);
    expect(spike.ok && spike.anchors.filter((a) => a.x > 99)).toHaveLength(2);

    const capsule = k.expandPath([corner(0, 0), corner(100, 0)], false, { width: 10, cap: "round" });
    expect(capsule.anchors).toHaveLength(6);
    const bounds = k.pathBounds(capsule.anchors)!;
    expect(bounds.maxY - bounds.minY).toBeCloseTo(10, 12);

    const united = k.polygonBoolean([square(0, 0, 10)], [square(5, 5, 10)], "union");
    expect(united).toHaveLength(1);
    expect(united[0]).toHaveLength(8);
    expect(k.polygonBoolean([square(0, 0, 10)], [square(20, 0, 10)], "union")).toHaveLength(2);
    expect(k.polygonBoolean([square(0, 0, 10)], [square(-1, -1, 12)], "subtract")).toEqual([]);
  });

  it("names every offset refusal", async () => {
    const k = await kernelFor(forceScalar);
    const box = [corner(0, 0), corner(10, 0), corner(10, 10), corner(0, 10, true)];
    const frame = { x: 0, y: 0, width: 10, height: 10 };
    expect(k.offsetPath(box.map((a) => ({ ...a, close: false })), frame, 1)).toEqual({ ok: false, error: "OPEN_PATH" });
    expect(k.offsetPath([corner(0, 0), corner(1, 1, true)], frame, 1)).toEqual({ ok: false, error: "TOO_FEW_ANCHORS" });
    expect(k.offsetPath(box, frame, Number.NaN)).toEqual({ ok: false, error: "INVALID_DISTANCE" });
    expect(k.offsetPath([], frame, 1)).toEqual({ ok: false, error: "NOT_PATH" });
    expect(k.offsetPath(box, { ...frame, rotation: 15 }, 1)).toEqual({ ok: false, error: "TRANSFORMED" });
  });

  it("splits, bends and finds the nearest point on curves", async () => {
    const k = await kernelFor(forceScalar);
    const a: GeometryAnchor = { x: 0, y: 0, in: null, out: [30, -40] };
    const b: GeometryAnchor = { x: 100, y: 0, in: [-30, -40], out: null };
    const [left, middle, right] = k.splitSegment(a, b, 0.5);
    expect(middle.x).toBeCloseTo(50, 12);
    expect(middle.y).toBeCloseTo(-30, 12);
    expect(left.out).toEqual([15, -20]);
    expect(right.in).toEqual([-15, -20]);
    const hit = k.nearestOnPath([a, b], { x: 50, y: -40 })!;
    expect(hit.segment).toBe(0);
    expect(hit.t).toBeCloseTo(0.5, 1);
    const bent = k.bendSegment(corner(0, 0), corner(100, 0), 0.5, { x: 50, y: 30 })!;
    expect(bent[0].out![1]).toBeCloseTo(40, 12);
    expect(k.bendSegment(corner(0, 0), corner(100, 0), 0, { x: 50, y: 30 })).toBeNull();
  });

  it("simplifies, smooths, rebases and joins", async () => {
    const k = await kernelFor(forceScalar);
    expect(k.simplifyAnchors([corner(0, 0), corner(5, 0.1), corner(10, 0)])).toHaveLength(2);
    expect(k.simplifyAnchors([corner(0, 0), corner(10, 0)])).toBeNull();
    const smoothed = k.smoothPath([corner(0, 0), corner(10, 0), corner(40, 0)])!;
    expect(smoothed[1]!.in).toEqual([-3.3333, 0]);
    expect(k.smoothPath([corner(0, 0), corner(1, 1)])).toBeNull();
    const frame = { x: 10, y: 10, width: 100, height: 100, rotation: 30 };
    const rebased = k.rebaseAnchors([corner(-20, 0), corner(100, 0), corner(100, 100, true)], frame, 0)!;
    const before = k.anchorsToPage([corner(100, 100)], frame)[0]!;
    const after = k.anchorsToPage([rebased.anchors[2]!], rebased.frame)[0]!;
    expect(after.x).toBeCloseTo(before.x, 9);
    expect(after.y).toBeCloseTo(before.y, 9);
    expect(k.joinPaths([corner(0, 0), corner(10, 0)], [corner(11, 1), corner(20, 20)])).toHaveLength(3);
    const many = k.joinManyPaths([[corner(0, 0), corner(10, 0)], [corner(30, 0), corner(40, 0)], [corner(11, 0), corner(28.5, 0)]]);
    expect(many.map((a) => a.x)).toEqual([0, 10.5, 29.25, 40]);
  });

  it("moves a layer mask box with the origin so that it stays on the page", async () => {
    const k = await kernelFor(forceScalar);
    const frame = { x: 10, y: 10, width: 100, height: 100, rotation: 30, shear: 12, flipV: true };
    const mask = { dx: 5, dy: -8, width: 60, height: 40 };
    const rebased = k.rebaseAnchors([corner(-20, 0), corner(100, 0), corner(100, 100, true)], frame, 1, mask)!;
    expect(rebased.maskBox!.width).toBe(60);
    const corners = [[0, 0], [1, 1]] as const;
    for (const [u, v] of corners) {
      const before = k.anchorsToPage([corner(mask.dx + u * mask.width, mask.dy + v * mask.height)], frame)[0]!;
      const m = rebased.maskBox!;
      const after = k.anchorsToPage([corner(m.dx + u * m.width, m.dy + v * m.height)], rebased.frame)[0]!;
      expect(after.x).toBeCloseTo(before.x, 9);
      expect(after.y).toBeCloseTo(before.y, 9);
    }
    expect(k.rebaseAnchors([corner(0, 0), corner(5, 5)], frame, 1)!.maskBox).toBeUndefined();
  });

  it("reverses anchors and builds polyline anchors in the kernel", async () => {
    const k = await kernelFor(forceScalar);
    const reversed = k.reverseAnchors([{ x: 0, y: 0, in: null, out: [1, 2] }, { x: 5, y: 5, in: [-3, 0], out: null, close: true }]);
    expect(reversed).toEqual([{ x: 5, y: 5, in: null, out: [-3, 0] }, { x: 0, y: 0, in: [1, 2], out: null, close: true }]);
    expect(k.polylineAnchors([{ x: 1, y: 2 }, { x: 3, y: 4 }], true)).toEqual([corner(1, 2), corner(3, 4, true)]);
    expect(k.polylineAnchors([{ x: 1, y: 2 }, { x: 3, y: 4 }], false)).toEqual([corner(1, 2), corner(3, 4)]);
    expect(k.polylineAnchors([], true)).toEqual([]);
  });

  it("joins paths into the first path's rotated frame", async () => {
    const k = await kernelFor(forceScalar);
    const f1 = { x: 0, y: 0, width: 50, height: 20, baseWidth: 25, baseHeight: 20, rotation: 40, shear: -10, flipH: true };
    const f2 = { x: 70, y: 10, width: 30, height: 30 };
    const a = [corner(0, 0), { x: 25, y: 20, in: [-5, 0] as [number, number], out: null }];
    const b = [corner(0, 0), corner(30, 30)];
    const joined = k.joinFramedPaths([{ anchors: a, frame: f1 }, { anchors: b, frame: f2 }], 0.5)!;
    expect(joined.frame).toMatchObject({ rotation: 40, shear: -10, flipH: true, flipV: false });
    const expected = k.joinPaths(k.anchorsToPage(a, f1), k.anchorsToPage(b, f2));
    const placed = k.anchorsToPage(joined.anchors, joined.frame);
    expect(placed).toHaveLength(expected.length);
    placed.forEach((p, i) => {
      expect(p.x).toBeCloseTo(expected[i]!.x, 6);
      expect(p.y).toBeCloseTo(expected[i]!.y, 6);
      expect(p.in === null).toBe(expected[i]!.in === null);
      if (p.in) expect(p.in[0]).toBeCloseTo(expected[i]!.in![0], 6);
    });
    expect(k.joinFramedPaths([{ anchors: [], frame: f1 }], 0.5)).toBeNull();
  });

  it("refuses malformed input with a message and stays usable", async () => {
    const k = await kernelFor(forceScalar);
    expect(() => k.pathBounds([{ x: Number.NaN, y: 0, in: null, out: null }])).toThrow(/malformed/);
    expect(() => k.polygonBoolean([square(0, 0, 1)], [square(0, 0, 1)], "xor" as never)).toThrow(/unknown operation/);
    expect(() => k.expandPath([corner(0, 0), corner(1, 0)], false, { width: 0 })).toThrow(/malformed/);
    expect(k.pathBounds([])).toBeNull();
    // 70 000 anchors is past the engine's bound on a path.
    const tooMany = Array.from({ length: 70000 }, (_, i) => corner(i, i % 7));
    expect(() => k.pathBounds(tooMany)).toThrow(/too large/);
    expect(area(k.polygonBoolean([square(0, 0, 10)], [square(5, 0, 10)], "intersect")[0]!)).toBeCloseTo(50, 9);
  });
});
