import { describe, expect, it } from "vitest";

import { exportPresetFileName, exportPresetQuality, normalizeExportPresets } from "./export_presets";

describe("export presets", () => {
  it("keeps at most four record entries and normalises each", () => {
    const presets = normalizeExportPresets([
      "png",
      { id: "a", type: "image/gif", scale: 4, suffix: "x".repeat(40), transparent: true, quality: 0.5 },
      { type: "image/jpeg", scale: 2, quality: 0.8, transparent: false },
      { id: "c" },
      { id: "d" },
    ]);
    expect(presets).toHaveLength(3);
    expect(presets[0]).toEqual({ id: "a", type: "image/png", scale: 1, suffix: "x".repeat(32) });
    expect(presets[1]).toMatchObject({ type: "image/jpeg", scale: 2, transparent: false, quality: "0.8" });
    expect(presets[1]!.id).toMatch(/^preset-\d+$/);
  });

  it.each([
    [{ id: "p", type: "image/png", scale: 2, suffix: " hero " } as const, "  Card ", 1, "Card-hero@2x.png"],
    [{ id: "p", type: "image/jpeg", scale: 1, suffix: "" } as const, "", 3, "export-3@1x.jpg"],
    [{ id: "p", type: "image/webp", scale: 3, suffix: "  " } as const, undefined, 1, "export@3x.webp"],
  ])("names the download %#", (preset, name, count, expected) => {
    expect(exportPresetFileName(preset, name, count)).toBe(expected);
  });

  it("uses quality 0.92 unless the preset gives one", () => {
    expect(exportPresetQuality({ id: "p", type: "image/jpeg", scale: 1, suffix: "" })).toBe(0.92);
    expect(exportPresetQuality({ id: "p", type: "image/jpeg", scale: 1, suffix: "", quality: "0.6" })).toBe(0.6);
  });
});
