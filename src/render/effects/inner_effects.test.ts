import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

import { loadEngine, type PlaneOp } from "../../base/wasm/engine_loader";
import { effectPlaneSize, innerGlowPlane, innerShadowPlane, satinPlane } from "./inner_effects";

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
const rowOf = (plane: Uint8Array | null, y: number) => (plane ? Array.from(plane.slice(y * SIDE, (y + 1) * SIDE)) : null);
const band = (on: (x: number) => boolean) => Array.from({ length: SIDE }, (_, x) => (on(x) ? 255 : 0));

describe("inner effect planes", () => {
  it.each([
    { case: "a glow of size 3 is a ring three pixels inside the edge", plane: "glow", params: { size: 3, blur: 0 }, row: 10, expected: band((x) => (x >= 5 && x < 8) || (x >= 12 && x < 15)) },
    { case: "a glow of size 0 is nothing", plane: "glow", params: { size: 0, blur: 4 }, row: 10, expected: null },
    { case: "a shadow offset 4 to the right darkens the first four columns", plane: "shadow", params: { offsetX: 4, offsetY: 0, blur: 0, spread: 0 }, row: 10, expected: band((x) => x >= 5 && x < 9) },
    { case: "a shadow offset 2.5 down rounds to 3 rows", plane: "shadow", params: { offsetX: 0, offsetY: 2.5, blur: 0, spread: 0 }, row: 7, expected: band((x) => x >= 5 && x < 15) },
    { case: "a shadow without an offset is nothing", plane: "shadow", params: { offsetX: 0, offsetY: 0, blur: 6, spread: 0 }, row: 10, expected: null },
    { case: "full spread keeps a blurred shadow's hard edge", plane: "shadow", params: { offsetX: 4, offsetY: 0, blur: 3, spread: 100 }, row: 10, expected: band((x) => x >= 5 && x < 9) },
  ])("$case", async ({ plane, params, row, expected }) => {
    const run = await ops();
    const out = plane === "glow"
      ? innerGlowPlane(square(), SIDE, SIDE, params as { size: number; blur: number }, run)
      : innerShadowPlane(square(), SIDE, SIDE, params as { offsetX: number; offsetY: number; blur: number; spread: number }, run);
    expect(rowOf(out, row)).toEqual(expected);
  });

  it.each([
    // Angle 0 moves the copy 3 to the right: the square's first 3 columns and the 3 just past it differ, but only those inside show.
    { case: "satin at angle 0 marks the 3 columns inside the left edge", params: { distance: 3, angle: 0, blur: 0, invert: false }, expected: band((x) => x >= 5 && x < 8) },
    { case: "inverted satin covers the rest of the square", params: { distance: 3, angle: 0, blur: 0, invert: true }, expected: band((x) => x >= 8 && x < 15) },
    { case: "satin at distance 0.4 is nothing", params: { distance: 0.4, angle: 45, blur: 2, invert: false }, expected: null },
  ])("$case", async ({ params, expected }) => {
    expect(rowOf(satinPlane(square(), SIDE, SIDE, params, await ops()), 10)).toEqual(expected);
  });

  it("a glow reaches in from the plane's own edge when the content fills it (a rectangle's box)", async () => {
    const full = new Uint8Array(SIDE * SIDE).fill(255);
    expect(rowOf(innerGlowPlane(full, SIDE, SIDE, { size: 2, blur: 0 }, await ops()), 10)).toEqual(band((x) => x < 2 || x >= SIDE - 2));
  });

  it("a softened shadow spreads inwards but never outside the content", async () => {
    const out = innerShadowPlane(square(), SIDE, SIDE, { offsetX: 4, offsetY: 0, blur: 3, spread: 0 }, await ops());
    const row = rowOf(out, 10) ?? [];
    expect(row.slice(0, 5).every((v) => v === 0)).toBe(true);
    expect(row[10]).toBeGreaterThan(0);
    expect(row[5]).toBeLessThan(255);
  });

  it.each([
    { width: 300, height: 100, expected: { width: 300, height: 100, k: 1 } },
    { width: 40000, height: 100, expected: { width: 2048, height: 6, k: 2048 / 40000 } },
    { width: 40000, height: 40000, expected: { width: 2048, height: 2048, k: 2048 / 40000 } },
    { width: 0.2, height: 0, expected: { width: 1, height: 1, k: 1 } },
  ])("a $width × $height box gets a plane of at most 2048 a side", ({ width, height, expected }) => {
    expect(effectPlaneSize(width, height)).toEqual(expected);
  });
});
