import { describe, expect, it } from "vitest";

import { imageSourceRect, localToPage, nodeMatrix, nodePageBounds, normalizeNodeTransform, pageToLocal, pathPointToPage } from "./node_geometry";
import type { CanvasNode } from "./nodes";

function node(fields: Record<string, unknown>): CanvasNode {
  return { id: "n", kind: "rect", x: 40, y: -10, width: 120, height: 60, ...fields } as CanvasNode;
}

// A small seeded generator keeps the random points the same on every run.
function random(seed: number) {
  let s = seed >>> 0;
  return () => {
    s ^= s << 13;
    s ^= s >>> 17;
    s ^= s << 5;
    return (s >>> 0) / 4294967296;
  };
}

const transforms = [
  { label: "plain", fields: {} },
  { label: "rotated", fields: { rotation: 37 } },
  { label: "sheared", fields: { shear: -25 } },
  { label: "flipped both ways", fields: { flipH: true, flipV: true } },
  { label: "rotated, sheared and flipped", fields: { rotation: -120, shear: 60, flipH: true } },
];

describe("node transform", () => {
  it.each(transforms)("the inverse undoes the transform on random points: $label", ({ fields }) => {
    const n = node(fields);
    const next = random(7);
    for (let i = 0; i < 200; i++) {
      const lx = next() * 300 - 100;
      const ly = next() * 300 - 100;
      const page = localToPage(n, lx, ly);
      const back = pageToLocal(n, page.x, page.y);
      expect(back.x).toBeCloseTo(lx, 9);
      expect(back.y).toBeCloseTo(ly, 9);
    }
  });

  it("follows mirror, shear, then rotation about the centre", () => {
    const n = node({ x: 0, y: 0, width: 100, height: 100, rotation: 90, shear: 45, flipH: true });
    // (100, 0) is (50, −50) from the centre; mirrored (−50, −50); sheared (−100, −50); rotated 90° (50, −100).
    const p = localToPage(n, 100, 0);
    expect(p.x).toBeCloseTo(100);
    expect(p.y).toBeCloseTo(-50);
  });

  it.each([
    ["regions ignore rotation, shear and flips", { kind: "region", rotation: 45, shear: 20, flipH: true }],
    ["images ignore flips", { kind: "image", flipH: true, flipV: true }],
  ])("%s", (_label, fields) => {
    const p = localToPage(node(fields), 0, 0);
    expect(p).toEqual({ x: 40, y: -10 });
  });

  it("gives the same mapping as its matrix", () => {
    const n = node({ rotation: 15, shear: 10, flipV: true });
    const [a, b, c, d, e, f] = nodeMatrix(n);
    const p = localToPage(n, 12, 34);
    expect(a * 12 + c * 34 + e).toBeCloseTo(p.x, 9);
    expect(b * 12 + d * 34 + f).toBeCloseTo(p.y, 9);
  });
});

describe("page-space bounds", () => {
  it.each(transforms)("match the transformed corners: $label", ({ fields }) => {
    const n = node(fields);
    const corners = [[0, 0], [n.width, 0], [n.width, n.height], [0, n.height]].map(([x, y]) => localToPage(n, x!, y!));
    const xs = corners.map((p) => p.x);
    const ys = corners.map((p) => p.y);
    const b = nodePageBounds(n);
    expect(b.x).toBeCloseTo(Math.min(...xs), 9);
    expect(b.y).toBeCloseTo(Math.min(...ys), 9);
    expect(b.x + b.width).toBeCloseTo(Math.max(...xs), 9);
    expect(b.y + b.height).toBeCloseTo(Math.max(...ys), 9);
  });

  it("prefers the perspective quad, then warp controls, over the box", () => {
    const quad = [{ x: 0, y: 0 }, { x: 10, y: 2 }, { x: 12, y: 30 }, { x: -4, y: 8 }];
    expect(nodePageBounds(node({ perspectiveQuad: quad, perspectiveCorners: [{ x: 0, y: 0 }, { x: 2, y: 0 }, { x: 2, y: 2 }, { x: 0, y: 2 }] }))).toEqual({ x: -4, y: 0, width: 16, height: 30 });
    expect(nodePageBounds(node({ kind: "image", perspectiveCorners: [{ x: 0, y: 0 }, { x: 2, y: 0 }, { x: 2, y: 0.5 }, { x: 0, y: 0.5 }] }))).toEqual({ x: 40, y: -10, width: 240, height: 30 });
    expect(nodePageBounds(node({ kind: "image", warpMesh: { points: [{ x: 0.5, y: 0.5 }, { x: 1, y: 1.5 }] } }))).toEqual({ x: 100, y: 20, width: 60, height: 60 });
  });
});

describe("normalizeNodeTransform", () => {
  it.each([
    [-180, 0, 180, 0],
    [180, 0, 180, 0],
    [540, 0, 180, 0],
    [190, 0, -170, 0],
    [-190, 0, 170, 0],
    [720, 0, 0, 0],
    [0, 95, 0, 80],
    [0, -95, 0, -80],
    [Number.NaN, Infinity, 0, 0],
  ])("rotation %d and shear %d are stored as %d and %d", (rotation, shear, r, s) => {
    expect(normalizeNodeTransform({ rotation, shear })).toEqual({ rotation: r, shear: s });
  });
});

describe("paths and image crops", () => {
  it("scales stored path points by the box over the base size", () => {
    const path = node({ kind: "path", x: 10, y: 10, width: 200, height: 50, baseWidth: 100, baseHeight: 0 });
    expect(pathPointToPage(path, 50, 20)).toEqual({ x: 110, y: 30 });
  });

  it.each([
    ["no crop shows the whole picture", undefined, { x: 0, y: 0, width: 400, height: 300 }],
    ["a crop is clipped to the picture", { x: 300, y: -10, width: 200, height: 100 }, { x: 300, y: 0, width: 100, height: 90 }],
    ["a crop outside the picture shows all of it", { x: 500, y: 0, width: 10, height: 10 }, { x: 0, y: 0, width: 400, height: 300 }],
  ])("%s", (_label, crop, expected) => {
    expect(imageSourceRect(node({ kind: "image", crop }), 400, 300)).toEqual(expected);
  });
});
