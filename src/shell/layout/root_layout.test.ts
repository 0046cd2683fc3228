import { describe, expect, it } from "vitest";
import { agentPanelState, clampSplit, isDrag, isNarrow, snapSplit, splitsVertically } from "./root_layout";

const closed = { open: false, generating: false, intentPending: false, welcomeOpen: false, browserDrawerOpen: false, aiEnabled: true };

describe("agent panel", () => {
  it.each([
    ["closed and idle", {}, { present: false, visible: false }],
    ["open", { open: true }, { present: true, visible: true }],
    ["closed while generating keeps the run", { generating: true }, { present: true, visible: false }],
    ["pending intent", { intentPending: true }, { present: true, visible: false }],
    ["welcome overlay hides it", { open: true, welcomeOpen: true }, { present: false, visible: false }],
    ["browser drawer hides it", { open: true, browserDrawerOpen: true }, { present: false, visible: false }],
    ["AI disabled", { open: true, aiEnabled: false }, { present: false, visible: false }],
  ])("%s", (_name, change, expected) => {
    expect(agentPanelState({ ...closed, ...change })).toEqual(expected);
  });
});

describe("narrow split", () => {
  it.each([
    [768, true],
    [769, false],
  ])("width %i splits: %s", (width, expected) => {
    expect(splitsVertically({ narrow: isNarrow(width), aiEnabled: true, welcomeOpen: false, browserDrawerOpen: false })).toBe(expected);
  });

  it("does not split without AI or over the welcome overlay", () => {
    expect(splitsVertically({ narrow: true, aiEnabled: false, welcomeOpen: false, browserDrawerOpen: false })).toBe(false);
    expect(splitsVertically({ narrow: true, aiEnabled: true, welcomeOpen: true, browserDrawerOpen: false })).toBe(false);
  });

  it.each([
    [64, 42],
    [56, 42],
    [69, 42],
    [55.9, 76],
    [25, 76],
    [69.5, 64],
    [75, 64],
  ])("a tap at %s%% snaps to %s%%", (from, to) => {
    expect(snapSplit(from)).toBe(to);
  });

  it.each([
    [10, 25],
    [80, 75],
    [50, 50],
    [Number.NaN, 64],
  ])("clamps %s to %s", (input, expected) => {
    expect(clampSplit(input)).toBe(expected);
  });

  it("counts pointer travel beyond 6 pixels as a drag", () => {
    expect(isDrag(6, 0)).toBe(false);
    expect(isDrag(4, 5)).toBe(true);
  });
});
