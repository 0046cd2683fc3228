import type { Point, Rect } from "../../cubic_bounds";
import { resolveCornerRadii } from "../../corner_radius";
import { localToPage, pageToLocal } from "../../node_geometry";
import type { CanvasNode } from "../../nodes";
import { isFiniteNumber } from "../../records";

// Where the selection's handles are and which one a press lands on: the eight
// resize handles and the edges between them, the rotation zone beyond the
// corners, and a rectangle's corner-radius handles. Distances are screen
// pixels; the caller passes the zoom that turns document units into them.

export type ResizeHandle = "nw" | "n" | "ne" | "e" | "se" | "s" | "sw" | "w";
export type Corner = "nw" | "ne" | "se" | "sw";

export const RESIZE_HANDLES: readonly ResizeHandle[] = ["nw", "n", "ne", "e", "se", "s", "sw", "w"];
export const CORNERS: readonly Corner[] = ["nw", "ne", "se", "sw"];

export const HANDLE_HIT_PX = 8;
export const EDGE_HIT_PX = 14;
/** Inside a node, handles are offered only when its smaller side is at least this on screen. */
export const MIN_SIDE_FOR_INNER_HANDLES_PX = 24;
export const ROTATION_ZONE_PX = { min: 8, max: 32 } as const;
export const CORNER_RADIUS_HIT_PX = 10;
export const ROTATION_GRIP_HIT_PX = 16;
/** How far above the box's top edge the rotation grip sits, on screen. */
export const ROTATION_GRIP_OFFSET_PX = 24;

/** Where each handle sits as a fraction of the box. */
export const HANDLE_FRACTION: Readonly<Record<ResizeHandle, readonly [number, number]>> = {
  nw: [0, 0],
  n: [0.5, 0],
  ne: [1, 0],
  e: [1, 0.5],
  se: [1, 1],
  s: [0.5, 1],
  sw: [0, 1],
  w: [0, 0.5],
};

/** A box the handles sit on: a node's own turned box, or the axis-aligned box of a multi-selection. */
export interface HandleFrame {
  readonly width: number;
  readonly height: number;
  /** Turned with the node, in degrees (0 for a multi-selection's box). */
  readonly rotation: number;
  toPage(lx: number, ly: number): Point;
  toLocal(px: number, py: number): Point;
}

export function nodeFrame(node: CanvasNode): HandleFrame {
  return {
    width: node.width,
    height: node.height,
    rotation: isFiniteNumber(node.rotation) ? node.rotation : 0,
    toPage: (lx, ly) => localToPage(node, lx, ly),
    toLocal: (px, py) => pageToLocal(node, px, py),
  };
}

export function boxFrame(box: Rect): HandleFrame {
  return {
    width: box.width,
    height: box.height,
    rotation: 0,
    toPage: (lx, ly) => ({ x: box.x + lx, y: box.y + ly }),
    toLocal: (px, py) => ({ x: px - box.x, y: py - box.y }),
  };
}

export function handlePoint(frame: HandleFrame, handle: ResizeHandle): Point {
  const [fx, fy] = HANDLE_FRACTION[handle];
  return frame.toPage(fx * frame.width, fy * frame.height);
}

const insideBox = (frame: HandleFrame, local: Point) => local.x >= 0 && local.y >= 0 && local.x <= frame.width && local.y <= frame.height;

/**
 * The resize handle under a page point: a handle within 8 px, else an edge
 * within 14 px of its line. Inside the box, handles are offered only when
 * the smaller side is at least 24 px on screen, and then only within
 * min(8, max(3, 22 % of that side)), so small nodes can still be moved.
 */
export function resizeHandleAt(frame: HandleFrame, point: Point, zoom: number): ResizeHandle | null {
  const local = frame.toLocal(point.x, point.y);
  const inside = insideBox(frame, local);
  const minSide = Math.min(frame.width, frame.height) * zoom;
  let handleReach = HANDLE_HIT_PX;
  let edgeReach = EDGE_HIT_PX;
  if (inside) {
    if (minSide < MIN_SIDE_FOR_INNER_HANDLES_PX) return null;
    handleReach = Math.min(HANDLE_HIT_PX, Math.max(3, 0.22 * minSide));
    edgeReach = handleReach;
  }
  let best: ResizeHandle | null = null;
  let bestDistance = Infinity;
  for (const handle of RESIZE_HANDLES) {
    const p = handlePoint(frame, handle);
    const d = Math.hypot(p.x - point.x, p.y - point.y) * zoom;
    if (d <= handleReach && d < bestDistance) {
      best = handle;
      bestDistance = d;
    }
  }
  if (best) return best;
  // An edge: the distance to its line, along the edge's own extent.
  const { width: w, height: h } = frame;
  const alongX = local.x >= 0 && local.x <= w;
  const alongY = local.y >= 0 && local.y <= h;
  const edges: Array<[ResizeHandle, number, boolean]> = [
    ["n", Math.abs(local.y), alongX],
    ["s", Math.abs(local.y - h), alongX],
    ["w", Math.abs(local.x), alongY],
    ["e", Math.abs(local.x - w), alongY],
  ];
  for (const [handle, distance, along] of edges) {
    const d = distance * zoom;
    if (along && d <= edgeReach && d < bestDistance) {
      best = handle;
      bestDistance = d;
    }
  }
  return best;
}

/** The corner whose rotation zone holds a page point: outside the box, 8 to 32 px from the corner. */
export function rotationCornerAt(frame: HandleFrame, point: Point, zoom: number): Corner | null {
  if (insideBox(frame, frame.toLocal(point.x, point.y))) return null;
  for (const corner of CORNERS) {
    const p = handlePoint(frame, corner);
    const d = Math.hypot(p.x - point.x, p.y - point.y) * zoom;
    if (d >= ROTATION_ZONE_PX.min && d <= ROTATION_ZONE_PX.max) return corner;
  }
  return null;
}

/** Where the rotation grip sits: above the middle of the top edge, turned with the box. */
export function rotationGripPoint(frame: HandleFrame, zoom: number): Point {
  return frame.toPage(frame.width / 2, -ROTATION_GRIP_OFFSET_PX / zoom);
}

/** Whether a page point is on the rotation grip (within 16 px). */
export function onRotationGrip(frame: HandleFrame, point: Point, zoom: number): boolean {
  const grip = rotationGripPoint(frame, zoom);
  return Math.hypot(grip.x - point.x, grip.y - point.y) * zoom <= ROTATION_GRIP_HIT_PX;
}

export const CORNER_RADIUS_FIELD: Readonly<Record<Corner, "tl" | "tr" | "br" | "bl">> = { nw: "tl", ne: "tr", se: "br", sw: "bl" };

/** The screen inset of a corner-radius handle from its corner: max(radius + 14, 18), at most half the shorter side. */
export function cornerRadiusInsetPx(radiusPx: number, minSidePx: number): number {
  return Math.min(Math.max(radiusPx + 14, 18), minSidePx / 2);
}

/** Whether a node offers corner-radius handles at this zoom: a rectangle big enough on screen to hold them apart from the resize handles. */
export function hasCornerRadiusHandles(node: CanvasNode, zoom: number): boolean {
  return node.kind === "rect" && Math.min(node.width, node.height) * zoom >= 2 * (18 + HANDLE_HIT_PX);
}

/** Where a corner's radius handle sits on the page. */
export function cornerRadiusHandlePoint(node: CanvasNode, corner: Corner, zoom: number): Point {
  const radii = resolveCornerRadii(node.cornerRadius, node.width, node.height);
  const inset = cornerRadiusInsetPx(radii[CORNER_RADIUS_FIELD[corner]] * zoom, Math.min(node.width, node.height) * zoom) / zoom;
  const [fx, fy] = HANDLE_FRACTION[corner];
  return localToPage(node, fx === 0 ? inset : node.width - inset, fy === 0 ? inset : node.height - inset);
}

export function cornerRadiusHandleAt(node: CanvasNode, point: Point, zoom: number): Corner | null {
  if (!hasCornerRadiusHandles(node, zoom)) return null;
  for (const corner of CORNERS) {
    const p = cornerRadiusHandlePoint(node, corner, zoom);
    if (Math.hypot(p.x - point.x, p.y - point.y) * zoom <= CORNER_RADIUS_HIT_PX) return corner;
  }
  return null;
}

/** The CSS cursor for a resize handle, turned with the box: the nearest of the four double arrows. */
export function resizeCursor(handle: ResizeHandle, rotation: number): string {
  const [fx, fy] = HANDLE_FRACTION[handle];
  const angle = (Math.atan2(fy - 0.5, fx - 0.5) * 180) / Math.PI + rotation;
  const step = ((Math.round(angle / 45) % 4) + 4) % 4;
  return ["ew-resize", "nwse-resize", "ns-resize", "nesw-resize"][step]!;
}

/** A curved double arrow for the rotation zone (CSS has no rotate cursor of its own). */
export const ROTATE_CURSOR =
  "url(\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='24' height='24' viewBox='0 0 24 24'%3E%3Cpath d='M5 12a7 7 0 0 1 14 0' fill='none' stroke='white' stroke-width='4'/%3E%3Cpath d='M5 12a7 7 0 0 1 14 0' fill='none' stroke='black' stroke-width='2'/%3E%3Cpath d='M2 11l3 4 3-4zM16 11l3 4 3-4z' fill='black' stroke='white'/%3E%3C/svg%3E\") 12 12, crosshair";
