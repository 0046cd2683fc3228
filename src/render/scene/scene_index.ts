// The scene engine behind the editor's index interface. The engine keeps
// 32-bit boxes rounded outward, so it may list a node whose exact box only
// comes within a float's rounding of the query; each answer is checked
// against the exact box, which makes it the same as the R-tree's.

import type { SearchBox } from "../../canvas/editor/spatial_index";
import type { CanvasNode } from "../../canvas/nodes";
import type { SceneEngine } from "./scene_engine";
import { SlotAdapter, type SlotItem } from "./slot_adapter";
import {
  normalizeSearchBox,
  overlaps,
  pointBox,
  type DirtyTiles,
  type SceneDrawItems,
  type SceneIndex,
} from "./spatial_index_types";

const MIN_BUCKET = -8;
const MAX_BUCKET = 8;

/** The tile bucket for a zoom: round(log2(zoom)) within [−8, 8]; 0 for a zoom that is not a positive number. */
export function tileBucketForZoom(zoom: number): number {
  if (!(zoom > 0) || !Number.isFinite(zoom)) return 0;
  return Math.min(MAX_BUCKET, Math.max(MIN_BUCKET, Math.round(Math.log2(zoom))));
}

export class SceneSpatialIndex implements SceneIndex {
  private readonly adapter: SlotAdapter;

  constructor(private readonly engine: SceneEngine) {
    this.adapter = new SlotAdapter(engine);
  }

  sync(nodes: readonly CanvasNode[]): void {
    this.adapter.sync(nodes);
  }

  search(box: SearchBox): SlotItem[] {
    const q = normalizeSearchBox(box);
    const slots = this.engine.query(q.minX, q.minY, q.maxX, q.maxY);
    const out: SlotItem[] = [];
    for (const slot of slots) {
      const item = this.adapter.item(slot);
      if (item && overlaps(item, q)) out.push(item);
    }
    return out;
  }

  pointQuery(point: { x: number; y: number }, tolerance = 0): SlotItem[] {
    const q = pointBox(point, tolerance);
    return q ? this.search(q) : [];
  }

  drawList(box: SearchBox): SceneDrawItems {
    const q = normalizeSearchBox(box);
    const { ids, transforms } = this.engine.drawList(q.minX, q.minY, q.maxX, q.maxY);
    const items = Array.from(ids, (slot) => this.adapter.item(slot)!);
    return { ids: items.map((item) => item.id), transforms, drawNodes: items.map((item) => item.drawNode) };
  }

  takeDirtyTiles(zoom = 1): DirtyTiles {
    const bucket = tileBucketForZoom(zoom);
    this.engine.setTileBucket(bucket);
    const words = this.engine.takeTiles();
    const keys: [number, number][] = [];
    for (let i = 1; i + 1 < words.length; i += 2) keys.push([words[i]!, words[i + 1]!]);
    return { bucket, size: 512 / 2 ** bucket, reset: words[0] === 1, keys };
  }

  free(): void {
    if (!this.engine.freed) this.engine.free();
  }
}
