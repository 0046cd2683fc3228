// What changed between two node arrays. Documents are immutable, so every
// operation that makes a new node array from an old one can say what it
// changed; an index that last saw the old array then updates only those nodes
// instead of scanning the whole page. Entries are keyed by the new array and
// kept only for arrays that descend from one an index has seen.

import type { CanvasNode } from "../../canvas/nodes";

export type NodeChange = { readonly node: CanvasNode; readonly z: number } | { readonly id: string; readonly remove: true };

type NodeArray = readonly CanvasNode[];

interface JournalEntry {
  before: NodeArray;
  /** null: computed from the two arrays when the entry is used. */
  changes: readonly NodeChange[] | null;
}

const entries = new WeakMap<NodeArray, JournalEntry>();
const tracked = new WeakSet<NodeArray>();

/** Marks an array an index has synchronised with, so that its descendants are journalled. */
export function trackNodeArray(nodes: NodeArray): void {
  tracked.add(nodes);
}

/**
 * Records that `after` was made from `before`, with the operation's own list of
 * changes when it has one. Ignored unless `before` is tracked or journalled.
 */
export function recordNodeChanges(before: NodeArray, after: NodeArray, changes?: readonly NodeChange[]): void {
  if (before === after || !(tracked.has(before) || entries.has(before))) return;
  entries.set(after, { before, changes: changes ?? null });
}

/** Every node whose object or index differs, then the ids that are gone. */
export function diffNodeArrays(before: NodeArray, after: NodeArray): NodeChange[] {
  const changes: NodeChange[] = [];
  const present = new Set<string>();
  after.forEach((node, z) => {
    present.add(node.id);
    if (before[z] !== node) changes.push({ node, z });
  });
  for (const node of before) if (!present.has(node.id)) changes.push({ id: node.id, remove: true });
  return changes;
}

const changeId = (change: NodeChange): string => ("remove" in change ? change.id : change.node.id);

/**
 * The changes from `from` to `to`, one per id (the latest wins), or null when
 * no chain of entries links them. The entries used are deleted.
 */
export function collectNodeChanges(from: NodeArray, to: NodeArray): readonly NodeChange[] | null {
  const chain: [NodeArray, JournalEntry][] = [];
  const visited = new Set<NodeArray>();
  for (let at = to; at !== from; ) {
    if (visited.has(at)) return null;
    visited.add(at);
    const entry = entries.get(at);
    if (!entry) return null;
    chain.push([at, entry]);
    at = entry.before;
  }
  if (chain.length === 1) {
    // One operation: its changes as they are (applied in order, a later change
    // of the same id still wins).
    const [after, entry] = chain[0]!;
    entries.delete(after);
    return entry.changes ?? diffNodeArrays(entry.before, after);
  }
  const latest = new Map<string, NodeChange>();
  for (let i = chain.length - 1; i >= 0; i--) {
    const [after, entry] = chain[i]!;
    for (const change of entry.changes ?? diffNodeArrays(entry.before, after)) {
      const id = changeId(change);
      latest.delete(id); // keeps the map in the order of the latest changes
      latest.set(id, change);
    }
    entries.delete(after);
  }
  return [...latest.values()];
}
