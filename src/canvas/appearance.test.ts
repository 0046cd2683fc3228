import { describe, expect, it } from "vitest";

import { cssBlendMode, normalizeBlendMode } from "./blend_mode";
import { normalizeCornerRadius, resolveCornerRadii, strokeAdjustedRadii } from "./corner_radius";
import { normalizeEffects } from "./effects";
import { fillKind, imagePlacement, paintList, writePaintList } from "./paint";
import { dashPattern, strokeStyle, widthProfileFactor } from "./stroke";
import { dozazeTexturePaint, parseTexturePaint } from "./texture_paint";

describe("paint kinds, in their order of recognition", () => {
  it.each([
    [dozazeTexturePaint({ pattern: "grid" }), "texture"],
    ["data:image/png;base64,AAAA", "image"],
    ["BLOB:http://x/1", "image"],
    ["HTTPS://example.test/a.png", "image"],
    ["file:///tmp/a.png", "image"],
    ["Linear-Gradient(90deg, red, blue)", "gradient"],
    ["conic-gradient(from 0deg, red, blue)", "gradient"],
    ["#ff0000", "solid"],
    ["rgba(0,0,0,0.5)", "solid"],
    ["transparent", "solid"],
  ])("%s is %s", (paint, kind) => {
    expect(fillKind(paint)).toBe(kind);
  });

  it("reads texture settings back, clamped", () => {
    expect(parseTexturePaint(dozazeTexturePaint({ pattern: "lines", color: "#112233", scale: 1000 }))).toEqual({ pattern: "lines", color: "#112233", scale: 400 });
    expect(parseTexturePaint("#ffffff")).toBeNull();
  });
});

describe("paint lists", () => {
  it("builds one entry from the single fields when a node has no list", () => {
    expect(paintList({ id: "n1", fill: "#ff0000", fillOpacity: 0.5, fillHidden: true, fillBlendMode: "multiply" })).toEqual([
      { id: "n1-paint-0", fill: "#ff0000", opacity: 0.5, visible: false, blendMode: "multiply" },
    ]);
  });

  it("names entries without ids after the node and mirrors the first into the single fields", () => {
    const list = paintList({ fills: [{ fill: "#000000", visible: false, opacity: 7 }, { id: "b", fill: "#ffffff", blendMode: "bogus" }] });
    expect(list.map((e) => [e.id, e.opacity, e.blendMode])).toEqual([["fill-paint-0", 1, "source-over"], ["b", 1, "source-over"]]);
    expect(writePaintList(list)).toMatchObject({ fill: "#000000", fillOpacity: 1, fillHidden: true, fillBlendMode: "source-over" });
    expect(writePaintList([])).toMatchObject({ fills: [], fill: "transparent", fillHidden: false });
  });

  it.each([
    ["fill", { scaleX: 2, offsetX: 0, offsetY: -50 }],
    ["fit", { scaleX: 1, offsetX: 50, offsetY: 0 }],
    ["tile", { scaleX: 0.5, offsetX: 0, repeat: true }],
  ])("places an image by %s", (mode, expected) => {
    expect(imagePlacement(mode, 0.5, { width: 200, height: 100 }, { width: 100, height: 100 })).toMatchObject(expected);
  });
});

describe("corner radii", () => {
  it.each([
    [{ tl: 10, tr: 10, br: 10, bl: 10 }, 10],
    [{ tl: 10, tr: -1, br: Number.NaN, bl: 3 }, { tl: 10, tr: 0, br: 0, bl: 3 }],
    [-4, 0],
    ["8", 0],
  ])("normalises %j to %j", (value, expected) => {
    expect(normalizeCornerRadius(value)).toEqual(expected);
  });

  it.each([
    ["80 on 100 × 50 is 25 everywhere", 80, 100, 50, [25, 25, 25, 25]],
    ["uneven radii scale together", { tl: 40, tr: 40, br: 0, bl: 0 }, 60, 200, [30, 30, 0, 0]],
    ["corners sharing a side fit the side", { tl: 50, tr: 0, br: 0, bl: 30 }, 200, 60, [30, 0, 0, 30]],
  ] as const)("%s", (_label, radius, w, h, expected) => {
    const r = resolveCornerRadii(radius, w, h);
    expect(r.asArray.map((v) => Math.round(v * 1000) / 1000)).toEqual(expected);
  });

  it("reports uniform radii and adjusts them for stroke alignment", () => {
    const r = resolveCornerRadii(12, 100, 100);
    expect([r.isUniform, r.uniformRadius]).toEqual([true, 12]);
    expect(strokeAdjustedRadii({ tl: 12, tr: 0, br: 2, bl: 12 }, "inside", 6).asArray).toEqual([9, 0, 0, 9]);
    expect(strokeAdjustedRadii({ tl: 12, tr: 0, br: 2, bl: 12 }, "outside", 6).asArray).toEqual([15, 0, 5, 15]);
  });
});

describe("strokes and dashes", () => {
  it.each([
    ["dashed", 2, [6, 4]],
    ["dotted", 0, [0, 2]],
    [[4], 1, [4, 4]],
    [[4, -1, Number.NaN, 2, 1], 1, [4, 2, 1, 4, 2, 1]],
    [[], 1, []],
    ["solid", 3, []],
  ] as const)("%j at width %d draws %j", (dash, width, expected) => {
    expect(dashPattern(dash, width)).toEqual(expected);
  });

  it("always gives dotted strokes round caps and uses the per-kind defaults", () => {
    expect(strokeStyle({ kind: "path", strokeDash: "dotted", strokeCap: "butt" }).cap).toBe("round");
    expect(strokeStyle({ kind: "rect" })).toEqual({ cap: "round", join: "miter", dash: "solid", miterLimit: 4, align: "inside", profile: "uniform" });
    expect(strokeStyle({ kind: "path", strokeMiterLimit: 0.5 })).toMatchObject({ join: "round", align: "center", miterLimit: 4 });
  });

  it.each([
    ["uniform", 0.3, 1],
    ["taperIn", 0, 0],
    ["taperIn", 0.5, 0.5],
    ["taperOut", 0, 1],
    ["taperBoth", 0.5, 1],
    ["taperBoth", 1, 0],
  ])("%s at %d is %d", (profile, t, factor) => {
    expect(widthProfileFactor(profile, t)).toBeCloseTo(factor, 10);
  });
});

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

describe("effects", () => {
  it("drops null members, fills and clamps the rest, and gives null when nothing remains", () => {
    expect(normalizeEffects({ shadow: null })).toBeNull();
    expect(normalizeEffects("glow")).toBeNull();
    const effects = normalizeEffects({ shadow: { blur: "250", offsetX: Number.NaN, color: "" }, texture: { seed: 12.6 }, stroke: { position: "middle" } });
    expect(effects).toEqual({
      shadow: { enabled: true, color: "#000000", blur: 100, offsetX: 4, offsetY: 4, spread: 0, opacity: 80 },
      texture: { enabled: true, color: "#808080", secondaryColor: null, opacity: 0.18, density: 0.5, size: 2, seed: 13, blendMode: "overlay" },
      stroke: { enabled: true, color: "#000000", width: 2, position: "center", opacity: 100 },
    });
  });

  it("sorts gradient overlay stops and falls back to black to white", () => {
    expect(normalizeEffects({ gradientOverlay: { stops: [{ color: "#ff0000", location: 1 }, { color: "#00ff00", location: 0.2 }] } })?.gradientOverlay?.stops)
      .toEqual([{ color: "#00ff00", location: 0.2 }, { color: "#ff0000", location: 1 }]);
    expect(normalizeEffects({ gradientOverlay: {} })?.gradientOverlay?.stops).toEqual([{ color: "#000000", location: 0 }, { color: "#ffffff", location: 1 }]);
  });
});
