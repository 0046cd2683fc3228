import { createHash } from "node:crypto";
import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

import { loadEngine, type PlaneOp } from "../../base/wasm/engine_loader";
import { bevelRaster, glassHighlightLine, GRAIN_TILE_SIDE, grainSettings, grainTilePixels, mulberry32, strokeEffectPlane } from "./surface_effects";

// The real kernels, from the modules scripts/build-wasm.sh writes.
const MODULE_DIR = fileURLToPath(new URL("../../../public/engine/", import.meta.url));
const engine = loadEngine({ forceScalar: true, fetchBytes: async (url) => new Uint8Array(await readFile(MODULE_DIR + basename(url))).buffer });
const ops = async () => {
  const kernels = await engine;
  return (op: PlaneOp, plane: Uint8Array, width: number, height: number, radius: number) => kernels.planeOp(op, plane, width, height, radius);
};

const SIDE = 20;
// An opaque square from 5 to 14 on both axes in a 20 × 20 plane.
function square(): Uint8Array {
  const plane = new Uint8Array(SIDE * SIDE);
  for (let y = 5; y < 15; y++) for (let x = 5; x < 15; x++) plane[y * SIDE + x] = 255;
  return plane;
}
/** Row 10 of a bevel raster as "light" (white), "shade" (black) or "none" with its alpha. */
const row = (rgba: Uint8ClampedArray | null, y = 10) =>
  rgba ? Array.from({ length: SIDE }, (_, x) => { const i = (y * SIDE + x) * 4; return rgba[i + 3] === 0 ? "none" : `${rgba[i] === 255 ? "light" : "shade"} ${rgba[i + 3]}`; }) : null;

describe("bevel", () => {
  it.each([
    {
      case: "at 135° the edges facing the light's direction (down and right) are light, the others shade, two pixels deep at size 3",
      params: { size: 3, depth: 60, angle: 135, softness: 0 },
      // (lx, ly) = (2.12, 2.12): d = A(x − 2, y − 2) − A(x + 2, y + 2), alpha 255 × 0.6 where one side is outside.
      expected: ["none", "none", "none", "none", "none", "shade 153", "shade 153", "none", "none", "none", "none", "none", "none", "light 153", "light 153", "none", "none", "none", "none", "none"],
    },
    {
      case: "at 270° the light runs the other way along the row",
      params: { size: 1, depth: 100, angle: 270, softness: 0 },
      expected: ["none", "none", "none", "none", "none", "light 255", "none", "none", "none", "none", "none", "none", "none", "none", "shade 255", "none", "none", "none", "none", "none"],
    },
  ])("$case", async ({ params, expected }) => {
    expect(row(bevelRaster(square(), SIDE, SIDE, params, await ops()))).toEqual(expected);
  });

  it.each([
    { case: "size 0", params: { size: 0, depth: 60, angle: 135, softness: 0 } },
    { case: "depth 0", params: { size: 4, depth: 0, angle: 135, softness: 0 } },
    { case: "a negative depth", params: { size: 4, depth: -20, angle: 135, softness: 0 } },
  ])("$case draws nothing", async ({ params }) => {
    expect(bevelRaster(square(), SIDE, SIDE, params, await ops())).toBeNull();
  });

  it("softness spreads the light and shade inward and never past the shape's own pixels", async () => {
    const hard = bevelRaster(square(), SIDE, SIDE, { size: 6, depth: 100, angle: 90, softness: 0 }, await ops())!;
    const soft = bevelRaster(square(), SIDE, SIDE, { size: 6, depth: 100, angle: 90, softness: 100 }, await ops())!;
    const alphas = (r: Uint8ClampedArray) => Array.from({ length: SIDE }, (_, x) => r[(10 * SIDE + x) * 4 + 3]!);
    // Outside the square nothing shows, however soft.
    for (const x of [0, 4, 15, 19]) expect(alphas(soft)[x]).toBe(0);
    // Hard, the six-pixel bands step straight from full to nothing; softened (radius round(6 × 100 / 300) = 2) they fade.
    expect(alphas(hard).every((a) => a === 0 || a === 255)).toBe(true);
    const between = alphas(soft).filter((a) => a > 0 && a < 255);
    expect(between.length).toBeGreaterThanOrEqual(4);
  });
});

describe("effect stroke", () => {
  const band = (on: (x: number) => boolean) => Array.from({ length: SIDE }, (_, x) => (on(x) ? 255 : 0));
  it.each([
    { position: "inside" as const, size: 2, expected: band((x) => (x >= 5 && x < 7) || (x >= 13 && x < 15)) },
    { position: "outside" as const, size: 2, expected: band((x) => (x >= 3 && x < 5) || (x >= 15 && x < 17)) },
    { position: "center" as const, size: 2, expected: band((x) => x === 4 || x === 5 || x === 14 || x === 15) },
    { position: "center" as const, size: 3, expected: band((x) => (x >= 3 && x < 6) || (x >= 14 && x < 17)) },
    { position: "outside" as const, size: 0.4, expected: null },
  ])("$position at size $size", async ({ position, size, expected }) => {
    const plane = strokeEffectPlane(square(), SIDE, SIDE, { size, position }, await ops());
    expect(plane ? Array.from(plane.slice(10 * SIDE, 11 * SIDE)) : null).toEqual(expected);
  });

  it("a size of 60 acts as 48", async () => {
    const side = 120;
    const plane = new Uint8Array(side * side);
    for (let y = 50; y < 70; y++) for (let x = 50; x < 70; x++) plane[y * side + x] = 255;
    const wide = strokeEffectPlane(plane, side, side, { size: 60, position: "outside" }, await ops())!;
    const capped = strokeEffectPlane(plane, side, side, { size: 48, position: "outside" }, await ops())!;
    expect(Array.from(wide)).toEqual(Array.from(capped));
    expect(wide[60 * side + 2]).toBe(255);
    expect(wide[60 * side + 1]).toBe(0);
  });
});

describe("glass highlight line", () => {
  it.each([
    { angle: 0, expected: { x0: 10, y0: 50, x1: 110, y1: 50 } },
    { angle: 90, expected: { x0: 60, y0: 30, x1: 60, y1: 70 } },
    { angle: 180, expected: { x0: 110, y0: 50, x1: 10, y1: 50 } },
  ])("at $angle° it runs across half the box each side of the centre", ({ angle, expected }) => {
    const line = glassHighlightLine({ x: 10, y: 30, width: 100, height: 40 }, angle);
    for (const key of ["x0", "y0", "x1", "y1"] as const) expect(line[key]).toBeCloseTo(expected[key], 9);
  });
});

describe("texture and noise tiles", () => {
  it("the generator is Mulberry32 whose state starts a step past the seed", () => {
    // Published first outputs of Mulberry32 seeded with 1 and 0; this generator seeds with seed + 0x6D2B79F5.
    expect(mulberry32(1 - 0x6d2b79f5)()).toBe(0.6270739405881613);
    expect(mulberry32(-0x6d2b79f5)()).toBe(0.26642920868471265);
  });

  // Golden tiles: any change to the generator, the draw order or the colour pick changes their bytes.
  it.each([
    { seed: 1, color: "#808080", secondary: null, sha256: "86d09788219c68e74f2d543e5228e80498260f470639f39c49b476324bbed5eb", first: [128, 128, 128, 135, 128, 128, 128, 247] },
    { seed: 0, color: "#808080", secondary: null, sha256: "faf96018f6966fcd887bf77466bf6d4baf97f45894ffcb4cd450c75e2cbf049f", first: [128, 128, 128, 57, 128, 128, 128, 119] },
    { seed: 42, color: "#ff0000", secondary: "#0000ff", sha256: "f3f6c37fb20733b3686844a862b274df9fcbbd201ac6745f4d4e218338f4204d", first: [0, 0, 255, 218, 255, 0, 0, 44] },
  ])("seed $seed, $color and $secondary", ({ seed, color, secondary, sha256, first }) => {
    const pixels = grainTilePixels(seed, color, secondary);
    expect(pixels.length).toBe(GRAIN_TILE_SIDE * GRAIN_TILE_SIDE * 4);
    expect(Array.from(pixels.slice(0, 8))).toEqual(first);
    expect(createHash("sha256").update(pixels).digest("hex")).toBe(sha256);
  });

  it("a tile picks each of two colours about half the time and spreads its alpha over the whole range", () => {
    const pixels = grainTilePixels(7, "#ff0000", "#0000ff");
    let red = 0;
    let alphaSum = 0;
    const seen = new Set<number>();
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels[i] === 255) red++;
      alphaSum += pixels[i + 3]!;
      seen.add(pixels[i + 3]!);
    }
    const n = GRAIN_TILE_SIDE * GRAIN_TILE_SIDE;
    expect(Math.abs(red / n - 0.5)).toBeLessThan(0.02);
    expect(Math.abs(alphaSum / n - 127.5)).toBeLessThan(3);
    expect(seen.size).toBe(256);
  });

  it.each([
    { case: "texture defaults", record: { enabled: true }, kind: "texture" as const, expected: { seed: 1, color: "#808080", secondary: null, size: 2, alpha: 0.18, blend: "overlay" } },
    { case: "a disabled texture", record: { enabled: false, opacity: 1 }, kind: "texture" as const, expected: null },
    { case: "noise without opacity draws nothing", record: { seed: 3 }, kind: "noise" as const, expected: null },
    { case: "noise defaults", record: { opacity: 0.5 }, kind: "noise" as const, expected: { seed: 0, color: "#808080", secondary: null, size: 1, alpha: 0.5, blend: "source-over" } },
    { case: "alpha is opacity × density × 2, at most 1; size at least 1; seed rounded", record: { opacity: 0.8, density: 0.9, size: 0.2, seed: 4.6, secondaryColor: "#000000" }, kind: "noise" as const, expected: { seed: 5, color: "#808080", secondary: "#000000", size: 1, alpha: 1, blend: "source-over" } },
    { case: "a texture's own blend mode", record: { blendMode: "multiply", density: 0.25, opacity: 0.4 }, kind: "texture" as const, expected: { seed: 1, color: "#808080", secondary: null, size: 2, alpha: 0.2, blend: "multiply" } },
  ])("$case", ({ record, kind, expected }) => {
    const got = grainSettings(record, kind);
    if (expected === null) expect(got).toBeNull();
    else expect({ ...got!, alpha: Math.round(got!.alpha * 1e9) / 1e9 }).toEqual(expected);
  });
});
