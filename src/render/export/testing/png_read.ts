import { readFileSync } from "node:fs";
import { inflateSync } from "node:zlib";

// Reads PNG files the Debian tools write, for comparing their pixels in tests.

/** RGBA of a PNG file, read through zlib: 8-bit RGB or RGBA, no interlace, as pdftocairo writes them. */
export function pngPixels(path: string): Uint8Array {
  return pngImage(path).pixels;
}

/** Size and RGBA of a PNG file. */
export function pngImage(path: string): { width: number; height: number; pixels: Uint8Array } {
  const file = readFileSync(path);
  const width = file.readUInt32BE(16);
  const height = file.readUInt32BE(20);
  const colourType = file[25];
  const channels = colourType === 6 ? 4 : 3;
  const parts: Buffer[] = [];
  for (let at = 8; at < file.length; ) {
    const length = file.readUInt32BE(at);
    if (file.toString("latin1", at + 4, at + 8) === "IDAT") parts.push(file.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(parts));
  const stride = width * channels;
  const rows = new Uint8Array(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)]!;
    for (let x = 0; x < stride; x++) {
      const value = raw[y * (stride + 1) + 1 + x]!;
      const a = x >= channels ? rows[y * stride + x - channels]! : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x]! : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels]! : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predictor = [0, a, b, (a + b) >> 1, paeth][filter]!;
      rows[y * stride + x] = (value + predictor) & 0xff;
    }
  }
  const out = new Uint8Array(width * height * 4);
  for (let i = 0, j = 0; i < width * height; i++, j += channels) out.set([rows[j]!, rows[j + 1]!, rows[j + 2]!, channels === 4 ? rows[j + 3]! : 255], i * 4);
  return { width, height, pixels: out };
}
