import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { dozazeMeshGradient } from "../../canvas/mesh_gradient";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { escapeXmlAttribute, escapeXmlText, svgNumber } from "./svg_text";
import { mayDrawPictures, needsRaster, writeSvg, type SvgBitmap } from "./svg_writer";
import { bitmapSourcesOf } from "../basic/bitmap_sources";
import { pixelAt, pngImage } from "../../../e2e/support/png_files.mjs";

// The SVG writer's files read by xmllint and drawn by rsvg-convert.

const work = mkdtempSync(join(tmpdir(), "qel-svg-"));
afterAll(() => rmSync(work, { recursive: true, force: true }));
const haveXmllint = spawnSync("which", ["xmllint"]).status === 0;
const haveRsvg = spawnSync("which", ["rsvg-convert"]).status === 0;

let counter = 0;
function node(fields: Partial<CanvasNode> & { kind: CanvasNode["kind"] }): CanvasNode {
  return { id: `n${++counter}`, x: 0, y: 0, width: 100, height: 100, ...fields } as CanvasNode;
}
const page = (nodes: CanvasNode[], extra: Partial<CanvasDocument> = {}): CanvasDocument => ({ version: 2, width: 400, height: 300, backgroundColor: "#ffffff", nodes, ...extra });

function saved(svg: string): string {
  const path = join(work, `f${++counter}.svg`);
  writeFileSync(path, svg);
  return path;
}

function wellFormed(svg: string): { ok: boolean; error: string } {
  const run = spawnSync("xmllint", ["--noout", saved(svg)], { encoding: "utf8" });
  return { ok: run.status === 0, error: run.stderr };
}

function rendered(svg: string): { width: number; height: number; pixels: Uint8Array } {
  const out = join(work, `r${++counter}.png`);
  execFileSync("rsvg-convert", ["-o", out, saved(svg)]);
  return pngImage(out);
}

const pixel = pixelAt;

// A 2 × 1 PNG: a red pixel and a blue one.
const RED_BLUE = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAD0lEQVR4nGP4z8DAwPAfAAcAAf9+CLHQAAAAAElFTkSuQmCC";

const HOSTILE = [
  "a < b & c",
  "</text><script>alert(1)</script>",
  "]]> <!-- -->",
  "quote \" apostrophe ' amp &amp;",
  "controls \u0000\u0001\u0008\u000b\u000c\u001f end",
  "lone \ud800 surrogate and \uffff",
  "emoji 🎨 and 中文",
];

describe("escaping", () => {
  it.each([
    ["a < b & c", "a &lt; b &amp; c"],
    ["x\u0000y\u0007z", "xyz"],
    ["\ud83c\udfa8", "\ud83c\udfa8"],
    ["\udfa8 alone", " alone"],
    ["tab\tnew\nline", "tab\tnew\nline"],
  ])("character data %j", (input, expected) => {
    expect(escapeXmlText(input)).toBe(expected);
  });

  it.each([
    [1.5, "1.5"],
    [1.25, "1.25"],
    [-3.07, "-3.07"],
    [0.1 + 0.2, "0.3"],
    [12.999, "13"],
    [-12.345, "-12.34"],
    [0.05, "0.05"],
    [-0.004, "0"],
    [1e-7, "0"],
    [2880, "2880"],
    [Number.NaN, "0"],
    [Number.POSITIVE_INFINITY, "0"],
  ])("the number %d is written as %s", (value, text) => {
    // The reference: the rounded value printed by the engine, without a negative zero.
    const rounded = Math.round(value * 100) / 100;
    expect(svgNumber(value)).toBe(Number.isFinite(value) ? String(Object.is(rounded, -0) ? 0 : rounded) : "0");
    expect(svgNumber(value)).toBe(text);
  });

  it("attributes also escape quotes and keep white space as references", () => {
    expect(escapeXmlAttribute(`"x' <y>\n`)).toBe("&quot;x&apos; &lt;y&gt;&#10;");
  });
});

describe.skipIf(!haveXmllint)("hostile texts and names", () => {
  it.each(HOSTILE)("a text and a layer name %j keep the file well-formed", (text) => {
    const svg = writeSvg(page([node({ kind: "text", text, name: text, fill: "#000000", fontFamily: text }), node({ kind: "group", name: text })]));
    const check = wellFormed(svg);
    expect(check.error).toBe("");
    expect(check.ok).toBe(true);
    expect(svg).not.toContain("<script");
  });
});

describe("pictures", () => {
  it.each([
    ["blob:", "blob:http://127.0.0.1:4173/1b2c"],
    ["file:", "file:///home/someone/private/photo.png"],
    ["http", "https://example.com/photo.png"],
  ])("a %s source is never written; without its picture the node is left out with a warning", (_label, src) => {
    const warnings: string[] = [];
    const svg = writeSvg(page([node({ kind: "image", src, name: "Photo" }), node({ kind: "rect", fill: src })]), { warnings });
    for (const bad of ["blob:", "file:", "http", "/home/"]) expect(svg.replace("http://www.w3.org/2000/svg", "")).not.toContain(bad);
    expect(warnings).toHaveLength(2);
  });

  it("paints that are not plain colours never reach the file, so it fetches nothing from elsewhere", () => {
    const outside = "url(https://example.com/p.svg#x)";
    const warnings: string[] = [];
    const svg = writeSvg(
      page(
        [
          node({ kind: "rect", fill: outside, stroke: outside, strokeWidth: 2 }),
          node({ kind: "text", text: "t", fill: outside, stroke: outside, highlight: outside, shadow: { enabled: true, color: `red) url(${outside}` } }),
        ],
        { backgroundColor: outside },
      ),
      { warnings },
    );
    expect(svg.replace("http://www.w3.org/2000/svg", "")).not.toMatch(/http|url\(/);
    expect(warnings).toEqual([expect.stringContaining("not a colour")]);
  });

  it("a loaded picture is embedded as its data URL, even when the node names it by a blob URL", () => {
    const bitmaps: Record<string, SvgBitmap> = { "blob:x/1": { dataUrl: RED_BLUE, width: 2, height: 1 } };
    const svg = writeSvg(page([node({ kind: "image", src: "blob:x/1", width: 40, height: 20 })]), { bitmapOf: (k) => bitmaps[k] ?? null });
    expect(svg).toContain(`href="${RED_BLUE}"`);
    expect(svg).not.toContain("blob:");
  });
});

describe("what SVG cannot hold", () => {
  it.each([
    ["a mesh gradient without its picture", dozazeMeshGradient({ points: [{ x: 0, y: 0, color: "#ff0000", opacity: 100 }, { x: 100, y: 100, color: "#0000ff", opacity: 100 }] }), /mesh gradient/],
    ["a conic gradient without its raster", "conic-gradient(from 0deg at 50% 50%, #000000 0%, #ffffff 100%)", /conic gradient/],
  ])("%s is left out with a warning, never silently", (_label, fill, warning) => {
    const warnings: string[] = [];
    const svg = writeSvg(page([node({ kind: "rect", fill, name: "Card" })]), { warnings });
    expect(warnings).toEqual([expect.stringMatching(warning)]);
    expect(svg).not.toContain("data-qel-texture");
  });
});

describe("shapes", () => {
  it.each([
    ["uniform radius 8 is a rect with rx", 8, /<rect width="100" height="100" rx="8"/],
    ["radii 4 4 0 0 are a path", { tl: 4, tr: 4, br: 0, bl: 0 }, /<path d="M4 0H96A4 4 0 0 1 100 4V100A0 0 0 0 1 100 100H0A0 0 0 0 1 0 100V4A4 4 0 0 1 4 0Z"/],
  ])("%s", (_label, cornerRadius, pattern) => {
    expect(writeSvg(page([node({ kind: "rect", fill: "#ff0000", cornerRadius })]))).toMatch(pattern);
  });

  it("the page box is the view box", () => {
    expect(writeSvg(page([], { width: 1440, height: 900 }))).toContain('width="1440" height="900" viewBox="0 0 1440 900"');
  });

  it("a transparent export has no background rect; an opaque one has the page colour", () => {
    expect(writeSvg(page([]), { transparent: true })).not.toContain("<rect");
    expect(writeSvg(page([]))).toContain('<rect x="0" y="0" width="400" height="300" fill="#ffffff"/>');
  });
});

describe.skipIf(!haveRsvg)("drawn by rsvg-convert as the painter draws", () => {
  it("a 0deg linear gradient in a 400 × 100 box runs along the box's half diagonal, as the renderer has it", () => {
    const svg = writeSvg(page([node({ kind: "rect", width: 400, height: 100, fill: "linear-gradient(0deg, #000, #fff)" })], { width: 400, height: 100 }));
    const img = rendered(svg);
    // The renderer's line is centred and as long as the half diagonal (206 px), so the box's top and bottom rows are greys 158 and 97.
    expect(pixel(img, 200, 0)[0]).toBeGreaterThanOrEqual(155);
    expect(pixel(img, 200, 0)[0]).toBeLessThanOrEqual(161);
    expect(pixel(img, 200, 99)[0]).toBeGreaterThanOrEqual(94);
    expect(pixel(img, 200, 99)[0]).toBeLessThanOrEqual(100);
  });

  it.each([
    // An 80 × 80 box and a 2 × 1 picture: fill scales it to 160 × 80 and crops the sides; fit scales it to 80 × 40 and centres it.
    ["fill covers the box, centred", "fill", [[10, 5, [255, 0, 0]], [70, 75, [0, 0, 255]]]],
    ["fit shows the whole picture, letterboxed", "fit", [[10, 40, [255, 0, 0]], [70, 40, [0, 0, 255]], [40, 5, [0, 255, 0]], [40, 75, [0, 255, 0]]]],
    ["tile repeats it at its own size times the tile scale", "tile", [[5, 5, [255, 0, 0]], [15, 5, [0, 0, 255]], [25, 15, [255, 0, 0]]]],
  ] as const)("image paint %s", (_label, mode, probes) => {
    const bitmaps: Record<string, SvgBitmap> = { "img-1": { dataUrl: RED_BLUE, width: 2, height: 1 } };
    const svg = writeSvg(
      page([node({ kind: "rect", width: 80, height: 80, fills: [{ fill: "blob:z", imageId: "img-1", imageScaleMode: mode, imageTileScale: 10, opacity: 1, visible: true }] })], { width: 80, height: 80, backgroundColor: "#00ff00" }),
      { bitmapOf: (k) => bitmaps[k] ?? null },
    );
    const img = rendered(svg);
    // Pictures are smoothed when scaled, so a 2-pixel picture blends towards its neighbour: within 48 a channel.
    for (const [x, y, colour] of probes) {
      const got = pixel(img, x, y);
      expect(Math.max(...colour.map((c, i) => Math.abs(c - got[i]!))), `${x}, ${y}: ${got}`).toBeLessThanOrEqual(48);
    }
  });

  it("a rotated rect is turned about its centre", () => {
    const svg = writeSvg(page([node({ kind: "rect", x: 100, y: 100, width: 200, height: 20, rotation: 90, fill: "#000000" })], { width: 400, height: 300 }));
    const img = rendered(svg);
    expect(pixel(img, 200, 30)[0]).toBe(0);
    expect(pixel(img, 120, 110)[0]).toBe(255);
  });

  it("a frame clips its children", () => {
    const frame = node({ kind: "group", frame: true, x: 0, y: 0, width: 100, height: 100, fill: "#ffffff" });
    const child = node({ kind: "rect", parentId: frame.id, x: 50, y: 50, width: 200, height: 200, fill: "#000000" });
    const img = rendered(writeSvg(page([frame, child], { width: 300, height: 300, backgroundColor: "#ff0000" })));
    expect(pixel(img, 75, 75).slice(0, 3)).toEqual([0, 0, 0]);
    expect(pixel(img, 150, 150).slice(0, 3)).toEqual([255, 0, 0]);
  });
});

describe("the export's cheap checks before writing", () => {
  const picture = "data:image/png;base64,iVBORw0KGgo=";
  // Every node the picture loader would find a picture in must pass the check; a node it passes may still have none.
  it.each([
    ["plain rectangle", node({ kind: "rect", fill: "#336699" }), false],
    ["image with an asset", node({ kind: "image", imageId: "img-1" }), true],
    ["image without a source", node({ kind: "image" }), true],
    ["picture paint", node({ kind: "rect", fills: [{ id: "p", fill: picture, opacity: 1, visible: true, blendMode: "source-over" }] }), true],
    ["hidden picture paint", node({ kind: "rect", fills: [{ id: "p", fill: picture, opacity: 1, visible: false, blendMode: "source-over" }] }), false],
    ["layer mask on a plain shape", node({ kind: "ellipse", fill: "#000000", maskId: "mask-1" }), true],
    ["gradient", node({ kind: "rect", fill: "linear-gradient(90deg, #000000, #ffffff)" }), false],
  ])("%s", (_name, shape, expected) => {
    expect(mayDrawPictures(shape)).toBe(expected);
    if (bitmapSourcesOf(shape).length > 0) expect(mayDrawPictures(shape)).toBe(true);
  });

  it("a conic paint needs a raster however many other gradients were asked about before it", () => {
    const conic = "conic-gradient(from 0deg at 50% 50%, #ff0000 0%, #0000ff 100%)";
    expect(needsRaster(node({ kind: "ellipse", fill: conic }))).toBe(true);
    for (let i = 0; i < 5000; i++) expect(needsRaster(node({ kind: "rect", fill: `linear-gradient(${i}deg, #000000, #ffffff)` }))).toBe(false);
    expect(needsRaster(node({ kind: "ellipse", fill: conic }))).toBe(true);
    expect(needsRaster(node({ kind: "ellipse", fills: [{ id: "c", fill: conic, opacity: 1, visible: false, blendMode: "source-over" }] }))).toBe(false);
  });

  it("a raster offered for a node that needs none is not used", () => {
    const shape = node({ kind: "rect", fill: "#123456" });
    const svg = writeSvg(page([shape]), { rasterOf: () => ({ dataUrl: picture, width: 1, height: 1, box: { x: 0, y: 0, width: 1, height: 1 } }) });
    expect(svg).toContain('fill="#123456"');
    expect(svg).not.toContain("<image");
  });
});
