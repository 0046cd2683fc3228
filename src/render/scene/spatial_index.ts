// The spatial index of one page editor. The R-tree serves from the start;
// when the caller asks for it (the shell, from the user's settings) the
// compiled scene engine is loaded and takes over as soon as it is ready. If it
// cannot be loaded a warning is logged and the R-tree goes on serving. Either
// way the index is brought up to date with the editor's current document
// before every use.

import { logWarning } from "../../base/log/sanitize";
import type { LoadEngineOptions } from "../../base/wasm/engine_loader";
import type { PageSpatialIndex, PageSpatialIndexFactory, WasmEngineStatus } from "../../canvas/editor/spatial_index";
import type { CanvasDocument } from "../../canvas/nodes";
import { RTreeSpatialIndex } from "./rtree_index";
import { createSceneEngine } from "./scene_engine";
import { SceneSpatialIndex } from "./scene_index";
import type { SceneIndex, SpatialIndex } from "./spatial_index_types";

export const ENGINE_UNAVAILABLE_WARNING = "[QEL] The compiled scene engine is unavailable; using the default spatial index.";

export interface EditorSpatialIndexOptions {
  /** The editor's current document; read before every use of the index. */
  readDocument: () => CanvasDocument;
  /** Whether to load the compiled engine. */
  useEngine: boolean;
  /** Where and how the engine module is loaded. */
  engineOptions?: LoadEngineOptions;
  warn?: (message: string, error: unknown) => void;
}

/** What a page editor is given to build its index: the compiled engine when `useEngine`, else the R-tree. */
export function editorSpatialIndexFactory(useEngine: boolean, engineOptions?: LoadEngineOptions): PageSpatialIndexFactory {
  return (readDocument) => new EditorSpatialIndex({ readDocument, useEngine, engineOptions });
}

export class EditorSpatialIndex implements PageSpatialIndex {
  private fallback: RTreeSpatialIndex | null = new RTreeSpatialIndex();
  private scene: SceneSpatialIndex | null = null;
  private disposed = false;
  /** Settles when the engine took over or failed to load (at once when it is not used). */
  readonly settled: Promise<void>;

  constructor(private readonly options: EditorSpatialIndexOptions) {
    this.settled = options.useEngine ? this.loadEngine() : Promise.resolve();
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
