// Screenshots of a host window under Xvfb as PNG files, for a person to look at.
import { execFile } from "node:child_process";
import { writeFileSync } from "node:fs";
import { promisify } from "node:util";
import { pngFile } from "./png_files.mjs";

const run = promisify(execFile);

/** A 32-bit xwd dump of a window as width, height and RGBA bytes. */
export function xwdToRgba(xwd) {
  const header = (i) => xwd.readUInt32BE(i * 4);
  const [width, height, byteOrder, bitsPerPixel, bytesPerLine, colours] = [header(4), header(5), header(7), header(11), header(12), header(19)];
  if (bitsPerPixel !== 32) throw new Error(`a 24-bit display in 32-bit pixels was expected, not ${bitsPerPixel} bits`);
  const pixels = header(0) + colours * 12;
  const rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = pixels + y * bytesPerLine + x * 4;
      const value = byteOrder === 0 ? xwd.readUInt32LE(at) : xwd.readUInt32BE(at);
      rgba.set([(value >> 16) & 255, (value >> 8) & 255, value & 255, 255], (y * width + x) * 4);
    }
  }
  return [width, height, rgba];
}

/** Writes the window `windowId` on `display` to `path` as a PNG file. */
export async function captureWindow(display, windowId, path) {
  const { stdout } = await run("xwd", ["-id", windowId, "-silent"], { env: { ...process.env, DISPLAY: display }, encoding: "buffer", maxBuffer: 64 << 20 });
  writeFileSync(path, pngFile(...xwdToRgba(stdout)));
}
