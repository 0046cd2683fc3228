// The damage of an edit the painter can repaint in place: when a change
// keeps the page's fields, its node ids and their order, and every node it
// changed is a plain rectangle before and after, only the union of their old
// and new boxes needs clearing and painting again.

import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import type { Rect } from "../../canvas/pages";
import { isPlainRectangle } from "./simple_documents";

/**
 * Screen pixels the damage is widened by on every side: the selection chrome
 * of a moved rectangle (its halo, handles and the rotation grip 24 px above
 * it) lies within this of the rectangle.
 */
export const DAMAGE_MARGIN_PX = 40;

/** Whether two versions of a page agree on every field but their nodes (a list or record field may be a new but equal copy). */
export function samePageFields(a: CanvasDocument, b: CanvasDocument): boolean {
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => {
    if (key === "nodes" || Object.is(a[key], b[key])) return true;
    const x = a[key];
    const y = b[key];
    return typeof x === "object" && x !== null && typeof y === "object" && y !== null && JSON.stringify(x) === JSON.stringify(y);
  });
}

const boxOf = (node: CanvasNode): Rect => ({ x: node.x, y: node.y, width: node.width, height: node.height });

/**
 * The damaged rectangles between two versions of a page, in document units,
 * widened by `DAMAGE_MARGIN_PX` at the zoom; [] when no node changed; null
 * when the change cannot be repainted in place (then the whole stage is).
 */
export function plainRectangleDamage(before: CanvasDocument, after: CanvasDocument, zoom: number): { rects: Rect[]; changedIds: Set<string> } | null {
  if (before === after) return { rects: [], changedIds: new Set() };
  if (!samePageFields(before, after) || before.nodes.length !== after.nodes.length) return null;
  const grow = DAMAGE_MARGIN_PX / (zoom > 0 ? zoom : 1);
  const rects: Rect[] = [];
  const changedIds = new Set<string>();
  for (let i = 0; i < before.nodes.length; i++) {
    const old = before.nodes[i]!;
    const now = after.nodes[i]!;
    if (old === now) continue;
    if (old.id !== now.id || !isPlainRectangle(old) || !isPlainRectangle(now)) return null;
    changedIds.add(now.id);
    for (const r of [boxOf(old), boxOf(now)]) rects.push({ x: r.x - grow, y: r.y - grow, width: r.width + 2 * grow, height: r.height + 2 * grow });
  }
  return { rects, changedIds };
}

/** The smallest rectangle holding all of them, or null for none. */
export function unionOf(rects: readonly Rect[]): Rect | null {
  if (rects.length === 0) return null;
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const r of rects) {
    minX = Math.min(minX, r.x);
    minY = Math.min(minY, r.y);
    maxX = Math.max(maxX, r.x + r.width);
    maxY = Math.max(maxY, r.y + r.height);
  }
  return { x: minX, y: minY, width: maxX - minX, height: maxY - minY };
}
