import { describe, expect, it } from "vitest";

import {
  formatGradientPaint,
  gradientDrawing,
  insertGradientStop,
  normalizeGradientAngle,
  normalizeGradientStops,
  parseGradientPaint,
  parseStopColour,
  suggestStopPosition,
  type GradientStop,
} from "./gradient";
import { dozazeMeshGradient, MESH_PRESETS, parseMeshGradient } from "./mesh_gradient";
import { fillKind } from "./paint";

const bw: GradientStop[] = [
  { color: "#000000", opacity: 100, position: 0 },
  { color: "#FFFFFF", opacity: 100, position: 100 },
];

describe("stop colours", () => {
  it.each([
    ["#abc", "#AABBCC", 100],
    ["#aabbcc80", "#AABBCC", 50],
    ["#abc8", "#AABBCC", 53],
    ["#123456", "#123456", 100],
    ["rgba(300, 0, 16, 0.5)", "#FF0010", 50],
    ["rgb(1 2 3)", "#010203", 100],
    ["red", "#FFFFFF", 100],
  ])("%s reads as %s at %i", (text, color, opacity) => {
    expect(parseStopColour(text)).toEqual({ color, opacity });
  });
});

describe("stops", () => {
  it("inserts a stop at 25 between black and white as #404040", () => {
    const { stops, insertedIndex } = insertGradientStop(bw, 25);
    expect(insertedIndex).toBe(1);
    expect(stops[1]).toEqual({ color: "#404040", opacity: 100, position: 25 });
    expect(stops).toHaveLength(3);
  });

  it.each([
    ["before the first stop", -10, 0, "#000000"],
    ["beyond the last stop", 140, 100, "#FFFFFF"],
  ])("clamps a position %s to the ends", (_label, position, at, color) => {
    const { stops, insertedIndex } = insertGradientStop(bw, position);
    expect(stops[insertedIndex]).toEqual({ color, opacity: 100, position: at });
    expect(stops.map((s) => s.position)).toEqual([0, at, 100].sort((a, b) => a - b));
  });

  it("normalises stops: sorted, clamped, invalid colours white, fewer than two replaced", () => {
    expect(normalizeGradientStops([{ color: "#00ff00", opacity: 150, position: 80 }, { color: "blue", opacity: 10.456, position: -5 }])).toEqual([
      { color: "#FFFFFF", opacity: 10.46, position: 0 },
      { color: "#00FF00", opacity: 100, position: 80 },
    ]);
    expect(normalizeGradientStops([{ color: "#000000", position: 0 }])).toEqual([
      { color: "#FFFFFF", opacity: 100, position: 0 },
      { color: "#A651FF", opacity: 100, position: 100 },
    ]);
  });

  it.each([
    [[0, 100], 50],
    [[0, 10, 60, 100], 35],
    [[0, 40, 80, 100], 20],
    [[0], 50],
  ])("suggests the middle of the widest gap of %j: %d", (positions, expected) => {
    expect(suggestStopPosition(positions.map((position) => ({ color: "#000000", opacity: 100, position })))).toBe(expected);
  });

  it.each([
    [45, "45deg"],
    [400, "360deg"],
    ["90deg", "90deg"],
    ["up", null],
  ])("angle input %j gives %j", (value, expected) => {
    expect(normalizeGradientAngle(value)).toBe(expected);
  });
});

describe("gradient strings", () => {
  it("writes a linear gradient without a comment at the default centre, with one elsewhere", () => {
    const stops = [{ color: "#FF0000", opacity: 50, position: 0 }, { color: "#0000FF", opacity: 100, position: 100 }];
    expect(formatGradientPaint("linear", "90deg", stops)).toBe("linear-gradient(90deg, #FF000080 0%, #0000FF 100%)");
    expect(formatGradientPaint("linear", "90deg", stops, { centerX: 30, centerY: 70 })).toBe(
      "linear-gradient(90deg, #FF000080 0%, #0000FF 100%) /* qel-gradient-center: 30% 70% */",
    );
  });

  it.each([
    ["linear", "45deg", { centerX: 30, centerY: 70, width: 100, height: 100 }],
    ["linear", "135deg", { centerX: 30, centerY: 40, width: 100, height: 100, startX: 10, startY: 20, endX: 50, endY: 60 }],
    ["radial", "135deg", { centerX: 20, centerY: 80, width: 60, height: 140 }],
    ["angular", "30deg", { centerX: 40, centerY: 60, width: 100, height: 100 }],
    ["diamond", "15deg", { centerX: 45, centerY: 55, width: 80, height: 120 }],
  ] as const)("a %s gradient reads back as written", (type, angle, geometry) => {
    const stops = [
      { color: "#112233", opacity: 40, position: 0 },
      { color: "#445566", opacity: 100, position: 35.5 },
      { color: "#778899", opacity: 100, position: 100 },
    ];
    const paint = formatGradientPaint(type, angle, stops, geometry);
    expect(fillKind(paint)).toBe("gradient");
    expect(parseGradientPaint(paint)).toEqual({ type, angle, stops, geometry });
  });

  it("parses a one-stop list into that stop plus the default second stop", () => {
    expect(parseGradientPaint("linear-gradient(90deg, #123456 10%)").stops).toEqual([
      { color: "#123456", opacity: 100, position: 10 },
      { color: "#A651FF", opacity: 100, position: 100 },
    ]);
  });

  it("spreads stops without positions evenly and keeps rgba() stops whole", () => {
    const g = parseGradientPaint("linear-gradient(to right, rgba(0, 0, 0, 0.25), #fff, #000)");
    expect(g.angle).toBe("to right");
    expect(g.stops).toEqual([
      { color: "#000000", opacity: 25, position: 0 },
      { color: "#FFFFFF", opacity: 100, position: 50 },
      { color: "#000000", opacity: 100, position: 100 },
    ]);
  });

  it("reads colours and images as solid, never as a gradient", () => {
    expect(parseGradientPaint("#ff0000").type).toBe("solid");
    expect(parseGradientPaint("https://example.test/a.png").type).toBe("solid");
  });

  it("writes and reads mesh gradients, falling back to aurora", () => {
    const points = MESH_PRESETS.sunset.map((p) => ({ ...p }));
    const paint = dozazeMeshGradient({ points, blur: 200 });
    expect(fillKind(paint)).toBe("gradient");
    expect(parseMeshGradient(paint)).toEqual({ type: "mesh", points, blur: 100 });
    expect(parseMeshGradient(dozazeMeshGradient({ points: [points[0]] }))?.points).toEqual(MESH_PRESETS.aurora);
    expect(parseGradientPaint(paint).type).toBe("mesh");
  });
});

describe("drawing geometry", () => {
  it("runs a 90deg linear gradient left to right across the box through its centre", () => {
    const d = gradientDrawing("linear-gradient(90deg, #000000 0%, #FFFFFF 100%)", { x: 10, y: 20, width: 100, height: 0 }, 0.5);
    expect(d?.type).toBe("linear");
    expect(d?.x0).toBeCloseTo(10);
    expect(d?.x1).toBeCloseTo(110);
    expect(d?.y0).toBeCloseTo(20);
    expect(d?.stops.map((s) => s.alpha)).toEqual([0.5, 0.5]);
  });

  it("gives radial radii of at least 1 and returns the cached plan for the same key", () => {
    const paint = formatGradientPaint("radial", null, bw, { centerX: 50, centerY: 50, width: 0, height: 100 });
    const a = gradientDrawing(paint, { x: 0, y: 0, width: 200, height: 100 });
    expect(a?.rx).toBe(1);
    expect(a?.ry).toBe(50);
    expect(gradientDrawing(paint, { x: 0, y: 0, width: 200, height: 100 })).toBe(a);
  });
});
