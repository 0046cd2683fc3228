import { ancestryOf } from "../../ancestry";
import { freezeDeep } from "../../immutability";
import { nodesPageBounds } from "../../node_geometry";
import { dozazeGroupNode, type CanvasDocument, type CanvasNode } from "../../nodes";
import { isGroupNode } from "../../queries";

// The keyed arrangement of selected nodes: group, ungroup, frame the
// selection, the four order moves, the lock toggle and the flips. Each takes
// a document and answers a new one (or null when nothing applies); the
// shell's keys run each as one history entry.

export type OrderMove = "front" | "back" | "forward" | "backward";

/** The listed nodes none of which lies inside another listed one, in document order. */
function outermost(doc: CanvasDocument, ids: readonly string[]): CanvasNode[] {
  const listed = new Set(ids);
  const { byId } = ancestryOf(doc.nodes);
  return doc.nodes.filter((node) => {
    if (!listed.has(node.id)) return false;
    const seen = new Set<string>();
    let parent = typeof node.parentId === "string" ? byId.get(node.parentId) : undefined;
    while (parent && !seen.has(parent.id)) {
      if (listed.has(parent.id)) return false;
      seen.add(parent.id);
      parent = typeof parent.parentId === "string" ? byId.get(parent.parentId) : undefined;
    }
    return true;
  });
}

/**
 * A new group (or frame) around the outermost listed nodes, at the stacking
 * place of the topmost of them, inside the first one's parent.
 */
export function groupedNodes(doc: CanvasDocument, ids: readonly string[], asFrame = false): { doc: CanvasDocument; groupId: string } | null {
  const members = outermost(doc, ids);
  if (members.length === 0 || (!asFrame && members.length < 2)) return null;
  const parentId = typeof members[0]!.parentId === "string" ? members[0]!.parentId : null;
  const box = nodesPageBounds(members);
  const base = dozazeGroupNode(box.x, box.y, box.width, box.height, { parentId });
  const group = freezeDeep(asFrame ? { ...base, name: "Frame", frame: true, isFrame: true, containerType: "frame", clipContent: false } : base);
  const listed = new Set(members.map((m) => m.id));
  const topmost = Math.max(...members.map((m) => doc.nodes.indexOf(m)));
  const nodes: CanvasNode[] = [];
  doc.nodes.forEach((node, index) => {
    if (!listed.has(node.id)) nodes.push(node);
    if (index === topmost) {
      nodes.push(group);
      for (const member of members) nodes.push(freezeDeep({ ...member, parentId: group.id }));
    }
  });
  return { doc: freezeDeep({ ...doc, nodes }), groupId: group.id };
}

/** The listed groups and frames removed, their children handed to the group's parent where they are. */
export function ungroupedNodes(doc: CanvasDocument, ids: readonly string[]): { doc: CanvasDocument; released: string[] } | null {
  const groups = new Set(doc.nodes.filter((n) => ids.includes(n.id) && isGroupNode(n)).map((n) => n.id));
  if (groups.size === 0) return null;
  const parentOf = new Map(doc.nodes.filter((n) => groups.has(n.id)).map((n) => [n.id, typeof n.parentId === "string" ? n.parentId : null]));
  const lift = (parent: string | null): string | null => {
    const seen = new Set<string>();
    while (parent !== null && groups.has(parent) && !seen.has(parent)) {
      seen.add(parent);
      parent = parentOf.get(parent) ?? null;
    }
    return parent;
  };
  const released: string[] = [];
  const nodes = doc.nodes
    .filter((n) => !groups.has(n.id))
    .map((n) => {
      if (typeof n.parentId !== "string" || !groups.has(n.parentId)) return n;
      released.push(n.id);
      return freezeDeep({ ...n, parentId: lift(n.parentId) });
    });
  return { doc: freezeDeep({ ...doc, nodes }), released };
}

/**
 * The listed nodes moved among their siblings: to the front or back, or one
 * step. Each sibling moves with everything inside it; the places other nodes
 * hold in the list do not change.
 */
export function reorderedNodes(doc: CanvasDocument, ids: readonly string[], move: OrderMove): CanvasDocument | null {
  const { childrenByParent } = ancestryOf(doc.nodes);
  const moving = new Set(outermost(doc, ids).map((n) => n.id));
  if (moving.size === 0) return null;
  const parents = new Set(doc.nodes.filter((n) => moving.has(n.id)).map((n) => (typeof n.parentId === "string" ? n.parentId : null)));
  const index = new Map(doc.nodes.map((n, i) => [n.id, i]));
  const slots = [...doc.nodes];
  let changed = false;
  for (const parent of parents) {
    const siblings = doc.nodes.filter((n) => (typeof n.parentId === "string" ? n.parentId : null) === parent);
    const order = [...siblings];
    if (move === "front") order.sort((a, b) => Number(moving.has(a.id)) - Number(moving.has(b.id)));
    else if (move === "back") order.sort((a, b) => Number(moving.has(b.id)) - Number(moving.has(a.id)));
    else if (move === "forward") {
      for (let i = order.length - 2; i >= 0; i--) if (moving.has(order[i]!.id) && !moving.has(order[i + 1]!.id)) [order[i], order[i + 1]] = [order[i + 1]!, order[i]!];
    } else {
      for (let i = 1; i < order.length; i++) if (moving.has(order[i]!.id) && !moving.has(order[i - 1]!.id)) [order[i], order[i - 1]] = [order[i - 1]!, order[i]!];
    }
    if (order.every((n, i) => n === siblings[i])) continue;
    changed = true;
    // Each sibling's block: itself and everything inside it, in list order.
    const blockOf = (node: CanvasNode): CanvasNode[] => {
      const out: CanvasNode[] = [];
      const seen = new Set<string>();
      const stack = [node];
      while (stack.length > 0) {
        const n = stack.pop()!;
        if (seen.has(n.id)) continue;
        seen.add(n.id);
        out.push(n);
        stack.push(...(childrenByParent.get(n.id) ?? []));
      }
      return out.sort((a, b) => index.get(a.id)! - index.get(b.id)!);
    };
    const blocks = siblings.map(blockOf);
    const places = blocks.flat().map((n) => index.get(n.id)!).sort((a, b) => a - b);
    const refilled = order.flatMap((n) => blocks[siblings.indexOf(n)]!);
    places.forEach((place, i) => (slots[place] = refilled[i]!));
  }
  return changed ? freezeDeep({ ...doc, nodes: slots }) : null;
}

/** Locks every listed node, or unlocks them all when each already is. */
export function lockToggled(doc: CanvasDocument, ids: readonly string[]): CanvasDocument | null {
  const listed = doc.nodes.filter((n) => ids.includes(n.id));
  if (listed.length === 0) return null;
  const locked = !listed.every((n) => n.locked === true);
  return freezeDeep({ ...doc, nodes: doc.nodes.map((n) => (ids.includes(n.id) ? freezeDeep({ ...n, locked }) : n)) });
}

/**
 * The listed nodes (with their contents) mirrored across the middle of their
 * joint box: each centre moves to its mirror place and each node's own flip
 * flag turns over. An image keeps its flags: its pixels are what flip, which
 * the caller rewrites (the ids come back in `images`).
 */
export function flippedNodes(doc: CanvasDocument, ids: readonly string[], axis: "horizontal" | "vertical"): { doc: CanvasDocument; images: string[] } | null {
  const { childrenByParent } = ancestryOf(doc.nodes);
  const roots = outermost(doc, ids);
  if (roots.length === 0) return null;
  const affected = new Set<string>();
  const stack = roots.map((n) => n.id);
  while (stack.length > 0) {
    const id = stack.pop()!;
    if (affected.has(id)) continue;
    affected.add(id);
    for (const child of childrenByParent.get(id) ?? []) stack.push(child.id);
  }
  const box = nodesPageBounds(roots);
  const field = axis === "horizontal" ? "flipH" : "flipV";
  const images: string[] = [];
  const nodes = doc.nodes.map((n) => {
    if (!affected.has(n.id)) return n;
    const patch: Record<string, unknown> = {};
    if (n.kind === "image") images.push(n.id);
    else patch[field] = n[field] !== true;
    if (axis === "horizontal") patch.x = 2 * box.x + box.width - n.x - n.width;
    else patch.y = 2 * box.y + box.height - n.y - n.height;
    // A turn mirrors to its negative.
    if (typeof n.rotation === "number" && n.rotation !== 0) patch.rotation = n.rotation === 180 ? 180 : -n.rotation;
    return freezeDeep({ ...n, ...patch });
  });
  return { doc: freezeDeep({ ...doc, nodes }), images };
}
