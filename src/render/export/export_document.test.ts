import { describe, expect, it } from "vitest";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { defaultTransparent, exportDocument, type ExportRequest } from "./export_document";
import { isExportError } from "./export_errors";
import { canvasSizeFits, renderForExport } from "./export_render";

// The checks an export makes before it draws anything: each refusal is an
// error code, and nothing reaches a canvas (there is none here, so a check
// that came too late would fail as CANVAS_UNAVAILABLE instead).

const rect = (id: string, extra: Partial<CanvasNode> = {}): CanvasNode => ({ id, kind: "rect", x: 0, y: 0, width: 100, height: 50, fill: "#ff0000", ...extra }) as CanvasNode;
const page = (nodes: CanvasNode[], width = 400, height = 300): CanvasDocument => ({ version: 2, width, height, backgroundColor: "#ffffff", nodes });
const request = (extra: Partial<ExportRequest>): ExportRequest => ({ format: "png", scale: 1, range: "frame", transparent: true, name: "poster", ...extra });

async function codeOf(work: Promise<unknown>): Promise<string> {
  try {
    await work;
    return "no error";
  } catch (error) {
    return isExportError(error) ? error.code : `other: ${String(error)}`;
  }
}

describe("export refusals", () => {
  it.each([
    ["a page without a size", page([], 0, 300), request({}), "EXPORT_DOCUMENT_INVALID"],
    ["a page without a node list", { version: 2, width: 10, height: 10, backgroundColor: "#fff" }, request({}), "EXPORT_DOCUMENT_INVALID"],
    ["an unknown format", page([rect("a")]), request({ format: "bmp" }), "EXPORT_FORMAT_UNSUPPORTED"],
    ["slices as SVG", page([rect("a"), rect("s", { kind: "region" })]), request({ format: "svg", range: "slices" }), "EXPORT_FORMAT_UNSUPPORTED"],
    ["slices as PDF", page([rect("a"), rect("s", { kind: "region" })]), request({ format: "pdf", range: "slices" }), "EXPORT_FORMAT_UNSUPPORTED"],
    ["slices on a page without regions", page([rect("a")]), request({ range: "slices" }), "EXPORT_SELECTION_EMPTY"],
    ["a selection of unknown ids", page([rect("a")]), request({ range: "selection", selectedIds: ["zz"] }), "EXPORT_SELECTION_EMPTY"],
    ["a selection of a hidden layer", page([rect("a", { visible: false })]), request({ range: "selection", selectedIds: ["a"] }), "EXPORT_SELECTION_EMPTY"],
    ["a selection inside a hidden group", page([rect("g", { kind: "group", visible: false }), rect("a", { parentId: "g" })]), request({ range: "selection", selectedIds: ["a"] }), "EXPORT_SELECTION_EMPTY"],
    ["20000 × 20000 as PNG", page([rect("a")], 20000, 20000), request({}), "EXPORT_TOO_LARGE"],
    ["12000 × 12000 at 2x as WebP", page([rect("a")], 12000, 12000), request({ format: "webp", scale: 2 }), "EXPORT_TOO_LARGE"],
    ["40000 × 10 as JPEG (one side too long)", page([rect("a")], 40000, 10), request({ format: "jpeg" }), "EXPORT_TOO_LARGE"],
    ["a selection 20000 wide as PDF", page([rect("a", { width: 20000, height: 20000 })]), request({ format: "pdf", range: "selection", selectedIds: ["a"] }), "EXPORT_TOO_LARGE"],
    ["a cancelled export", page([rect("a")]), request({ signal: AbortSignal.abort() }), "EXPORT_CANCELLED"],
  ])("%s", async (_label, doc, req, code) => {
    expect(await codeOf(exportDocument(doc, req))).toBe(code);
  });

  it("an SVG of a page no canvas could hold is still written", async () => {
    const output = await exportDocument(page([rect("a")], 20000, 20000), request({ format: "svg" }));
    const svg = new TextDecoder().decode(output.files[0]!.bytes);
    expect(output.files[0]!.name).toBe("poster.svg");
    expect(svg).toContain('viewBox="0 0 20000 20000"');
  });

  it("the render refuses an oversized rectangle before asking for a canvas", async () => {
    expect(await codeOf(renderForExport({ doc: page([rect("a")]), rect: { x: 0, y: 0, width: 16385, height: 16384 }, scale: 1, background: null }))).toBe("EXPORT_TOO_LARGE");
    expect(await codeOf(renderForExport({ doc: page([rect("a")]), rect: { x: 0, y: 0, width: 16384, height: 16384 }, scale: 1, background: null }))).toBe("CANVAS_UNAVAILABLE");
  });

  it.each([
    [16384, 16384, true],
    [16385, 16384, false],
    [32767, 8192, true],
    [32768, 1, false],
  ])("a %i × %i canvas fits: %s", (w, h, fits) => {
    expect(canvasSizeFits(w, h)).toBe(fits);
  });

  it("transparency starts off when a layer blends other than normally", () => {
    expect(defaultTransparent(page([rect("a")]))).toBe(true);
    expect(defaultTransparent(page([rect("a", { blendMode: "multiply" })]))).toBe(false);
    expect(defaultTransparent(page([rect("a", { blendMode: "multiply", visible: false })]))).toBe(true);
  });
});
