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
    const out = (await engine()).customBlendRgba8(backdrop, source, c.width, c.height, mode, c.originX, c.originY);
    expect(await sha256Hex(out)).toBe(c.outputSha256);
    // The caller's arrays are copied in, never written.
    expect(await sha256Hex(backdrop)).toBe(await sha256Hex(noise(c.width, c.height, c.backdropSeed)));
  });

  // Over a transparent pixel the source shows as it is; over half-transparent
  // white, subtract of (0.8, 0.2, 0.2) is mid grey, not the (0.2, 0.8, 0.8) an
  // opaque-backdrop blend gives.
  it.each([
    { mode: "linear-burn", backdrop: [0, 0, 0, 0], want: [[204, 204], [51, 51], [51, 51], [255, 255]] },
    { mode: "subtract", backdrop: [255, 255, 255, 128], want: [[127, 128], [127, 128], [127, 128], [255, 255]] },
    { mode: "subtract", backdrop: [255, 255, 255, 255], want: [[51, 51], [204, 204], [204, 204], [255, 255]] },
  ] as const)("composites $mode over backdrop $backdrop by the backdrop's alpha", async ({ mode, backdrop, want }) => {
    const out = (await engine()).customBlendRgba8(new Uint8Array(backdrop), new Uint8Array([204, 51, 51, 255]), 1, 1, mode, 0, 0);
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
    expect(() => kernel.customBlendRgba8(new Uint8Array(bytes), new Uint8Array(bytes), width, height, mode as CustomBlendMode, originX ?? 0, 0)).toThrow(message);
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
      const a = simd.customBlendRgba8(backdrop, source, width, height, mode, 40, -7);
      const b = scalar.customBlendRgba8(backdrop, source, width, height, mode, 40, -7);
      expect(await sha256Hex(a), mode).toBe(await sha256Hex(b));
    }
  });
});
