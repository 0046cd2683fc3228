// The scene engine (engine/scene/, exported flat by engine/wasm/scene_exports.cpp)
// as a typed object: one scene per instance, created in the shared engine
// module. It only marshals: records are copied into the scene's op buffer,
// answers are copied out of the module's memory before the call returns, so
// they survive the next call and any growth of the memory.

import { loadEngine, type LoadEngineOptions, type SceneAbi } from "../../base/wasm/engine_loader";
import { OP_FLOATS } from "./scene_records";

export const PARTIAL_RECORD_MESSAGE = "Expected seven float32 values per operation";

export interface SceneDrawList {
  /** Slots, by z then slot. */
  ids: Uint32Array;
  /** Six floats per slot: [1, 0, 0, 1, dx, dy]. */
  transforms: Float32Array;
}

export class SceneEngine {
  private handle: number;
  private busy = false;

  constructor(private readonly abi: SceneAbi) {
    this.handle = abi.scene_new();
  }

  /** Applies whole seven-float records in order. */
  apply(ops: Float32Array): void {
    if (ops.length % OP_FLOATS !== 0) throw new Error(PARTIAL_RECORD_MESSAGE);
    const n = ops.length / OP_FLOATS;
    if (n === 0) return;
    this.borrow((abi, handle) => {
      const pointer = abi.scene_reserve_ops(handle, n);
      // A same-type copy moves bytes, so the words of exact translations arrive intact.
      new Float32Array(abi.memory(), pointer, ops.length).set(ops);
      abi.scene_apply(handle, n);
    });
  }

  /** Slots whose box meets the box (boundaries included), by z then slot. */
  query(minX: number, minY: number, maxX: number, maxY: number): Uint32Array {
    return this.borrow((abi, handle) => {
      const n = abi.scene_query(handle, minX, minY, maxX, maxY);
      return this.slots(abi, handle, n);
    });
  }

  /** The topmost slot whose box holds the point, or −1. */
  hitTest(x: number, y: number): number {
    return this.borrow((abi, handle) => abi.scene_hit_test(handle, x, y));
  }

  drawList(minX: number, minY: number, maxX: number, maxY: number): SceneDrawList {
    return this.borrow((abi, handle) => {
      const n = abi.scene_draw_list(handle, minX, minY, maxX, maxY);
      const ids = this.slots(abi, handle, n);
      const transforms = new Float32Array(abi.memory(), abi.scene_transforms_ptr(handle), n * 6).slice();
      return { ids, transforms };
    });
  }

  setTileBucket(bucket: number): void {
    this.borrow((abi, handle) => abi.scene_tile_bucket(handle, bucket));
  }

  /** [reset, tx0, ty0, tx1, ty1, …], pairs sorted by tx then ty; clears the tiles. */
  takeTiles(): Int32Array {
    return this.borrow((abi, handle) => {
      const n = abi.scene_take_tiles(handle);
      return new Int32Array(abi.memory(), abi.scene_output_ptr(handle), n).slice();
    });
  }

  /** [minX, minY, maxX, maxY] rounded outward, or an empty array; clears the region. */
  takeDirty(): Float32Array {
    return this.borrow((abi, handle) => {
      const n = abi.scene_take_dirty(handle);
      return new Float32Array(abi.memory(), abi.scene_transforms_ptr(handle), n).slice();
    });
  }

  /** Releases the scene; any later call is an error. */
  free(): void {
    this.borrow((abi, handle) => abi.scene_free(handle));
    this.handle = 0;
  }

  get freed(): boolean {
    return this.handle === 0;
  }

  private slots(abi: SceneAbi, handle: number, n: number): Uint32Array {
    return n === 0 ? new Uint32Array(0) : new Uint32Array(abi.memory(), abi.scene_output_ptr(handle), n).slice();
  }

  // Each call has the scene to itself: a call made while another runs (from a
  // callback of the memory-growth notice, say) would see half-applied state.
  private borrow<T>(call: (abi: SceneAbi, handle: number) => T): T {
    if (this.handle === 0) throw new Error("The scene was already freed");
    if (this.busy) throw new Error("The scene is busy with another call");
    this.busy = true;
    try {
      return call(this.abi, this.handle);
    } finally {
      this.busy = false;
    }
  }
}

/** Loads the shared engine module (once) and creates a scene in it. */
export async function createSceneEngine(options: LoadEngineOptions = {}): Promise<SceneEngine> {
  const engine = await loadEngine(options);
  return new SceneEngine(engine.scene);
}
