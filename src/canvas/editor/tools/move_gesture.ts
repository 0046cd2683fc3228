import { ancestryOf } from "../../ancestry";
import type { Rect } from "../../cubic_bounds";
import { freezeDeep } from "../../immutability";
import { nodePageBounds, nodesPageBounds } from "../../node_geometry";
import type { CanvasDocument, CanvasNode } from "../../nodes";
import { isFrameNode, isSectionNode } from "../../queries";
import { duplicateSelection } from "../clipboard/duplicate";
import { HIT_SLOP_PX, nodeAtPoint } from "../selection/point_hit";
import type { SpatialQuery } from "../spatial_index";
import { snapBox } from "../viewport/snapping";
import { pastThreshold, type GestureHost, type PointerInput, type ToolGesture } from "./gesture";

// Moving the selection with the select tool: nothing moves before 4 px;
// Shift keeps one axis; Alt moves copies and leaves the sources; the box
// snaps; on release each moved node lands in the frame its centre is in.
// A move is one gesture entry; a click without movement leaves the pressed
// node as the only selection.

export const MOVE_GESTURE_KEY = "stage-move";
/** A node leaves its frame only when its centre is this far outside the frame's inner edge. */
export const REPARENT_INSET = 12;
const MOVE_LABEL = "editor.history.entry.transform";

/** The union of the page boxes of the listed nodes (every node for null). */
export function unionBounds(doc: CanvasDocument, ids: ReadonlySet<string> | null): Rect {
  return nodesPageBounds(ids ? doc.nodes.filter((node) => ids.has(node.id)) : doc.nodes);
}

/** At most this many neighbours are offered to snapping: the ones nearest the moving box's edges. */
export const SNAP_NEIGHBOUR_LIMIT = 512;

const edgeDistance = (left: number, top: number, right: number, bottom: number, moving: Rect): number => {
  const mLeft = moving.x;
  const mRight = moving.x + moving.width;
  const mTop = moving.y;
  const mBottom = moving.y + moving.height;
  const dx = Math.min(Math.abs(left - mLeft), Math.abs(right - mLeft), Math.abs(left - mRight), Math.abs(right - mRight));
  const dy = Math.min(Math.abs(top - mTop), Math.abs(bottom - mTop), Math.abs(top - mBottom), Math.abs(bottom - mBottom));
  const d = Math.min(dx, dy);
  return Number.isNaN(d) ? Infinity : d;
};

/**
 * The positions of the `limit` smallest of the first `count` distances, smallest first and in position
 * order among equals (what a stable sort of them all would give). The cut-off is found by selection, not
 * by sorting every one: a box spread over the page has tens of thousands of neighbours per pointer move.
 */
function nearestPositions(distances: Float64Array, count: number, limit: number): number[] {
  const chosen: number[] = [];
  if (count <= limit) {
    for (let i = 0; i < count; i++) chosen.push(i);
    return chosen;
  }
  const cut = kthSmallest(distances.slice(0, count), limit - 1);
  for (let i = 0; i < count; i++) if (distances[i]! < cut) chosen.push(i);
  for (let i = 0; i < count && chosen.length < limit; i++) if (distances[i] === cut) chosen.push(i);
  return chosen.sort((a, b) => distances[a]! - distances[b]! || a - b);
}

/** The value that would stand at index k were the numbers sorted (reorders them in place). */
function kthSmallest(values: Float64Array, k: number): number {
  let low = 0;
  let high = values.length - 1;
  while (low < high) {
    const pivot = values[(low + high) >>> 1]!;
    let i = low;
    let j = high;
    while (i <= j) {
      while (values[i]! < pivot) i++;
      while (values[j]! > pivot) j--;
      if (i <= j) {
        const t = values[i]!;
        values[i] = values[j]!;
        values[j] = t;
        i++;
        j--;
      }
    }
    if (k <= j) high = j;
    else if (k >= i) low = i;
    else return values[k]!;
  }
  return values[k]!;
}

/**
 * The neighbours snapping looks at, nearest the moving box's outline first:
 * a box that covers thousands of nodes would otherwise have snapping compare
 * against all of them on every pointer move, and only the ones near its
 * edges can line up with them anyway.
 */
export function nearestNeighbours(nodes: readonly CanvasNode[], moving: Rect, limit = SNAP_NEIGHBOUR_LIMIT): CanvasNode[] {
  const distances = new Float64Array(nodes.length);
  nodes.forEach((node, i) => {
    const b = nodePageBounds(node);
    distances[i] = edgeDistance(b.x, b.y, b.x + b.width, b.y + b.height, moving);
  });
  return nearestPositions(distances, nodes.length, limit).map((i) => nodes[i]!);
}

/**
 * The still nodes a gesture snaps to, read from the index once for a window
 * and kept with their boxes while later windows stay inside it: they do not
 * move during the gesture. The boxes are kept as plain numbers, so a pointer
 * move over tens of thousands of them makes no objects.
 */
export class SnapNeighbours {
  private window: Rect | null = null;
  private nodes: CanvasNode[] = [];
  /** Left, top, right and bottom of each of `nodes`. */
  private edges = new Float64Array(0);
  private distances = new Float64Array(0);
  private positions = new Int32Array(0);

  constructor(
    private readonly index: SpatialQuery,
    private readonly moving: ReadonlySet<string>,
  ) {}

  /** The neighbours in `window`, at most the limit, nearest the edges of `box`. */
  near(window: Rect, box: Rect): CanvasNode[] {
    const w = this.window;
    const inside = w !== null && window.x >= w.x && window.y >= w.y && window.x + window.width <= w.x + w.width && window.y + window.height <= w.y + w.height;
    if (!inside) this.read(window);
    const { edges, distances, positions, nodes } = this;
    const right = window.x + window.width;
    const bottom = window.y + window.height;
    let count = 0;
    for (let i = 0; i < nodes.length; i++) {
      const l = edges[4 * i]!;
      const t = edges[4 * i + 1]!;
      const r = edges[4 * i + 2]!;
      const b = edges[4 * i + 3]!;
      if (!(l <= right && r >= window.x && t <= bottom && b >= window.y)) continue;
      positions[count] = i;
      distances[count] = edgeDistance(l, t, r, b, box);
      count += 1;
    }
    return nearestPositions(distances, count, SNAP_NEIGHBOUR_LIMIT).map((at) => nodes[positions[at]!]!);
  }

  private read(window: Rect): void {
    // A margin of half the window again, so the next moves stay inside it.
    const grown = { x: window.x - window.width / 2, y: window.y - window.height / 2, width: window.width * 2, height: window.height * 2 };
    this.window = grown;
    this.nodes = this.index
      .search({ minX: grown.x, minY: grown.y, maxX: grown.x + grown.width, maxY: grown.y + grown.height })
      .filter((item) => !this.moving.has(item.node.id))
      .map((item) => item.node);
    const count = this.nodes.length;
    this.edges = new Float64Array(4 * count);
    this.distances = new Float64Array(count);
    this.positions = new Int32Array(count);
    this.nodes.forEach((node, i) => {
      const b = nodePageBounds(node);
      this.edges.set([b.x, b.y, b.x + b.width, b.y + b.height], 4 * i);
    });
  }
}

export function descendantsClosure(doc: CanvasDocument, ids: readonly string[]): Set<string> {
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
  private readonly pressDoc: CanvasDocument;
  private readonly pressSelection: readonly string[];
  private readonly pressGroup: string | null;
  private base: CanvasDocument;
  private movingIds: Set<string>;
  /** The moved nodes whose parent does not move with them. */
  private roots: readonly string[];
  private readonly bounds: Rect;
  /** The nodes snapped to, read from the index as the press found it (they do not move; the moving ones are left out). */
  private neighbours: SnapNeighbours;

  constructor(
    private readonly host: GestureHost,
    private readonly start: PointerInput,
    ids: readonly string[],
    /** The node pressed, which a click without movement leaves as the only selection. */
    private readonly pressedId: string,
    /** Whether the press already chose the selection (a shift-click, or a node not yet selected). */
    private readonly pressSelected: boolean,
    /** Alt at the press: the first movement duplicates the selection and moves the copies. */
    private readonly duplicate: boolean,
    /** Shift on a node already selected: a release without movement takes it out of the selection. */
    private readonly deselectOnClick = false,
  ) {
    const engine = host.engine;
    this.pressDoc = this.base = engine.getDocument();
    this.pressSelection = [...engine.getSelectedIds()];
    this.pressGroup = engine.getSelectedGroupId();
    this.roots = ids;
    this.movingIds = descendantsClosure(this.base, ids);
    this.bounds = unionBounds(this.base, this.movingIds);
    this.neighbours = new SnapNeighbours(engine.getSpatialIndex(), this.movingIds);
  }

  /** Puts copies of the selection above their sources and makes them what moves and what is selected. */
  private duplicateInPlace(): void {
    const engine = this.host.engine;
    const copy = duplicateSelection(this.base, { selectedIds: engine.getSelectedIds(), selectedGroupId: engine.getSelectedGroupId() }, null, false);
    if (!copy) return;
    this.base = copy.doc;
    const roots = copy.asGroupUnit ? [copy.asGroupUnit] : copy.newIds.filter((id) => !copy.newIds.includes(parentOf(copy.doc, id) ?? ""));
    this.roots = roots;
    this.movingIds = descendantsClosure(copy.doc, roots);
    // The copies sit where their sources are, which do not move: the sources are neighbours now.
    this.neighbours = new SnapNeighbours(engine.getSpatialIndex(), this.movingIds);
    engine.setDoc(copy.doc, { preview: true });
    engine.mute(() => {
      if (copy.asGroupUnit) engine.selectGroup(copy.asGroupUnit);
      else engine.selectExactly(copy.newIds);
    });
  }

  move(input: PointerInput): void {
    const engine = this.host.engine;
    if (!this.moved) {
      if (!pastThreshold(this.start, input)) return;
      this.moved = true;
      engine.beginGesture(MOVE_GESTURE_KEY, { name: MOVE_LABEL });
      if (this.duplicate) this.duplicateInPlace();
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
      findNeighbours: (r) => this.neighbours.near(r, rect),
    });
    this.snapped = snap.snapped;
    this.host.showSnapGuides(snap.guides);
    engine.setDoc(translated(this.base, this.movingIds, snap.x - bounds.x, snap.y - bounds.y), { preview: true });
    engine.markGestureChanged(MOVE_GESTURE_KEY);
  }

  end(input: PointerInput): void {
    const engine = this.host.engine;
    this.host.showSnapGuides([]);
    if (!this.moved) {
      if (this.deselectOnClick) engine.toggleSelect(this.pressedId);
      // A click on a node of a multi-selection, without moving, narrows the selection to it.
      else if (!this.pressSelected) engine.select(this.pressedId);
      return;
    }
    let doc = engine.getDocument();
    // Ctrl or ⌘ keeps every node in the frame it came from.
    if (doc.isCanvasRoot === true && !input.ctrlKey && !input.metaKey) doc = reparentedAfterMove(doc, this.roots);
    engine.setDoc(doc, { commit: false });
    engine.commitGesture(MOVE_GESTURE_KEY);
  }

  cancel(): void {
    this.host.showSnapGuides([]);
    if (!this.moved) return;
    const engine = this.host.engine;
    engine.cancelGesture(MOVE_GESTURE_KEY);
    engine.setDoc(this.pressDoc, { commit: false });
    engine.mute(() => {
      if (this.pressGroup) engine.selectGroup(this.pressGroup);
      else engine.selectExactly(this.pressSelection);
    });
  }
}

const parentOf = (doc: CanvasDocument, id: string): string | null => doc.nodes.find((n) => n.id === id)?.parentId ?? null;

const centreOf = (node: CanvasNode) => {
  const b = nodePageBounds(node);
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
};

function insideInset(frame: CanvasNode, point: { x: number; y: number }): boolean {
  const b = nodePageBounds(frame);
  return point.x >= b.x + REPARENT_INSET && point.x <= b.x + b.width - REPARENT_INSET && point.y >= b.y + REPARENT_INSET && point.y <= b.y + b.height - REPARENT_INSET;
}

/**
 * Where moved nodes land on release: a node whose centre is still inside its
 * frame (inset by 12) stays; else it goes into the topmost frame under its
 * centre that holds the centre inset by 12 (a top-level frame only into a
 * section), painted last inside it; else to the top level, last of all.
 * Nodes inside another moved node, and top-level sections, stay where they are.
 */
export function reparentedAfterMove(doc: CanvasDocument, movedRoots: readonly string[]): CanvasDocument {
  const moving = descendantsClosure(doc, movedRoots);
  let nodes = [...doc.nodes];
  // The node list's lookups, made once and again only after a node changed place: a release of
  // thousands of nodes would otherwise search the whole page for each of them.
  let byId: Map<string, CanvasNode> | null = null;
  let containers: CanvasNode[] | null = null;
  const nodeWithId = (id: string) => {
    if (!byId) {
      byId = new Map();
      for (const n of nodes) if (!byId.has(n.id)) byId.set(n.id, n);
    }
    return byId.get(id);
  };
  // The frames and sections a node may land in, bottom first.
  const landingPlaces = () => (containers ??= nodes.filter((n) => (isFrameNode(n) || isSectionNode(n)) && n.visible !== false && n.locked !== true && !moving.has(n.id)));
  for (const id of movedRoots) {
    const node = nodeWithId(id);
    if (!node) continue;
    const parent = node.parentId ? nodeWithId(node.parentId) : undefined;
    if (parent && moving.has(parent.id)) continue;
    if (!parent && isSectionNode(node)) continue;
    // A node inside a plain group belongs to the group, which moves it.
    if (parent && !isFrameNode(parent) && !isSectionNode(parent)) continue;
    const centre = centreOf(node);
    if (parent && insideInset(parent, centre)) continue;
    const topLevelFrame = !parent && isFrameNode(node);
    let target: CanvasNode | null = null;
    const places = landingPlaces();
    for (let i = places.length - 1; i >= 0; i--) {
      const candidate = places[i]!;
      if (topLevelFrame && !isSectionNode(candidate)) continue;
      if (insideInset(candidate, centre)) {
        target = candidate;
        break;
      }
    }
    const targetId = target?.id ?? null;
    if (targetId === (node.parentId ?? null)) continue;
    const own = descendantsClosure({ ...doc, nodes }, [node.id]);
    const block = nodes.filter((n) => own.has(n.id)).map((n) => (n.id === node.id ? freezeDeep({ ...n, parentId: targetId }) : n));
    nodes = nodes.filter((n) => !own.has(n.id));
    let at = nodes.length;
    if (targetId) {
      const inside = descendantsClosure({ ...doc, nodes }, [targetId]);
      at = nodes.reduce((last, n, i) => (inside.has(n.id) ? i + 1 : last), 0);
    }
    nodes.splice(at, 0, ...block);
    byId = null;
    containers = null;
  }
  return freezeDeep({ ...doc, nodes });
}
