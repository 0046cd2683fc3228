import { describe, expect, it } from "vitest";
import type { ExportPreset } from "../../canvas/export_presets";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { presetFileName, presetRequest, selectionPresets, withPresetFromChoices } from "./layer_presets";

// Presets as the export dialog runs them: which layer's presets it shows, the
// request and file name of each, and presets taken from the dialog's choices.

const preset = (fields: Partial<ExportPreset> = {}): ExportPreset => ({ id: "p", type: "image/png", scale: 2, suffix: "", ...fields });
const layer = (id: string, fields: Partial<CanvasNode> = {}): CanvasNode => ({ id, kind: "rect", x: 0, y: 0, width: 10, height: 10, ...fields }) as CanvasNode;
const doc = (nodes: CanvasNode[]): CanvasDocument => ({ version: 2, width: 100, height: 100, backgroundColor: "#ffffff", nodes });
const bytes = (text: string) => new TextEncoder().encode(text).length;

describe("preset file names", () => {
  it.each([
    ["a plain name", preset({ suffix: "hero" }), "Card", 1, "Card-hero@2x.png"],
    ["several layers", preset({ type: "image/jpeg", scale: 1 }), "Card", 3, "Card-3@1x.jpg"],
    ["no name", preset({ type: "image/webp", scale: 3 }), "  ", 1, "export@3x.webp"],
    ["path separators never reach the file system", preset(), "../../etc/passwd", 1, ".._.._etc_passwd@2x.png"],
    ["a device name", preset(), "CON", 1, "_CON@2x.png"],
    ["control characters", preset({ suffix: "a\u0007b" }), "x\u0000y", 1, "x_y-a_b@2x.png"],
  ])("%s", (_label, p, name, count, expected) => {
    expect(presetFileName(p, name, count)).toBe(expected);
  });

  it("a long name is cut so that the scale and extension stay, within 120 bytes", () => {
    const name = presetFileName(preset({ suffix: "hero" }), "é".repeat(200), 1);
    expect(name.endsWith("@2x.png")).toBe(true);
    expect(bytes(name)).toBeLessThanOrEqual(120);
    expect(name.startsWith("éé")).toBe(true);
  });
});

describe("the selection's presets", () => {
  it("come from the first selected layer that has any, counting every selected layer", () => {
    const page = doc([layer("a"), layer("b", { exportPresets: [preset({ id: "b1" })] }), layer("c", { exportPresets: [preset({ id: "c1" })] })]);
    const found = selectionPresets(page, ["a", "c", "b"]);
    expect(found?.layer.id).toBe("c");
    expect(found?.presets.map((p) => p.id)).toEqual(["c1"]);
    expect(found?.count).toBe(3);
  });

  it("are none when no selected layer has presets or the ids are unknown", () => {
    expect(selectionPresets(doc([layer("a")]), ["a", "gone"])).toBeNull();
  });

  it.each([
    ["PNG keeps transparency unless the preset turns it off", preset(), { format: "png", scale: 2, quality: 0.92, transparent: true }],
    ["PNG opaque", preset({ transparent: false }), { format: "png", transparent: false }],
    ["JPEG is always opaque, quality from the preset", preset({ type: "image/jpeg", scale: 3, quality: "0.6" }), { format: "jpeg", scale: 3, quality: 0.6, transparent: false }],
    ["WebP without a quality uses 0.92", preset({ type: "image/webp", scale: 1 }), { format: "webp", scale: 1, quality: 0.92, transparent: true }],
  ])("request: %s", (_label, p, expected) => {
    expect(presetRequest(p, ["x"])).toMatchObject({ ...expected, range: "selection", selectedIds: ["x"] });
  });
});

describe("a preset from the dialog's choices", () => {
  it.each([
    ["PNG at 2x, transparent", { format: "png", scale: 2, quality: 0.92, transparent: true }, { type: "image/png", scale: 2, suffix: "" }],
    ["PNG opaque", { format: "png", scale: 1, quality: 0.92, transparent: false }, { type: "image/png", scale: 1, transparent: false }],
    ["JPEG keeps its quality as text", { format: "jpeg", scale: 3, quality: 0.8, transparent: false }, { type: "image/jpeg", scale: 3, quality: "0.8" }],
  ])("%s", (_label, choices, expected) => {
    const next = withPresetFromChoices([preset({ id: "old" })], choices);
    expect(next).toHaveLength(2);
    expect(next![0]!.id).toBe("old");
    expect(next![1]).toMatchObject(expected);
    if (choices.format === "png") expect(next![1]!.quality).toBeUndefined();
    expect(next![1]!.id).not.toBe("old");
  });

  it.each([
    ["SVG", "svg", 0],
    ["PDF", "pdf", 0],
    ["a fifth preset", "png", 4],
  ])("is refused for %s", (_label, format, existing) => {
    const presets = Array.from({ length: existing }, (_v, i) => preset({ id: `p${i}` }));
    expect(withPresetFromChoices(presets, { format, scale: 1, quality: 0.9, transparent: true })).toBeNull();
  });
});
