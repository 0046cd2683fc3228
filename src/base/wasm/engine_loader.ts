// Loads the C++ engine kernels compiled to WebAssembly (scripts/build-wasm.sh)
// and wraps their flat C exports in typed calls. It only marshals: pixels are
// copied into the module's memory, the kernel runs, the result is copied out
// and the block is freed. Every rule about the arguments lives in the kernel;
// a nonzero status comes back as an Error with a readable message. The export
// names and signatures are the C++ declarations' (engine/wasm/*_exports.cpp),
// which the build writes into engine_abi.generated.ts.

import {
  GEOMETRY_EXPORTS,
  MEMORY_EXPORTS,
  RASTER_EXPORTS,
  SCENE_EXPORTS,
  type GeometryExports,
  type MemoryExports,
  type RasterExports,
  type SceneExports,
} from "./engine_abi.generated";

export interface QelEngine {
  /** True when the SIMD build of the kernels was loaded. */
  readonly simd: boolean;
  /**
   * Box-blurs straight (not premultiplied) RGBA8 pixels: `passes` rounds of a
   * (2 * radius + 1)-tap box, horizontal then vertical, edges repeated. Returns
   * a new array; the input is not modified. Throws on invalid arguments.
   */
  boxBlurRgba8(
    pixels: Uint8Array | Uint8ClampedArray,
    width: number,
    height: number,
    radius: number,
    passes: number,
  ): Uint8Array<ArrayBuffer>;
  /**
   * Blurs straight-alpha RGBA8 pixels by an approximate Gaussian of standard
   * deviation `sigma` (0 … 255), premultiplied inside the kernel so no colour
   * comes from transparent pixels. "transparent" edges read nothing outside the
   * image (pad it for the blur to fade out), "repeat" the edge pixels. Returns a
   * new array; the input is not modified. Throws on invalid arguments.
   */
  gaussianBlurRgba8(
    pixels: Uint8Array | Uint8ClampedArray,
    width: number,
    height: number,
    sigma: number,
    edges: BlurEdges,
  ): Uint8Array<ArrayBuffer>;
  /**
   * The same blur, handing the result to `receive` as a view over the engine's
   * memory instead of a new array: wrap it in an ImageData and put it on a
   * canvas there, saving a copy of the picture out and one into the caller's
   * ImageData. The view is valid only during `receive` (the block is freed after
   * it, and anything calling the engine may move it). Answers what
   * `receive` answers; throws on invalid arguments before calling it.
   */
  withGaussianBlurRgba8<T>(
    pixels: Uint8Array | Uint8ClampedArray,
    width: number,
    height: number,
    sigma: number,
    edges: BlurEdges,
    receive: (blurred: Uint8ClampedArray<ArrayBuffer>) => T,
  ): T;
  /**
   * The alpha-plane operations of the inner effects (one byte per pixel):
   * Dilate and Erode take the largest / smallest value of the (2r + 1)² square
   * around each pixel, outside not counting; Soften averages as
   * engine/raster/plane_ops.h says. Each returns a new array and throws on
   * invalid arguments.
   */
  planeOp(op: PlaneOp, plane: Uint8Array | Uint8ClampedArray, width: number, height: number, radius: number): Uint8Array<ArrayBuffer>;
  /**
   * Blends straight-alpha RGBA8 `source` onto `backdrop` (both width × height
   * × 4 bytes) by a mode the 2-D canvas lacks, composited over the backdrop's
   * alpha (engine/raster/custom_blend.h). `originX`, `originY` are the
   * region's device position, which dissolve's pattern follows. The result
   * is written over `backdrop` (an ImageData's array goes straight back to
   * its canvas, and a frame saves allocating and copying a second picture);
   * `source` is not modified. Throws on invalid arguments, leaving
   * `backdrop` as it was.
   */
  customBlendRgba8(
    backdrop: Uint8Array | Uint8ClampedArray,
    source: Uint8Array | Uint8ClampedArray,
    width: number,
    height: number,
    mode: CustomBlendMode,
    originX: number,
    originY: number,
  ): void;
  /**
   * Dissolve without a backdrop, in place: each pixel dissolve would take
   * becomes opaque, every other pixel transparent, so drawing the result with
   * source-over gives dissolve over whatever lies below, unread. Throws on
   * invalid arguments, leaving `pixels` as they were.
   */
  dissolveRgba8(pixels: Uint8Array | Uint8ClampedArray, width: number, height: number, originX: number, originY: number): void;
  /**
   * The geometry kernels' flat C exports (engine/wasm/geometry_exports.cpp);
   * src/canvas/geometry_kernel/ turns records into their arguments and back.
   */
  readonly geometry: GeometryAbi;
  /**
   * The scene engine's flat C exports (engine/wasm/scene_exports.cpp);
   * src/render/scene/scene_engine.ts wraps them.
   */
  readonly scene: SceneAbi;
}

/** The alpha-plane operations (engine/raster/plane_ops.h). */
export type PlaneOp = "dilate" | "erode" | "soften";

/** The blend modes the kernel composites (engine/raster/custom_blend.h), in its numbering. */
export const CUSTOM_BLEND_MODES = [
  "linear-burn", "linear-dodge", "vivid-light", "linear-light", "pin-light", "hard-mix", "subtract", "divide", "dissolve",
] as const;
export type CustomBlendMode = (typeof CUSTOM_BLEND_MODES)[number];

/** What a blur reads past the image's edge (engine/raster/gaussian_blur.h). */
export type BlurEdges = "repeat" | "transparent";
const BLUR_EDGE_CODES: Record<BlurEdges, number> = { repeat: 0, transparent: 1 };

/**
 * Handles are scene numbers (0 is none); pointers are byte offsets into
 * `memory()`, which must be taken afresh after every call that may grow it.
 */
export interface SceneAbi extends SceneExports {
  memory(): ArrayBuffer;
}

/** Pointers are byte offsets into `memory()`; sizes count elements, not bytes. */
export interface GeometryAbi extends GeometryExports {
  /** The module's memory buffer, taken afresh after every call that may grow it. */
  memory(): ArrayBuffer;
  alloc(bytes: number): number;
  free(pointer: number): void;
}

export interface LoadEngineOptions {
  /** Folder the modules are served from; defaults to "/engine/". */
  baseUrl?: string;
  /** Loads the scalar build even where SIMD is available. */
  forceScalar?: boolean;
  /** Supplies module bytes instead of `fetch` (tests, hosts without HTTP). */
  fetchBytes?: (url: string) => Promise<ArrayBuffer>;
}

export const SIMD_MODULE_FILE = "qel-engine-simd.wasm";
export const SCALAR_MODULE_FILE = "qel-engine.wasm";

interface EngineExports extends MemoryExports, RasterExports, GeometryExports, SceneExports {
  memory: WebAssembly.Memory;
  _initialize?: () => void;
}

// Every function the C++ marks for export (engine/wasm/*_exports.cpp).
const ENGINE_FUNCTIONS = [...MEMORY_EXPORTS, ...RASTER_EXPORTS, ...GEOMETRY_EXPORTS, ...SCENE_EXPORTS];

// A function returning `i8x16.splat(i32.const 0)`: it validates only where the
// engine implements WebAssembly SIMD.
const SIMD_PROBE = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // header
  0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b, // type: () -> v128
  0x03, 0x02, 0x01, 0x00, // one function of that type
  0x0a, 0x08, 0x01, 0x06, 0x00, 0x41, 0x00, 0xfd, 0x0f, 0x0b, // body
]);

export function supportsWasmSimd(): boolean {
  return WebAssembly.validate(SIMD_PROBE);
}

// The standalone modules import one notification, called after memory grows
// (views are re-created on every call, so there is nothing to do), and the exit
// that abort() reaches when the kernels run out of memory, which becomes an error
// in the caller instead of ending anything.
const IMPORTS: WebAssembly.Imports = {
  env: { emscripten_notify_memory_growth: () => {} },
  wasi_snapshot_preview1: {
    proc_exit: (code: number) => {
      throw new Error(`The engine aborted (exit code ${code}); it probably ran out of memory.`);
    },
  },
};

// Texts for the kernels' status codes (engine/raster/box_blur.h).
const BOX_BLUR_ERRORS: Record<number, string> = {
  1: "width and height must be at least 1",
  2: "the pixel buffer length must be width × height × 4",
  3: "radius must be between 0 and 255",
  4: "passes must be between 0 and 16",
  5: "the engine ran out of memory",
};

// Texts for the Gaussian blur's status codes (engine/raster/gaussian_blur.h).
const GAUSSIAN_BLUR_ERRORS: Record<number, string> = {
  1: "width and height must be at least 1",
  2: "the pixel buffer length must be width × height × 4",
  3: "sigma must be a number between 0 and 255",
  5: "the engine ran out of memory",
  6: "edges must be repeat or transparent",
};

// Texts for the plane operations' status codes (engine/raster/plane_ops.h).
const PLANE_ERRORS: Record<number, string> = {
  1: "width and height must be at least 1",
  2: "the plane length must be width × height",
  3: "radius must be between 0 and 4096",
  5: "the engine ran out of memory",
};

// Texts for the custom blend's status codes (engine/raster/custom_blend.h).
const CUSTOM_BLEND_ERRORS: Record<number, string> = {
  1: "width and height must be at least 1",
  2: "the backdrop and source lengths must both be width × height × 4",
  3: "unknown blend mode",
};

const loaded = new Map<string, Promise<QelEngine>>();

/** Loads (once per module URL) and returns the engine. */
export function loadEngine(options: LoadEngineOptions = {}): Promise<QelEngine> {
  const simd = !options.forceScalar && supportsWasmSimd();
  const url = joinUrl(options.baseUrl ?? "/engine/", simd ? SIMD_MODULE_FILE : SCALAR_MODULE_FILE);
  let engine = loaded.get(url);
  if (!engine) {
    engine = instantiate(url, options.fetchBytes).then((exports) => wrap(exports, simd));
    // A failed load is not remembered, so a later call can try again.
    engine.catch(() => loaded.delete(url));
    loaded.set(url, engine);
  }
  return engine;
}

function joinUrl(base: string, file: string): string {
  return base.endsWith("/") ? base + file : `${base}/${file}`;
}

async function instantiate(
  url: string,
  fetchBytes: LoadEngineOptions["fetchBytes"],
): Promise<EngineExports> {
  let instance: WebAssembly.Instance;
  try {
    instance = fetchBytes
      ? (await WebAssembly.instantiate(await fetchBytes(url), IMPORTS)).instance
      : await instantiateFetched(url);
  } catch (error) {
    throw new Error(`Could not load the engine module ${url}: ${describe(error)}`, { cause: error });
  }
  const exports = instance.exports as Partial<EngineExports>;
  const missing: string[] = ENGINE_FUNCTIONS.filter((name) => typeof exports[name] !== "function");
  if (!(exports.memory instanceof WebAssembly.Memory)) missing.push("memory");
  if (missing.length > 0) {
    throw new Error(`The engine module ${url} does not export ${missing.join(", ")}.`);
  }
  // Standalone modules built without an entry point run their constructors here.
  exports._initialize?.();
  return exports as EngineExports;
}

async function instantiateFetched(url: string): Promise<WebAssembly.Instance> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  // Streaming compilation refuses any other content type, so fall back to bytes.
  const streamable = response.headers.get("Content-Type")?.split(";")[0]?.trim() === "application/wasm";
  if (streamable && typeof WebAssembly.instantiateStreaming === "function") {
    return (await WebAssembly.instantiateStreaming(response, IMPORTS)).instance;
  }
  return (await WebAssembly.instantiate(await response.arrayBuffer(), IMPORTS)).instance;
}

function describe(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// A JavaScript number reaches an i32 parameter through ToInt32, which would
// silently turn 2.5 into 2 or 2^32 into 0; refuse what would not arrive intact.
function int32(name: string, value: number, kernel = "box blur"): number {
  if (!Number.isInteger(value) || value < -0x80000000 || value > 0x7fffffff) {
    throw new RangeError(`${kernel}: ${name} must be a 32-bit integer, got ${value}`);
  }
  return value;
}

// Copies pixels into the module, lets `run` work on them in place (it throws
// on a failed status) and hands `receive` a view of the result in the module's
// memory; the block is always freed afterwards.
function runInEngine<T>(
  exports: EngineExports,
  kernel: string,
  pixels: Uint8Array | Uint8ClampedArray,
  run: (pointer: number, length: number) => void,
  receive: (result: Uint8ClampedArray<ArrayBuffer>) => T,
): T {
  const length = pixels.length;
  const pointer = exports.qel_alloc(length);
  if (pointer === 0 && length !== 0) {
    throw new Error(`${kernel}: the engine could not allocate ${length} bytes`);
  }
  try {
    // Views are taken after each call that may grow memory: growth detaches the old buffer.
    new Uint8Array(exports.memory.buffer, pointer, length).set(asBytes(pixels));
    run(pointer, length);
    return receive(new Uint8ClampedArray(exports.memory.buffer, pointer, length));
  } finally {
    exports.qel_free(pointer);
  }
}

// runInEngine with the result copied out into a new array of the caller's own.
function runInPlace(
  exports: EngineExports,
  kernel: string,
  pixels: Uint8Array | Uint8ClampedArray,
  run: (pointer: number, length: number) => void,
): Uint8Array<ArrayBuffer> {
  return runInEngine(exports, kernel, pixels, run, (result) => new Uint8Array(result.buffer, result.byteOffset, result.length).slice());
}

// A clamped array (what ImageData holds) seen as plain bytes: copying between
// arrays of one element type is a block copy, between the two a slow walk.
function asBytes(pixels: Uint8Array | Uint8ClampedArray): Uint8Array {
  return pixels instanceof Uint8Array ? pixels : new Uint8Array(pixels.buffer, pixels.byteOffset, pixels.length);
}

function geometryAbi(exports: EngineExports): GeometryAbi {
  const abi: Partial<GeometryAbi> = {
    memory: () => exports.memory.buffer,
    alloc: (bytes) => exports.qel_alloc(bytes),
    free: (pointer) => exports.qel_free(pointer),
  };
  for (const name of GEOMETRY_EXPORTS) (abi as Record<string, unknown>)[name] = exports[name];
  return abi as GeometryAbi;
}

function sceneAbi(exports: EngineExports): SceneAbi {
  const abi: Partial<SceneAbi> = { memory: () => exports.memory.buffer };
  for (const name of SCENE_EXPORTS) (abi as Record<string, unknown>)[name] = exports[name];
  return abi as SceneAbi;
}

function wrap(exports: EngineExports, simd: boolean): QelEngine {
  const withGaussianBlur: QelEngine["withGaussianBlurRgba8"] = (pixels, width, height, sigma, edges, receive) => {
    const w = int32("width", width, "gaussian blur");
    const h = int32("height", height, "gaussian blur");
    const code = BLUR_EDGE_CODES[edges] ?? -1;
    const run = (pointer: number, length: number) => {
      const status = exports.qel_gaussian_blur_rgba8(pointer, length, w, h, sigma, code);
      if (status === 0) return;
      const reason = GAUSSIAN_BLUR_ERRORS[status] ?? `failed with status ${status}`;
      throw new Error(`gaussian blur: ${reason} (width ${width}, height ${height}, sigma ${sigma}, ${length} bytes)`);
    };
    return runInEngine(exports, "gaussian blur", pixels, run, receive);
  };
  return {
    simd,
    geometry: geometryAbi(exports),
    scene: sceneAbi(exports),
    planeOp(op, plane, width, height, radius) {
      const w = int32("width", width, op);
      const h = int32("height", height, op);
      // Dilate and Erode take whole radii; Soften rounds its own.
      const r = op === "soften" ? radius : int32("radius", radius, op);
      return runInPlace(exports, op, plane, (pointer, length) => {
        const run = op === "dilate" ? exports.qel_dilate_plane : op === "erode" ? exports.qel_erode_plane : op === "soften" ? exports.qel_soften_plane : null;
        if (!run) throw new Error(`unknown plane operation ${String(op)}`);
        const status = run(pointer, length, w, h, r);
        if (status === 0) return;
        const reason = PLANE_ERRORS[status] ?? `failed with status ${status}`;
        throw new Error(`${op}: ${reason} (width ${width}, height ${height}, radius ${radius}, ${length} bytes)`);
      });
    },
    gaussianBlurRgba8(pixels, width, height, sigma, edges) {
      return withGaussianBlur(pixels, width, height, sigma, edges, (blurred) =>
        new Uint8Array(blurred.buffer, blurred.byteOffset, blurred.length).slice(),
      );
    },
    withGaussianBlurRgba8: withGaussianBlur,
    customBlendRgba8(backdrop, source, width, height, mode, originX, originY) {
      const args = [
        int32("width", width, "custom blend"),
        int32("height", height, "custom blend"),
        CUSTOM_BLEND_MODES.indexOf(mode),
        int32("originX", originX, "custom blend"),
        int32("originY", originY, "custom blend"),
      ] as const;
      if (source.length !== backdrop.length) {
        throw new Error(`custom blend: ${CUSTOM_BLEND_ERRORS[2]} (width ${width}, height ${height}, ${backdrop.length} and ${source.length} bytes)`);
      }
      const length = backdrop.length;
      // One block holds both buffers: the source right after the backdrop.
      const pointer = exports.qel_alloc(2 * length);
      if (pointer === 0 && length !== 0) throw new Error(`custom blend: the engine could not allocate ${2 * length} bytes`);
      try {
        new Uint8Array(exports.memory.buffer, pointer, length).set(asBytes(backdrop));
        new Uint8Array(exports.memory.buffer, pointer + length, length).set(asBytes(source));
        const status = exports.qel_custom_blend_rgba8(pointer, pointer + length, length, ...args);
        if (status !== 0) {
          const reason = CUSTOM_BLEND_ERRORS[status] ?? `failed with status ${status}`;
          throw new Error(`custom blend: ${reason} (mode ${String(mode)}, width ${width}, height ${height}, ${length} bytes)`);
        }
        asBytes(backdrop).set(new Uint8Array(exports.memory.buffer, pointer, length));
      } finally {
        exports.qel_free(pointer);
      }
    },
    dissolveRgba8(pixels, width, height, originX, originY) {
      const args = [
        int32("width", width, "dissolve"),
        int32("height", height, "dissolve"),
        int32("originX", originX, "dissolve"),
        int32("originY", originY, "dissolve"),
      ] as const;
      const out = runInPlace(exports, "dissolve", pixels, (pointer, length) => {
        const status = exports.qel_dissolve_rgba8(pointer, length, ...args);
        if (status === 0) return;
        const reason = status === 2 ? "the pixel buffer length must be width × height × 4" : (CUSTOM_BLEND_ERRORS[status] ?? `failed with status ${status}`);
        throw new Error(`dissolve: ${reason} (width ${width}, height ${height}, ${length} bytes)`);
      });
      asBytes(pixels).set(out);
    },
    boxBlurRgba8(pixels, width, height, radius, passes) {
      const args = [
        int32("width", width),
        int32("height", height),
        int32("radius", radius),
        int32("passes", passes),
      ] as const;
      return runInPlace(exports, "box blur", pixels, (pointer, length) => {
        const status = exports.qel_box_blur_rgba8(pointer, length, ...args);
        if (status === 0) return;
        const reason = BOX_BLUR_ERRORS[status] ?? `failed with status ${status}`;
        throw new Error(
          `box blur: ${reason} (width ${width}, height ${height}, radius ${radius}, passes ${passes}, ${length} bytes)`,
        );
      });
    },
  };
}
