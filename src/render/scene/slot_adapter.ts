// Keeps a scene engine's slots in step with a page's node array. Each node
// has a slot; a change becomes one seven-float record, and all records of one
// synchronisation are applied in one call. A node that only moved becomes a
// translation: the engine moves its box without re-filing it, and the renderer
// draws the unchanged `drawNode` picture with the slot's transform.

import type { CanvasNode } from "../../canvas/nodes";
import { collectNodeChanges, trackNodeArray } from "./change_journal";
import type { SceneEngine } from "./scene_engine";
import { SceneOpWriter } from "./scene_records";
import { visualBounds, type BoundsBox } from "./visual_bounds";

export interface SlotItem extends BoundsBox {
  readonly id: string;
  /** The node as the document holds it now. */
  node: CanvasNode;
  /** The node as it was when its box was last set in full. */
  drawNode: CanvasNode;
  z: number;
}

interface SlotEntry {
  node: CanvasNode;
  z: number;
  slot: number;
  /** The synchronisation that last saw the node. */
  stamp: number;
  /** False once removed: a stale hint must not bring it back. */
  alive: boolean;
  /** How many keys `node` has, counted when first needed. */
  keys: number;
}

const FLOAT32_MAX = 3.4028234663852886e38;

// A float no larger than v (no smaller for maxima), with room to spare, so the
// engine's 32-bit box always holds the exact one.
function margin(v: number): number {
  return Math.max(1e-5, Math.abs(v) * 1.2e-7);
}

export function floatBelow(v: number): number {
  const f = Math.fround(v);
  if (f === Infinity) return v === Infinity ? Infinity : FLOAT32_MAX;
  if (!Number.isFinite(f)) return f;
  return f - margin(v);
}

export function floatAbove(v: number): number {
  const f = Math.fround(v);
  if (f === -Infinity) return v === -Infinity ? -Infinity : -FLOAT32_MAX;
  if (!Number.isFinite(f)) return f;
  return f + margin(v);
}

function keyCount(node: CanvasNode): number {
  let count = 0;
  for (const _key in node) count++;
  return count;
}

// The node moved and nothing else about it changed: the same keys (the
// before node has `beforeKeys` of them), every value but x and y the same. A
// perspective quad is four page points that do not follow x and y, so such a
// node is never merely moved.
function onlyMoved(before: CanvasNode, beforeKeys: number, after: CanvasNode): boolean {
  if (!Number.isFinite(after.x - before.x) || !Number.isFinite(after.y - before.y)) return false;
  if (Array.isArray(after.perspectiveQuad) && after.perspectiveQuad.length === 4) return false;
  const a = before as Record<string, unknown>;
  const b = after as Record<string, unknown>;
  let keys = 0;
  for (const key in b) {
    keys++;
    if (key === "x" || key === "y") continue;
    const value = b[key];
    if (a[key] !== value || (value === undefined && !(key in a))) return false;
  }
  return keys === beforeKeys;
}

export class SlotAdapter {
  private readonly byId = new Map<string, SlotEntry>();
  /** The entry last seen at each z: a hint that spares most lookups by id while a drag keeps the order. */
  private readonly atZ: (SlotEntry | undefined)[] = [];
  /** Items by slot; a freed slot holds undefined until it is reused. */
  readonly items: (SlotItem | undefined)[] = [];
  private readonly freeSlots: number[] = [];
  private nextSlot = 0;
  private synced: readonly CanvasNode[] | null = null;
  private stamp = 0;
  private readonly writer = new SceneOpWriter();

  constructor(private readonly engine: SceneEngine) {}

  /** The item of a slot the engine listed. */
  item(slot: number): SlotItem | undefined {
    return this.items[slot];
  }

  get size(): number {
    return this.byId.size;
  }

  /** Brings the engine up to date with `nodes`; returns the number of records applied. */
  sync(nodes: readonly CanvasNode[]): number {
    if (nodes === this.synced) return 0;
    const journal = this.synced ? collectNodeChanges(this.synced, nodes) : null;
    this.writer.clear();
    if (journal) {
      for (const change of journal) {
        if ("remove" in change) this.remove(change.id);
        else this.change(change.node, change.z);
      }
    } else {
      const stamp = ++this.stamp;
      for (let z = 0; z < nodes.length; z++) this.change(nodes[z]!, z, stamp);
      for (const [id, entry] of this.byId) if (entry.stamp !== stamp) this.remove(id);
    }
    if (this.writer.length > 0) this.engine.apply(this.writer.records());
    this.synced = nodes;
    trackNodeArray(nodes);
    return this.writer.length;
  }

  private change(node: CanvasNode, z: number, stamp = this.stamp): void {
    const hint = this.atZ[z];
    const entry = hint !== undefined && hint.alive && hint.node.id === node.id ? hint : this.byId.get(node.id);
    if (!entry) {
      const slot = this.freeSlots.pop() ?? this.nextSlot++;
      const created = { node, z, slot, stamp, alive: true, keys: -1 };
      this.byId.set(node.id, created);
      this.atZ[z] = created;
      this.set(slot, node, z);
      return;
    }
    entry.stamp = stamp;
    this.atZ[z] = entry;
    if (entry.node === node && entry.z === z) return;
    const item = this.items[entry.slot]!;
    if (entry.keys < 0) entry.keys = keyCount(entry.node);
    if (entry.z === z && onlyMoved(entry.node, entry.keys, node)) {
      const dx = node.x - entry.node.x;
      const dy = node.y - entry.node.y;
      this.writer.translate(entry.slot, dx, dy);
      item.minX += dx;
      item.maxX += dx;
      item.minY += dy;
      item.maxY += dy;
      item.node = node;
    } else {
      this.set(entry.slot, node, z);
      entry.keys = -1;
    }
    entry.node = node;
    entry.z = z;
  }

  private set(slot: number, node: CanvasNode, z: number): void {
    const box = visualBounds(node);
    this.writer.set(slot, floatBelow(box.minX), floatBelow(box.minY), floatAbove(box.maxX), floatAbove(box.maxY), z);
    const item = this.items[slot];
    if (item === undefined || item.id !== node.id) {
      this.items[slot] = { id: node.id, node, drawNode: node, z, ...box };
      return;
    }
    // The slot's item is brought up to date in place, as a translation's is: a resize or turn of thousands of nodes makes no objects per pointer move.
    item.node = node;
    item.drawNode = node;
    item.z = z;
    item.minX = box.minX;
    item.minY = box.minY;
    item.maxX = box.maxX;
    item.maxY = box.maxY;
  }

  private remove(id: string): void {
    const entry = this.byId.get(id);
    if (!entry) return;
    this.byId.delete(id);
    entry.alive = false;
    this.writer.remove(entry.slot);
    this.items[entry.slot] = undefined;
    this.freeSlots.push(entry.slot);
  }
}
