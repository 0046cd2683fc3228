// Boolean nodes keep snapshots of their operands (their sources). When an
// operand changes (moved, resized, edited, added or removed), its boolean is
// re-taken from its current children, deepest booleans first so that a nested
// boolean's new snapshot reaches the one above it; a boolean whose last operand
// went is removed.

import { ancestryOf } from "../../ancestry";
import { freezeDeep } from "../../immutability";
import { booleanSourceOf, syncBooleanNode, type CanvasDocument, type CanvasNode } from "../../nodes";

function depthOf(byId: ReadonlyMap<string, CanvasNode>, node: CanvasNode): number {
  let depth = 0;
  const seen = new Set<string>();
  let parentId = node.parentId;
  while (typeof parentId === "string" && !seen.has(parentId)) {
    seen.add(parentId);
    const parent = byId.get(parentId);
    if (!parent) break;
    depth += 1;
    parentId = parent.parentId;
  }
  return depth;
}

// Whether the boolean's children are the nodes its snapshots were taken from, unchanged.
function inStep(boolean: CanvasNode, children: readonly CanvasNode[], earlier: ReadonlyMap<string, CanvasNode> | null): boolean {
  const sources = Array.isArray(boolean.sources) ? (boolean.sources as { id?: unknown }[]) : [];
  if (sources.length !== children.length || children.some((child, i) => sources[i]!.id !== child.id)) return false;
  // Without the earlier page, the snapshots themselves are compared.
  if (!earlier) {
    return children.every((child, i) => {
      const fresh = booleanSourceOf(child, boolean.x, boolean.y) as Record<string, unknown>;
      const stored = sources[i] as Record<string, unknown>;
      return Object.keys(fresh).every((key) => fresh[key] === stored[key]);
    });
  }
  return children.every((child) => earlier.get(child.id) === child);
}

// Node lists known to hold no boolean. A list that keeps most nodes of such an earlier list (a
// patched page) then needs only its new nodes read, which spares a whole-page scan per change.
const listsWithoutBooleans = new WeakSet<readonly CanvasNode[]>();

function holdsBoolean(nodes: readonly CanvasNode[], earlierNodes: readonly CanvasNode[] | null): boolean {
  if (listsWithoutBooleans.has(nodes)) return false;
  const known = earlierNodes !== null && earlierNodes.length === nodes.length && listsWithoutBooleans.has(earlierNodes) ? earlierNodes : null;
  for (let i = 0; i < nodes.length; i++) {
    const node = nodes[i]!;
    if (known !== null && node === known[i]) continue;
    if (node.kind === "boolean") return true;
  }
  listsWithoutBooleans.add(nodes);
  return false;
}

/**
 * The document with every boolean whose operands changed since `earlierNodes`
 * (or, without them, whose snapshots differ) re-taken from its children in
 * node-list order. Pages without booleans come back as they are.
 */
export function resyncBooleanNodes(doc: CanvasDocument, earlierNodes: readonly CanvasNode[] | null = null): CanvasDocument {
  if (!holdsBoolean(doc.nodes, earlierNodes)) return doc;
  const { byId, childrenByParent } = ancestryOf(doc.nodes);
  const earlier = earlierNodes ? ancestryOf(earlierNodes).byId : null;
  const booleans = doc.nodes.filter((n) => n.kind === "boolean").sort((a, b) => depthOf(byId, b) - depthOf(byId, a));
  const earlierChildren = earlierNodes ? ancestryOf(earlierNodes).childrenByParent : null;
  const current = new Map<string, CanvasNode>();
  const removed = new Set<string>();
  const read = (n: CanvasNode) => current.get(n.id) ?? n;
  for (const boolean of booleans) {
    const children = (childrenByParent.get(boolean.id) ?? []).filter((c) => !removed.has(c.id)).map(read);
    if (children.length === 0) {
      // A boolean whose last operand just went has nothing left to draw and goes too.
      if ((earlierChildren?.get(boolean.id)?.length ?? 0) > 0 || (childrenByParent.get(boolean.id)?.length ?? 0) > 0) removed.add(boolean.id);
      continue;
    }
    const changedChild = children.some((c) => current.has(c.id));
    if (!changedChild && inStep(boolean, children, earlier)) continue;
    // Snapshots re-taken from the children as they stand now, in their order.
    const base = freezeDeep({ ...boolean, sources: children.map((c) => ({ ...booleanSourceOf(c, boolean.x, boolean.y) })) }) as CanvasNode;
    current.set(boolean.id, syncBooleanNode(base, children));
  }
  if (current.size === 0 && removed.size === 0) return doc;
  const nodes = removed.size === 0 ? doc.nodes.map(read) : doc.nodes.filter((n) => !removed.has(n.id)).map(read);
  return freezeDeep({ ...doc, nodes });
}
