// The PNG export and the SVG writer draw the same pictures: a table of pages
// rendered in Chromium as the PNG export does, then their SVG drawn by
// Chromium itself and by rsvg-convert, compared pixel by pixel.

import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type Page } from "playwright-core";
import { build, preview, type PreviewServer } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { pngFile, pngImage } from "../../../e2e/support/png_files.mjs";
import { dozazeMeshGradient } from "../../canvas/mesh_gradient";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import type { ExportKitResult } from "./testing/export_harness";
import { mismatch } from "./testing/pixel_mismatch";

const CHROMIUM = "/usr/bin/chromium";
const repoRoot = fileURLToPath(new URL("../../..", import.meta.url));
const HARNESS = "src/render/export/testing/export_harness.html";
const haveRsvg = spawnSync("which", ["rsvg-convert"]).status === 0;

// A channel further off than this counts a pixel as different; edges are antialiased differently by each drawer.
const THRESHOLD = 40;
// At most this share of the drawn pixels may differ (edge pixels of shapes and glyphs).
const MAX_MISMATCH = 0.04;

type ExportRow = { name: string; width: number; height: number; mime: string; head: number[]; text: string | null };

function runExport(doc: CanvasDocument, request: Record<string, unknown>): Promise<{ warnings: string[]; files: ExportRow[] }> {
  return page.evaluate(
    ([d, r]) => (window as unknown as { exportKit: { run: (...args: unknown[]) => Promise<{ warnings: string[]; files: ExportRow[] }> } }).exportKit.run(d, r),
    [doc, request] as const,
  );
}

let server: PreviewServer;
let outDir = "";
let browser: Browser;
let page: Page;
const work = mkdtempSync(join(tmpdir(), "qel-export-chromium-"));

/** A 40 × 20 picture of 10-pixel blocks: red, green, blue, yellow on top; black, white, magenta, cyan below. */
function picture(): string {
  const colours = [[255, 0, 0], [0, 255, 0], [0, 0, 255], [255, 255, 0], [0, 0, 0], [255, 255, 255], [255, 0, 255], [0, 255, 255]];
  const rgba = new Uint8Array(40 * 20 * 4);
  for (let y = 0; y < 20; y++) for (let x = 0; x < 40; x++) rgba.set([...colours[Math.floor(y / 10) * 4 + Math.floor(x / 10)]!, 255], (y * 40 + x) * 4);
  return `data:image/png;base64,${Buffer.from(pngFile(40, 20, rgba)).toString("base64")}`;
}

/** A 2 × 1 mask: opaque on the left, clear on the right. */
function halfMask(): string {
  return `data:image/png;base64,${Buffer.from(pngFile(2, 1, new Uint8Array([255, 255, 255, 255, 255, 255, 255, 0]))).toString("base64")}`;
}

let counter = 0;
const node = (fields: Partial<CanvasNode> & { kind: CanvasNode["kind"] }): CanvasNode => ({ id: `n${++counter}`, x: 20, y: 20, width: 200, height: 100, ...fields }) as CanvasNode;
const page1 = (nodes: CanvasNode[], width = 240, height = 340): CanvasDocument => ({ version: 2, width, height, backgroundColor: "#ffffff", nodes });
const imageFill = (mode: string, extra: Record<string, unknown> = {}) => [{ fill: "blob:gone", imageId: "img-pic", imageScaleMode: mode, opacity: 1, visible: true, ...extra }];

const FIXTURES: Array<[string, CanvasDocument, { text?: boolean }?]> = [
  // First, so that the render is the first to need the geometry kernel and must wait for it.
  ["combined shape (the kernel's outline), with a stroke", page1([node({ kind: "boolean", x: 20, y: 20, width: 200, height: 100, operation: "exclude", fill: "#338855", stroke: "#000000", strokeWidth: 4, strokeAlign: "center", sources: [{ type: "rect", x: 0, y: 0, w: 140, h: 100 }, { type: "ellipse", x: 60, y: 0, w: 140, h: 100 }] })]), {}],
  ...[0, 45, 90, 135, 200, 315].map((angle): [string, CanvasDocument] => [`linear ${angle}deg on a wide box`, page1([node({ kind: "rect", width: 200, height: 50, fill: `linear-gradient(${angle}deg, #000000 0%, #ff0000 50%, #ffffff 100%)` })], 240, 90)]),
  ...[30, 160].map((angle): [string, CanvasDocument] => [`linear ${angle}deg on a tall box`, page1([node({ kind: "rect", width: 60, height: 280, fill: `linear-gradient(${angle}deg, #0000ff, #ffff00)` })], 100, 320)]),
  ["linear by its line", page1([node({ kind: "rect", fill: "linear-gradient(90deg, #000000, #ffffff) /* qel-gradient-line: 10% 20% 80% 90% */" })]), {}],
  ["linear by its centre", page1([node({ kind: "rect", fill: "linear-gradient(90deg, #00ff00, #0000ff) /* qel-gradient-center: 30% 60% */" })]), {}],
  ["radial ellipse off centre", page1([node({ kind: "ellipse", fill: "radial-gradient(ellipse 40% 30% at 30% 60%, #ffffff 0%, #0000ff 100%)" })]), {}],
  ["stops with opacity", page1([node({ kind: "rect", fill: "linear-gradient(180deg, #ff000080 0%, #0000ff 100%)" })]), {}],
  ["image fill", page1([node({ kind: "rect", fills: imageFill("fill") })]), {}],
  ["image fit", page1([node({ kind: "rect", height: 150, fills: imageFill("fit") })]), {}],
  ["image tile", page1([node({ kind: "rect", fills: imageFill("tile", { imageTileScale: 1 }) })]), {}],
  ["image by its transform", page1([node({ kind: "rect", fills: imageFill("fill", { imageTransform: [0.5, 0, 0, 0.5, 0.25, 0.25] }) })]), {}],
  ["image node with a crop", page1([node({ kind: "image", imageId: "img-pic", src: null, crop: { x: 10, y: 0, width: 20, height: 20 } })]), {}],
  ["rotation", page1([node({ kind: "rect", x: 40, y: 120, width: 160, height: 60, rotation: 30, fill: "#336699" })]), {}],
  ["shear", page1([node({ kind: "rect", x: 40, y: 120, width: 160, height: 60, shear: 25, fill: "#993366" })]), {}],
  ["flips with a gradient", page1([node({ kind: "rect", flipH: true, flipV: true, fill: "linear-gradient(45deg, #000000, #ffffff)" })]), {}],
  ["corner radii", page1([node({ kind: "rect", cornerRadius: { tl: 40, tr: 4, br: 20, bl: 0 }, fill: "#228833" }), node({ kind: "rect", y: 140, cornerRadius: 30, fill: "#883322" })]), {}],
  ["stroke with dashes", page1([node({ kind: "rect", fill: "#eeeeee", stroke: "#000000", strokeWidth: 6, strokeDash: "dashed", strokeAlign: "center" })]), {}],
  ["closed path", page1([node({ kind: "path", points: [[0, 0], [200, 0], [100, 100]], closed: true, fill: "#aa00aa", stroke: "#000000", strokeWidth: 0 })]), {}],
  ["layer mask over part of the box", page1([node({ kind: "rect", fill: "#3366cc", maskId: "mask-half", maskBox: { dx: 20, dy: 10, width: 120, height: 60 } })]), {}],
  ["brush stroke smoothed through its points", page1([node({ kind: "path", points: [[0, 0], [60, 90], [140, 10], [200, 100]], stroke: "#224488", strokeWidth: 8, fill: "transparent" })]), {}],
  ["one-point brush dot", page1([node({ kind: "path", points: [[100, 50]], stroke: "#aa2200", strokeWidth: 30, fill: "transparent" })]), {}],
  ["tapered stroke", page1([node({ kind: "path", points: [[0, 50], [100, 0], [200, 50]], stroke: "#006644", strokeWidth: 24, strokeWidthProfile: "taperBoth", fill: "transparent" })]), {}],
  ...["lines", "triangle", "circle", "diamond"].map((cap): [string, CanvasDocument] => [`${cap} arrowheads at both ends`, page1([node({ kind: "path", points: [[20, 50], [180, 50]], stroke: "#333399", strokeWidth: 6, arrow: true, arrowStart: true, arrowCap: cap, fill: "transparent" })])]),
  ["pen path with curves, filled even-odd", page1([node({ kind: "path", pen: true, points: [{ x: 0, y: 100, out: [60, -120] }, { x: 200, y: 100, in: [-60, -120] }, { x: 100, y: 60, close: true }], fill: "#cc8800", stroke: "#000000", strokeWidth: 4 })]), {}],
  ["a clipping run through an ellipse base, the base itself not drawn", page1([node({ kind: "ellipse", id: "base", x: 20, y: 20, width: 200, height: 120, fill: "#000000", maskBase: true }), node({ kind: "rect", x: 0, y: 0, width: 240, height: 80, fill: "#cc3300", clipTo: "base" }), node({ kind: "rect", x: 0, y: 80, width: 240, height: 80, fill: "#0033cc", clipTo: "base" })]), {}],
  ["layer blur", page1([node({ kind: "rect", x: 40, y: 40, width: 160, height: 80, fill: "#aa3366", layerBlur: 6 })]), {}],
  ["drop shadow and glow", page1([node({ kind: "rect", x: 30, y: 30, width: 140, height: 70, fill: "#3366aa", effects: { shadow: { enabled: true, color: "#000000", blur: 10, offsetX: 12, offsetY: 14, spread: 0, opacity: 60 } } }), node({ kind: "ellipse", x: 60, y: 180, width: 100, height: 100, fill: "#ffffff", effects: { glow: { enabled: true, color: "#ff8800", blur: 16, spread: 4, opacity: 100 } } })]), {}],
  ["text on a curved path", page1([node({ kind: "text", x: 0, y: 0, width: 240, height: 200, text: "Along the curve", fill: "#111111", fontSize: 24, fontFamily: "DejaVu Sans", textPath: { anchors: [{ x: 10, y: 150, out: [60, -140] }, { x: 230, y: 150, in: [-60, -140] }], align: "center" } })]), { text: true }],
  ["text lines", page1([node({ kind: "text", text: "Poster title\nSecond line", fill: "#111111", fontSize: 28, fontFamily: "DejaVu Sans", width: 220, height: 80 })]), { text: true }],
];

describe.skipIf(!existsSync(CHROMIUM))("SVG and PNG exports of the same page", { timeout: 60_000 }, () => {
  beforeAll(async () => {
    outDir = mkdtempSync(join(tmpdir(), "qel-export-harness-"));
    await build({
      root: repoRoot,
      configFile: false,
      logLevel: "silent",
      build: { outDir, emptyOutDir: true, target: "es2022", rollupOptions: { input: join(repoRoot, HARNESS) } },
    });
    server = await preview({ root: repoRoot, configFile: false, logLevel: "silent", build: { outDir }, preview: { host: "127.0.0.1", port: 0 } });
    const address = server.httpServer.address();
    if (!address || typeof address === "string") throw new Error("The page server has no port");
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"] });
    page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${address.port}/${HARNESS}`);
    await page.waitForFunction(() => Boolean((window as { exportKit?: unknown }).exportKit));
  }, 120_000);

  afterAll(async () => {
    await browser?.close();
    await server?.close();
    for (const dir of [outDir, work]) if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it.each(FIXTURES)("%s", async (label, doc, flags = {}) => {
    const pictures = { "img-pic": picture(), "mask-half": halfMask() };
    const result: ExportKitResult = await page.evaluate(
      ([d, p, t]) => (window as unknown as { exportKit: { compare: (...args: unknown[]) => Promise<ExportKitResult> } }).exportKit.compare(d, p, t),
      [doc, pictures, THRESHOLD] as const,
    );
    expect(result.notReady).toBe(0);
    expect(result.warnings).toEqual([]);
    for (const bad of ["blob:", "file:"]) expect(result.svg).not.toContain(bad);
    expect(result.chromiumMismatch, "Chromium's drawing of the SVG against the PNG export").toBeLessThanOrEqual(MAX_MISMATCH);
    // rsvg-convert has other fonts than the page; its text is compared only by Chromium above.
    if (!haveRsvg || flags.text) return;
    const svgPath = join(work, `${label.replace(/\W+/g, "-")}.svg`);
    const outPath = svgPath.replace(/\.svg$/, ".png");
    writeFileSync(svgPath, result.svg);
    execFileSync("rsvg-convert", ["-b", "#ffffff", "-o", outPath, svgPath]);
    const png = pngImage(Buffer.from(result.pngDataUrl.split(",")[1]!, "base64"));
    const rsvg = pngImage(outPath);
    expect([rsvg.width, rsvg.height]).toEqual([png.width, png.height]);
    const { off, inked } = mismatch(png.pixels, rsvg.pixels, THRESHOLD);
    expect(off / Math.max(1, inked), "rsvg-convert's drawing of the SVG against the PNG export").toBeLessThanOrEqual(MAX_MISMATCH);
  });

  it("slices: one render cut per region, same labels made unique, JPEG slices on the page colour", async () => {
    const regions = [
      node({ kind: "region", x: 0, y: 0, width: 50, height: 40, label: "hero" }),
      node({ kind: "region", x: 100, y: 60, width: 30, height: 30, label: "hero" }),
      node({ kind: "region", x: 10, y: 200, width: 20, height: 10, name: "a/b:c" }),
      node({ kind: "region", x: 10, y: 200, width: 20, height: 10, visible: false, label: "hidden" }),
    ];
    const doc = page1([node({ kind: "rect", x: 0, y: 0, width: 240, height: 340, fill: "#123456" }), ...regions]);
    const { files } = await runExport(doc, { format: "jpeg", scale: 2, range: "slices", transparent: true, name: "poster" });
    expect(files.map((f) => [f.name, f.width, f.height, f.mime])).toEqual([
      ["poster-hero@2x.jpg", 100, 80, "image/jpeg"],
      ["poster-hero-2@2x.jpg", 60, 60, "image/jpeg"],
      ["poster-a_b_c@2x.jpg", 40, 20, "image/jpeg"],
    ]);
    for (const f of files) expect(f.head.slice(0, 3)).toEqual([0xff, 0xd8, 0xff]);
  });

  it("a conic gradient, which SVG cannot draw, is embedded as the node's own picture", async () => {
    const doc = page1([node({ kind: "ellipse", fill: "conic-gradient(from 0deg at 50% 50%, #ff0000 0%, #0000ff 100%)" })]);
    const { warnings, files } = await runExport(doc, { format: "svg", scale: 1, range: "frame", transparent: true, name: "poster" });
    expect(warnings).toEqual([]);
    const svg = files[0]!.text!;
    expect(svg).toMatch(/<image [^>]*x="20" y="20" width="200" height="100" href="data:image\/png;base64,/);
    expect(svg).not.toContain("conic");
  });

  it("a mesh gradient is embedded as its picture and a combined shape as its outline from the geometry kernel", async () => {
    const mesh = dozazeMeshGradient({ points: [{ x: 0, y: 0, color: "#ff0000", opacity: 100 }, { x: 100, y: 100, color: "#0000ff", opacity: 100 }] });
    const a = { type: "rect", x: 0, y: 0, w: 80, h: 60 };
    const b = { type: "rect", x: 40, y: 0, w: 80, h: 60 };
    const doc = page1([
      node({ kind: "rect", fill: mesh }),
      node({ kind: "boolean", x: 20, y: 200, width: 120, height: 60, operation: "subtract", sources: [a, b], fill: "#00ff00" }),
    ]);
    const { warnings, files } = await runExport(doc, { format: "svg", scale: 1, range: "frame", transparent: true, name: "poster" });
    expect(warnings).toEqual([]);
    const svg = files[0]!.text!;
    expect(svg).toMatch(/<pattern id="mesh\d+"[^>]*><image [^>]*href="data:image\/png;base64,/);
    // Subtracting the right square leaves the left 40 × 60 of the first, as one closed outline in the node's box.
    const element = /<path [^>]*fill="#00ff00"[^>]*\/>/.exec(svg)?.[0] ?? "";
    expect(element).toContain('transform="translate(20 200)"');
    const xs = [...(/ d="([^"]+)"/.exec(element)?.[1] ?? "").matchAll(/[ML](-?[\d.]+) (-?[\d.]+)/g)].map((m) => Number(m[1]));
    expect(xs.length).toBeGreaterThanOrEqual(4);
    expect(Math.min(...xs)).toBeCloseTo(0, 1);
    expect(Math.max(...xs)).toBeCloseTo(40, 1);
  });

  it("a soft brush stroke, which is stamped, is embedded as the node's own picture", async () => {
    const doc = page1([node({ kind: "path", points: [[0, 0, 0.5], [100, 50, 0.9], [200, 100, 0.5]], stroke: "#000000", strokeWidth: 12, hardness: 0.4, fill: "transparent" })]);
    const { warnings, files } = await runExport(doc, { format: "svg", scale: 1, range: "frame", transparent: true, name: "poster" });
    expect(warnings).toEqual([]);
    const svg = files[0]!.text!;
    expect(svg).toMatch(/<image [^>]*href="data:image\/png;base64,/);
    expect(svg).not.toMatch(/<path /);
  });

  it.each(["png", "svg", "pdf"])("a %s export cancelled while it waits for a picture stops at the cancel and writes nothing", async (format) => {
    const doc = page1([node({ kind: "image", src: "https://example.invalid/never.png" }), node({ kind: "rect", x: 0, y: 0, width: 20, height: 20, fill: "#ff0000" })]);
    const result = await page.evaluate(
      ([d, f]) => (window as unknown as { exportKit: { runCancelledWhileWaiting: (...args: unknown[]) => Promise<{ code: string | null; asked: number; files: number }> } }).exportKit.runCancelledWhileWaiting(d, { format: f, scale: 1, range: "frame", transparent: true, name: "poster" }),
      [doc, format] as const,
    );
    expect(result).toEqual({ code: "EXPORT_CANCELLED", asked: 1, files: 0 });
  });

  it("a second SVG export of the same texts measures none of them again", async () => {
    const texts = ["First line\nsecond line", "A wrapped caption that runs past its box", "Short"].map((text, i) =>
      node({ kind: "text", text, x: 10, y: 10 + i * 60, width: i === 1 ? 80 : 200, boxWidth: i === 1 ? 80 : 0, fontSize: 14, fill: "#000000" }),
    );
    const result = await page.evaluate(
      (d) => (window as unknown as { exportKit: { svgTwice: (doc: unknown) => Promise<{ afterFirst: number; afterSecond: number; same: boolean; tspans: number }> } }).exportKit.svgTwice(d),
      page1(texts),
    );
    expect(result.same).toBe(true);
    expect(result.tspans).toBeGreaterThan(4);
    expect(result.afterFirst).toBeGreaterThanOrEqual(3);
    expect(result.afterSecond).toBe(result.afterFirst);
  });
});
