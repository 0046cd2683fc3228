import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

import golden from "../../../engine/raster/testdata/custom_blend_golden.json";
import { makeBlurFixtureInput, sha256Hex } from "./box_blur_fixture";
import { CUSTOM_BLEND_MODES, loadEngine, type CustomBlendMode, type QelEngine } from "./engine_loader";

// The blend kernel through the loader, in the scalar and SIMD modules the
// page loads: the native tests reach the same digests
// (engine/raster/custom_blend_test.cpp), so every case ties native, scalar and
// SIMD bytes to one another.

const MODULE_DIR = fileURLToPath(new URL("../../../public/engine/", import.meta.url));

async function fetchBytes(url: string): Promise<ArrayBuffer> {
  const bytes = await readFile(MODULE_DIR + basename(url));
  return new Uint8Array(bytes).buffer;
}

function noise(width: number, height: number, seed: number): Uint8Array<ArrayBuffer> {
  return makeBlurFixtureInput({ width, height, radius: 0, passes: 0, input: { generator: "xorshift32", seed }, inputSha256: "", outputSha256: "" });
}

const variants = [
  { name: "SIMD", forceScalar: false },
  { name: "scalar", forceScalar: true },
] as const;

describe.each(variants)("the $name engine's custom blend", ({ forceScalar }) => {
  const engine = (): Promise<QelEngine> => loadEngine({ forceScalar, fetchBytes });

  it.each(golden.cases)("reproduces the native digest of mode $mode on $width×$height at ($originX, $originY)", async (c) => {
    const mode = CUSTOM_BLEND_MODES[c.mode] as CustomBlendMode;
    const backdrop = noise(c.width, c.height, c.backdropSeed);
    const source = noise(c.width, c.height, c.sourceSeed);
    (await engine()).customBlendRgba8(backdrop, source, c.width, c.height, mode, c.originX, c.originY);
    expect(await sha256Hex(backdrop)).toBe(c.outputSha256);
    // The result lands in the backdrop only.
    expect(await sha256Hex(source)).toBe(await sha256Hex(noise(c.width, c.height, c.sourceSeed)));
  });

  // Over a transparent pixel the source shows as it is; over half-transparent
  // white, subtract of (0.8, 0.2, 0.2) is mid grey, not the (0.2, 0.8, 0.8) an
  // opaque-backdrop blend gives.
  it.each([
    { mode: "linear-burn", backdrop: [0, 0, 0, 0], want: [[204, 204], [51, 51], [51, 51], [255, 255]] },
    { mode: "subtract", backdrop: [255, 255, 255, 128], want: [[127, 128], [127, 128], [127, 128], [255, 255]] },
    { mode: "subtract", backdrop: [255, 255, 255, 255], want: [[51, 51], [204, 204], [204, 204], [255, 255]] },
  ] as const)("composites $mode over backdrop $backdrop by the backdrop's alpha", async ({ mode, backdrop, want }) => {
    // An ImageData's clamped array is written in place like a plain one.
    const out = new Uint8ClampedArray(backdrop);
    (await engine()).customBlendRgba8(out, new Uint8Array([204, 51, 51, 255]), 1, 1, mode, 0, 0);
    out.forEach((byte, i) => {
      expect(byte).toBeGreaterThanOrEqual(want[i]![0]);
      expect(byte).toBeLessThanOrEqual(want[i]![1]);
    });
  });

  it.each([
    { case: "width 0", bytes: 0, width: 0, height: 1, mode: "subtract", message: /width and height must be at least 1/ },
    { case: "short buffers", bytes: 4, width: 2, height: 1, mode: "subtract", message: /lengths must both be width × height × 4/ },
    { case: "unknown mode", bytes: 4, width: 1, height: 1, mode: "overlay", message: /unknown blend mode/ },
    { case: "fractional origin", bytes: 4, width: 1, height: 1, mode: "dissolve", message: /originX must be a 32-bit integer/, originX: 0.5 },
  ])("refuses $case", async ({ bytes, width, height, mode, message, originX }) => {
    const kernel = await engine();
    const backdrop = new Uint8Array(bytes).fill(9);
    expect(() => kernel.customBlendRgba8(backdrop, new Uint8Array(bytes), width, height, mode as CustomBlendMode, originX ?? 0, 0)).toThrow(message);
    expect(backdrop.every((byte) => byte === 9)).toBe(true);
  });
});

describe.each(variants)("the $name engine's dissolve alone", ({ forceScalar }) => {
  // Drawn over the backdrop with source-over, the lone dissolve gives the
  // blend's dissolve: the painter uses it to skip reading the canvas back.
  it.each([
    { width: 1, height: 1, originX: 0, originY: 0 },
    { width: 29, height: 13, originX: -300, originY: 41 },
  ])("over the backdrop matches the blend on $width×$height at ($originX, $originY)", async ({ width, height, originX, originY }) => {
    const kernel = await loadEngine({ forceScalar, fetchBytes });
    const source = noise(width, height, 17 + width);
    const blended = noise(width, height, 23 + height);
    const over = blended.slice();
    kernel.customBlendRgba8(blended, source, width, height, "dissolve", originX, originY);
    const alone = source.slice();
    kernel.dissolveRgba8(alone, width, height, originX, originY);
    for (let i = 0; i < alone.length; i += 4) if (alone[i + 3] === 255) over.set(alone.subarray(i, i + 4), i);
    expect(alone.every((byte, i) => i % 4 !== 3 || byte === 0 || byte === 255)).toBe(true);
    expect(await sha256Hex(over)).toBe(await sha256Hex(blended));
  });

  it("refuses a short buffer and leaves it alone", async () => {
    const kernel = await loadEngine({ forceScalar, fetchBytes });
    const pixels = new Uint8Array(20).fill(7);
    expect(() => kernel.dissolveRgba8(pixels, 3, 2, 0, 0)).toThrow(/dissolve: the pixel buffer length must be width × height × 4/);
    expect(pixels.every((byte) => byte === 7)).toBe(true);
  });
});

describe("the SIMD and scalar custom blends", () => {
  // Sizes that leave vector tails, and one large enough to grow the module's memory.
  it.each([
    { width: 1, height: 1 },
    { width: 3, height: 5 },
    { width: 17, height: 9 },
    { width: 1440, height: 900 },
  ])("give identical bytes in every mode on $width×$height", async ({ width, height }) => {
    const [simd, scalar] = await Promise.all([loadEngine({ fetchBytes }), loadEngine({ forceScalar: true, fetchBytes })]);
    expect(simd.simd).toBe(true);
    const backdrop = noise(width, height, width * 131 + height);
    const source = noise(width, height, width * 7 + height * 3 + 1);
    for (const mode of CUSTOM_BLEND_MODES) {
      const a = backdrop.slice();
      const b = backdrop.slice();
      simd.customBlendRgba8(a, source, width, height, mode, 40, -7);
      scalar.customBlendRgba8(b, source, width, height, mode, 40, -7);
      expect(await sha256Hex(a), mode).toBe(await sha256Hex(b));
    }
  });
});
