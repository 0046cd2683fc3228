import { describe, expect, it } from "vitest";
import { labelledStep, minorStep, rulerTicks, tickLabel } from "./rulers";

describe("tick steps", () => {
  it.each([
    { zoom: 8, labelled: 10, minor: 1 },
    { zoom: 2, labelled: 25, minor: 5 },
    { zoom: 1, labelled: 50, minor: 10 },
    { zoom: 0.5, labelled: 100, minor: 25 },
    { zoom: 0.2, labelled: 250, minor: 50 },
    { zoom: 0.01, labelled: 5000, minor: 1000 },
    { zoom: 0.00005, labelled: 1_000_000, minor: 250_000 },
    { zoom: 0.00001, labelled: 10_000_000, minor: 1_000_000 },
    { zoom: 1e-7, labelled: 1_000_000_000, minor: 1_000_000_000 },
  ])("at zoom $zoom labels every $labelled with minor ticks every $minor", ({ zoom, labelled, minor }) => {
    expect(labelledStep(zoom)).toBe(labelled);
    expect(minorStep(zoom)).toBe(minor);
  });
});

describe("ruler ticks", () => {
  const summary = (zoom: number, pan: number, length: number) =>
    rulerTicks(zoom, pan, length).map((t) => (t.major ? `${t.pos}:${t.label}` : t.pos));

  it.each([
    { zoom: 1, pan: 0, length: 120, expected: ["0:0", 10, 20, 30, 40, "50:50", 60, 70, 80, 90, "100:100", 110, 120] },
    { zoom: 1, pan: -25, length: 100, expected: [30, 40, "50:50", 60, 70, 80, 90, "100:100", 110, 120] },
    { zoom: 0.5, pan: 100, length: 200, expected: ["-200:-200", -175, -150, -125, "-100:-100", -75, -50, -25, "0:0", 25, 50, 75, "100:100", 125, 150, 175, "200:200"] },
    { zoom: 0.2, pan: 0, length: 220, expected: Array.from({ length: 23 }, (_, k) => (k % 5 === 0 ? `${k * 50}:${k * 50}` : k * 50)) },
    { zoom: 8, pan: -7999, length: 40, expected: ["1000:1000", 1001, 1002, 1003, 1004, 1005] },
  ])("at zoom $zoom and pan $pan over $length px", ({ zoom, pan, length, expected }) => {
    expect(summary(zoom, pan, length)).toEqual(expected);
  });

  it("gives major ticks 7 px and minor ticks 3 px, placed at their screen offset", () => {
    const ticks = rulerTicks(2, 13, 61);
    expect(ticks.map((t) => [t.offset, t.length])).toEqual([
      [3, 3],
      [13, 7],
      [23, 3],
      [33, 3],
      [43, 3],
      [53, 3],
      [63, 7],
    ]);
  });

  it.each([
    { pan: -2, kept: true },
    { pan: -2.5, kept: false },
  ])("keeps a tick 2 px before the ruler and skips one further out (pan $pan)", ({ pan, kept }) => {
    expect(rulerTicks(1, pan, 100).some((t) => t.pos === 0)).toBe(kept);
  });

  it.each([
    { pan: 0, kept: true },
    { pan: 0.5, kept: false },
  ])("keeps a tick 2 px past the ruler's end and skips one further out (pan $pan)", ({ pan, kept }) => {
    expect(rulerTicks(1, pan, 98).some((t) => t.pos === 100)).toBe(kept);
  });

  it("labels far positions exactly", () => {
    const ticks = rulerTicks(0.0001, -1e6, 300);
    expect(ticks.filter((t) => t.major).map((t) => t.label)).toEqual(Array.from({ length: 7 }, (_, j) => String(1e10 + j * 5e5)));
    expect(ticks.filter((t) => !t.major)).toHaveLength(24);
  });

  it.each([0, -1, Number.NaN, Infinity])("draws nothing at zoom %s", (zoom) => {
    expect(rulerTicks(zoom, 0, 100)).toEqual([]);
  });

  it.each([
    [-0.4, "0"],
    [-0, "0"],
    [2.5, "3"],
    [-1250.5, "-1250"],
  ])("labels %s as %s", (pos, label) => {
    expect(tickLabel(pos)).toBe(label);
  });
});
