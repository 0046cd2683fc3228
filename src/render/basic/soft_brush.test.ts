import { describe, expect, it } from "vitest";
import type { CanvasNode } from "../../canvas/nodes";
import { dabColour, dabPlaces, dabStops, isSoftBrushPath, type BrushPoint } from "./soft_brush";

const pt = (x: number, y: number, pressure = 0.5): BrushPoint => ({ x, y, pressure });
const brush = (hardness: unknown): CanvasNode => ({ id: "b", kind: "path", x: 0, y: 0, width: 100, height: 100, hardness }) as CanvasNode;

describe("soft brush paths", () => {
  it.each([
    ["hard, every pressure 0.5", 1, [pt(0, 0), pt(10, 0)], false],
    ["hardness below 1", 0.6, [pt(0, 0), pt(10, 0)], true],
    ["one point pressed harder", 1, [pt(0, 0), pt(5, 0, 0.7), pt(10, 0)], true],
    ["no hardness stored reads as hard", undefined, [pt(0, 0), pt(10, 0)], false],
  ])("%s: soft is %s", (_name, hardness, points, soft) => {
    expect(isSoftBrushPath(brush(hardness), points)).toBe(soft);
  });

  it("a dab of hardness 1 is a hard disc; softer ones fall by a smoothstep from the hardness to nothing at the edge", () => {
    expect(dabStops(1)).toEqual([[0, 1], [1, 1], [1, 0]]);
    const stops = dabStops(0.5);
    expect(stops).toHaveLength(9);
    expect(stops[0]).toEqual([0, 1]);
    expect(stops[8]).toEqual([1, 0]);
    // Halfway between the hardness and the edge (o = 0.75, e = 0.5) the alpha is a half.
    expect(stops[4]![0]).toBeCloseTo(0.75, 12);
    expect(stops[4]![1]).toBeCloseTo(0.5, 12);
    for (let i = 1; i < stops.length; i++) expect(stops[i]![1]).toBeLessThan(stops[i - 1]![1]);
  });

  it.each([
    ["#f00", 0.5, "rgba(255, 0, 0, 0.5)"],
    ["#12abEF", 1, "rgba(18, 171, 239, 1)"],
    ["hsl(0 100% 50%)", 0.5, "hsl(0 100% 50%)"],
    ["#ff0000", 0, "transparent"],
  ])("the dab colour of %s at alpha %s is %s", (colour, alpha, expected) => {
    expect(dabColour(colour, alpha)).toBe(expected);
  });

  it("a path of one point is one dab", () => {
    expect(dabPlaces([pt(3, 4, 0.9)], 2)).toEqual([{ x: 3, y: 4, pressure: 0.9 }]);
  });

  it("a straight line gets a dab at each end and one every spacing between, the pressure running from end to end", () => {
    const places = dabPlaces([pt(0, 0, 0), pt(100, 0, 1)], 10);
    expect(places[0]).toEqual({ x: 0, y: 0, pressure: 0 });
    expect(places[places.length - 1]).toEqual({ x: 100, y: 0, pressure: 1 });
    const between = places.slice(1, -1);
    expect(between.map((p) => Math.round(p.x * 1e6) / 1e6)).toEqual([10, 20, 30, 40, 50, 60, 70, 80, 90, 100]);
    // The pressure runs evenly from the first point's to the last's, without a jump at the midpoint.
    for (const p of between) {
      expect(p.y).toBeCloseTo(0, 12);
      expect(p.pressure).toBeCloseTo(p.x / 100, 9);
    }
  });

  it("an inner point pressed harder widens the line around it, and the pressure has no jump where pieces meet", () => {
    const places = dabPlaces([pt(0, 0, 0.5), pt(50, 0, 1), pt(100, 0, 0.5)], 1);
    const near = (x: number) => places.reduce((best, p) => (Math.abs(p.x - x) < Math.abs(best.x - x) ? p : best));
    expect(near(50).pressure).toBeCloseTo(0.875, 2);
    expect(near(25).pressure).toBeCloseTo(0.75, 2);
    expect(near(75).pressure).toBeCloseTo(0.75, 2);
    for (let i = 1; i < places.length; i++) expect(Math.abs(places[i]!.pressure - places[i - 1]!.pressure)).toBeLessThan(0.03);
  });

  it("the spacing carries over from one piece to the next along a bend, and never drops below one unit", () => {
    const places = dabPlaces([pt(0, 0), pt(40, 0), pt(40, 40)], 7);
    for (let i = 2; i < places.length - 1; i++) {
      // Consecutive dabs lie at most the spacing apart along the line, so no straight gap is longer.
      expect(Math.hypot(places[i]!.x - places[i - 1]!.x, places[i]!.y - places[i - 1]!.y)).toBeLessThanOrEqual(7 + 1e-9);
    }
    // Around the corner the line is the quadratic through (40, 0): it passes (35, 5) at its middle.
    expect(places.some((p) => Math.abs(p.x - p.y - 30) < 4 && p.x > 30 && p.y < 10)).toBe(true);
    // A spacing below one unit acts as one: 10.5 units hold dabs at 1 … 10 between the two ends.
    const fine = dabPlaces([pt(0, 0), pt(10.5, 0)], 0.01);
    expect(fine.slice(1, -1).map((p) => Math.round(p.x * 1e6) / 1e6)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
  });
});
