import { describe, expect, it } from "vitest";
import { createsProjectAtStart, parseStartModes } from "./start_modes";

describe("start modes", () => {
  it.each([
    ["", { embed: false, harness: false, companion: false, aiHidden: false, firstRun: false }],
    ["?embed", { embed: true, aiHidden: true }],
    ["?minimal=1", { embed: true, aiHidden: true }],
    ["?embed&ai=1", { embed: true, aiHidden: false }],
    ["?panel&ai=true", { harness: true, aiHidden: false }],
    ["?harness&ai=0", { harness: true, aiHidden: true }],
    ["?no-ai", { companion: true, aiHidden: true }],
    ["?mcp", { companion: true, embed: false }],
    ["?ai=1", { aiHidden: false }],
    ["?firstRun=1", { firstRun: true }],
    ["?firstRun=true", { firstRun: false }],
  ])("%s", (search, expected) => {
    expect(parseStartModes(search)).toMatchObject(expected);
  });

  it("creates a project at start in embed, harness and companion modes only", () => {
    expect(createsProjectAtStart(parseStartModes("?companion"))).toBe(true);
    expect(createsProjectAtStart(parseStartModes("?firstRun=1"))).toBe(false);
  });
});
