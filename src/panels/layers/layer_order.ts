// Moving layers in the stack and between containers, as a drag in the layers
// panel asks. The node list is in paint order and a container's descendants
// travel with it as one block, so the painter's order stays a valid tree walk.

import { ancestryOf } from "../../canvas/ancestry";
import { freezeDeep } from "../../canvas/immutability";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { ancestorIds } from "./layer_rows";

/** Above or below a row (as the panel shows it, top first), or inside a container. */
export type DropPlacement = "above" | "below" | "inside";

export interface DropTarget {
  id: string;
  placement: DropPlacement;
}

/** Where a pointer at `fraction` (0 top … 1 bottom) of a row drops. Containers take the middle half. */
export function dropPlacement(fraction: number, isContainer: boolean): DropPlacement {
  if (isContainer) return fraction < 0.25 ? "above" : fraction > 0.75 ? "below" : "inside";
  return fraction < 0.5 ? "above" : "below";
}

function subtreeIds(doc: CanvasDocument, id: string): Set<string> {
  const { childrenByParent } = ancestryOf(doc.nodes);
  const out = new Set<string>([id]);
  const stack = [id];
  while (stack.length > 0) {
    for (const child of childrenByParent.get(stack.pop()!) ?? []) {
      if (out.has(child.id)) continue;
      out.add(child.id);
      stack.push(child.id);
    }
  }
  return out;
}

/**
 * The document with `ids` moved to the target, or null when the move is
 * impossible (a layer into itself or its own descendants, an unknown target)
 * or changes nothing.
 */
export function moveLayers(doc: CanvasDocument, ids: readonly string[], target: DropTarget): CanvasDocument | null {
  const { byId } = ancestryOf(doc.nodes);
  const targetNode = byId.get(target.id);
  if (!targetNode) return null;
  const requested = ids.filter((id) => byId.has(id));
  // A layer whose ancestor also moves goes along with it.
  const movingRoots = requested.filter((id) => !ancestorIds(doc, id).some((a) => requested.includes(a)));
  if (movingRoots.length === 0) return null;
  const moving = new Set<string>();
  for (const id of movingRoots) for (const member of subtreeIds(doc, id)) moving.add(member);
  if (moving.has(target.id)) return null;
  if (target.placement === "inside" && targetNode.kind !== "group" && targetNode.kind !== "boolean") return null;

  const newParent = target.placement === "inside" ? target.id : typeof targetNode.parentId === "string" && byId.has(targetNode.parentId) ? targetNode.parentId : null;
  const block = doc.nodes.filter((n) => moving.has(n.id)).map((n): CanvasNode => {
    if (!movingRoots.includes(n.id)) return n;
    const parentId = n.parentId ?? null;
    return parentId === newParent ? n : freezeDeep({ ...n, parentId: newParent });
  });
  const rest = doc.nodes.filter((n) => !moving.has(n.id));
  const targetBlock = subtreeIds({ ...doc, nodes: rest }, target.id);
  let at: number;
  if (target.placement === "below") {
    // Below in the panel is earlier in paint order: before the target's whole block.
    at = rest.findIndex((n) => targetBlock.has(n.id));
  } else {
    // Above, or inside as the topmost child: right after the target's block.
    let last = -1;
    rest.forEach((n, i) => targetBlock.has(n.id) && (last = i));
    at = last + 1;
  }
  const nodes = [...rest.slice(0, at), ...block, ...rest.slice(at)];
  if (nodes.every((n, i) => n === doc.nodes[i])) return null;
  return freezeDeep({ ...doc, nodes });
}
