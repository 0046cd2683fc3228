import { ancestryOf } from "./ancestry";
import type { CanvasDocument, CanvasNode } from "./nodes";
import { isGroupNode } from "./queries";
import { isFiniteNumber, isPlainRecord } from "./records";

// How a container's resize reaches what it holds: a layer with resize
// constraints (the `constraints` record {horizontal, vertical}) keeps its
// distance to the edges it is pinned to, stretches, stays centred or scales;
// any other layer moves with the container's origin. The change spreads down,
// container by container. A frame resized by its handles and the agent's
// layout tools both place contents through this.

export const HORIZONTAL_CONSTRAINTS = ["left", "right", "leftRight", "center", "scale"] as const;
export const VERTICAL_CONSTRAINTS = ["top", "bottom", "topBottom", "center", "scale"] as const;

const ALIASES = {
  horizontal: { leftright: "leftRight", "left-right": "leftRight", left_right: "leftRight", stretch: "leftRight", fill: "leftRight", centre: "center", middle: "center" },
  vertical: { topbottom: "topBottom", "top-bottom": "topBottom", top_bottom: "topBottom", stretch: "topBottom", fill: "topBottom", centre: "center", middle: "center", left: "top", right: "bottom" },
} as const satisfies Record<string, Record<string, string>>;

/** The stored mode of one axis as the model reads it (letter case and aliases allowed), else the axis default. */
export function storedConstraintMode(value: unknown, axis: "horizontal" | "vertical"): string {
  const word = typeof value === "string" ? value.trim().toLowerCase() : "";
  const modes: readonly string[] = axis === "horizontal" ? HORIZONTAL_CONSTRAINTS : VERTICAL_CONSTRAINTS;
  const aliases: Readonly<Record<string, string>> = ALIASES[axis];
  return modes.find((mode) => mode.toLowerCase() === word) ?? aliases[word] ?? modes[0]!;
}

export interface Box {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

type Patch = { x: number; y: number; width: number; height: number };

const finiteBox = (b: Box) => [b.x, b.y, b.width, b.height].every(isFiniteNumber);

/** One axis: the new offset and size of a child at offset d with size s in a container going from S to S′. */
export function constrainedAxis(mode: string, d: number, s: number, oldSize: number, newSize: number): { offset: number; size: number } {
  const grow = newSize - oldSize;
  switch (mode) {
    case "right":
    case "bottom":
      return { offset: d + grow, size: s };
    case "leftRight":
    case "topBottom":
      return { offset: d, size: Math.max(0, s + grow) };
    case "center":
      return { offset: d + grow / 2, size: s };
    case "scale": {
      const ratio = newSize / oldSize;
      if (oldSize <= 0 || !Number.isFinite(ratio) || ratio < 0) return { offset: d, size: s };
      return { offset: d * ratio, size: Math.max(0, s * ratio) };
    }
    default:
      return { offset: d, size: s };
  }
}

/** A child's box after its container went from `before` to `after`, by the child's constraints. */
export function constrainedBox(child: Box, constraints: unknown, before: Box, after: Box): Box {
  if (!finiteBox(before) || !finiteBox(after)) return child;
  const own = finiteBox(child) ? { ...child, width: Math.max(0, child.width), height: Math.max(0, child.height) } : { x: before.x, y: before.y, width: 0, height: 0 };
  const record = isPlainRecord(constraints) ? constraints : {};
  const h = constrainedAxis(storedConstraintMode(record.horizontal, "horizontal"), own.x - before.x, own.width, before.width, after.width);
  const v = constrainedAxis(storedConstraintMode(record.vertical, "vertical"), own.y - before.y, own.height, before.height, after.height);
  return { x: after.x + h.offset, y: after.y + v.offset, width: h.size, height: v.size };
}

/** Whether the container lays the child out itself (an auto layout flow child), so constraints do not apply. */
function inFlow(container: CanvasNode | null, child: CanvasNode): boolean {
  if (!container || !isPlainRecord(container.autoLayout)) return false;
  const direction = container.autoLayout.direction;
  if (direction !== "horizontal" && direction !== "vertical") return false;
  return child.layoutPosition !== "absolute" && child.visible !== false;
}

const boxOf = (node: CanvasNode): Box => ({ x: node.x, y: node.y, width: node.width, height: node.height });
const sameBox = (a: Box, b: Box) => a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;

/**
 * The new boxes of everything inside a container (null: the page) that goes
 * from `before` to `after`; the container's own box is not in the result.
 * Boolean layers are moved with their operands but not descended into.
 */
export function resizeContainerPatches(doc: CanvasDocument, containerId: string | null, before: Box, after: Box): Map<string, Patch> {
  const patches = new Map<string, Patch>();
  if (!finiteBox(before) || !finiteBox(after) || sameBox(before, after)) return patches;
  const { byId, childrenByParent } = ancestryOf(doc.nodes);
  const topLevel = () => doc.nodes.filter((n) => typeof n.parentId !== "string" || !byId.has(n.parentId));
  const queue: Array<{ id: string | null; before: Box; after: Box }> = [{ id: containerId, before, after }];
  const seen = new Set<string | null>([containerId]);
  while (queue.length > 0) {
    const step = queue.shift()!;
    const container = step.id === null ? null : (byId.get(step.id) ?? null);
    const children = step.id === null ? topLevel() : (childrenByParent.get(step.id) ?? []);
    const dx = step.after.x - step.before.x;
    const dy = step.after.y - step.before.y;
    for (const child of children) {
      if (seen.has(child.id) || (child.kind === "region" && typeof child.hostId === "string")) continue;
      seen.add(child.id);
      const old = boxOf(child);
      const next = child.constraints !== undefined && child.constraints !== null && !inFlow(container, child) ? constrainedBox(old, child.constraints, step.before, step.after) : { ...old, x: old.x + dx, y: old.y + dy };
      if (sameBox(old, next)) continue;
      patches.set(child.id, { x: next.x, y: next.y, width: next.width, height: next.height });
      if (isGroupNode(child)) queue.push({ id: child.id, before: old, after: next });
      else if (child.kind === "boolean") moveSubtree(child.id, next.x - old.x, next.y - old.y);
    }
  }
  return patches;

  function moveSubtree(id: string, dx: number, dy: number) {
    const { childrenByParent } = ancestryOf(doc.nodes);
    for (const child of childrenByParent.get(id) ?? []) {
      if (seen.has(child.id)) continue;
      seen.add(child.id);
      patches.set(child.id, { x: child.x + dx, y: child.y + dy, width: child.width, height: child.height });
      moveSubtree(child.id, dx, dy);
    }
  }
}
