import { ancestryOf } from "../../ancestry";
import type { Rect } from "../../cubic_bounds";
import type { CanvasDocument, CanvasNode } from "../../nodes";
import { isFrameNode, isSectionNode } from "../../queries";
import { nodeTouchesRect } from "./marquee_hit";

// What a click, a Shift-click, select-all and a marquee select. A click on a
// grouped node selects the outermost group below the nearest frame, and a
// group stands for its artwork: the leaves a person sees, not the container.
// Every walk over parent links is iterative and stops at a repeated id, so a
// cyclic or very deep chain from a file cannot hang or overflow the stack.

/** Frames and sections (and their legacy node kinds): containers that keep their own identity when clicked. */
export function isFrameLike(node: CanvasNode): boolean {
  const kind: string = node.kind;
  return isFrameNode(node) || isSectionNode(node) || kind === "frame" || kind === "section";
}

const isGroupOrBoolean = (node: CanvasNode) => node.kind === "group" || node.kind === "boolean";

/** The ancestor of `node` (or the node itself) whose parent is the entered group, or null when it lies outside it. */
function unitInsideIsolation(doc: CanvasDocument, node: CanvasNode, isolationGroupId: string): CanvasNode | null {
  const { byId } = ancestryOf(doc.nodes);
  const seen = new Set<string>();
  let current: CanvasNode | undefined = node;
  while (current && !seen.has(current.id)) {
    if (current.parentId === isolationGroupId) return current;
    seen.add(current.id);
    current = typeof current.parentId === "string" ? byId.get(current.parentId) : undefined;
  }
  return null;
}

/**
 * The id of the unit a click on `node` selects. Inside an entered group it is
 * the entered group's child that holds the node; otherwise the walk climbs
 * through groups and booleans and stops below a frame or at the top. A node
 * outside the entered group follows the ordinary rule.
 */
export function clickUnitOf(doc: CanvasDocument, node: CanvasNode, isolationGroupId: string | null): string {
  if (isolationGroupId !== null) {
    const unit = unitInsideIsolation(doc, node, isolationGroupId);
    if (unit) return unit.id;
  }
  const { byId } = ancestryOf(doc.nodes);
  const seen = new Set<string>([node.id]);
  let current = node;
  for (;;) {
    if (typeof current.parentId !== "string") return current.id;
    const parent = byId.get(current.parentId);
    if (!parent || seen.has(parent.id)) return node.id;
    if (isFrameLike(parent)) return current.id;
    if (!isGroupOrBoolean(parent)) return node.id;
    seen.add(parent.id);
    current = parent;
  }
}

/**
 * The ids that stand for a unit: its own id, or for a plain group its
 * artwork in document order (nested frames count as one leaf, nested groups
 * are opened). An empty group stands for itself so that it stays selectable.
 */
export function unitSelectionIds(doc: CanvasDocument, node: CanvasNode): string[] {
  if (node.kind !== "group" || isFrameLike(node)) return [node.id];
  const { childrenByParent } = ancestryOf(doc.nodes);
  const leaves = new Set<CanvasNode>();
  const opened = new Set<string>([node.id]);
  const stack: string[] = [node.id];
  while (stack.length > 0) {
    for (const child of childrenByParent.get(stack.pop()!) ?? []) {
      if (child.kind === "group" && !isFrameLike(child)) {
        if (!opened.has(child.id)) {
          opened.add(child.id);
          stack.push(child.id);
        }
      } else {
        leaves.add(child);
      }
    }
  }
  if (leaves.size === 0) return [node.id];
  return uniqueIds(doc.nodes.filter((n) => leaves.has(n)).map((n) => n.id));
}

function uniqueIds(ids: Iterable<string>): string[] {
  return [...new Set(ids)];
}

/** The ids a click on `node` selects, and the group recorded as the selected unit (null unless the unit is a plain group). */
export function clickSelection(doc: CanvasDocument, node: CanvasNode, isolationGroupId: string | null): { ids: string[]; groupId: string | null } {
  const unitId = clickUnitOf(doc, node, isolationGroupId);
  const unit = ancestryOf(doc.nodes).byId.get(unitId) ?? node;
  return { ids: unitSelectionIds(doc, unit), groupId: unit.kind === "group" && !isFrameLike(unit) ? unit.id : null };
}

const lockedAncestryCache = new WeakMap<readonly CanvasNode[], Map<string, boolean>>();

/**
 * Whether any ancestor is locked, remembered per `nodes` array so that a
 * canvas-wide pass over a deep hierarchy stays linear. A cycle counts as
 * unlocked above the point where it closes.
 */
function hasLockedAncestor(doc: CanvasDocument, node: CanvasNode): boolean {
  let known = lockedAncestryCache.get(doc.nodes);
  if (!known) {
    known = new Map();
    lockedAncestryCache.set(doc.nodes, known);
  }
  const { byId } = ancestryOf(doc.nodes);
  const chain: CanvasNode[] = [];
  const onChain = new Set<string>();
  let current: CanvasNode | undefined = node;
  let above = false;
  while (current) {
    const cached = known.get(current.id);
    if (cached !== undefined) {
      above = cached;
      break;
    }
    if (onChain.has(current.id)) break;
    chain.push(current);
    onChain.add(current.id);
    current = typeof current.parentId === "string" ? byId.get(current.parentId) : undefined;
  }
  // `above` holds the answer for the parent of the chain's top; fold it down to `node`.
  for (let i = chain.length - 1; i >= 0; i--) {
    const parentId = chain[i]!.parentId;
    const parent = typeof parentId === "string" ? byId.get(parentId) : undefined;
    above = parent !== undefined && (parent.locked === true || above);
    known.set(chain[i]!.id, above);
  }
  return known.get(node.id) ?? false;
}

const isSelectable = (doc: CanvasDocument, node: CanvasNode) => node.locked !== true && !hasLockedAncestor(doc, node);

/** The click units of the selected nodes that exist and are not locked, without duplicates. */
export function selectionUnits(doc: CanvasDocument, selectedIds: readonly string[], isolationGroupId: string | null = null): string[] {
  const { byId } = ancestryOf(doc.nodes);
  const units: string[] = [];
  for (const id of selectedIds) {
    const node = byId.get(id);
    if (!node || !isSelectable(doc, node)) continue;
    units.push(clickUnitOf(doc, node, isolationGroupId));
  }
  return uniqueIds(units);
}

/** Shift-click: a fully selected unit leaves the selection as a whole; otherwise its missing ids are appended. */
export function toggledUnitSelection(doc: CanvasDocument, selectedIds: readonly string[], node: CanvasNode, isolationGroupId: string | null): string[] {
  const { ids } = clickSelection(doc, node, isolationGroupId);
  const selected = new Set(selectedIds);
  if (ids.every((id) => selected.has(id))) {
    const removed = new Set(ids);
    return selectedIds.filter((id) => !removed.has(id));
  }
  return uniqueIds([...selectedIds, ...ids]);
}

/**
 * The group the selection stands for: the recorded group unit while the
 * selection is exactly its artwork (or the group alone), else a lone
 * selected group, else null.
 */
export function selectedGroupOf(doc: CanvasDocument, selectedIds: readonly string[], selectedGroupId: string | null): CanvasNode | null {
  const { byId } = ancestryOf(doc.nodes);
  const selected = new Set(selectedIds);
  const group = selectedGroupId !== null ? byId.get(selectedGroupId) : undefined;
  if (group && group.kind === "group") {
    const unit = unitSelectionIds(doc, group);
    if (unit.length === selected.size && unit.every((id) => selected.has(id))) return group;
    if (selected.size === 1 && selected.has(group.id)) return group;
  }
  if (selected.size === 1) {
    const only = byId.get(selectedIds[0]!);
    if (only && only.kind === "group") return only;
  }
  return null;
}

/** Nodes a canvas-wide selection may take: shown and unlocked, with no hidden or locked ancestor. */
export function isCanvasSelectable(doc: CanvasDocument, node: CanvasNode): boolean {
  return node.visible !== false && !ancestryOf(doc.nodes).flags(node).hidden && isSelectable(doc, node);
}

/** Select all: every visible, unlocked node that is not a group. */
export function selectAllIds(doc: CanvasDocument): string[] {
  return uniqueIds(doc.nodes.filter((n) => n.kind !== "group" && isCanvasSelectable(doc, n)).map((n) => n.id));
}

/** The nodes a marquee catches: those whose outline the rectangle touches, groups, hidden and locked nodes left out. */
export function idsWithinRect(doc: CanvasDocument, rect: Rect): string[] {
  const area = normalisedRect(rect);
  return uniqueIds(doc.nodes.filter((n) => n.kind !== "group" && isCanvasSelectable(doc, n) && nodeTouchesRect(n, area)).map((n) => n.id));
}

/**
 * The same nodes as `idsWithinRect`, tested only among `candidates` (what a
 * spatial index answers for the rectangle's box), in document order.
 */
export function idsWithinRectAmong(doc: CanvasDocument, candidates: readonly CanvasNode[], rect: Rect): string[] {
  const area = normalisedRect(rect);
  const hits = new Set<string>();
  for (const node of candidates) {
    if (node.kind !== "group" && isCanvasSelectable(doc, node) && nodeTouchesRect(node, area)) hits.add(node.id);
  }
  return hits.size === 0 ? [] : uniqueIds(doc.nodes.filter((n) => hits.has(n.id)).map((n) => n.id));
}

function normalisedRect(rect: Rect): Rect {
  const x = Math.min(rect.x, rect.x + rect.width);
  const y = Math.min(rect.y, rect.y + rect.height);
  return { x, y, width: Math.abs(rect.width), height: Math.abs(rect.height) };
}

/** The ids that still name a node, in order and without duplicates. */
export function existingSelection(doc: CanvasDocument, ids: readonly string[]): string[] {
  const { byId } = ancestryOf(doc.nodes);
  return uniqueIds(ids.filter((id) => byId.has(id)));
}
