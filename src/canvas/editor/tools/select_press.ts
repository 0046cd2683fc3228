import type { Point } from "../../cubic_bounds";
import { nodePageBounds } from "../../node_geometry";
import type { CanvasNode } from "../../nodes";
import { isAdjustmentNode, isFrameNode } from "../../queries";
import { HIT_SLOP_PX, nodesAtPoint } from "../selection/point_hit";
import { isCanvasSelectable } from "../selection/click_units";
import { CornerRadiusGesture } from "./corner_radius_gesture";
import { EndpointGesture, lineEndAt } from "./endpoint_gesture";
import type { GestureHost, PointerInput, ToolGesture } from "./gesture";
import { MarqueeGesture } from "./marquee_gesture";
import { descendantsClosure, MoveGesture, nodeUnderPointer, unionBounds } from "./move_gesture";
import { ResizeGesture } from "./resize_gesture";
import { RotateGesture } from "./rotate_gesture";
import {
  boxFrame,
  cornerRadiusHandleAt,
  nodeFrame,
  onRotationGrip,
  resizeCursor,
  resizeHandleAt,
  rotationCornerAt,
  ROTATE_CURSOR,
  type Corner,
  type HandleFrame,
  type ResizeHandle,
} from "./transform_handles";

// A press with the select tool, the first rule that applies winning: the
// handles of a multi-selection; a single node's corner-radius handles,
// resize handles and rotation zone; then click selection with a move (Alt
// moving copies), or a marquee on the empty board. The same rules give the
// cursor while the pointer hovers.

/** What the handles of the current selection offer at a point. */
type SelectionTarget =
  | { kind: "endpoint"; end: 0 | 1; node: CanvasNode }
  | { kind: "resize"; handle: ResizeHandle; frame: HandleFrame }
  | { kind: "rotate"; corner: Corner; frame: HandleFrame }
  | { kind: "cornerRadius"; corner: Corner; node: CanvasNode };

/** The selected nodes handles may act on: unlocked, position not locked, under no locked or hidden ancestor. */
function transformableSelection(host: GestureHost): CanvasNode[] {
  const engine = host.engine;
  const doc = engine.getDocument();
  return engine.getSelectedNodes().filter((n) => n.locked !== true && n.lockPosition !== true && isCanvasSelectable(doc, n));
}

interface SelectionUnit {
  /** The one node that resizes and turns on its own, or null for a multi-selection or a group. */
  readonly single: CanvasNode | null;
  /** Every node that changes, descendants included. */
  readonly ids: ReadonlySet<string>;
  readonly frame: HandleFrame;
  /** The unit is one frame, which has no rotation grip (its top edge holds its name). */
  readonly isFrame: boolean;
  /** The frame a frame unit selected as a group is, which resizes as itself so its contents follow their constraints. */
  readonly resizesAs?: CanvasNode;
}

function selectionUnit(host: GestureHost): SelectionUnit | null {
  const engine = host.engine;
  const doc = engine.getDocument();
  const group = engine.getSelectedGroup();
  if (group) {
    if (group.locked === true || group.lockPosition === true) return null;
    const ids = descendantsClosure(doc, [group.id]);
    return { single: null, ids, frame: boxFrame(unionBounds(doc, ids)), isFrame: isFrameNode(group), ...(isFrameNode(group) ? { resizesAs: group } : {}) };
  }
  const nodes = transformableSelection(host);
  if (nodes.length === 0) return null;
  if (nodes.length === 1 && engine.getSelectedIds().length === 1) {
    const node = nodes[0]!;
    if (isAdjustmentNode(node)) return null;
    return { single: node, ids: descendantsClosure(doc, [node.id]), frame: nodeFrame(node), isFrame: isFrameNode(node) };
  }
  const ids = descendantsClosure(doc, nodes.map((n) => n.id));
  return { single: null, ids, frame: boxFrame(unionBounds(doc, ids)), isFrame: false };
}

const isLine = (node: CanvasNode) => node.kind === "path" && node.line === true;

function selectionTargetAt(host: GestureHost, unit: SelectionUnit, point: Point, clientX: number, clientY: number): SelectionTarget | null {
  const zoom = host.zoom();
  const { single, frame } = unit;
  if (single) {
    if (isLine(single)) {
      const end = lineEndAt(single, point, zoom);
      return end === null ? null : { kind: "endpoint", end, node: single };
    }
    const corner = cornerRadiusHandleAt(single, point, zoom);
    if (corner) return { kind: "cornerRadius", corner, node: single };
  }
  const handle = resizeHandleAt(frame, point, zoom);
  if (handle) return { kind: "resize", handle, frame };
  // The grip above a node that is not a frame (a frame's top edge holds its name), then the zone beyond each corner.
  const grip = !unit.isFrame && onRotationGrip(frame, point, zoom);
  const corner = grip ? "ne" : rotationCornerAt(frame, point, zoom);
  if (!corner) return null;
  if (single) {
    // A node drawn above this one (other than its parent) takes the press instead of the zone.
    const above = nodeUnderPointer(host, clientX, clientY);
    if (above && above.id !== single.id && above.id !== single.parentId) return null;
  }
  return { kind: "rotate", corner, frame };
}

/** The topmost selected, unlocked node whose page box holds the pointer. */
function selectedNodeAround(host: GestureHost, point: Point): CanvasNode | null {
  const selected = host.engine.getSelectedNodes().filter((n) => n.locked !== true);
  for (let i = selected.length - 1; i >= 0; i--) {
    const b = nodePageBounds(selected[i]!);
    if (point.x >= b.x && point.x <= b.x + b.width && point.y >= b.y && point.y <= b.y + b.height) return selected[i]!;
  }
  return null;
}

/** The selected, unlocked frame that holds a node (as an ancestor), which a plain drag on the node moves. */
function selectedFrameAround(host: GestureHost, node: CanvasNode): CanvasNode | null {
  const engine = host.engine;
  const doc = engine.getDocument();
  const byId = new Map(doc.nodes.map((n) => [n.id, n]));
  const seen = new Set<string>();
  let parent = typeof node.parentId === "string" ? byId.get(node.parentId) : undefined;
  while (parent && !seen.has(parent.id)) {
    if (isFrameNode(parent) && parent.locked !== true && engine.isSelected(parent.id)) return parent;
    seen.add(parent.id);
    parent = typeof parent.parentId === "string" ? byId.get(parent.parentId) : undefined;
  }
  return null;
}

/** Ctrl/⌘ with Alt: the node under the pointer after the one selected now, round the stack. */
function nextNodeUnder(host: GestureHost, point: Point): CanvasNode | null {
  const engine = host.engine;
  const stack = nodesAtPoint(engine.getDocument(), engine.getSpatialIndex(), point, HIT_SLOP_PX / host.zoom());
  if (stack.length === 0) return null;
  const current = stack.findIndex((n) => engine.isSelected(n.id));
  return stack[(current + 1) % stack.length]!;
}

/**
 * Click selection, then a move; a marquee on the empty board. Ctrl/⌘ with
 * Alt cycles through the stack under the pointer; Ctrl/⌘ with Shift toggles
 * the exact node; Ctrl/⌘ alone selects the exact node; Shift toggles the
 * click unit; a plain press selects the click unit, or drags the selected
 * frame that holds the node (a release without movement then selects the node).
 */
function pressOnNodes(host: GestureHost, input: PointerInput, point: Point): ToolGesture | null {
  const engine = host.engine;
  const mod = input.ctrlKey || input.metaKey;
  if (mod && input.altKey) {
    const next = nextNodeUnder(host, point);
    if (next) engine.selectExactly([next.id]);
    return null;
  }
  // A selected node can also be dragged from an empty-looking spot of its box (an ellipse's corner).
  const node = nodeUnderPointer(host, input.clientX, input.clientY) ?? selectedNodeAround(host, point);
  if (!node) return new MarqueeGesture(host, input);
  const wasSelected = engine.isSelected(node.id);
  let pressSelected = input.shiftKey || mod || !wasSelected;
  if (mod && input.shiftKey) engine.toggleExactly(node.id);
  else if (mod) engine.selectExactly([node.id]);
  // Shift on a selected node takes it out only on a release without movement; dragged, it moves with the rest.
  else if (input.shiftKey && !wasSelected) engine.toggleSelect(node.id);
  else if (!wasSelected) {
    const frame = selectedFrameAround(host, node);
    if (frame) pressSelected = false;
    else engine.select(node.id);
  }
  // A group selected as a unit moves with its artwork, so its box stays around it.
  const group = engine.getSelectedGroupId();
  const doc = engine.getDocument();
  const ids = (group ? [group, ...engine.getSelectedIds()] : [...engine.getSelectedIds()]).filter((id) => {
    const n = doc.nodes.find((candidate) => candidate.id === id);
    return n !== undefined && n.locked !== true && n.lockPosition !== true;
  });
  if (ids.length === 0) return null;
  const duplicate = input.altKey && !mod;
  return new MoveGesture(host, input, ids, node.id, pressSelected, duplicate, input.shiftKey && !mod && wasSelected);
}

/** A press with the select tool. Null when the press starts nothing. */
export function pressWithSelectTool(host: GestureHost, input: PointerInput): ToolGesture | null {
  const point = host.toDocPoint(input.clientX, input.clientY);
  const unit = selectionUnit(host);
  const target = unit ? selectionTargetAt(host, unit, point, input.clientX, input.clientY) : null;
  if (unit && target) {
    switch (target.kind) {
      case "endpoint":
        return new EndpointGesture(host, target.node, target.end);
      case "cornerRadius":
        return new CornerRadiusGesture(host, target.node, target.corner);
      case "resize":
        return new ResizeGesture(host, input, unit.ids, unit.single ?? unit.resizesAs ?? null, target.handle);
      case "rotate": {
        const centre = target.frame.toPage(target.frame.width / 2, target.frame.height / 2);
        return new RotateGesture(host, input, unit.ids, unit.single, centre);
      }
    }
  }
  return pressOnNodes(host, input, point);
}

/** The cursor the select tool shows over a point: a handle's, the rotation zone's, a move (a copy with Alt) over a node, else the arrow. */
export function selectToolCursor(host: GestureHost, input: PointerInput): string {
  const point = host.toDocPoint(input.clientX, input.clientY);
  const unit = selectionUnit(host);
  const target = unit ? selectionTargetAt(host, unit, point, input.clientX, input.clientY) : null;
  if (target?.kind === "resize") return resizeCursor(target.handle, target.frame.rotation);
  if (target?.kind === "rotate") return ROTATE_CURSOR;
  if (target?.kind === "cornerRadius" || target?.kind === "endpoint") return "pointer";
  const over = nodeUnderPointer(host, input.clientX, input.clientY) ?? selectedNodeAround(host, point);
  if (!over) return "default";
  return input.altKey ? "copy" : "move";
}
