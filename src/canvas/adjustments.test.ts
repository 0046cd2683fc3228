import { describe, expect, it } from "vitest";

import {
  activeAdjustments,
  adjustmentStarter,
  defaultAdjustments,
  isAdjustmentActive,
  isDefaultAdjustments,
  normalizeAdjustments,
  type AdjustmentName,
} from "./adjustments";

describe("normalizeAdjustments", () => {
  it("clamps one stored value and fills every other field with its default", () => {
    const record = normalizeAdjustments({ brightness: { value: 250 } });
    expect(record.brightness).toEqual({ enabled: true, value: 100 });
    expect({ ...record, brightness: { enabled: true, value: 0 } }).toEqual(defaultAdjustments());
  });

  it.each([
    ["not a record", "bright"],
    ["null", null],
    ["a list", [1, 2]],
  ])("gives the defaults for input that is %s", (_label, raw) => {
    expect(isDefaultAdjustments(normalizeAdjustments(raw))).toBe(true);
  });

  it.each([
    ["one point gives the identity curve", [{ x: 0.5, y: 0.2 }], [{ x: 0, y: 0 }, { x: 1, y: 1 }]],
    [
      "a point within 1e-6 of the previous x replaces it",
      [{ x: 0, y: 0 }, { x: 0.5, y: 0.6 }, { x: 0.5000001, y: 0.7 }, { x: 1, y: 1 }],
      [{ x: 0, y: 0 }, { x: 0.5000001, y: 0.7 }, { x: 1, y: 1 }],
    ],
    ["points are clamped and sorted", [{ x: 1.5, y: 2 }, { x: -1, y: 0.3 }], [{ x: 0, y: 0.3 }, { x: 1, y: 1 }]],
    ["non-finite points are dropped", [{ x: 0, y: 0 }, { x: Number.NaN, y: 1 }, { x: 1, y: 1 }], [{ x: 0, y: 0 }, { x: 1, y: 1 }]],
    ["too few finite points fall back", [{ x: 0, y: 0 }, { x: "a", y: 1 }], [{ x: 0, y: 0 }, { x: 1, y: 1 }]],
  ])("curves: %s", (_label, luminance, expected) => {
    expect(normalizeAdjustments({ curves: { luminance } }).curves.luminance).toEqual(expected);
  });

  it("uses the default gradient map stops when only one stop is valid", () => {
    const map = normalizeAdjustments({ gradientMap: { enabled: true, stops: [{ color: "#ff0000", location: 0.3 }, { color: "red", location: 1 }] } }).gradientMap;
    expect(map.enabled).toBe(true);
    expect(map.stops).toEqual([{ color: "#000000", location: 0 }, { color: "#ffffff", location: 1 }]);
  });

  it("drops zero hue bands, and an empty band map becomes null", () => {
    expect(normalizeAdjustments({ hue: { bands: { reds: { h: 0, s: 0, l: 0 } } } }).hue.bands).toBeNull();
    expect(normalizeAdjustments({ hue: { bands: { reds: { h: 0, s: 0, l: 0 }, blues: { h: 500, s: 3, l: 0 } } } }).hue.bands)
      .toEqual({ blues: { h: 180, s: 3, l: 0 } });
  });

  it("keeps valid live filters, drops unknown kinds and short mask contours, and defaults the opacity", () => {
    const filters = normalizeAdjustments({
      liveFilters: [
        { kind: "warp" },
        { id: "f1", kind: "blur", opacity: "half", blendMode: "plus", mask: { contours: [[[0, 0], [1, 0]], [[0, 0], [1, 0], [1, 1]]] }, params: { value: 4 } },
      ],
    }).liveFilters;
    expect(filters).toEqual([
      { id: "f1", kind: "blur", enabled: true, opacity: 1, blendMode: "normal", mask: { contours: [[[0, 0], [1, 0], [1, 1]]] }, params: { value: 4 } },
    ]);
  });

  it("gives a live filter without an id a fresh one", () => {
    const [filter] = normalizeAdjustments({ liveFilters: [{ kind: "sepia" }] }).liveFilters;
    expect(filter?.id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it.each([
    ["a colour that is not #rrggbb", { photoFilter: { color: "orange" } }, "photoFilter", { enabled: true, color: "#f5a623", density: 0, preserveLuminosity: true }],
    ["selective colour mode", { selectiveColor: { mode: "Absolute" } }, "selectiveColor", defaultAdjustments().selectiveColor],
    ["levels gamma", { levels: { gamma: 0 } }, "levels", { ...defaultAdjustments().levels, gamma: 0.1 }],
    ["enabled coerced to a boolean", { invert: { enabled: 1 } }, "invert", { enabled: true }],
  ] as const)("normalises %s", (_label, raw, name, expected) => {
    expect(normalizeAdjustments(raw)[name]).toEqual(expected);
  });
});

describe("default detection", () => {
  it("is false for a record with an extra key or a changed nested value", () => {
    expect(isDefaultAdjustments({ ...defaultAdjustments(), extra: 1 })).toBe(false);
    const changed = defaultAdjustments();
    changed.curves.r = [{ x: 0, y: 0 }, { x: 1, y: 0.9 }];
    expect(isDefaultAdjustments(changed)).toBe(false);
    expect(isDefaultAdjustments(defaultAdjustments())).toBe(true);
  });
});

describe("active adjustments", () => {
  it("lists nothing for the defaults, though threshold holds 128", () => {
    expect(activeAdjustments(defaultAdjustments())).toEqual([]);
  });

  const every: AdjustmentName[] = [
    "brightness", "contrast", "levels", "curves", "exposure", "highlights", "shadows", "temperature", "tint", "hue",
    "saturation", "vibrance", "colorBalance", "blackAndWhite", "photoFilter", "channelMixer", "selectiveColor",
    "gradientMap", "invert", "threshold", "blur", "motionBlur", "vignette", "unsharpMask",
  ];
  it.each(every)("the starter of %s makes it active and only it", (name) => {
    expect(activeAdjustments(adjustmentStarter(defaultAdjustments(), name))).toEqual([name]);
  });

  it.each([
    ["a colourised hue", { hue: { colorize: true } }, "hue", true],
    ["a non-zero hue band", { hue: { bands: { greens: { h: 0, s: 5, l: 0 } } } }, "hue", true],
    ["a monochrome channel mixer", { channelMixer: { monochrome: true } }, "channelMixer", true],
    ["a channel mixer constant", { channelMixer: { blue: { red: 0, green: 0, blue: 100, constant: 4 } } }, "channelMixer", true],
    ["the grey row alone", { channelMixer: { gray: { red: 0, green: 0, blue: 0, constant: 0 } } }, "channelMixer", false],
    ["a straight curve with three points", { curves: { r: [{ x: 0, y: 0 }, { x: 0.5, y: 0.5005 }, { x: 1, y: 1 }] } }, "curves", false],
    ["a negative vignette (clamped to 0)", { vignette: { value: -10 } }, "vignette", false],
  ] as const)("%s", (_label, raw, name, active) => {
    expect(isAdjustmentActive(normalizeAdjustments(raw), name)).toBe(active);
  });
});
