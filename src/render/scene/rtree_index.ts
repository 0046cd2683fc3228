// The default spatial index: an R-tree of the nodes' visual bounds, kept in
// step with the node array by the change journal or, without one, by a scan
// for node objects that changed. Many changes at once rebuild the tree by bulk
// loading, which is then faster than reinserting.

import type { SearchBox, SpatialItem } from "../../canvas/editor/spatial_index";
import type { CanvasNode } from "../../canvas/nodes";
import { collectNodeChanges, trackNodeArray, type NodeChange } from "./change_journal";
import { RTree } from "./rtree";
import { normalizeSearchBox, pointBox, type SpatialIndex } from "./spatial_index_types";
import { visualBounds } from "./visual_bounds";

export interface RTreeItem extends SpatialItem {
  /** The node's index in the array. */
  readonly z: number;
}

function itemOf(node: CanvasNode, z: number): RTreeItem {
  return { id: node.id, node, z, ...visualBounds(node) };
}

const byZ = (a: RTreeItem, b: RTreeItem) => a.z - b.z;

export class RTreeSpatialIndex implements SpatialIndex {
  private tree: RTree<RTreeItem> | null = null;
  private readonly items = new Map<string, RTreeItem>();
  private synced: readonly CanvasNode[] | null = null;

  /** How the last synchronisation went, for tests and benchmarks. */
  lastSync: "unchanged" | "built" | "rebuilt" | "updated" = "unchanged";

  sync(nodes: readonly CanvasNode[]): void {
    if (nodes === this.synced) {
      this.lastSync = "unchanged";
      return;
    }
    if (!this.tree) {
      this.build(nodes);
      this.lastSync = "built";
    } else {
      const changes = (this.synced && collectNodeChanges(this.synced, nodes)) ?? this.scan(nodes);
      if (changes.length > Math.max(32, nodes.length * 0.25)) {
        this.build(nodes);
        this.lastSync = "rebuilt";
      } else {
        this.update(changes);
        this.lastSync = "updated";
      }
    }
    this.synced = nodes;
    trackNodeArray(nodes);
  }

  search(box: SearchBox): SpatialItem[] {
    const q = normalizeSearchBox(box);
    return (this.tree?.search(q) ?? []).sort(byZ);
  }

  pointQuery(point: { x: number; y: number }, tolerance = 0): SpatialItem[] {
    const q = pointBox(point, tolerance);
    return q ? this.search(q) : [];
  }

  private build(nodes: readonly CanvasNode[]): void {
    this.items.clear();
    const list = nodes.map((node, z) => {
      const item = itemOf(node, z);
      this.items.set(node.id, item);
      return item;
    });
    this.tree = new RTree<RTreeItem>(16);
    this.tree.load(list);
  }

  private scan(nodes: readonly CanvasNode[]): NodeChange[] {
    const changes: NodeChange[] = [];
    const present = new Set<string>();
    nodes.forEach((node, z) => {
      present.add(node.id);
      const item = this.items.get(node.id);
      if (!item || item.node !== node || item.z !== z) changes.push({ node, z });
    });
    for (const id of this.items.keys()) if (!present.has(id)) changes.push({ id, remove: true });
    return changes;
  }

  private update(changes: readonly NodeChange[]): void {
    const tree = this.tree!;
    for (const change of changes) {
      const id = "remove" in change ? change.id : change.node.id;
      const old = this.items.get(id);
      if (old) {
        tree.remove(old);
        this.items.delete(id);
      }
      if (!("remove" in change)) {
        const item = itemOf(change.node, change.z);
        this.items.set(id, item);
        tree.insert(item);
      }
    }
  }
}
