// The rows of the layers panel: the page's tree in stacking order, top first,
// flattened for a virtual list. Pure and linear in the number of nodes, so a
// page of 20 000 layers is listed in one pass.

import { ancestryOf } from "../../canvas/ancestry";
import { isMaskBase } from "../../canvas/clipping";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { isFrameNode, isSectionNode } from "../../canvas/queries";

export type LayerIcon = "frame" | "section" | "group" | "rect" | "ellipse" | "path" | "vector" | "text" | "image" | "region" | "boolean" | "adjustment" | "media" | "instance";

export interface LayerRow {
  readonly id: string;
  readonly node: CanvasNode;
  readonly depth: number;
  readonly hasChildren: boolean;
  readonly expanded: boolean;
  readonly icon: LayerIcon;
  /** Clipped to the layer below it (drawn through its outline). */
  readonly clipped: boolean;
  /** Used only as a clip base. */
  readonly mask: boolean;
  /** Hidden or locked by an ancestor, shown dimmed. */
  readonly hiddenByParent: boolean;
}

function layerIcon(node: CanvasNode): LayerIcon {
  switch (node.kind) {
    case "group":
      return isFrameNode(node) ? "frame" : isSectionNode(node) ? "section" : "group";
    case "path":
      return node.pen === true ? "vector" : "path";
    case "video":
    case "model3d":
      return "media";
    case "canvasInstance":
      return "instance";
    default:
      return node.kind;
  }
}

const isContainer = (node: CanvasNode) => node.kind === "group" || node.kind === "boolean";

/** True when the node's name, its text or its kind contains the filter, ignoring case. */
function matchesFilter(node: CanvasNode, filter: string): boolean {
  if (filter === "") return true;
  const needle = filter.toLowerCase();
  return [node.name, node.text, node.kind].some((field) => typeof field === "string" && field.toLowerCase().includes(needle));
}

/**
 * The rows to show. Siblings are listed topmost first and regions after every
 * other top-level layer. With a filter, the matching layers are shown with their
 * ancestors, which open to reveal them.
 */
export function layerRows(doc: CanvasDocument, expanded: ReadonlySet<string>, filter = ""): LayerRow[] {
  const ancestry = ancestryOf(doc.nodes);
  const { byId, childrenByParent } = ancestry;
  const roots: CanvasNode[] = [];
  for (const node of doc.nodes) {
    if (typeof node.parentId !== "string" || !byId.has(node.parentId) || node.parentId === node.id) roots.push(node);
  }
  const topFirst = (list: readonly CanvasNode[]) => {
    const out = [...list].reverse();
    // Regions sit above the artwork but belong at the end of the list.
    return [...out.filter((n) => n.kind !== "region"), ...out.filter((n) => n.kind === "region")];
  };

  let shown: Set<string> | null = null;
  if (filter !== "") {
    shown = new Set();
    for (const node of doc.nodes) {
      if (!matchesFilter(node, filter)) continue;
      let current: CanvasNode | undefined = node;
      const guard = new Set<string>();
      while (current && !shown.has(current.id) && !guard.has(current.id)) {
        guard.add(current.id);
        shown.add(current.id);
        current = typeof current.parentId === "string" ? byId.get(current.parentId) : undefined;
      }
    }
  }

  const rows: LayerRow[] = [];
  const visited = new Set<string>();
  // An explicit stack: file hierarchies can be deeper than the call stack.
  const stack: Array<{ node: CanvasNode; depth: number }> = topFirst(roots).reverse().map((node) => ({ node, depth: 0 }));
  while (stack.length > 0) {
    const { node, depth } = stack.pop()!;
    if (visited.has(node.id)) continue;
    visited.add(node.id);
    if (shown && !shown.has(node.id)) continue;
    const children = isContainer(node) ? (childrenByParent.get(node.id) ?? []) : [];
    const open = children.length > 0 && (expanded.has(node.id) || shown !== null);
    const flags = ancestry.flags(node);
    rows.push({
      id: node.id,
      node,
      depth,
      hasChildren: children.length > 0,
      expanded: open,
      icon: layerIcon(node),
      clipped: typeof node.clipTo === "string" && byId.has(node.clipTo),
      mask: isMaskBase(node),
      hiddenByParent: flags.hidden && node.visible !== false,
    });
    if (open) {
      const ordered = topFirst(children);
      for (let i = ordered.length - 1; i >= 0; i--) stack.push({ node: ordered[i]!, depth: depth + 1 });
    }
  }
  return rows;
}

/** The ids of every ancestor of a node, nearest first. */
export function ancestorIds(doc: CanvasDocument, id: string): string[] {
  const { byId } = ancestryOf(doc.nodes);
  const out: string[] = [];
  let current = byId.get(id);
  const seen = new Set<string>([id]);
  while (current && typeof current.parentId === "string" && !seen.has(current.parentId)) {
    seen.add(current.parentId);
    out.push(current.parentId);
    current = byId.get(current.parentId);
  }
  return out;
}

/** The ids of the rows from the anchor to the target, inclusive, in list order. */
export function rowRange(rows: readonly LayerRow[], anchorId: string, targetId: string): string[] {
  const a = rows.findIndex((r) => r.id === anchorId);
  const b = rows.findIndex((r) => r.id === targetId);
  if (a < 0 || b < 0) return b < 0 ? [] : [targetId];
  const [from, to] = a <= b ? [a, b] : [b, a];
  return rows.slice(from, to + 1).map((r) => r.id);
}

export interface VisibleWindow {
  first: number;
  last: number;
}

/** The rows a viewport of `height` pixels at `scrollTop` shows, with `overscan` rows either side. */
export function visibleWindow(count: number, rowHeight: number, scrollTop: number, height: number, overscan = 8): VisibleWindow {
  if (count === 0) return { first: 0, last: -1 };
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const last = Math.min(count - 1, Math.ceil((scrollTop + height) / rowHeight) + overscan);
  return { first, last };
}
