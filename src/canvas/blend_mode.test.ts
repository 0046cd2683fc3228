import { describe, expect, it } from "vitest";

import { cssBlendMode, normalizeBlendMode } from "./blend_mode";

describe("blend modes", () => {
  it.each([
    ["multiply", "multiply", "multiply"],
    ["normal", "source-over", "normal"],
    ["linear-dodge", "linear-dodge", "plus-lighter"],
    ["linear-burn", "linear-burn", "plus-darker"],
    ["vivid-light", "vivid-light", null],
    [42, "source-over", "normal"],
  ])("%j reads as %s and exports as %j", (value, mode, css) => {
    expect(normalizeBlendMode(value)).toBe(mode);
    expect(cssBlendMode(value)).toBe(css);
  });
});
