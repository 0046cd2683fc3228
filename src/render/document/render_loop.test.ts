import { describe, expect, it } from "vitest";
import { fitBackingStore, RenderStats } from "./render_loop";

describe("fitBackingStore", () => {
  it.each<[string, [number, number, number], [number, number], boolean]>([
    ["rounds the CSS size times the ratio", [100.4, 50.6, 2], [201, 101], true],
    ["keeps at least one pixel", [0, 0.2, 1], [1, 1], true],
    ["leaves an unchanged size alone", [10, 20, 1], [10, 20], false],
  ])("%s", (_name, [w, h, dpr], expected, resized) => {
    const canvas = { width: 10, height: 20 };
    expect(fitBackingStore(canvas, w, h, dpr)).toBe(resized);
    expect([canvas.width, canvas.height]).toEqual(expected);
  });
});

describe("RenderStats", () => {
  const frame = (clear: "full" | "partial" | "none" | "tiles", full: boolean, tiles = 0) => ({ clear, nodesPainted: 3, fullDocumentPaint: full, tilesDrawn: tiles, tilesReused: tiles * 2 });

  it("counts frames by kind and keeps frame-time percentiles", () => {
    const stats = new RenderStats();
    stats.record(frame("full", true), 10);
    stats.record(frame("partial", false), 2);
    stats.record(frame("tiles", false, 4), 1);
    stats.record(frame("none", false), 0.5);
    const s = stats.snapshot();
    expect(s).toMatchObject({ frames: 4, fullDocumentPaints: 1, partialPaints: 1, skippedFrames: 1, tilesDrawn: 4, tilesReused: 8, nodesPainted: 12 });
    expect(s.frameTimes).toEqual({ count: 4, mean: 13.5 / 4, p50: 2, p95: 10, max: 10 });
    stats.reset();
    expect(stats.snapshot().frames).toBe(0);
  });
});
