import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { booleanNodeOutline, type BooleanSourceRecord } from "../../canvas/geometry_kernel/boolean_outline";
import { loadGeometryKernel, type GeometryKernel } from "../../canvas/geometry_kernel/geometry_kernel";
import { dozazeMeshGradient } from "../../canvas/mesh_gradient";
import { dozazeBooleanNode, type CanvasDocument, type CanvasNode } from "../../canvas/nodes";
import { dozazeTexturePaint } from "../../canvas/texture_paint";
import { pixelAt, pngFile, pngImage } from "../../../e2e/support/png_files.mjs";
import { arrowheads, taperedOutline, pathSegments } from "../basic/path_ornaments";
import { writeSvg, type SvgWriterOptions } from "./svg_writer";

// Layers beyond plain shapes in the SVG file — arrowheads, tapered strokes,
// text on a path, clipping runs and masks, blur and shadow filters, combined
// shapes, textures and mesh gradients — checked by their geometry and by
// drawing the file with rsvg-convert.

const work = mkdtempSync(join(tmpdir(), "qel-svg-layers-"));
afterAll(() => rmSync(work, { recursive: true, force: true }));
const haveRsvg = spawnSync("which", ["rsvg-convert"]).status === 0;
const haveXmllint = spawnSync("which", ["xmllint"]).status === 0;

let counter = 0;
function node(fields: Partial<CanvasNode> & { kind: CanvasNode["kind"] }): CanvasNode {
  return { id: `n${++counter}`, x: 0, y: 0, width: 100, height: 100, ...fields } as CanvasNode;
}
const page = (nodes: CanvasNode[]): CanvasDocument => ({ version: 2, width: 200, height: 100, backgroundColor: "#ffffff", nodes });

function drawn(doc: CanvasDocument, options: SvgWriterOptions = {}): { svg: string; pixel: (x: number, y: number) => number[] } {
  const svg = writeSvg(doc, options);
  const path = join(work, `f${++counter}.svg`);
  const out = join(work, `f${counter}.png`);
  writeFileSync(path, svg);
  if (haveXmllint) execFileSync("xmllint", ["--noout", path]);
  execFileSync("rsvg-convert", ["-o", out, path]);
  const image = pngImage(out);
  return { svg, pixel: (x, y) => pixelAt(image, x, y) };
}

const isColour = (px: number[], [r, g, b]: readonly number[], tolerance = 40) => Math.abs(px[0]! - r!) <= tolerance && Math.abs(px[1]! - g!) <= tolerance && Math.abs(px[2]! - b!) <= tolerance;
const RED = [255, 0, 0] as const;
const WHITE = [255, 255, 255] as const;

// A horizontal line from (10, 50) to (190, 50) in a 200 × 100 box, arrowheads 40 long.
const arrowLine = (fields: Partial<CanvasNode>): CanvasNode =>
  node({ kind: "path", width: 200, height: 100, points: [[10, 50], [190, 50]], stroke: "#ff0000", strokeWidth: 4, arrow: true, arrowSize: 40, ...fields });

describe("arrowhead geometry", () => {
  it.each([
    ["a brush line's end, triangle", arrowLine({ arrowCap: "triangle" }), [[190, 50], [150, 50 - 40 * Math.tan(Math.PI / 6)], [150, 50 + 40 * Math.tan(Math.PI / 6)]]],
    ["a brush line's start when asked, its end turned off", arrowLine({ arrowCap: "triangle", arrowStart: true, arrowEnd: false }), [[10, 50], [50, 50 + 40 * Math.tan(Math.PI / 6)], [50, 50 - 40 * Math.tan(Math.PI / 6)]]],
    // The tip's own handle points up, so the head opens upwards whatever the neighbour anchor.
    ["a pen path's end along the tip's own handle", node({ kind: "path", width: 200, height: 100, points: [{ x: 10, y: 50 }, { x: 190, y: 50, in: [0, -30] }], stroke: "#ff0000", strokeWidth: 2, arrow: true, arrowSize: 40, arrowCap: "diamond" }), [[190, 50], [190 + 14, 30], [190, 10], [190 - 14, 30]]],
    // Without a handle at the tip, the neighbour's facing handle gives the direction.
    ["a pen path's end along the neighbour's handle", node({ kind: "path", width: 200, height: 100, points: [{ x: 150, y: 90, out: [40, -80] }, { x: 190, y: 50 }], stroke: "#ff0000", strokeWidth: 2, arrow: true, arrowSize: 40, arrowCap: "diamond" }), [[190, 50], [204, 30], [190, 10], [176, 30]]],
  ])("%s", (_name, path, expected) => {
    const heads = arrowheads(path);
    expect(heads).toHaveLength(1);
    const head = heads[0]!;
    expect(head.kind).toBe("polygon");
    const points = head.kind === "polygon" ? head.points.map((p) => [p.x, p.y]) : [];
    expect(points).toHaveLength(expected.length);
    points.forEach((p, i) => {
      expect(p[0]).toBeCloseTo(expected[i]![0]!, 6);
      expect(p[1]).toBeCloseTo(expected[i]![1]!, 6);
    });
  });

  it.each([
    [2, 8],
    [4, 10],
    [10, 25],
  ])("without a size, a stroke %d wide gets heads %d long", (strokeWidth, size) => {
    const heads = arrowheads(arrowLine({ arrowSize: undefined, strokeWidth, arrowCap: "circle" }));
    expect(heads[0]).toMatchObject({ kind: "circle", radius: 0.35 * size, centre: { x: 190 - 0.35 * size, y: 50 } });
  });

  it("a path that is not an arrow, or has one point, has none", () => {
    expect(arrowheads(arrowLine({ arrow: false }))).toEqual([]);
    expect(arrowheads(arrowLine({ points: [[10, 50]] }))).toEqual([]);
  });

  it("points are scaled by the box over the base size, the head's size is not", () => {
    const heads = arrowheads(arrowLine({ width: 400, baseWidth: 200, baseHeight: 100, arrowCap: "triangle" }));
    const tri = heads[0]!.kind === "polygon" ? heads[0]!.points : [];
    expect(tri[0]).toEqual({ x: 380, y: 50 });
    expect(tri[1]!.x).toBeCloseTo(340, 6);
  });
});

describe("tapered outline", () => {
  it.each([
    // profile, half width near the start, half width near the end
    ["taperIn", 0, 10],
    ["taperOut", 10, 0],
    ["taperBoth", 0, 0],
  ])("%s narrows where it should", (profile, startHalf, endHalf) => {
    const path = node({ kind: "path", width: 200, height: 100, points: [[0, 50], [200, 50]], stroke: "#ff0000", strokeWidth: 20 });
    const outline = taperedOutline(pathSegments(path), 20, profile);
    // One segment: 25 samples along the left side, then back along the right.
    expect(outline).toHaveLength(50);
    expect(outline[0]!.x).toBeCloseTo(0, 6);
    expect(Math.abs(outline[0]!.y - 50)).toBeCloseTo(startHalf, 6);
    expect(Math.abs(outline[24]!.y - 50)).toBeCloseTo(endHalf, 6);
    expect(outline[49]!.y - 50).toBeCloseTo(-(outline[0]!.y - 50), 6);
  });
});

describe.skipIf(!haveRsvg)("drawn by rsvg-convert", () => {
  it.each([
    ["lines", [172, 58]],
    ["triangle", [165, 62]],
    ["circle", [176, 60]],
    ["diamond", [170, 60]],
  ])("a %s arrowhead is drawn in the stroke colour beside the line", (cap, [x, y]) => {
    expect(isColour(drawn(page([arrowLine({ arrowCap: cap })])).pixel(x!, y!), RED)).toBe(true);
    expect(isColour(drawn(page([arrowLine({ arrowCap: cap, arrow: false })])).pixel(x!, y!), WHITE)).toBe(true);
  });

  it("a tapering stroke is a filled outline: full width at its start, almost none at its end", () => {
    const line = (profile: string) => node({ kind: "path", width: 200, height: 100, points: [[0, 50], [200, 50]], stroke: "#ff0000", strokeWidth: 20, strokeWidthProfile: profile });
    const tapered = drawn(page([line("taperOut")]));
    expect(tapered.svg).not.toMatch(/stroke="#ff0000"/);
    expect(isColour(tapered.pixel(10, 57), RED)).toBe(true);
    expect(isColour(tapered.pixel(190, 57), WHITE)).toBe(true);
    const uniform = drawn(page([line("uniform")]));
    expect(isColour(uniform.pixel(190, 57), RED)).toBe(true);
  });

  it("text on a path follows the path, not the text's own lines", () => {
    const text = (textPath: unknown) => node({ kind: "text", x: 0, y: 0, width: 200, height: 100, text: "HHHHHHHHHH", fontSize: 20, fill: "#000000", ...(textPath ? { textPath } : {}) });
    const along = { anchors: [{ x: 0, y: 80 }, { x: 200, y: 80 }], align: "center" };
    const onPath = drawn(page([text(along)]));
    expect(onPath.svg.match(/<text /g)).toHaveLength(10);
    const darkIn = (d: ReturnType<typeof drawn>, y0: number, y1: number) => {
      let dark = 0;
      for (let y = y0; y < y1; y++) for (let x = 0; x < 200; x++) if (d.pixel(x, y)[0]! < 128) dark++;
      return dark;
    };
    expect(darkIn(onPath, 70, 90)).toBeGreaterThan(100);
    expect(darkIn(onPath, 0, 30)).toBe(0);
    const plain = drawn(page([text(null)]));
    expect(darkIn(plain, 0, 30)).toBeGreaterThan(100);
    expect(darkIn(plain, 70, 90)).toBe(0);
  });

  it("turned glyphs along a vertical path stand on it", () => {
    const text = node({ kind: "text", width: 200, height: 100, text: "II", fontSize: 20, fill: "#000000", textPath: { anchors: [{ x: 100, y: 10 }, { x: 100, y: 90 }] } });
    const d = drawn(page([text]));
    expect(d.svg).toContain("rotate(90)");
  });

  it.each([
    ["an alpha clip of a shape", "alpha", "rect"],
    ["a luminance mask", "luminance", "rect"],
    ["an alpha clip of an ellipse", "alpha", "ellipse"],
  ])("%s shows the run only inside its base, and the base itself is not drawn", (_name, maskType, kind) => {
    const base = node({ kind: kind as CanvasNode["kind"], x: 0, y: 0, width: 100, height: 100, fill: "#ffffff", maskBase: true, maskType });
    const member = node({ kind: "rect", x: 0, y: 0, width: 200, height: 100, fill: "#ff0000", clipTo: base.id });
    const d = drawn(page([base, member]));
    expect(isColour(d.pixel(50, 50), RED)).toBe(true);
    expect(isColour(d.pixel(150, 50), WHITE)).toBe(true);
    // Without the clip the member covers both.
    const free = drawn(page([{ ...member, clipTo: undefined } as CanvasNode]));
    expect(isColour(free.pixel(150, 50), RED)).toBe(true);
  });

  it("a base drawing black in a luminance mask hides what it clips", () => {
    const base = node({ kind: "rect", width: 100, height: 100, fill: "#000000", maskBase: true, maskType: "luminance" });
    const member = node({ kind: "rect", width: 100, height: 100, fill: "#ff0000", clipTo: base.id });
    expect(isColour(drawn(page([base, member])).pixel(50, 50), WHITE)).toBe(true);
  });

  it("a layer blur softens the edge; a shadow lies at its offset in its colour", () => {
    const rect = (fields: Partial<CanvasNode>) => node({ kind: "rect", x: 50, y: 25, width: 100, height: 50, fill: "#ff0000", ...fields });
    const sharp = drawn(page([rect({})]));
    const blurred = drawn(page([rect({ layerBlur: 6 })]));
    expect(sharp.pixel(47, 50)).toEqual([255, 255, 255, 255]);
    const edge = blurred.pixel(47, 50);
    expect(edge[1]).toBeLessThan(250);
    expect(edge[1]).toBeGreaterThan(60);
    const shadowed = drawn(page([rect({ effects: { shadow: { enabled: true, color: "#0000ff", blur: 0, offsetX: 20, offsetY: 10, opacity: 100 } } })]));
    expect(isColour(shadowed.pixel(160, 80), [0, 0, 255])).toBe(true);
    expect(isColour(shadowed.pixel(60, 30), RED)).toBe(true);
    const off = drawn(page([rect({ effects: { shadow: { enabled: false, color: "#0000ff", blur: 0, offsetX: 20, offsetY: 10, opacity: 100 } } })]));
    expect(isColour(off.pixel(160, 80), WHITE)).toBe(true);
  });

  it("a texture is a tiled pattern rebuilt from its settings, with no picture of its own", () => {
    const rect = node({ kind: "rect", width: 200, height: 100, fill: dozazeTexturePaint({ pattern: "dots", color: "#ff0000", scale: 200 }) });
    const d = drawn(page([rect]));
    expect(d.svg).not.toContain("data:image/svg+xml");
    expect(d.svg).not.toContain("data-qel-texture");
    // Tiles of 32: a dot at each tile's centre, nothing at its corner.
    expect(isColour(d.pixel(16, 16), RED)).toBe(true);
    expect(isColour(d.pixel(48, 80), RED)).toBe(true);
    expect(isColour(d.pixel(30, 30), WHITE)).toBe(true);
  });

  it("a mesh gradient is its picture stretched over the box; without one it is left out with a warning", () => {
    const RED_BLUE = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAD0lEQVR4nGP4z8DAwPAfAAcAAf9+CLHQAAAAAElFTkSuQmCC";
    const mesh = dozazeMeshGradient({ points: [{ x: 0, y: 0, color: "#ff0000", opacity: 100 }, { x: 100, y: 100, color: "#0000ff", opacity: 100 }] });
    const rect = node({ kind: "rect", width: 200, height: 100, fill: mesh });
    const d = drawn(page([rect]), { meshPictureOf: (paint) => (paint === mesh ? { dataUrl: RED_BLUE, width: 2, height: 1 } : null) });
    expect(isColour(d.pixel(40, 50), RED, 60)).toBe(true);
    expect(isColour(d.pixel(160, 50), [0, 0, 255], 60)).toBe(true);
    const warnings: string[] = [];
    writeSvg(page([rect]), { warnings });
    expect(warnings.join()).toMatch(/mesh gradient/);
  });
});

describe.skipIf(!haveRsvg)("layer masks", () => {
  // A 2 × 1 mask: opaque on the left, clear on the right.
  const HALF = `data:image/png;base64,${Buffer.from(pngFile(2, 1, new Uint8Array([255, 255, 255, 255, 255, 255, 255, 0]))).toString("base64")}`;
  const bitmapOf = (key: string) => (key === "mask-half" ? { dataUrl: HALF, width: 2, height: 1 } : null);
  const rect = (fields: Partial<CanvasNode> = {}) => node({ kind: "rect", x: 0, y: 0, width: 200, height: 100, fill: "#ff0000", maskId: "mask-half", ...fields });

  it.each([
    // mask box, then where the layer shows and where it is hidden
    ["over the whole box", undefined, [[50, 50]], [[150, 50]]],
    ["over the left half only: outside its box the layer is kept", { dx: 0, dy: 0, width: 100, height: 100 }, [[25, 50], [150, 50]], [[75, 50]]],
  ])("a mask %s keeps the layer where it is opaque", (_label, maskBox, shown, hidden) => {
    const d = drawn(page([rect(maskBox ? { maskBox } : {})]), { bitmapOf });
    for (const [x, y] of shown) expect(isColour(d.pixel(x!, y!), RED), `shown at ${x},${y}`).toBe(true);
    for (const [x, y] of hidden) expect(isColour(d.pixel(x!, y!), WHITE), `hidden at ${x},${y}`).toBe(true);
  });

  it("a mask that is not available is named in a warning", () => {
    const warnings: string[] = [];
    writeSvg(page([rect({ maskId: "mask-gone" })]), { bitmapOf, warnings });
    expect(warnings.join()).toMatch(/layer mask/);
  });
});

describe.skipIf(!haveRsvg)("canvas instances", () => {
  const canvases: Record<string, CanvasDocument> = {
    halves: { version: 2, canvasId: "halves", width: 100, height: 50, backgroundColor: "#00ff00", nodes: [node({ kind: "rect", width: 50, height: 50, fill: "#ff0000" }), node({ kind: "rect", x: 50, width: 50, height: 50, fill: "#0000ff" })] },
    outer: { version: 2, canvasId: "outer", width: 100, height: 50, backgroundColor: "#ffffff", nodes: [node({ kind: "canvasInstance", width: 100, height: 50, sourceCanvasId: "inner", instance: { layoutMode: "fill" } })] },
    inner: { version: 2, canvasId: "inner", width: 100, height: 50, backgroundColor: "#ffffff", nodes: [node({ kind: "rect", width: 40, height: 50, fill: "#ff0000" }), node({ kind: "canvasInstance", x: 50, width: 50, height: 50, sourceCanvasId: "outer", instance: { layoutMode: "fill" } })] },
  };
  const resolveCanvas = (id: string) => canvases[id] ?? null;
  const instance = (sourceCanvasId: string, layoutMode: string, fields: Partial<CanvasNode> = {}) => node({ kind: "canvasInstance", x: 20, y: 20, width: 160, height: 60, sourceCanvasId, instance: { layoutMode }, ...fields });

  it("fill stretches the canvas over the instance's box", () => {
    const d = drawn(page([instance("halves", "fill")]), { resolveCanvas });
    expect(isColour(d.pixel(40, 50), RED)).toBe(true);
    expect(isColour(d.pixel(140, 50), [0, 0, 255])).toBe(true);
    expect(isColour(d.pixel(10, 50), WHITE)).toBe(true);
  });

  it("fixed keeps the canvas's own size from the box's corner, on the canvas's own background, clipped to the box", () => {
    const d = drawn(page([instance("halves", "fixed", { x: 0, y: 0, width: 200, height: 30 })]), { resolveCanvas });
    expect(isColour(d.pixel(25, 15), RED)).toBe(true);
    expect(isColour(d.pixel(75, 15), [0, 0, 255])).toBe(true);
    // Below the box the canvas is cut off; right of the canvas the box shows the page.
    expect(isColour(d.pixel(25, 40), WHITE)).toBe(true);
    expect(isColour(d.pixel(150, 15), WHITE)).toBe(true);
  });

  it("canvases that show each other are expanded once each, the repeat left out with a warning", () => {
    const warnings: string[] = [];
    const outer = canvases.outer!;
    const d = drawn({ ...outer, nodes: outer.nodes }, { resolveCanvas, warnings });
    // outer shows inner, whose red rect is drawn; inner's instance of outer is not expanded again.
    expect(isColour(d.pixel(20, 25), RED)).toBe(true);
    expect(isColour(d.pixel(75, 25), WHITE)).toBe(true);
    expect(warnings.join()).toMatch(/contains it/);
  });

  it("an instance whose canvas cannot be found is left out with a warning", () => {
    const warnings: string[] = [];
    const svg = writeSvg(page([instance("gone", "fill")]), { resolveCanvas, warnings });
    expect(svg).not.toContain("<g");
    expect(warnings.join()).toMatch(/not available/);
  });
});

describe.skipIf(!haveRsvg)("combined shapes drawn through the geometry kernel", () => {
  let kernel: GeometryKernel;
  beforeAll(async () => {
    const dir = fileURLToPath(new URL("../../../public/engine/", import.meta.url));
    kernel = await loadGeometryKernel({ fetchBytes: async (url) => new Uint8Array(readFileSync(dir + basename(url))).buffer });
  });

  it.each([
    // operation, inside the first only, inside both, inside the second only
    ["union", RED, RED, RED],
    ["subtract", RED, WHITE, WHITE],
    ["intersect", WHITE, RED, WHITE],
    ["exclude", RED, WHITE, RED],
  ])("%s of two overlapping squares", (operation, first, both, second) => {
    const a = node({ kind: "rect", x: 20, y: 20, width: 80, height: 60 });
    const b = node({ kind: "rect", x: 60, y: 20, width: 80, height: 60 });
    const combined = { ...dozazeBooleanNode([a, b], operation), fill: "#ff0000" } as CanvasNode;
    const d = drawn(page([combined]), {
      booleanOutlineOf: (n) => booleanNodeOutline(kernel, { x: n.x, y: n.y, operation: String(n.operation), sources: n.sources as readonly BooleanSourceRecord[] }),
    });
    expect(isColour(d.pixel(40, 50), first)).toBe(true);
    expect(isColour(d.pixel(80, 50), both)).toBe(true);
    expect(isColour(d.pixel(120, 50), second)).toBe(true);
    expect(isColour(d.pixel(170, 50), WHITE)).toBe(true);
  });

  it("without its outline a combined shape is left out with a warning, never drawn as its box", () => {
    const a = node({ kind: "rect", x: 20, y: 20, width: 80, height: 60 });
    const b = node({ kind: "rect", x: 60, y: 20, width: 80, height: 60 });
    const warnings: string[] = [];
    const svg = writeSvg(page([{ ...dozazeBooleanNode([a, b], "union"), fill: "#ff0000" } as CanvasNode]), { warnings });
    expect(svg).not.toContain("#ff0000");
    expect(warnings.join()).toMatch(/combined shape/);
  });
});
