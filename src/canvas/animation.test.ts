import { describe, expect, it } from "vitest";

import { easeProgress, normalizeAnimations, normalizeTimeline, sampleTrack } from "./animation";

describe("keyframes", () => {
  it("merges tracks of one property and drops invalid keyframes", () => {
    expect(normalizeAnimations([
      { property: "width", keyframes: [{ time: 0, value: -5 }, { time: -1, value: 2 }] },
      { property: "width", keyframes: [{ time: 2, value: 10, easing: "cubic-bezier(0.2, 3, 0.4, 1)" }] },
    ])).toEqual([{ property: "width", keyframes: [{ time: 0, value: 1, easing: "linear" }, { time: 2, value: 10, easing: "linear" }] }]);
  });

  it("keeps a hold value until the next keyframe and eases between others", () => {
    const [track] = normalizeAnimations([{ property: "x", keyframes: [{ time: 0, value: 0, easing: "hold" }, { time: 1, value: 10, easing: "ease-in" }, { time: 2, value: 20 }] }]);
    expect(sampleTrack(track!, 0.99)).toBe(0);
    expect(sampleTrack(track!, 1)).toBe(10);
    expect(sampleTrack(track!, 1.5)).toBe(12.5);
    expect(sampleTrack(track!, 9)).toBe(20);
  });

  it.each([
    ["ease-out", 0.5, 0.75],
    ["ease-in-out", 0.25, 0.125],
    ["ease-in-out", 0.75, 0.875],
    ["cubic-bezier(0, 0, 1, 1)", 0.3, 0.3],
  ])("%s at %d is %d", (easing, p, expected) => {
    expect(easeProgress(p, easing)).toBeCloseTo(expected, 5);
  });

  it("stretches the timeline to the latest keyframe", () => {
    expect(normalizeTimeline({ duration: 2, fps: 12, loop: "yes" }, [{ animations: [{ property: "x", keyframes: [{ time: 7, value: 0 }] }] }])).toEqual({ duration: 7, fps: 12 });
  });
});
