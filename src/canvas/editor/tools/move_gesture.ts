import { ancestryOf } from "../../ancestry";
import type { Rect } from "../../cubic_bounds";
import { freezeDeep } from "../../immutability";
import { nodePageBounds } from "../../node_geometry";
import type { CanvasDocument, CanvasNode } from "../../nodes";
import { HIT_SLOP_PX, nodeAtPoint } from "../selection/point_hit";
import { snapBox } from "../viewport/snapping";
import { pastThreshold, type GestureHost, type PointerInput, type ToolGesture } from "./gesture";
import { MarqueeGesture } from "./marquee_gesture";

// The select tool's press: on a node it selects and may move it; on the empty
// board it starts a marquee. A move is one gesture entry; a click without
// movement leaves the pressed node as the only selection.

export const MOVE_GESTURE_KEY = "stage-move";
const MOVE_LABEL = "editor.history.entry.transform";

/** The union of the page boxes of the listed nodes (every node for null). */
export function unionBounds(doc: CanvasDocument, ids: ReadonlySet<string> | null): Rect {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const node of doc.nodes) {
    if (ids && !ids.has(node.id)) continue;
    const b = nodePageBounds(node);
    minX = Math.min(minX, b.x);
    minY = Math.min(minY, b.y);
    maxX = Math.max(maxX, b.x + b.width);
    maxY = Math.max(maxY, b.y + b.height);
  }
  return Number.isFinite(minX) ? { x: minX, y: minY, width: maxX - minX, height: maxY - minY } : { x: 0, y: 0, width: 0, height: 0 };
}

function descendantsClosure(doc: CanvasDocument, ids: readonly string[]): Set<string> {
  const { childrenByParent } = ancestryOf(doc.nodes);
  const out = new Set<string>();
  const stack = [...ids];
  while (stack.length > 0) {
    const id = stack.pop()!;
    if (out.has(id)) continue;
    out.add(id);
    for (const child of childrenByParent.get(id) ?? []) stack.push(child.id);
  }
  return out;
}

function translated(doc: CanvasDocument, ids: ReadonlySet<string>, dx: number, dy: number): CanvasDocument {
  const nodes = doc.nodes.map((n) => (ids.has(n.id) ? freezeDeep({ ...n, x: n.x + dx, y: n.y + dy }) : n));
  return freezeDeep({ ...doc, nodes });
}

/** The topmost selectable node under a client point, tested on its drawn shape. */
export function nodeUnderPointer(host: GestureHost, clientX: number, clientY: number): CanvasNode | null {
  const engine = host.engine;
  return nodeAtPoint(engine.getDocument(), engine.getSpatialIndex(), host.toDocPoint(clientX, clientY), HIT_SLOP_PX / host.zoom());
}

export class MoveGesture implements ToolGesture {
  readonly kind = "move";
  private moved = false;
  private snapped = false;
  private readonly base: CanvasDocument;
  private readonly movingIds: Set<string>;
  private readonly bounds: Rect;

  constructor(
    private readonly host: GestureHost,
    private readonly start: PointerInput,
    ids: readonly string[],
    /** The node pressed, which a click without movement leaves as the only selection. */
    private readonly pressedId: string,
    /** Whether the press already chose the selection (a shift-click, or a node not yet selected). */
    private readonly pressSelected: boolean,
  ) {
    this.base = host.engine.getDocument();
    this.movingIds = descendantsClosure(this.base, ids);
    this.bounds = unionBounds(this.base, this.movingIds);
  }

  move(input: PointerInput): void {
    const engine = this.host.engine;
    if (!this.moved) {
      if (!pastThreshold(this.start, input)) return;
      this.moved = true;
      engine.beginGesture(MOVE_GESTURE_KEY, { name: MOVE_LABEL });
    }
    const zoom = this.host.zoom();
    const { bounds } = this;
    let dx = input.clientX - this.start.clientX;
    let dy = input.clientY - this.start.clientY;
    // Shift keeps the move on the axis of its larger component.
    if (input.shiftKey) {
      if (Math.abs(dx) >= Math.abs(dy)) dy = 0;
      else dx = 0;
    }
    const rect = { ...bounds, x: bounds.x + dx / zoom, y: bounds.y + dy / zoom };
    const snap = snapBox({
      rect,
      zoom,
      doc: this.base,
      movingIds: this.movingIds,
      activeSnap: this.snapped,
      guides: this.host.snapToGuides(),
      grid: engine.getGrid(),
      // Snap to grid is the grid's own switch, which the settings carry.
      options: { grid: engine.getGrid().enabled },
      modifiers: { ctrlKey: input.ctrlKey, metaKey: input.metaKey },
      snappingEnabled: engine.getSnappingEnabled(),
      findNeighbours: (r) => engine.getSpatialIndex().search({ minX: r.x, minY: r.y, maxX: r.x + r.width, maxY: r.y + r.height }).map((item) => item.node),
    });
    this.snapped = snap.snapped;
    this.host.showSnapGuides(snap.guides);
    engine.setDoc(translated(this.base, this.movingIds, snap.x - bounds.x, snap.y - bounds.y), { preview: true });
    engine.markGestureChanged(MOVE_GESTURE_KEY);
  }

  end(): void {
    const engine = this.host.engine;
    this.host.showSnapGuides([]);
    if (!this.moved) {
      // A click on a node of a multi-selection, without moving, narrows the selection to it.
      if (!this.pressSelected) engine.select(this.pressedId);
      return;
    }
    engine.setDoc(engine.getDocument(), { commit: false });
    engine.commitGesture(MOVE_GESTURE_KEY);
  }

  cancel(): void {
    this.host.showSnapGuides([]);
    if (!this.moved) return;
    this.host.engine.cancelGesture(MOVE_GESTURE_KEY);
    this.host.engine.setDoc(this.base, { commit: false });
  }
}

/** The topmost selected, unlocked node whose page box holds the pointer. */
function selectedNodeAround(host: GestureHost, input: PointerInput): CanvasNode | null {
  const point = host.toDocPoint(input.clientX, input.clientY);
  const selected = host.engine.getSelectedNodes().filter((n) => n.locked !== true);
  for (let i = selected.length - 1; i >= 0; i--) {
    const b = nodePageBounds(selected[i]!);
    if (point.x >= b.x && point.x <= b.x + b.width && point.y >= b.y && point.y <= b.y + b.height) return selected[i]!;
  }
  return null;
}

/** A press with the select tool: click selection, then a move; or a marquee on the empty board. Null when nothing is left to move. */
export function pressWithSelectTool(host: GestureHost, input: PointerInput): ToolGesture | null {
  const engine = host.engine;
  // A selected node can also be dragged from an empty-looking spot of its box (an ellipse's corner).
  const node = nodeUnderPointer(host, input.clientX, input.clientY) ?? selectedNodeAround(host, input);
  if (!node) return new MarqueeGesture(host, input);
  const pressSelected = input.shiftKey || !engine.isSelected(node.id);
  if (input.shiftKey) engine.toggleSelect(node.id);
  else if (!engine.isSelected(node.id)) engine.select(node.id);
  // A group selected as a unit moves with its artwork, so its box stays around it.
  const group = engine.getSelectedGroupId();
  const ids = group ? [group, ...engine.getSelectedIds()] : [...engine.getSelectedIds()];
  return ids.length > 0 ? new MoveGesture(host, input, ids, node.id, pressSelected) : null;
}
