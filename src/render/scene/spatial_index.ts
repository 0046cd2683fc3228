// The spatial index of one page editor. The R-tree serves from the start;
// when the `qel.wasm-engine` setting is "1" the compiled scene engine is
// loaded (once per page, shared by every editor) and takes over as soon as it
// is ready. If it cannot be loaded a warning is logged and the R-tree goes on
// serving. Either way the index is brought up to date with the editor's
// current document before every use.

import type { CanvasDocument } from "../../canvas/nodes";
import { logWarning } from "../../base/log/sanitize";
import { getSetting } from "../../shell/settings/settings_store";
import type { LoadEngineOptions } from "../../base/wasm/engine_loader";
import { RTreeSpatialIndex } from "./rtree_index";
import { createSceneEngine } from "./scene_engine";
import { SceneSpatialIndex } from "./scene_index";
import type { SceneIndex, SpatialIndex } from "./spatial_index_types";

export const WASM_ENGINE_SETTING = "qel.wasm-engine";
export const ENGINE_UNAVAILABLE_WARNING = "[QEL] The compiled scene engine is unavailable; using the default spatial index.";

export type WasmEngineStatus = "ready" | "inactive";

export interface EditorSpatialIndexOptions {
  /** The editor's current document; read before every use of the index. */
  readDocument: () => CanvasDocument;
  /** Whether to load the compiled engine; by default the `qel.wasm-engine` setting decides. */
  useEngine?: boolean;
  /** Where and how the engine module is loaded. */
  engineOptions?: LoadEngineOptions;
  warn?: (message: string, error: unknown) => void;
}

export function wasmEngineEnabled(): boolean {
  return getSetting(WASM_ENGINE_SETTING) === "1";
}

export class EditorSpatialIndex {
  private fallback: RTreeSpatialIndex | null = new RTreeSpatialIndex();
  private scene: SceneSpatialIndex | null = null;
  private disposed = false;
  /** Settles when the engine took over or failed to load (at once when it is not used). */
  readonly settled: Promise<void>;

  constructor(private readonly options: EditorSpatialIndexOptions) {
    const useEngine = options.useEngine ?? wasmEngineEnabled();
    this.settled = useEngine ? this.loadEngine() : Promise.resolve();
  }

  /** The index in service, synchronised with the current document. */
  getSpatialIndex(): SpatialIndex | SceneIndex {
    const index: SpatialIndex = this.scene ?? this.fallback ?? (this.fallback = new RTreeSpatialIndex());
    index.sync(this.options.readDocument().nodes);
    return index;
  }

  /** The compiled engine's index when it is in service (for the renderer's tiles and draw lists). */
  getSceneIndex(): SceneIndex | null {
    if (!this.scene) return null;
    this.scene.sync(this.options.readDocument().nodes);
    return this.scene;
  }

  getWasmEngineStatus(): WasmEngineStatus {
    return this.scene ? "ready" : "inactive";
  }

  /** Releases the engine's scene; the R-tree serves any later use. */
  free(): void {
    this.disposed = true;
    this.scene?.free();
    this.scene = null;
  }

  private async loadEngine(): Promise<void> {
    try {
      const engine = await createSceneEngine(this.options.engineOptions);
      if (this.disposed) {
        engine.free();
        return;
      }
      this.scene = new SceneSpatialIndex(engine);
      this.fallback = null;
    } catch (error) {
      (this.options.warn ?? logWarning)(ENGINE_UNAVAILABLE_WARNING, error);
    }
  }
}
