import { describe, expect, it } from "vitest";

import { arcOutline, arcSettings, isArcEllipse, outlinePathData } from "./shape_outlines";

describe("arc outlines", () => {
  it("recognises arcs", () => {
    expect(isArcEllipse({})).toBe(false);
    expect(isArcEllipse({ arcSweep: 360 })).toBe(false);
    expect(isArcEllipse({ arcSweep: 90 })).toBe(true);
    expect(isArcEllipse({ arcInnerRadius: 0.5 })).toBe(true);
  });

  it("draws a quarter pie slice closed through the centre", () => {
    expect(outlinePathData(arcOutline(100, 50, arcSettings({ arcSweep: 90 })))).toBe(
      `M100 25 A50 25 0 0 1 ${50 + 50 * Math.cos(Math.PI / 4)} ${25 + 25 * Math.sin(Math.PI / 4)} A50 25 0 0 1 ${50 + 50 * Math.cos(Math.PI / 2)} 50 L50 25 Z`,
    );
  });

  it("draws a ring as an outer and an inner contour without the centre", () => {
    const cmds = arcOutline(100, 100, arcSettings({ arcInnerRadius: 0.5 }));
    expect(cmds.map((c) => c.type).join("")).toBe("MAALAAZ");
    expect(cmds[3]).toMatchObject({ type: "L", x: 75, y: expect.closeTo(50, 9) });
    expect(cmds.filter((c) => c.type === "A").map((c) => (c as { rx: number }).rx)).toEqual([50, 50, 25, 25]);
    expect(cmds.some((c) => c.type === "L" && c.x === 50 && c.y === 50)).toBe(false);
  });

  it("reads out-of-range arc values within their limits", () => {
    expect(arcSettings({ arcSweep: 0, arcInnerRadius: 2 })).toEqual({ start: 0, sweep: 0.01, inner: 0.99 });
  });
});
