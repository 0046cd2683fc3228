import { describe, expect, it } from "vitest";
import { tracePenOutline, type OutlineSink } from "./pen_outline";

// A pen layer's outline as drawing calls, recorded in the order a canvas gets them.

function traced(points: unknown, sx = 1, sy = 1): { calls: string[]; closed: boolean } {
  const calls: string[] = [];
  const sink: OutlineSink = {
    moveTo: (x, y) => void calls.push(`M ${x} ${y}`),
    lineTo: (x, y) => void calls.push(`L ${x} ${y}`),
    bezierCurveTo: (a, b, c, d, x, y) => void calls.push(`C ${a} ${b} ${c} ${d} ${x} ${y}`),
    closePath: () => void calls.push("Z"),
  };
  return { calls, closed: tracePenOutline(sink, points, sx, sy) };
}

const corner = (x: number, y: number, extra: Record<string, unknown> = {}) => ({ x, y, in: null, out: null, ...extra });

describe("pen outline", () => {
  it.each<[string, unknown, number, string[], boolean]>([
    ["an open line", [corner(0, 0), corner(100, 0)], 1, ["M 0 0", "L 100 0"], false],
    ["a curve from its handles, scaled", [{ x: 0, y: 0, in: null, out: [10, 0] }, { x: 20, y: 20, in: [0, -10], out: null }], 2, ["M 0 0", "C 20 0 40 20 40 40"], false],
    ["a closed triangle back to its start", [corner(0, 0), corner(10, 0), corner(5, 8, { close: true })], 1, ["M 0 0", "L 10 0", "L 5 8", "L 0 0", "Z"], true],
    ["two subpaths, the second from its own start", [corner(0, 0), corner(4, 0), corner(10, 10, { moveTo: true }), corner(12, 10)], 1, ["M 0 0", "L 4 0", "M 10 10", "L 12 10"], false],
    ["a closed subpath followed by an open one", [corner(0, 0), corner(4, 0, { close: true }), corner(9, 9, { moveTo: true }), corner(9, 12)], 1, ["M 0 0", "L 4 0", "L 0 0", "Z", "M 9 9", "L 9 12"], true],
    ["stored points that are no anchors", [corner(0, 0), [5, 5], { x: "1", y: 2 }, null, corner(3, 4)], 1, ["M 0 0", "L 3 4"], false],
    ["no points", undefined, 1, [], false],
  ])("%s", (_name, points, scale, calls, closed) => {
    expect(traced(points, scale, scale)).toEqual({ calls, closed });
  });

  it("draws an icon's ring closed through its start's handle, and the stroke beside it open", () => {
    const ring = [
      { x: 2, y: 12, in: [0, 5.5], out: [0, -5.5] },
      { x: 12, y: 2, in: [-5.5, 0], out: [5.5, 0] },
      { x: 22, y: 12, in: [0, -5.5], out: [0, 5.5] },
      { x: 12, y: 22, in: [5.5, 0], out: [-5.5, 0], close: true },
    ];
    expect(traced([...ring, corner(12, 6, { moveTo: true }), corner(12, 18)])).toEqual({
      calls: ["M 2 12", "C 2 6.5 6.5 2 12 2", "C 17.5 2 22 6.5 22 12", "C 22 17.5 17.5 22 12 22", "C 6.5 22 2 17.5 2 12", "Z", "M 12 6", "L 12 18"],
      closed: true,
    });
  });
});
