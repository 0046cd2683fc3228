import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { bytesToDataUrl, dataUrlBytes } from "./data_url";
import { isExportError } from "./export_errors";
import { pngImage } from "../../../e2e/support/png_files.mjs";
import { jpegBytesToPdf, jpegColourSpace, jpegPageToPdf, parseJpegFrame, rgbaToPdf } from "./raster_pdf";

// PDF pages written here are read back by the Debian PDF tools (qpdf,
// pdfinfo, pdfimages, pdftocairo); real JPEGs come from pdftocairo itself.

const work = mkdtempSync(join(tmpdir(), "qel-pdf-"));
afterAll(() => rmSync(work, { recursive: true, force: true }));
const haveTools = ["qpdf", "pdfinfo", "pdfimages", "pdftocairo"].every((tool) => spawnSync("which", [tool]).status === 0);

/** A segment: marker, 16-bit length including itself, body. */
const segment = (marker: number, body: number[]) => [0xff, marker, (body.length + 2) >> 8, (body.length + 2) & 0xff, ...body];
const frameBody = (w: number, h: number, components: number) => [8, h >> 8, h & 0xff, w >> 8, w & 0xff, components, ...Array(components * 3).fill(1)];
const app0 = segment(0xe0, [0x4a, 0x46, 0x49, 0x46, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0]);
const adobe = segment(0xee, [0x41, 0x64, 0x6f, 0x62, 0x65, 0, 100, 0, 0, 0, 0, 0]);
const dht = segment(0xc4, [0, ...Array(16).fill(0)]);

function errorCode(run: () => unknown): string | null {
  try {
    run();
    return null;
  } catch (error) {
    return isExportError(error) ? error.code : `not an export error: ${String(error)}`;
  }
}

/** Straight RGBA of a w × h picture: a colour ramp, with the alpha asked for. */
function ramp(width: number, height: number, alpha: (x: number, y: number) => number): Uint8Array {
  const out = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      out.set([(x * 255) / (width - 1), (y * 255) / (height - 1), 128, alpha(x, y)], i);
    }
  }
  return out;
}

const text = (bytes: Uint8Array) => new TextDecoder("latin1").decode(bytes);

/** Object number → byte offset, from the file's xref table. */
function xrefOffsets(pdf: Uint8Array): number[] {
  const body = text(pdf);
  const start = Number(/startxref\n(\d+)\n%%EOF\n$/.exec(body)![1]);
  const table = body.slice(start).split("\n");
  expect(table[0]).toBe("xref");
  const count = Number(table[1]!.split(" ")[1]);
  expect(table[2]).toBe("0000000000 65535 f ");
  return table.slice(3, 2 + count).map((line) => {
    expect(line).toMatch(/^\d{10} 00000 n $/);
    return Number(line.slice(0, 10));
  });
}

function writePdf(name: string, pdf: Uint8Array): string {
  const path = join(work, name);
  writeFileSync(path, pdf);
  return path;
}

describe("JPEG frame parsing", () => {
  it.each([
    ["baseline", [0xff, 0xd8, ...app0, ...dht, ...segment(0xc0, frameBody(640, 480, 3))], { width: 640, height: 480, components: 3, adobe: false }],
    ["progressive", [0xff, 0xd8, ...app0, ...segment(0xc2, frameBody(17, 9, 3))], { width: 17, height: 9, components: 3, adobe: false }],
    ["grey", [0xff, 0xd8, ...segment(0xc1, frameBody(1, 65535, 1))], { width: 1, height: 65535, components: 1, adobe: false }],
    ["CMYK after an Adobe segment", [0xff, 0xd8, ...adobe, ...segment(0xc0, frameBody(3, 4, 4))], { width: 3, height: 4, components: 4, adobe: true }],
    ["fill bytes before a marker", [0xff, 0xd8, 0xff, 0xff, ...segment(0xc0, frameBody(5, 6, 3))], { width: 5, height: 6, components: 3, adobe: false }],
  ])("reads a %s frame", (_label, bytes, expected) => {
    expect(parseJpegFrame(new Uint8Array(bytes))).toEqual(expected);
  });

  it.each([
    ["no FF D8", [0x89, 0x50, 0x4e, 0x47, ...segment(0xc0, frameBody(2, 2, 3))]],
    ["empty", []],
    ["truncated inside a segment", [0xff, 0xd8, ...segment(0xc0, frameBody(2, 2, 3)).slice(0, 8)]],
    ["segment length below two", [0xff, 0xd8, 0xff, 0xe0, 0x00, 0x01]],
    ["garbage between segments", [0xff, 0xd8, ...app0, 0x12, ...segment(0xc0, frameBody(2, 2, 3))]],
    ["scan before any frame", [0xff, 0xd8, ...app0, ...segment(0xda, [1, 2, 3]), 0xff, 0xd9]],
    ["a zero width", [0xff, 0xd8, ...segment(0xc0, frameBody(0, 2, 3))]],
  ])("refuses %s as EXPORT_DATA_INVALID", (_label, bytes) => {
    expect(errorCode(() => parseJpegFrame(new Uint8Array(bytes)))).toBe("EXPORT_DATA_INVALID");
  });

  it.each([
    [1, "/DeviceGray"],
    [3, "/DeviceRGB"],
    [4, "/DeviceCMYK"],
  ])("%i components declare %s", (components, space) => {
    expect(jpegColourSpace({ width: 1, height: 1, components, adobe: false }).colourSpace).toBe(space);
  });

  it("refuses two components", () => {
    expect(errorCode(() => jpegColourSpace({ width: 1, height: 1, components: 2, adobe: false }))).toBe("EXPORT_DATA_INVALID");
  });
});

describe("raster PDF structure", () => {
  it.each([
    ["an opaque picture", (_x: number, _y: number) => 255, 6, false],
    ["a picture with one clear pixel", (x: number, y: number) => (x === 0 && y === 0 ? 0 : 255), 7, true],
  ])("%s: every xref offset points at its object, /Length matches each stream", async (_label, alpha, size, masked) => {
    const pdf = await rgbaToPdf(ramp(8, 4, alpha), 8, 4);
    const body = text(pdf);
    expect(body.startsWith("%PDF-1.4\n")).toBe(true);
    expect(body).toContain(`/Size ${size} /Root 1 0 R`);
    const offsets = xrefOffsets(pdf);
    expect(offsets).toHaveLength(size - 1);
    offsets.forEach((offset, i) => expect(body.slice(offset, offset + `${i + 1} 0 obj\n`.length)).toBe(`${i + 1} 0 obj\n`));
    for (const match of body.matchAll(/\/Length (\d+) >>\nstream\n/g)) {
      const start = match.index + match[0].length;
      expect(body.slice(start + Number(match[1]), start + Number(match[1]) + 10)).toBe("\nendstream");
    }
    expect(body.includes("/SMask 6 0 R")).toBe(masked);
    expect(body).toContain("q\n6 0 0 3 0 0 cm\n/Im0 Do\nQ\n");
  });

  it("a JPEG is embedded unchanged with /DCTDecode in five objects", () => {
    const jpeg = new Uint8Array([0xff, 0xd8, ...app0, ...segment(0xc0, frameBody(40, 20, 1)), 0xff, 0xd9]);
    const pdf = jpegBytesToPdf(jpeg);
    const body = text(pdf);
    expect(xrefOffsets(pdf)).toHaveLength(5);
    expect(body).toContain("/Width 40 /Height 20 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode");
    expect(body).toContain(text(jpeg));
    expect(body).not.toContain("/SMask");
  });
});

describe.skipIf(!haveTools)("raster PDF read by the Debian tools", () => {
  it("an opaque page passes qpdf, measures pixels × 0.75 points and renders back the same pixels at 96 ppi", async () => {
    const rgba = ramp(64, 40, () => 255);
    const path = writePdf("opaque.pdf", await rgbaToPdf(rgba, 64, 40));
    expect(execFileSync("qpdf", ["--check", path], { encoding: "utf8" })).toContain("No syntax or stream encoding errors");
    expect(execFileSync("pdfinfo", [path], { encoding: "utf8" })).toMatch(/Page size:\s+48 x 30 pts/);
    const list = execFileSync("pdfimages", ["-list", path], { encoding: "utf8" }).split("\n")[2]!.trim().split(/\s+/);
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi
    expect(list.slice(2, 8)).toEqual(["image", "64", "40", "rgb", "3", "8"]);
    expect(list.slice(12, 14)).toEqual(["96", "96"]);
    execFileSync("pdftocairo", ["-r", "96", "-png", "-singlefile", path, join(work, "opaque-back")]);
    const rendered = pngImage(join(work, "opaque-back.png")).pixels;
    let worst = 0;
    for (let i = 0; i < rgba.length; i++) worst = Math.max(worst, Math.abs(rendered[i]! - rgba[i]!));
    expect(worst).toBe(0);
  });

  it("a transparent page carries a soft mask that pdfimages lists", async () => {
    const path = writePdf("masked.pdf", await rgbaToPdf(ramp(30, 20, (x) => (x < 15 ? 0 : 255)), 30, 20));
    execFileSync("qpdf", ["--check", path]);
    const rows = execFileSync("pdfimages", ["-list", path], { encoding: "utf8" }).split("\n").slice(2).filter((r) => r.trim() !== "");
    expect(rows.map((r) => r.trim().split(/\s+/)[2])).toEqual(["image", "smask"]);
  });

  it.each([
    ["colour baseline", [], "rgb", 3],
    ["grey", ["-gray"], "gray", 1],
    ["progressive", ["-jpegopt", "progressive=y"], "rgb", 3],
  ])("a real %s JPEG from pdftocairo passes through jpegPageToPdf", async (label, options, colour, components) => {
    const source = writePdf(`src-${label}.pdf`, await rgbaToPdf(ramp(50, 30, () => 255), 50, 30));
    const stem = join(work, `jpeg-${components}-${options.length}`);
    execFileSync("pdftocairo", ["-r", "72", "-jpeg", ...options, "-singlefile", source, stem]);
    const jpeg = new Uint8Array(readFileSync(`${stem}.jpg`));
    const frame = parseJpegFrame(jpeg);
    expect(frame.components).toBe(components);
    const url = await jpegPageToPdf({ dataUrl: bytesToDataUrl(jpeg, "image/jpeg"), width: frame.width, height: frame.height });
    const path = writePdf(`${label}.pdf`, dataUrlBytes(url).bytes);
    execFileSync("qpdf", ["--check", path]);
    const row = execFileSync("pdfimages", ["-list", path], { encoding: "utf8" }).split("\n")[2]!.trim().split(/\s+/);
    expect([row[3], row[4], row[5], row[8]]).toEqual([String(frame.width), String(frame.height), colour, "jpeg"]);
  });
});
