import { describe, expect, it } from "vitest";
import { hslToRgb, hsvToRgb, paintColour, parseColourEntry, readColourEntry, rgbToHsl, rgbToHsv, toHex6, withRecentColour, RECENT_COLOURS_LIMIT } from "./colour_entry";

describe("typed colours", () => {
  it.each([
    ["#f80", { r: 255, g: 136, b: 0, a: 1 }],
    ["f80", { r: 255, g: 136, b: 0, a: 1 }],
    ["#f808", { r: 255, g: 136, b: 0, a: 136 / 255 }],
    ["#3B82F6", { r: 59, g: 130, b: 246, a: 1 }],
    ["3b82f680", { r: 59, g: 130, b: 246, a: 128 / 255 }],
    ["rgb(10, 20, 30)", { r: 10, g: 20, b: 30, a: 1 }],
    ["rgba(10,20,30,0.5)", { r: 10, g: 20, b: 30, a: 0.5 }],
    ["rgb(10 20 30 / 50%)", { r: 10, g: 20, b: 30, a: 0.5 }],
    ["rgb(100%, 0%, 50%)", { r: 255, g: 0, b: 128, a: 1 }],
    ["hsl(0, 100%, 50%)", { r: 255, g: 0, b: 0, a: 1 }],
    ["hsl(120deg 100% 25%)", { r: 0, g: 128, b: 0, a: 1 }],
    ["hsla(240, 100%, 50%, 0.25)", { r: 0, g: 0, b: 255, a: 0.25 }],
    // Out of range: clamped to what can be stored.
    ["rgb(300, -5, 20)", { r: 255, g: 0, b: 20, a: 1 }],
    ["rgba(0, 0, 0, 7)", { r: 0, g: 0, b: 0, a: 1 }],
    ["hsl(480, 150%, 50%)", { r: 0, g: 255, b: 0, a: 1 }],
    ["hsl(-120, 100%, 50%)", { r: 0, g: 0, b: 255, a: 1 }],
  ])("%s reads as %o", (text, expected) => {
    const colour = parseColourEntry(text)!;
    expect(colour.r).toBe(expected.r);
    expect(colour.g).toBe(expected.g);
    expect(colour.b).toBe(expected.b);
    expect(colour.a).toBeCloseTo(expected.a, 6);
  });

  it.each(["", "#12", "#12345", "#1234567", "#ggg", "rgb(1, 2)", "rgb(a, b, c)", "cmyk(1,2,3,4)", "hsl(1,2,3,4,5)", "red-ish"])("%j is refused", (text) => {
    expect(parseColourEntry(text)).toBeNull();
  });

  it("writes the stored six-digit form, clamping channels", () => {
    expect(toHex6({ r: 255, g: 136, b: 0 })).toBe("#ff8800");
    expect(toHex6({ r: 300, g: -3, b: 15.6 })).toBe("#ff0010");
  });

  it("reads stored paints; gradients and images are not colours", () => {
    expect(paintColour("transparent")).toEqual({ r: 0, g: 0, b: 0, a: 0 });
    expect(paintColour("#999999")).toEqual({ r: 153, g: 153, b: 153, a: 1 });
    expect(paintColour("linear-gradient(90deg, #000 0%, #fff 100%)")).toBeNull();
    expect(paintColour("data:image/png;base64,AAAA")).toBeNull();
    expect(paintColour(7)).toBeNull();
  });
});

it.each([
  ["#f80", false],
  ["#f808", true],
  ["ff880080", true],
  ["rgb(1, 2, 3)", false],
  ["rgba(1, 2, 3, 0.5)", true],
  ["hsl(1 2% 3% / 40%)", true],
])("%s names an alpha: %s", (text, given) => {
  expect(readColourEntry(text)?.alphaGiven).toBe(given);
});

describe("colour models round trip through RGB", () => {
  it.each([
    [0, 0, 0],
    [255, 255, 255],
    [59, 130, 246],
    [200, 30, 90],
    [12, 240, 17],
    [128, 128, 0],
  ])("rgb(%i, %i, %i)", (r, g, b) => {
    const hsv = rgbToHsv({ r, g, b });
    expect(hsvToRgb(hsv)).toEqual({ r, g, b });
    const hsl = rgbToHsl({ r, g, b });
    expect(hslToRgb(hsl.h, hsl.s, hsl.l)).toEqual({ r, g, b });
  });
});

describe("recent colours", () => {
  it("puts the newest first, keeps each colour once and keeps the limit", () => {
    let recent: string[] = [];
    for (let i = 0; i < RECENT_COLOURS_LIMIT + 3; i++) recent = withRecentColour(recent, toHex6({ r: i, g: 0, b: 0 }));
    recent = withRecentColour(recent, "#05000" + "0".toUpperCase());
    expect(recent).toHaveLength(RECENT_COLOURS_LIMIT);
    expect(recent[0]).toBe("#050000");
    expect(recent.filter((c) => c === "#050000")).toHaveLength(1);
  });
});
