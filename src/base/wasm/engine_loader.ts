// Loads the C++ engine kernels compiled to WebAssembly (scripts/build-wasm.sh)
// and wraps their flat C exports in typed calls. It only marshals: pixels are
// copied into the module's memory, the kernel runs, the result is copied out
// and the block is freed. Every rule about the arguments lives in the kernel;
// a nonzero status comes back as an Error with a readable message.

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

/**
 * Handles are scene numbers (0 is none); pointers are byte offsets into
 * `memory()`, which must be taken afresh after every call that may grow it.
 */
export interface SceneAbi {
  memory(): ArrayBuffer;
  scene_new(): number;
  /** 1 when the handle was live. */
  scene_free(handle: number): number;
  /** Room for n seven-float records; returns the buffer's address. */
  scene_reserve_ops(handle: number, n: number): number;
  scene_apply(handle: number, n: number): void;
  scene_query(handle: number, minX: number, minY: number, maxX: number, maxY: number): number;
  scene_hit_test(handle: number, x: number, y: number): number;
  scene_draw_list(handle: number, minX: number, minY: number, maxX: number, maxY: number): number;
  scene_output_ptr(handle: number): number;
  scene_transforms_ptr(handle: number): number;
  /** The number of floats (0 or 4) left in the transforms list. */
  scene_take_dirty(handle: number): number;
  /** The number of signed 32-bit words left in the output list. */
  scene_take_tiles(handle: number): number;
  scene_tile_bucket(handle: number, bucket: number): void;
}

/** Pointers are byte offsets into `memory()`; sizes count elements, not bytes. */
export interface GeometryAbi {
  /** The module's memory buffer, taken afresh after every call that may grow it. */
  memory(): ArrayBuffer;
  alloc(bytes: number): number;
  free(pointer: number): void;
  qel_geometry_result_doubles(): number;
  qel_geometry_result_double_count(): number;
  qel_geometry_result_ints(): number;
  qel_geometry_result_int_count(): number;
  qel_geometry_polygon_boolean(
    aPoints: number, aPointsLength: number, aCounts: number, aContours: number,
    bPoints: number, bPointsLength: number, bCounts: number, bContours: number, operation: number,
  ): number;
  qel_geometry_outline_from_anchors(anchors: number, length: number): number;
  qel_geometry_contours_to_anchors(points: number, pointsLength: number, counts: number, contours: number, smooth: number): number;
  qel_geometry_offset_path(anchors: number, length: number, frame: number, distance: number): number;
  qel_geometry_expand_path(anchors: number, length: number, closed: number, style: number): number;
  qel_geometry_expand_box(shape: number, frame: number, radii: number, style: number): number;
  qel_geometry_shape_anchors(shape: number, width: number, height: number, radii: number): number;
  qel_geometry_path_bounds(anchors: number, length: number): number;
  qel_geometry_split_segment(twoAnchors: number, t: number): number;
  qel_geometry_nearest_on_path(anchors: number, length: number, x: number, y: number): number;
  qel_geometry_bend_segment(twoAnchors: number, t: number, x: number, y: number): number;
  qel_geometry_curvature_handles(anchors: number, length: number, closed: number, tension: number): number;
  qel_geometry_smooth_path(anchors: number, length: number, indices: number, indexCount: number): number;
  qel_geometry_simplify_anchors(anchors: number, length: number, tolerance: number): number;
  qel_geometry_rebase_anchors(anchors: number, length: number, frame: number, grow: number, maskBox: number): number;
  qel_geometry_join_paths(first: number, firstLength: number, second: number, secondLength: number): number;
  qel_geometry_join_many(anchors: number, length: number, counts: number, pathCount: number): number;
  qel_geometry_anchors_to_page(anchors: number, length: number, frame: number): number;
  qel_geometry_join_framed_paths(anchors: number, length: number, counts: number, pathCount: number, frames: number, grow: number): number;
  qel_geometry_reverse_anchors(anchors: number, length: number): number;
  qel_geometry_polyline_anchors(points: number, length: number, closed: number): number;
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

type GeometryFunctions = Pick<GeometryAbi, (typeof GEOMETRY_FUNCTIONS)[number]>;
type SceneFunctions = Pick<SceneAbi, (typeof SCENE_FUNCTIONS)[number]>;

interface EngineExports extends GeometryFunctions, SceneFunctions {
  memory: WebAssembly.Memory;
  qel_alloc(size: number): number;
  qel_free(pointer: number): void;
  qel_box_blur_rgba8(
    pointer: number,
    byteLength: number,
    width: number,
    height: number,
    radius: number,
    passes: number,
  ): number;
  _initialize?: () => void;
}

const REQUIRED_FUNCTIONS = ["qel_alloc", "qel_free", "qel_box_blur_rgba8"] as const;

const GEOMETRY_FUNCTIONS = [
  "qel_geometry_result_doubles",
  "qel_geometry_result_double_count",
  "qel_geometry_result_ints",
  "qel_geometry_result_int_count",
  "qel_geometry_polygon_boolean",
  "qel_geometry_outline_from_anchors",
  "qel_geometry_contours_to_anchors",
  "qel_geometry_offset_path",
  "qel_geometry_expand_path",
  "qel_geometry_expand_box",
  "qel_geometry_shape_anchors",
  "qel_geometry_path_bounds",
  "qel_geometry_split_segment",
  "qel_geometry_nearest_on_path",
  "qel_geometry_bend_segment",
  "qel_geometry_curvature_handles",
  "qel_geometry_smooth_path",
  "qel_geometry_simplify_anchors",
  "qel_geometry_rebase_anchors",
  "qel_geometry_join_paths",
  "qel_geometry_join_many",
  "qel_geometry_anchors_to_page",
  "qel_geometry_join_framed_paths",
  "qel_geometry_reverse_anchors",
  "qel_geometry_polyline_anchors",
] as const satisfies readonly (keyof GeometryAbi)[];

const SCENE_FUNCTIONS = [
  "scene_new",
  "scene_free",
  "scene_reserve_ops",
  "scene_apply",
  "scene_query",
  "scene_hit_test",
  "scene_draw_list",
  "scene_output_ptr",
  "scene_transforms_ptr",
  "scene_take_dirty",
  "scene_take_tiles",
  "scene_tile_bucket",
] as const satisfies readonly (keyof SceneAbi)[];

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
  const missing: string[] = REQUIRED_FUNCTIONS.filter((name) => typeof exports[name] !== "function");
  if (!(exports.memory instanceof WebAssembly.Memory)) missing.push("memory");
  missing.push(...GEOMETRY_FUNCTIONS.filter((name) => typeof exports[name] !== "function"));
  missing.push(...SCENE_FUNCTIONS.filter((name) => typeof exports[name] !== "function"));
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
function int32(name: string, value: number): number {
  if (!Number.isInteger(value) || value < -0x80000000 || value > 0x7fffffff) {
    throw new RangeError(`box blur: ${name} must be a 32-bit integer, got ${value}`);
  }
  return value;
}

function geometryAbi(exports: EngineExports): GeometryAbi {
  const abi: Partial<GeometryAbi> = {
    memory: () => exports.memory.buffer,
    alloc: (bytes) => exports.qel_alloc(bytes),
    free: (pointer) => exports.qel_free(pointer),
  };
  for (const name of GEOMETRY_FUNCTIONS) (abi as Record<string, unknown>)[name] = exports[name];
  return abi as GeometryAbi;
}

function sceneAbi(exports: EngineExports): SceneAbi {
  const abi: Partial<SceneAbi> = { memory: () => exports.memory.buffer };
  for (const name of SCENE_FUNCTIONS) (abi as Record<string, unknown>)[name] = exports[name];
  return abi as SceneAbi;
}

function wrap(exports: EngineExports, simd: boolean): QelEngine {
  return {
    simd,
    geometry: geometryAbi(exports),
    scene: sceneAbi(exports),
    boxBlurRgba8(pixels, width, height, radius, passes) {
      const args = [
        int32("width", width),
        int32("height", height),
        int32("radius", radius),
        int32("passes", passes),
      ] as const;
      const length = pixels.length;
      const pointer = exports.qel_alloc(length);
      if (pointer === 0 && length !== 0) {
        throw new Error(`box blur: the engine could not allocate ${length} bytes`);
      }
      try {
        // Views are taken after each call that may grow memory: growth detaches the old buffer.
        new Uint8Array(exports.memory.buffer, pointer, length).set(pixels);
        const status = exports.qel_box_blur_rgba8(pointer, length, ...args);
        if (status !== 0) {
          const reason = BOX_BLUR_ERRORS[status] ?? `failed with status ${status}`;
          throw new Error(
            `box blur: ${reason} (width ${width}, height ${height}, radius ${radius}, passes ${passes}, ${length} bytes)`,
          );
        }
        return new Uint8Array(exports.memory.buffer, pointer, length).slice();
      } finally {
        exports.qel_free(pointer);
      }
    },
  };
}
