import { describe, expect, it } from "vitest";

import { DEFAULT_TEXT_STYLE, normalizeTextShadow, normalizeTextStyle } from "./text_style";

describe("normalizeTextStyle", () => {
  it("gives the defaults for nothing", () => {
    expect(normalizeTextStyle(undefined)).toEqual(DEFAULT_TEXT_STYLE);
  });

  it.each([
    ["a line height of 40 is clamped to 3", { lineHeight: 40 }, { lineHeight: 3 }],
    ["a numeric weight reads as its text", { fontWeight: 700 }, { fontWeight: "700" }],
    ["an unknown weight is normal", { fontWeight: "heavy" }, { fontWeight: "normal" }],
    ["letter spacing is bounded", { letterSpacing: -50 }, { letterSpacing: -10 }],
    ["a box width is bounded", { boxWidth: 10000 }, { boxWidth: 8192 }],
    ["an empty outline colour is none", { stroke: " " }, { stroke: null }],
    ["an unknown case is original", { textCase: "small-caps" }, { textCase: "original" }],
    ["vertical direction is kept", { direction: "vertical" }, { direction: "vertical" }],
  ])("%s", (_label, raw, expected) => {
    expect(normalizeTextStyle(raw)).toMatchObject(expected);
  });

  it("normalises a text path and keeps its other fields", () => {
    expect(normalizeTextStyle({ textPath: { anchors: [1], startOffset: 9999, side: "left", reverse: 1 } }).textPath).toEqual({ anchors: [1], startOffset: 2000, side: "top", reverse: false });
  });

  it("fills a shadow record and clamps it", () => {
    expect(normalizeTextShadow({ enabled: true, blur: 500 })).toEqual({ enabled: true, color: "#000000", blur: 100, offsetX: 4, offsetY: 4 });
    expect(normalizeTextShadow("soft")).toBeNull();
  });
});
