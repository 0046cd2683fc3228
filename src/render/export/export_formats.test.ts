import { describe, expect, it } from "vitest";
import { designExportDimensions, exportFileName, saveDialogFileName, saveTypeOf, uniqueFileNames } from "./export_formats";

const utf8Length = (text: string) => new TextEncoder().encode(text).length;

describe("export file names", () => {
  it.each([
    ["a JPEG of a PNG's name takes its own extension", "report.png", "jpeg", 1, "report.jpg"],
    ["a device name gets a leading underscore", "CON", "png", 1, "_CON.png"],
    ["a device name with a superscript digit too", "com²", "png", 1, "_com².png"],
    ["a device name with an extension is still one", "lpt1.pdf", "pdf", 1, "_lpt1.pdf"],
    ["empty is Untitled", "", "svg", 1, "Untitled.svg"],
    ["only spaces and dots is Untitled", " . . ", "png", 2, "Untitled@2x.png"],
    ["control characters and reserved marks become underscores", "a\u0001b\u009fc<d>:e|f?*\"g/h\\i", "png", 1, "a_b_c_d__e_f___g_h_i.png"],
    ["trailing dots and spaces go", "poster. . ", "png", 1, "poster.png"],
    ["scale above one is written before the extension", "Poster", "png", 2, "Poster@2x.png"],
    ["SVG never carries a scale", "Poster", "svg", 3, "Poster.svg"],
    ["PDF is written at document size", "Poster", "pdf", 2, "Poster.pdf"],
    ["an unknown extension stays part of the name", "v1.2", "webp", 3, "v1.2@3x.webp"],
    ["not a string", 42, "png", 1, "Untitled.png"],
  ])("%s", (_label, name, format, scale, expected) => {
    expect(exportFileName(name, format as string, scale as number)).toBe(expected);
  });

  it.each([
    ["200 × é at 2x", "é".repeat(200), "png", 2, "@2x.png"],
    ["300 ASCII at 1x", "x".repeat(300), "jpeg", 1, ".jpg"],
    ["emoji cut at a character boundary", "🎨".repeat(60), "webp", 3, "@3x.webp"],
  ])("a long name (%s) keeps its suffix within 120 bytes", (_label, name, format, scale, suffix) => {
    const out = exportFileName(name, format, scale);
    expect(out.endsWith(suffix)).toBe(true);
    expect(utf8Length(out)).toBeLessThanOrEqual(120);
    expect(utf8Length(out)).toBeGreaterThan(110);
    expect(out).not.toContain("\uFFFD");
  });

  it("slices with the same label get distinct names, case-insensitively", () => {
    expect(uniqueFileNames(["a-x.png", "a-x.png", "A-X.png", "a-y.png", "a-x-2.png"])).toEqual(["a-x.png", "a-x-2.png", "A-X-3.png", "a-y.png", "a-x-2-2.png"]);
    expect(uniqueFileNames(["s@2x.png", "s@2x.png", "v1.2@3x.webp", "v1.2@3x.webp", "plain", "plain"])).toEqual(["s@2x.png", "s-2@2x.png", "v1.2@3x.webp", "v1.2-2@3x.webp", "plain", "plain-2"]);
  });

  it.each([
    ["/home/u/poster.qel", "png", "poster.png"],
    ["data:image/png;base64,AAAA", "jpeg", "export.jpg"],
    ["C:\\work\\deck.pptx", "pdf", "deck.pdf"],
    ["notes.txt", "svg", "notes.txt.svg"],
  ])("the save dialog proposes %s as %s", (name, format, expected) => {
    expect(saveDialogFileName(name, format)).toBe(expected);
  });

  it("knows jpg as jpeg and no other ids", () => {
    expect(saveTypeOf("jpg")).toEqual(saveTypeOf("jpeg"));
    expect(saveTypeOf("bmp")).toBeNull();
    expect(saveTypeOf("__proto__")).toBeNull();
  });
});

describe("designExportDimensions", () => {
  it.each([
    [{ width: 1440, height: 900, format: "png", scale: 2 }, { width: 2880, height: 1800 }],
    [{ width: 1440, height: 900, format: "svg", scale: 2 }, { width: 1440, height: 900 }],
    [{ width: 1440, height: 900, format: "pdf", scale: 3 }, { width: 1440, height: 900 }],
    [{ width: 100.4, height: 0.2, format: "jpeg", scale: 1 }, { width: 100, height: 1 }],
    [{ width: 33.5, height: 10, format: "webp", scale: 3 }, { width: 101, height: 30 }],
    [{ width: 0, height: 10, format: "png", scale: 1 }, null],
    [{ width: 10, height: Number.NaN, format: "png", scale: 1 }, null],
    [{ width: 10, height: 10, format: "png", scale: Number.POSITIVE_INFINITY }, null],
  ])("%o gives %o", (input, expected) => {
    expect(designExportDimensions(input)).toEqual(expected);
  });
});
