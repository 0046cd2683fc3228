import { ancestryOf } from "../../canvas/ancestry";
import { BoundsAccumulator, type Rect } from "../../canvas/cubic_bounds";
import { nodesPageBounds } from "../../canvas/node_geometry";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { nodeNotFound } from "./tool_errors";

// Document reads the tools share: a referenced layer that must exist, and the
// walks over parent links (cycle-safe, as documents come from files).

export function existingNode(doc: CanvasDocument, id: string): CanvasNode {
  const node = ancestryOf(doc.nodes).byId.get(id);
  if (!node) throw nodeNotFound(id);
  return node;
}

export function childrenOf(doc: CanvasDocument, id: string): readonly CanvasNode[] {
  return ancestryOf(doc.nodes).childrenByParent.get(id) ?? [];
}

/** Every node below `id`, whatever its kind (frames and groups alike), depth first. */
export function descendantIds(doc: CanvasDocument, id: string): string[] {
  const { childrenByParent } = ancestryOf(doc.nodes);
  const out: string[] = [];
  const seen = new Set<string>([id]);
  const stack = [...(childrenByParent.get(id) ?? [])].reverse();
  while (stack.length > 0) {
    const child = stack.pop()!;
    if (seen.has(child.id)) continue;
    seen.add(child.id);
    out.push(child.id);
    stack.push(...[...(childrenByParent.get(child.id) ?? [])].reverse());
  }
  return out;
}

export function ancestorsOf(doc: CanvasDocument, node: CanvasNode): CanvasNode[] {
  const { byId } = ancestryOf(doc.nodes);
  const out: CanvasNode[] = [];
  const seen = new Set<string>([node.id]);
  let parentId = node.parentId;
  while (typeof parentId === "string" && !seen.has(parentId)) {
    const parent = byId.get(parentId);
    if (!parent) break;
    seen.add(parentId);
    out.push(parent);
    parentId = parent.parentId;
  }
  return out;
}

/** Top-level layers: no parent, or a parent the document does not hold. */
export function topLevelNodes(doc: CanvasDocument): CanvasNode[] {
  const { byId } = ancestryOf(doc.nodes);
  return doc.nodes.filter((n) => typeof n.parentId !== "string" || !byId.has(n.parentId));
}

/** The smallest box holding every given box. */
export function boxUnion(boxes: readonly Rect[]): Rect {
  const bounds = new BoundsAccumulator();
  for (const r of boxes) {
    bounds.add(r.x, r.y);
    bounds.add(r.x + r.width, r.y + r.height);
  }
  return bounds.rect();
}

/** The smallest box holding every listed node's page bounds. */
export function layersBounds(nodes: readonly CanvasNode[]): Rect {
  return nodesPageBounds(nodes);
}
