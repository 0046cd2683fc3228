import { deflateSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { checkImageBytes } from "./image_intake";

// Real picture files made byte by byte: a PNG with correct chunks and CRCs,
// the smallest GIF, and a JPEG's markers around its frame header.

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (bytes: Uint8Array) => {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
const u32 = (v: number) => [(v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255];
function chunk(type: string, data: Uint8Array): number[] {
  const body = new Uint8Array([...Buffer.from(type, "latin1"), ...data]);
  return [...u32(data.length), ...body, ...u32(crc32(body))];
}
/** A grey PNG of the given sides; the pixel data is only real for small pictures. */
function png(width: number, height: number): Uint8Array {
  const header = new Uint8Array([...u32(width), ...u32(height), 8, 0, 0, 0, 0]);
  const rows = width * height <= 4096 ? new Uint8Array(height * (width + 1)).fill(128) : new Uint8Array(1);
  return new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, ...chunk("IHDR", header), ...chunk("IDAT", deflateSync(rows)), ...chunk("IEND", new Uint8Array())]);
}
const GIF_1X1 = Uint8Array.from(Buffer.from("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==", "base64"));
const jpeg = (width: number, height: number) =>
  new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0, 0xff, 0xc0, 0, 11, 8, height >> 8, height & 255, width >> 8, width & 255, 1, 1, 0x11, 0, 0xff, 0xd9]);

describe("a dropped or pasted picture is checked from its bytes", () => {
  it.each([
    ["an empty file", new Uint8Array(), "image-empty", null],
    ["text in a file named .png", new TextEncoder().encode("this is not a picture"), "image-unsupported", null],
    ["a PNG cut off in its pixel data", png(16, 16).slice(0, 60), "image-truncated", null],
    ["a PNG cut off in its header", png(16, 16).slice(0, 20), "image-truncated", null],
    ["a PNG of 9000 × 10", png(9000, 10), "image-too-large", "Image 9000×10 exceeds max dimension 8192"],
    ["a PNG of 8000 × 8001", png(8000, 8001), "image-too-large", "Image 8000×8001 (64008000 px) exceeds max 64000000 px"],
    ["a PNG of 0 × 5", png(0, 5), "image-invalid-size", "Invalid image dimensions: 0×5"],
    ["a JPEG without its end marker", jpeg(20, 10).slice(0, -2), "image-truncated", null],
  ])("%s is refused", (_name, bytes, code, message) => {
    const checked = checkImageBytes(bytes);
    expect(checked.ok).toBe(false);
    if (checked.ok) return;
    expect(checked.refusal.code).toBe(code);
    if (message) expect(checked.refusal.message).toBe(message);
  });

  it.each([
    ["a GIF", GIF_1X1, "image/gif", 1, 1],
    ["a PNG", png(16, 8), "image/png", 16, 8],
    ["a JPEG", jpeg(640, 480), "image/jpeg", 640, 480],
    ["a PNG of exactly 8000 × 8000", png(8000, 8000), "image/png", 8000, 8000],
  ])("%s is accepted with its sides", (_name, bytes, mime, width, height) => {
    expect(checkImageBytes(bytes)).toEqual({ ok: true, image: { mime, width, height } });
  });
});
