// Reads exported files the way other programs do: the signature and pixel
// size from the bytes, PDF through pdfinfo and pdfimages, SVG through xmllint.
import { execFileSync, spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";

const ascii = (bytes, from, to) => String.fromCharCode(...bytes.subarray(from, to));

/** The format the file's first bytes announce. */
export function signatureOf(bytes) {
  if (bytes[0] === 0x89 && ascii(bytes, 1, 4) === "PNG") return "png";
  if (bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return "jpeg";
  if (ascii(bytes, 0, 4) === "RIFF" && ascii(bytes, 8, 12) === "WEBP") return "webp";
  if (ascii(bytes, 0, 5) === "%PDF-") return "pdf";
  if (ascii(bytes, 0, 5) === "<?xml") return "svg";
  return null;
}

function jpegSize(bytes) {
  for (let at = 2; at + 9 < bytes.length; ) {
    if (bytes[at] !== 0xff) return null;
    const marker = bytes[at + 1];
    const length = (bytes[at + 2] << 8) | bytes[at + 3];
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return { width: (bytes[at + 7] << 8) | bytes[at + 8], height: (bytes[at + 5] << 8) | bytes[at + 6] };
    }
    at += 2 + length;
  }
  return null;
}

function webpSize(bytes) {
  const chunk = ascii(bytes, 12, 16);
  const u16 = (at) => bytes[at] | (bytes[at + 1] << 8);
  const u24 = (at) => bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16);
  if (chunk === "VP8X") return { width: u24(24) + 1, height: u24(27) + 1 };
  if (chunk === "VP8 ") return { width: u16(26) & 0x3fff, height: u16(28) & 0x3fff };
  if (chunk === "VP8L") {
    const bits = bytes[21] | (bytes[22] << 8) | (bytes[23] << 16) | (bytes[24] << 24);
    return { width: (bits & 0x3fff) + 1, height: ((bits >> 14) & 0x3fff) + 1 };
  }
  return null;
}

/** Pixel size of a PNG, JPEG or WebP file, the page's pixels (points / 0.75) of a PDF, or the width and height of an SVG. */
export function exportedSize(path) {
  const bytes = new Uint8Array(readFileSync(path));
  switch (signatureOf(bytes)) {
    case "png":
      return { width: new DataView(bytes.buffer).getUint32(16), height: new DataView(bytes.buffer).getUint32(20) };
    case "jpeg":
      return jpegSize(bytes);
    case "webp":
      return webpSize(bytes);
    case "pdf": {
      const info = execFileSync("pdfinfo", [path], { encoding: "utf8" });
      const [, w, h] = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info);
      return { width: Math.round(Number(w) / 0.75), height: Math.round(Number(h) / 0.75) };
    }
    case "svg": {
      const text = new TextDecoder().decode(bytes);
      const [, w, h] = /<svg[^>]* width="([\d.]+)" height="([\d.]+)"/.exec(text);
      return { width: Number(w), height: Number(h) };
    }
    default:
      return null;
  }
}

/** Checks a file with the tool made for its format; answers what the tool said when it refused. */
export function toolCheck(path, format) {
  const run = (tool, args) => {
    const result = spawnSync(tool, args, { encoding: "utf8" });
    return result.status === 0 ? null : `${tool}: ${result.stderr || result.stdout}`;
  };
  if (format === "pdf") return run("qpdf", ["--check", path]) ?? run("pdfimages", ["-list", path]);
  if (format === "svg") return run("xmllint", ["--noout", path]);
  return null;
}
