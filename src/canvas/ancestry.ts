import type { CanvasNode } from "./nodes";

// Parent and child lookups over the flat node list, computed once per `nodes`
// array. Documents are immutable, so the array's identity says whether the
// cache still describes it.

interface Flags {
  hidden: boolean;
  inBoolean: boolean;
}

export interface Ancestry {
  readonly byId: ReadonlyMap<string, CanvasNode>;
  readonly childrenByParent: ReadonlyMap<string, readonly CanvasNode[]>;
  flags(node: CanvasNode): Flags;
}

interface Entry {
  length: number;
  ancestry: Ancestry;
}

const cache = new WeakMap<readonly CanvasNode[], Entry>();
const NO_FLAGS: Flags = Object.freeze({ hidden: false, inBoolean: false });

function build(nodes: readonly CanvasNode[]): Ancestry {
  const byId = new Map<string, CanvasNode>();
  const childrenByParent = new Map<string, CanvasNode[]>();
  for (const node of nodes) {
    if (!byId.has(node.id)) byId.set(node.id, node);
    if (typeof node.parentId === "string") {
      const list = childrenByParent.get(node.parentId);
      if (list) list.push(node);
      else childrenByParent.set(node.parentId, [node]);
    }
  }
  const computed = new Map<string, Flags>();
  const inProgress = new Set<string>();
  const flags = (node: CanvasNode): Flags => {
    const known = computed.get(node.id);
    if (known) return known;
    // A node met again while its own flags are computed sits on a cycle.
    if (inProgress.has(node.id) || typeof node.parentId !== "string") return NO_FLAGS;
    const parent = byId.get(node.parentId);
    if (!parent) return NO_FLAGS;
    inProgress.add(node.id);
    const up = flags(parent);
    inProgress.delete(node.id);
    const result = { hidden: parent.visible === false || up.hidden, inBoolean: parent.kind === "boolean" || up.inBoolean };
    computed.set(node.id, result);
    return result;
  };
  return { byId, childrenByParent, flags };
}

export function ancestryOf(nodes: readonly CanvasNode[]): Ancestry {
  const entry = cache.get(nodes);
  if (entry && entry.length === nodes.length) return entry.ancestry;
  const ancestry = build(nodes);
  cache.set(nodes, { length: nodes.length, ancestry });
  return ancestry;
}
