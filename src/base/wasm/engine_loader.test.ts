import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

import golden from "../../../engine/raster/testdata/box_blur_golden.json";
import gaussianGolden from "../../../engine/raster/testdata/gaussian_blur_golden.json";
import planeGolden from "../../../engine/raster/testdata/plane_ops_golden.json";
import { makeBlurFixtureInput, sha256Hex, type BoxBlurFixture } from "./box_blur_fixture";
import { loadEngine, SCALAR_MODULE_FILE, SIMD_MODULE_FILE, type BlurEdges, type PlaneOp, type QelEngine } from "./engine_loader";

// The modules scripts/build-wasm.sh writes; the page loads the same files.
const MODULE_DIR = fileURLToPath(new URL("../../../public/engine/", import.meta.url));

// Serves every URL from public/engine/ by file name and records what was asked for.
function diskFetcher() {
  const urls: string[] = [];
  const fetchBytes = async (url: string): Promise<ArrayBuffer> => {
    urls.push(url);
    const path = MODULE_DIR + basename(url);
    const bytes = await readFile(path).catch((error: unknown) => {
      throw new Error(`${path} is missing: run scripts/build-wasm.sh first`, { cause: error });
    });
    return new Uint8Array(bytes).buffer;
  };
  return { urls, fetchBytes };
}

const fixture: BoxBlurFixture = golden;

// xorshift noise with a seed of its own, so these images differ from the fixture's.
function noise(width: number, height: number, seed: number): Uint8Array<ArrayBuffer> {
  return makeBlurFixtureInput({ ...fixture, width, height, input: { generator: "xorshift32", seed } });
}

const variants = [
  { name: "SIMD", forceScalar: false, simd: true, file: SIMD_MODULE_FILE },
  { name: "scalar", forceScalar: true, simd: false, file: SCALAR_MODULE_FILE },
] as const;

describe.each(variants)("the $name engine", ({ forceScalar, simd, file }) => {
  const disk = diskFetcher();
  const engine = (): Promise<QelEngine> => loadEngine({ forceScalar, fetchBytes: disk.fetchBytes });

  it("loads its own module from /engine/", async () => {
    expect((await engine()).simd).toBe(simd);
    expect(disk.urls).toEqual([`/engine/${file}`]);
  });

  it("is loaded once and then reused", async () => {
    const first = await engine();
    expect(await engine()).toBe(first);
    expect(disk.urls).toHaveLength(1);
  });

  it("reproduces the golden fixture digest", async () => {
    const input = makeBlurFixtureInput(fixture);
    expect(await sha256Hex(input)).toBe(fixture.inputSha256);
    const output = (await engine()).boxBlurRgba8(input, fixture.width, fixture.height, fixture.radius, fixture.passes);
    expect(await sha256Hex(output)).toBe(fixture.outputSha256);
  });

  it("leaves the caller's pixels alone and accepts clamped arrays", async () => {
    const input = new Uint8ClampedArray(noise(9, 4, 11));
    const before = input.slice();
    const output = (await engine()).boxBlurRgba8(input, 9, 4, 2, 3);
    expect(input).toEqual(before);
    expect(output).toBeInstanceOf(Uint8Array);
    expect(output).toHaveLength(input.length);
    expect(output).not.toEqual(new Uint8Array(before));
  });

  it.each([
    { case: "width 0", bytes: 0, width: 0, height: 3, radius: 1, passes: 1, message: /width and height must be at least 1/ },
    { case: "short buffer", bytes: 23, width: 3, height: 2, radius: 1, passes: 1, message: /width × height × 4/ },
    { case: "long buffer", bytes: 28, width: 3, height: 2, radius: 1, passes: 1, message: /width × height × 4/ },
    // 65536 × 16384 × 4 is 2^32: a 32-bit byte count would wrap to 0 and accept the empty buffer.
    { case: "byte count wrapping 32 bits", bytes: 0, width: 65536, height: 16384, radius: 1, passes: 1, message: /width × height × 4/ },
    { case: "negative radius", bytes: 24, width: 3, height: 2, radius: -1, passes: 1, message: /radius must be between 0 and 255/ },
    { case: "radius 256", bytes: 24, width: 3, height: 2, radius: 256, passes: 1, message: /radius must be between 0 and 255/ },
    { case: "negative passes", bytes: 24, width: 3, height: 2, radius: 1, passes: -1, message: /passes must be between 0 and 16/ },
    { case: "17 passes", bytes: 24, width: 3, height: 2, radius: 1, passes: 17, message: /passes must be between 0 and 16/ },
    { case: "fractional radius", bytes: 24, width: 3, height: 2, radius: 1.5, passes: 1, message: /radius must be a 32-bit integer/ },
    { case: "NaN width", bytes: 24, width: NaN, height: 2, radius: 1, passes: 1, message: /width must be a 32-bit integer/ },
    { case: "height past 2^31", bytes: 24, width: 3, height: 2 ** 32 + 2, radius: 1, passes: 1, message: /height must be a 32-bit integer/ },
  ])("rejects $case", async ({ bytes, width, height, radius, passes, message }) => {
    const blur = await engine();
    expect(() => blur.boxBlurRgba8(new Uint8Array(bytes), width, height, radius, passes)).toThrow(message);
    // The failed call freed its block and left the module usable.
    const input = noise(3, 2, 5);
    expect(blur.boxBlurRgba8(input, 3, 2, 0, 3)).toEqual(input);
  });
});

// The native tests reach the same digests (engine/raster/gaussian_blur_test.cpp),
// so every case pins native, scalar and SIMD bytes to one another.
describe.each(variants)("the $name engine's Gaussian blur", ({ forceScalar }) => {
  const engine = (): Promise<QelEngine> => loadEngine({ forceScalar, fetchBytes: diskFetcher().fetchBytes });

  it.each(gaussianGolden.cases)(
    "reproduces the native digest for $width×$height at sigma $sigma, edges $edges",
    async (c) => {
      const input = noise(c.width, c.height, c.seed);
      const output = (await engine()).gaussianBlurRgba8(input, c.width, c.height, c.sigma, c.edges === 1 ? "transparent" : "repeat");
      expect(await sha256Hex(output)).toBe(c.outputSha256);
    },
  );

  it.each([
    { case: "width 0", bytes: 0, width: 0, height: 3, sigma: 2, edges: "transparent", message: /width and height must be at least 1/ },
    { case: "short buffer", bytes: 23, width: 3, height: 2, sigma: 2, edges: "transparent", message: /width × height × 4/ },
    { case: "negative sigma", bytes: 24, width: 3, height: 2, sigma: -1, edges: "repeat", message: /sigma must be a number between 0 and 255/ },
    { case: "NaN sigma", bytes: 24, width: 3, height: 2, sigma: NaN, edges: "repeat", message: /sigma must be a number between 0 and 255/ },
    { case: "sigma 256", bytes: 24, width: 3, height: 2, sigma: 256, edges: "repeat", message: /sigma must be a number between 0 and 255/ },
    { case: "unknown edges", bytes: 24, width: 3, height: 2, sigma: 2, edges: "mirror", message: /edges must be repeat or transparent/ },
    { case: "fractional width", bytes: 24, width: 3.5, height: 2, sigma: 2, edges: "repeat", message: /gaussian blur: width must be a 32-bit integer/ },
  ])("rejects $case and stays usable", async ({ bytes, width, height, sigma, edges, message }) => {
    const blur = await engine();
    expect(() => blur.gaussianBlurRgba8(new Uint8Array(bytes), width, height, sigma, edges as BlurEdges)).toThrow(message);
    const input = noise(3, 2, 5);
    expect(blur.gaussianBlurRgba8(input, 3, 2, 0, "repeat")).toEqual(input);
  });

  it("hands the same blur over in the engine's memory, answers what the callback answers, and calls it only on success", async () => {
    const blur = await engine();
    const input = noise(37, 23, 11);
    const before = input.slice();
    for (const edges of ["transparent", "repeat"] as const) {
      const copied = blur.gaussianBlurRgba8(input, 37, 23, 3.5, edges);
      let seen: Uint8ClampedArray | null = null;
      const answer = blur.withGaussianBlurRgba8(input, 37, 23, 3.5, edges, (blurred) => {
        seen = blurred.slice();
        return blurred.length;
      });
      expect(answer).toBe(copied.length);
      expect(seen).toEqual(new Uint8ClampedArray(copied));
    }
    expect(input).toEqual(before);
    let called = false;
    expect(() => blur.withGaussianBlurRgba8(input, 37, 22, 3.5, "repeat", () => (called = true))).toThrow(/width × height × 4/);
    expect(called).toBe(false);
  });

  it("leaves the caller's pixels alone and keeps a red square's halo red", async () => {
    const size = 32;
    const input = new Uint8ClampedArray(size * size * 4);
    for (let y = 10; y < 22; y++) for (let x = 10; x < 22; x++) input.set([255, 0, 0, 255], (y * size + x) * 4);
    const before = input.slice();
    const output = (await engine()).gaussianBlurRgba8(input, size, size, 2, "transparent");
    expect(input).toEqual(before);
    const oneOut = output.slice((16 * size + 9) * 4, (16 * size + 10) * 4);
    expect(oneOut[0]).toBe(255);
    expect(oneOut[3]).toBeGreaterThan(60);
    expect(oneOut[3]).toBeLessThan(200);
  });
});

// The plane fixture's input (engine/raster/testdata/plane_ops_golden.json).
function fixturePlane(width: number, height: number, seed: number, sparse: boolean): Uint8Array<ArrayBuffer> {
  const count = width * height;
  const plane = noise(count, 1, seed).slice(0, count);
  if (!sparse) return plane;
  const mask = noise(count, 1, (seed ^ 0x5bd1e995) >>> 0);
  return plane.map((value, i) => (mask[i]! < 8 ? value : mask[i]! > 250 ? 255 : 0));
}

describe.each(variants)("the $name engine's plane operations", ({ forceScalar }) => {
  const engine = (): Promise<QelEngine> => loadEngine({ forceScalar, fetchBytes: diskFetcher().fetchBytes });

  it.each(planeGolden.cases)("reproduce the native digest: $op of $width×$height at radius $radius", async (c) => {
    const input = fixturePlane(c.width, c.height, c.seed, c.sparse);
    const output = (await engine()).planeOp(c.op as PlaneOp, input, c.width, c.height, c.radius);
    expect(await sha256Hex(output)).toBe(c.outputSha256);
    expect(input).toEqual(fixturePlane(c.width, c.height, c.seed, c.sparse));
  });

  it.each([
    { op: "dilate", bytes: 11, width: 3, height: 4, radius: 1, message: /dilate: the plane length must be width × height/ },
    { op: "erode", bytes: 12, width: 3, height: 4, radius: -1, message: /erode: radius must be between 0 and 4096/ },
    { op: "soften", bytes: 12, width: 3, height: 4, radius: NaN, message: /soften: radius must be between 0 and 4096/ },
    { op: "dilate", bytes: 12, width: 3, height: 4, radius: 1.5, message: /dilate: radius must be a 32-bit integer/ },
    { op: "erode", bytes: 0, width: 0, height: 4, radius: 1, message: /erode: width and height must be at least 1/ },
  ])("$op rejects $message", async ({ op, bytes, width, height, radius, message }) => {
    const kernels = await engine();
    expect(() => kernels.planeOp(op as PlaneOp, new Uint8Array(bytes), width, height, radius)).toThrow(message);
    expect(kernels.planeOp("dilate", new Uint8Array([0, 9, 0]), 3, 1, 1)).toEqual(new Uint8Array([9, 9, 9]));
  });
});

describe("the SIMD and scalar engines", () => {
  const disk = diskFetcher();
  const engines = () =>
    Promise.all([loadEngine({ fetchBytes: disk.fetchBytes }), loadEngine({ forceScalar: true, fetchBytes: disk.fetchBytes })]);

  // Shapes that reach the SIMD tails and the clamped edges, a window wider than
  // the image, and an image large enough to make the module's memory grow.
  it.each([
    { width: 1, height: 1, radius: 3, passes: 3 },
    { width: 1, height: 37, radius: 4, passes: 2 },
    { width: 37, height: 1, radius: 4, passes: 2 },
    { width: 5, height: 3, radius: 10, passes: 3 },
    { width: 67, height: 5, radius: 6, passes: 3 },
    { width: 255, height: 3, radius: 255, passes: 1 },
    { width: 301, height: 203, radius: 16, passes: 3 },
    { width: 1500, height: 1400, radius: 3, passes: 1 },
  ])("give identical bytes for $width×$height, radius $radius, $passes passes", async (c) => {
    const [simd, scalar] = await engines();
    expect(simd.simd).toBe(true);
    expect(scalar.simd).toBe(false);
    const input = noise(c.width, c.height, c.width * 7919 + c.height);
    const fromSimd = simd.boxBlurRgba8(input, c.width, c.height, c.radius, c.passes);
    const fromScalar = scalar.boxBlurRgba8(input, c.width, c.height, c.radius, c.passes);
    expect(await sha256Hex(fromSimd)).toBe(await sha256Hex(fromScalar));
  });

  // The SIMD row walk switches between one-pixel and four-pixel steps at
  // positions that depend on width and radius modulo 4: sweep them all.
  it("give identical bytes for every width and height up to 24 at radii 1 to 6", async () => {
    const [simd, scalar] = await engines();
    const mismatches: string[] = [];
    for (let size = 1; size <= 24; size++) {
      for (let radius = 1; radius <= 6; radius++) {
        for (const [width, height] of [[size, 3], [3, size]] as const) {
          const input = noise(width, height, size * 31 + radius);
          const a = simd.boxBlurRgba8(input, width, height, radius, 2);
          const b = scalar.boxBlurRgba8(input, width, height, radius, 2);
          if (a.some((byte, i) => byte !== b[i])) mismatches.push(`${width}×${height} r${radius}`);
        }
      }
    }
    expect(mismatches).toEqual([]);
  });
});

describe("loading", () => {
  it("reports the URL when the module cannot be fetched, and tries again next time", async () => {
    let attempts = 0;
    const failing = async (): Promise<ArrayBuffer> => {
      attempts++;
      throw new Error("offline");
    };
    const options = { baseUrl: "/missing", forceScalar: true, fetchBytes: failing };
    await expect(loadEngine(options)).rejects.toThrow(`Could not load the engine module /missing/${SCALAR_MODULE_FILE}: offline`);
    await expect(loadEngine(options)).rejects.toThrow("offline");
    expect(attempts).toBe(2);
  });

  it("refuses a module without the engine's exports", async () => {
    // The smallest valid module: header only, no exports at all.
    const empty = new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]).buffer;
    const failure = loadEngine({ baseUrl: "/empty/", forceScalar: true, fetchBytes: async () => empty });
    // Every marked function is named, group by group, then the memory.
    await expect(failure).rejects.toThrow("does not export qel_alloc, qel_free, qel_box_blur_rgba8, qel_gaussian_blur_rgba8, qel_dilate_plane, qel_erode_plane, qel_soften_plane, qel_custom_blend_rgba8, qel_dissolve_rgba8, qel_geometry_");
    await expect(failure).rejects.toThrow(/, scene_new, .*, scene_tile_bucket, memory\.$/);
  });
});
