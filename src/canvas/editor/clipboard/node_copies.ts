import { freezeDeep } from "../../immutability";
import { newId, type CanvasDocument, type CanvasNode } from "../../nodes";
import { isFiniteNumber, isPlainRecord, type UnknownRecord } from "../../records";

// What copy, paste and duplicate share: the set of nodes that travels with a
// selection, fresh ids with every link between the copies carried over, and
// the blocks in which copies enter the node list.

/**
 * The nodes that travel with `unitIds`, in document order: the units plus
 * every node whose `parentId` or `clipTo` leads into the set (children,
 * their children, and the layers clipped to any of them). A repeated id is
 * taken once, from its first node.
 */
export function copySetNodes(doc: CanvasDocument, unitIds: readonly string[]): CanvasNode[] {
  const dependents = new Map<string, string[]>();
  const link = (target: unknown, id: string) => {
    if (typeof target !== "string" || target === id) return;
    const list = dependents.get(target);
    if (list) list.push(id);
    else dependents.set(target, [id]);
  };
  const present = new Set<string>();
  for (const node of doc.nodes) {
    present.add(node.id);
    link(node.parentId, node.id);
    link(node.clipTo, node.id);
  }
  const set = new Set<string>();
  const stack = unitIds.filter((id) => present.has(id));
  while (stack.length > 0) {
    const id = stack.pop()!;
    if (set.has(id)) continue;
    set.add(id);
    for (const dependent of dependents.get(id) ?? []) if (!set.has(dependent)) stack.push(dependent);
  }
  const taken = new Set<string>();
  return doc.nodes.filter((n) => {
    if (!set.has(n.id) || taken.has(n.id)) return false;
    taken.add(n.id);
    return true;
  });
}

/**
 * For each copied node, the id of its parent inside the copied set, or null
 * for a root (no parent among the copies). A cycle of parent links among the
 * copies, possible in a damaged file, is cut where the walk closes it.
 */
export function parentsWithinSet(nodes: readonly CanvasNode[]): Map<string, string | null> {
  const ids = new Set(nodes.map((n) => n.id));
  const parentOf = new Map<string, string | null>();
  for (const n of nodes) parentOf.set(n.id, typeof n.parentId === "string" && n.parentId !== n.id && ids.has(n.parentId) ? n.parentId : null);
  const state = new Map<string, "walking" | "done">();
  for (const n of nodes) {
    const chain: string[] = [];
    let current: string | null = n.id;
    while (current !== null && !state.has(current)) {
      state.set(current, "walking");
      chain.push(current);
      current = parentOf.get(current) ?? null;
    }
    if (current !== null && state.get(current) === "walking") parentOf.set(current, null);
    for (const id of chain) state.set(id, "done");
  }
  return parentOf;
}

/** The root each copy hangs from, following `parentsWithinSet`. */
export function rootsWithinSet(nodes: readonly CanvasNode[], parentOf: ReadonlyMap<string, string | null>): Map<string, string> {
  const rootOf = new Map<string, string>();
  for (const n of nodes) {
    const chain: string[] = [];
    let current = n.id;
    while (!rootOf.has(current)) {
      chain.push(current);
      const parent = parentOf.get(current) ?? null;
      if (parent === null) {
        rootOf.set(current, current);
        break;
      }
      current = parent;
    }
    const root = rootOf.get(current)!;
    for (const id of chain) rootOf.set(id, root);
  }
  return rootOf;
}

/** A fresh id for every copied node, keyed by the source id. */
export function freshIds(nodes: readonly CanvasNode[]): Map<string, string> {
  return new Map(nodes.map((n) => [n.id, newId()]));
}

/** Boolean source snapshots (nested ones included) with their ids carried over to the copies. */
export function remappedSources(sources: readonly unknown[], idMap: ReadonlyMap<string, string>): unknown[] {
  const out: unknown[] = [];
  // Explicit work list: nested boolean sources from a file may be deep.
  const work: Array<[readonly unknown[], unknown[]]> = [[sources, out]];
  while (work.length > 0) {
    const [from, to] = work.pop()!;
    for (const source of from) {
      if (!isPlainRecord(source)) {
        to.push(source);
        continue;
      }
      const copy: UnknownRecord = { ...source };
      if (typeof source.id === "string" && idMap.has(source.id)) copy.id = idMap.get(source.id);
      if (Array.isArray(source.booleanSources)) {
        const nested: unknown[] = [];
        copy.booleanSources = nested;
        work.push([source.booleanSources, nested]);
      }
      to.push(copy);
    }
  }
  return out;
}

/**
 * A copy of `node` under its new id, with the links that point at other
 * copies carried over: parent, clip base, boolean sources and a region's
 * host image. Links to nodes outside the copies are left for the caller.
 */
export function relinkedCopy(node: CanvasNode, idMap: ReadonlyMap<string, string>): UnknownRecord {
  const copy: UnknownRecord = { ...node, id: idMap.get(node.id) ?? newId() };
  for (const field of ["parentId", "clipTo", "hostId"] as const) {
    const target = node[field];
    if (typeof target === "string" && idMap.has(target)) copy[field] = idMap.get(target);
  }
  if (Array.isArray(node.sources)) copy.sources = remappedSources(node.sources, idMap);
  return copy;
}

/** Regions attached to an image keep coordinates relative to it and move with it, never on their own. */
export function movesWithHost(node: UnknownRecord): boolean {
  return node.kind === "region" && typeof node.hostId === "string";
}

/** Moves a node record by (dx, dy), page-space perspective corners included. */
export function translateRecord(node: UnknownRecord, dx: number, dy: number): void {
  if (dx === 0 && dy === 0) return;
  node.x = (node.x as number) + dx;
  node.y = (node.y as number) + dy;
  const quad = node.perspectiveQuad;
  if (Array.isArray(quad)) {
    node.perspectiveQuad = quad.map((p: unknown) =>
      isPlainRecord(p) && isFiniteNumber(p.x) && isFiniteNumber(p.y) ? { ...p, x: p.x + dx, y: p.y + dy } : p,
    );
  }
}

/**
 * The node list with new nodes entered after given positions: `after` maps
 * an index of `nodes` (−1 for the very start) to the nodes that follow it.
 */
export function withInsertions<T>(nodes: readonly T[], after: ReadonlyMap<number, readonly T[]>): T[] {
  const out: T[] = [...(after.get(-1) ?? [])];
  nodes.forEach((node, i) => {
    out.push(node);
    const inserted = after.get(i);
    if (inserted) out.push(...inserted);
  });
  return out;
}

/** Index of each id's first node. */
export function indexById(nodes: readonly CanvasNode[]): Map<string, number> {
  const index = new Map<string, number>();
  nodes.forEach((n, i) => {
    if (!index.has(n.id)) index.set(n.id, i);
  });
  return index;
}

/**
 * Clears clip links the list can no longer honour: a clip base must be an
 * existing node earlier in the list that is neither a group nor a region.
 * Only the listed nodes are looked at; others keep their identity.
 */
export function withSoundClips(nodes: readonly CanvasNode[], checkIds: ReadonlySet<string>): CanvasNode[] {
  const position = indexById(nodes);
  return nodes.map((node, i) => {
    if (!checkIds.has(node.id) || typeof node.clipTo !== "string") return node;
    const at = position.get(node.clipTo);
    const base = at === undefined ? undefined : nodes[at];
    if (base && at! < i && base.kind !== "group" && base.kind !== "region") return node;
    return freezeDeep({ ...node, clipTo: null });
  });
}

/** Regions stay after every other node; the order within each kind is kept. */
export function regionsLast(nodes: readonly CanvasNode[]): CanvasNode[] {
  return [...nodes.filter((n) => n.kind !== "region"), ...nodes.filter((n) => n.kind === "region")];
}
