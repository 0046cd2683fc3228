import { describe, expect, it } from "vitest";

import type { CanvasNode } from "../../canvas/nodes";
import { cachedWarpGrid, growTriangle, hasWarp, patchCells, triangleMap, warpGrid } from "./warp_mesh";

const image = (fields: Record<string, unknown>) => ({ id: "i", kind: "image", x: 0, y: 0, width: 100, height: 50, ...fields }) as unknown as CanvasNode;

function restMesh(cols: number, rows: number, move?: (p: { x: number; y: number }, col: number, row: number) => void) {
  const points = [];
  for (let row = 0; row <= rows; row++) {
    for (let col = 0; col <= cols; col++) {
      const p = { x: col / cols, y: row / rows, origU: col / cols, origV: row / rows };
      move?.(p, col, row);
      points.push(p);
    }
  }
  return { cols, rows, points };
}

describe("warp grids", () => {
  it.each([
    { scale: 0.25, cells: 12 },
    { scale: 1, cells: 12 },
    { scale: 1.5, cells: 18 },
    { scale: 2, cells: 24 },
    { scale: 4, cells: 48 },
    { scale: 9, cells: 48 },
    { scale: Number.NaN, cells: 12 },
  ])("a distort patch at view scale $scale has $cells cells a side", ({ scale, cells }) => {
    expect(patchCells(scale)).toBe(cells);
    const bent = image({ warpMesh: { ...restMesh(3, 3, (p, col, row) => col === 3 && row === 0 && (p.y = 0.2)), isCurve: true } });
    const grid = warpGrid(bent, scale)!;
    expect([grid.cols, grid.rows]).toEqual([cells, cells]);
    expect(grid.at.length).toBe(2 * (cells + 1) ** 2);
  });

  it.each([
    { case: "a mesh at rest", node: image({ warpMesh: restMesh(3, 3) }) },
    { case: "corners on the unit square", node: image({ perspectiveCorners: [{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 1, y: 1 }, { x: 0, y: 1 }] }) },
    { case: "corners within the tolerance", node: image({ perspectiveCorners: [{ x: 0.00005, y: 0 }, { x: 1, y: 0 }, { x: 1, y: 1 }, { x: 0, y: 1 }] }) },
    { case: "no warp fields", node: image({}) },
    { case: "a mesh with the wrong number of points", node: image({ warpMesh: { cols: 3, rows: 3, points: [{ x: 0.5, y: 0.5 }] } }) },
  ])("$case is no warp", ({ node }) => {
    expect(hasWarp(node)).toBe(false);
    expect(warpGrid(node, 1)).toBeNull();
  });

  it("interpolates perspective corners over 6 × 6 cells", () => {
    // The right edge squeezed to the middle half of the height.
    const node = image({ perspectiveCorners: [{ x: 0, y: 0 }, { x: 1, y: 0.25 }, { x: 1, y: 0.75 }, { x: 0, y: 1 }] });
    const grid = warpGrid(node, 1)!;
    expect([grid.cols, grid.rows]).toEqual([6, 6]);
    const point = (col: number, row: number) => [grid.at[2 * (row * 7 + col)], grid.at[2 * (row * 7 + col) + 1]];
    expect(point(6, 0)).toEqual([1, 0.25]);
    expect(point(6, 6)).toEqual([1, 0.75]);
    expect(point(3, 3)[1]).toBeCloseTo(0.5);
    expect(point(6, 3)).toEqual([1, 0.5]);
    expect(grid.uv[2 * (3 * 7 + 6)]).toBe(1);
  });

  it("draws a bicubic patch of control points at rest as the undistorted box", () => {
    // Control points a hair off their rest places still make a warp, drawn as the plain box within that hair:
    // the cubic weights reproduce straight lines.
    const node = image({ warpMesh: { ...restMesh(3, 3, (p, col, row) => col === 1 && row === 1 && (p.x += 0.001)), isCurve: true } });
    const grid = warpGrid(node, 1)!;
    for (let i = 0; i < grid.at.length; i++) expect(Math.abs(grid.at[i]! - grid.uv[i]!)).toBeLessThan(0.001);
  });

  it("keeps a puppet mesh's own points, rest positions and inactive cells", () => {
    const mesh = restMesh(4, 2, (p, col) => (p.x += col === 2 ? 0.05 : 0));
    const active = [true, false, true, true, true, true, true, false];
    const grid = warpGrid(image({ warpMesh: { ...mesh, isCurve: false, activeCells: active } }), 3)!;
    expect([grid.cols, grid.rows]).toEqual([4, 2]);
    expect(grid.at[2 * 2]).toBeCloseTo(0.55);
    expect(grid.uv[2 * 2]).toBeCloseTo(0.5);
    expect(grid.active).toEqual(active);
  });

  it("is made once per node record and cell count", () => {
    const node = image({ perspectiveCorners: [{ x: 0.1, y: 0 }, { x: 1, y: 0 }, { x: 1, y: 1 }, { x: 0, y: 1 }] });
    expect(cachedWarpGrid(node, 1)).toBe(cachedWarpGrid(node, 1));
    expect(cachedWarpGrid({ ...node } as CanvasNode, 1)).not.toBe(cachedWarpGrid(node, 1));
  });
});

describe("the triangle map", () => {
  it("takes each source corner onto its target and refuses a flat source", () => {
    const source = [0, 0, 10, 0, 0, 20];
    const target = [5, 5, 25, 15, -5, 45];
    const m = triangleMap(source, target)!;
    for (let k = 0; k < 3; k++) {
      const [x, y] = [source[2 * k]!, source[2 * k + 1]!];
      expect(m[0] * x + m[2] * y + m[4]).toBeCloseTo(target[2 * k]!);
      expect(m[1] * x + m[3] * y + m[5]).toBeCloseTo(target[2 * k + 1]!);
    }
    expect(triangleMap([0, 0, 1, 1, 2, 2], target)).toBeNull();
  });
});

describe("growing a triangle", () => {
  // The distance from a point to the line through a and b.
  const distance = (p: number[], a: number[], b: number[]) =>
    Math.abs((b[0]! - a[0]!) * (a[1]! - p[1]!) - (a[0]! - p[0]!) * (b[1]! - a[1]!)) / Math.hypot(b[0]! - a[0]!, b[1]! - a[1]!);

  it.each([
    { case: "clockwise", d: [0, 0, 10, 0, 0, 10] },
    { case: "anticlockwise", d: [0, 0, 0, 10, 10, 0] },
    { case: "wide", d: [0, 0, 40, 1, 20, 12] },
  ])("moves each edge of a $case triangle outwards by the distance", ({ d }) => {
    const g = growTriangle(d, 0.5);
    const corner = (k: number, of: number[]) => [of[2 * k]!, of[2 * k + 1]!];
    for (let k = 0; k < 3; k++) {
      const [a, b] = [corner(k, g), corner((k + 1) % 3, g)];
      // The grown edge lies 0.5 from the original edge's line, on the far side from the opposite corner.
      expect(distance(a, corner(k, d), corner((k + 1) % 3, d))).toBeCloseTo(0.5);
      expect(distance(b, corner(k, d), corner((k + 1) % 3, d))).toBeCloseTo(0.5);
      expect(distance(corner((k + 2) % 3, d), a, b)).toBeGreaterThan(distance(corner((k + 2) % 3, d), corner(k, d), corner((k + 1) % 3, d)));
    }
  });

  it("keeps a needle-sharp corner within four times the distance", () => {
    const d = [0, 0, 1000, 0, 1000, 1];
    const g = growTriangle(d, 1);
    expect(Math.hypot(g[0]!, g[1]!)).toBeLessThanOrEqual(4 + 1e-9);
  });
});
