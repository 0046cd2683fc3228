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
  // Iterative so that a very deep hierarchy from a file cannot exhaust the stack.
  const flags = (node: CanvasNode): Flags => {
    const chain: CanvasNode[] = [];
    const onChain = new Set<string>();
    let current: CanvasNode | undefined = node;
    let top: Flags = NO_FLAGS;
    while (current) {
      const known = computed.get(current.id);
      if (known) {
        top = known;
        break;
      }
      // A node met again while its own flags are computed sits on a cycle.
      if (onChain.has(current.id)) break;
      chain.push(current);
      onChain.add(current.id);
      current = typeof current.parentId === "string" ? byId.get(current.parentId) : undefined;
    }
    // Above the chain lie known flags, nothing, or a node of the chain itself
    // (a cycle), which counts as having no flags while it is being computed.
    let result = top;
    for (let i = chain.length - 1; i >= 0; i--) {
      const n = chain[i]!;
      const parent = typeof n.parentId === "string" ? byId.get(n.parentId) : undefined;
      result = parent
        ? { hidden: parent.visible === false || result.hidden, inBoolean: parent.kind === "boolean" || result.inBoolean }
        : NO_FLAGS;
      computed.set(n.id, result);
    }
    return computed.get(node.id) ?? NO_FLAGS;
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
