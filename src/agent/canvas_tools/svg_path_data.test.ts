import { describe, expect, it } from "vitest";
import { parseSvgPath } from "./svg_path_data";

// Path data as models and files write it, read into pen anchors.

const corner = (x: number, y: number, extra: Record<string, unknown> = {}) => ({ x, y, in: null, out: null, ...extra });

describe("parseSvgPath", () => {
  it.each([
    ["a line", "M 0 0 L 100 0", [corner(0, 0), corner(100, 0)]],
    ["relative pairs after a relative move draw lines; z closes", "m10 10 20 0 0 20z", [corner(10, 10), corner(30, 10), corner(30, 30, { close: true })]],
    ["a contour drawn back onto its start keeps one anchor there", "M0 0 L10 0 L10 10 L0 0 Z", [corner(0, 0), corner(10, 0), corner(10, 10, { close: true })]],
    ["horizontal and vertical lines, absolute and relative", "M0 0 H 10 V 10 h -10", [corner(0, 0), corner(10, 0), corner(10, 10), corner(0, 10)]],
    ["a new subpath is flagged", "M0 0 L1 1 M 5 5 L 6 6", [corner(0, 0), corner(1, 1), corner(5, 5, { moveTo: true }), corner(6, 6)]],
    ["drawing on after Z starts at the closed contour's start", "M0 0 L10 10 Z L 5 0", [corner(0, 0), corner(10, 10, { close: true }), corner(0, 0, { moveTo: true }), corner(5, 0)]],
    ["an arc of zero radius is a straight segment", "M0 0 A 0 5 0 0 1 10 0", [{ x: 0, y: 0, in: null, out: [0, 0] }, { x: 10, y: 0, in: [0, 0], out: null }]],
    ["an arc to its own start adds nothing", "M3 3 A 5 5 0 0 1 3 3 L 4 4", [corner(3, 3), corner(4, 4)]],
  ])("%s", (_name, d, anchors) => {
    expect(parseSvgPath(d)).toEqual(anchors);
  });

  it("turns a quadratic into a cubic with handles two thirds of the way to its control point", () => {
    const [a, b] = parseSvgPath("M0 0 Q 30 30 60 0");
    expect(a!.out).toEqual([20, 20]);
    expect(b).toMatchObject({ x: 60, y: 0, in: [-20, 20] });
  });

  it("reflects the previous control point for S", () => {
    const anchors = parseSvgPath("M0 0 C 0 10 10 10 10 0 S 20 -10 20 0");
    expect(anchors[1]).toMatchObject({ x: 10, y: 0, in: [0, 10], out: [0, -10] });
    expect(anchors[2]).toMatchObject({ x: 20, y: 0, in: [0, -10] });
  });

  it.each([
    ["spaced flags", "M0 0 A 10 10 0 0 1 20 0"],
    ["flags written together", "M0 0a10 10 0 0120 0"],
  ])("draws a half circle from an arc with %s through its far point", (_name, d) => {
    const anchors = parseSvgPath(d);
    expect(anchors).toHaveLength(3);
    expect(anchors[1]!.x).toBeCloseTo(10, 9);
    expect(anchors[1]!.y).toBeCloseTo(-10, 9);
    expect(anchors[2]).toMatchObject({ x: 20, y: 0 });
    // A quarter circle's handle length is 4/3 · tan(π/8) of the radius.
    expect(Math.hypot(...anchors[0]!.out!)).toBeCloseTo(10 * (4 / 3) * Math.tan(Math.PI / 8), 9);
  });

  it.each([
    ["T", "M 0 0 T 10 10", "parseSvgPath: T command is not supported"],
    ["a number before any command", "10 10", "parseSvgPath: unexpected number with no active command"],
    ["a number after Z", "M0 0 L 1 1 Z 4", "parseSvgPath: unexpected number with no active command"],
    ["a missing coordinate", "M 0", "parseSvgPath: expected a number at token 2"],
    ["a word where a number goes", "M 0 0 L x", "parseSvgPath: expected a number at token 4"],
    ["S with nothing before it", "S 1 1 2 2", "parseSvgPath: S command has no anchor to attach to"],
    ["Q with nothing before it", "q 1 1 2 2", "parseSvgPath: Q command has no anchor to attach to"],
  ])("refuses %s", (_name, d, message) => {
    expect(() => parseSvgPath(d)).toThrow(message);
  });
});
