import type { Point, Rect } from "../../cubic_bounds";
import type { GeometryKernel } from "../../geometry_kernel/geometry_kernel";
import { freezeDeep } from "../../immutability";
import { isTransformed, pageToLocal, pathScale } from "../../node_geometry";
import { newId, type CanvasNode, type PenAnchor } from "../../nodes";
import type { EditorEngine } from "../editor_engine";
import { PEN_ACTION } from "./pen_draft";
import { distance, isLiveHandle, snapTo45 } from "./pen_math";
import type { PenOptions } from "./pen_options";
import { frameOfNode, isClosedPath, visibleStrokeGrow, isPenPath, pageAnchorsOf, pagePositionsOf, penAnchorsOf, penAnchorsOfIndices, pointOnSegment, rebasePenNodeBounds, sameFrame, segmentsOf, updatePagePositions } from "./pen_path";

// The edit mode of one pen path: anchors and handles picked and dragged,
// segments split, bent and cut, and the anchor-list operations. Drags show
// their steps without entries and end in one "editor.pen.change" entry;
// every edit stores the anchors in a new box that keeps the path in place.

/** The edit mode's hit radius in document units, at least 10 screen pixels. */
export const editHitRadius = (zoom: number): number => Math.max(8, 10 / zoom);
export const insertionRadius = (zoom: number): number => 10 / zoom;

export type EditDragKind = "anchor" | "in" | "out";
export type AnchorConversion = "corner" | "smooth" | "smart";

export interface PenEditState {
  readonly nodeId: string;
  readonly active: number;
  readonly selected: readonly number[];
  readonly dragging: EditDragKind | null;
  readonly moved: boolean;
  readonly bend: { readonly index: number; readonly t: number; readonly moved: boolean } | null;
  readonly lasso: { readonly start: Point; readonly current: Point } | null;
  readonly hover: Point | null;
}

export interface PenEditContext {
  readonly engine: EditorEngine;
  kernel(): GeometryKernel;
  zoom(): number;
  options(): PenOptions;
}

/** What a press in edit mode did. */
export type EditPress = "drag" | "converted" | "inserted" | "bend" | "lasso" | "cut" | "ended" | "none";

interface MutableEdit {
  nodeId: string;
  active: number;
  selected: number[];
  down: Point | null;
  dragging: EditDragKind | null;
  moved: boolean;
  handleStart: [number, number] | null;
  pointerStart: Point | null;
  before: CanvasNode | null;
  /** The node a drag's steps are measured from: `before`, first stored in the exact box of its curves when it was not. */
  base: CanvasNode | null;
  /** The anchors of `base`, read once per drag. */
  beforeAnchors: PenAnchor[] | null;
  bend: { index: number; t: number; moved: boolean } | null;
  lasso: { start: Point; current: Point } | null;
  hover: Point | null;
}

type Hit = { kind: "anchor" | "in" | "out"; index: number; distance: number };

/** What a drag step changed: the anchors it started from and the indices whose records differ. */
interface AnchorChange {
  readonly before: readonly PenAnchor[];
  readonly indices: readonly number[];
}

/** Equal but for rounding of the kernel's arithmetic. */
const same = (a: number, b: number) => Math.abs(a - b) <= 1e-9 * Math.max(1, Math.abs(b));

/** Beyond this many moved anchors a step measures the whole path. */
const LOCAL_CHANGE_LIMIT = 16;

export class PathEdit {
  private edit: MutableEdit | null = null;
  private pageCache: { node: CanvasNode; anchors: PenAnchor[] } | null = null;
  private exactCache: { node: CanvasNode; exact: boolean } | null = null;
  private positionsCache: { node: CanvasNode; positions: Float64Array } | null = null;
  private readonly boxScratch = new Float64Array(4);

  constructor(private readonly context: PenEditContext) {}

  isEditing(): boolean {
    return this.edit !== null;
  }

  getEditState(): PenEditState | null {
    const e = this.edit;
    return e ? Object.freeze({ nodeId: e.nodeId, active: e.active, selected: Object.freeze([...e.selected]), dragging: e.dragging, moved: e.moved, bend: e.bend && { ...e.bend }, lasso: e.lasso && { start: { ...e.lasso.start }, current: { ...e.lasso.current } }, hover: e.hover && { ...e.hover } }) : null;
  }

  /** The node being edited, while it exists. */
  node(): CanvasNode | null {
    const id = this.edit?.nodeId;
    const node = id ? this.context.engine.getDocument().nodes.find((n) => n.id === id) : undefined;
    return isPenPath(node) ? node : null;
  }

  beginEdit(nodeId: string): boolean {
    const node = this.context.engine.getDocument().nodes.find((n) => n.id === nodeId);
    if (!isPenPath(node)) return false;
    this.edit = { nodeId, active: 0, selected: [0], down: null, dragging: null, moved: false, handleStart: null, pointerStart: null, before: null, base: null, beforeAnchors: null, bend: null, lasso: null, hover: null };
    return true;
  }

  endEdit(): void {
    if (this.edit?.dragging || this.edit?.bend || this.edit?.lasso) this.cancelEditDrag();
    this.edit = null;
  }

  private get kernel(): GeometryKernel {
    return this.context.kernel();
  }

  /** The node's anchors on the page, kept while the node record is the same (hovers ask many times between edits). */
  pageAnchors(node: CanvasNode): PenAnchor[] {
    if (this.pageCache?.node !== node) this.pageCache = { node, anchors: pageAnchorsOf(this.kernel, node) };
    return this.pageCache.anchors;
  }

  /** The nearest anchor or live handle end within the hit radius; anchors and handles compete, the closer wins. */
  private hitAt(node: CanvasNode, point: Point): Hit | null {
    const radius = editHitRadius(this.context.zoom());
    let best: Hit | null = null;
    const consider = (kind: Hit["kind"], index: number, x: number, y: number) => {
      const d = Math.hypot(x - point.x, y - point.y);
      if (d <= radius && (!best || d < best.distance)) best = { kind, index, distance: d };
    };
    this.pageAnchors(node).forEach((a, i) => {
      consider("anchor", i, a.x, a.y);
      if (isLiveHandle(a.in)) consider("in", i, a.x + a.in[0], a.y + a.in[1]);
      if (isLiveHandle(a.out)) consider("out", i, a.x + a.out[0], a.y + a.out[1]);
    });
    return best;
  }

  /** The segment midpoint a press would split, or null: the nearest within the insertion radius, none near an anchor or handle. */
  private insertionAt(node: CanvasNode, point: Point): { from: number; to: number; at: Point } | null {
    const zoom = this.context.zoom();
    if (this.hitAt(node, point)) return null;
    const page = this.pageAnchors(node);
    let best: { from: number; to: number; at: Point; d: number } | null = null;
    for (const [from, to] of segmentsOf(page, true)) {
      const at = pointOnSegment(page[from]!, page[to]!, 0.5);
      const d = distance(at, point);
      if (d <= insertionRadius(zoom) && (!best || d < best.d)) best = { from, to, at, d };
    }
    return best && { from: best.from, to: best.to, at: best.at };
  }

  /** The midpoint marker while hovering in edit mode, or null. */
  insertionPreview(): Point | null {
    const e = this.edit;
    const node = this.node();
    if (!e?.hover || !node || e.dragging || e.bend || e.lasso || this.context.options().subTool !== "move") return null;
    return this.insertionAt(node, e.hover)?.at ?? null;
  }

  editHover(point: Point | null): void {
    if (this.edit) this.edit.hover = point;
  }

  /** Whether a press would find an anchor, a handle or a midpoint of the path (the Ctrl/⌘ entry of a pen tool). */
  pressTargetsPath(node: CanvasNode, point: Point): boolean {
    return isPenPath(node) && (this.hitAt(node, point) !== null || this.insertionAt(node, point) !== null);
  }

  private startDrag(e: MutableEdit, node: CanvasNode, kind: EditDragKind, point: Point): void {
    const anchors = penAnchorsOf(node);
    e.dragging = kind;
    e.down = point;
    e.pointerStart = point;
    e.moved = false;
    e.before = node;
    e.base = node;
    e.beforeAnchors = anchors;
    const handle = kind === "anchor" ? null : anchors[e.active]?.[kind];
    e.handleStart = handle ? [handle[0], handle[1]] : null;
  }

  /**
   * The first step of a drag stores a path not yet in its curves' own box in
   * it (without an entry, where it shows) and measures the steps from there,
   * so they need not measure the whole path each time.
   */
  private settleBase(e: MutableEdit): void {
    const node = e.base;
    const anchors = e.beforeAnchors;
    if (!node || !anchors) return;
    const { sx, sy } = pathScale(node);
    if (sx !== 1 || sy !== 1 || this.fillsOwnBox(node, anchors, visibleStrokeGrow(node))) return;
    const patch = rebasePenNodeBounds(this.kernel, node, anchors);
    const rebased = patch && this.context.engine.updateNode(node.id, patch, { commit: false }) ? this.node() : null;
    if (!rebased) return;
    e.base = rebased;
    e.beforeAnchors = penAnchorsOf(rebased);
  }

  editDown(point: Point, { convert = false, bend = false }: { convert?: boolean; bend?: boolean } = {}): EditPress {
    const e = this.edit;
    const node = this.node();
    if (!e || !node) return "none";
    if (node.locked === true) return "none";
    switch (this.context.options().subTool) {
      case "lasso": return this.lassoDown(point) ? "lasso" : "none";
      case "bend": return this.bendDown(point) ? "bend" : "none";
      case "cut": return this.cutAt(point) ? "cut" : "none";
      default: break;
    }
    // Anchors and handles come first: every anchor also lies on a segment, where a bend could do nothing.
    const hit = this.hitAt(node, point);
    if (!hit && bend && this.bendDown(point)) return "bend";
    if (hit && convert && hit.kind === "anchor") {
      e.active = hit.index;
      e.selected = [hit.index];
      const anchors = penAnchorsOf(node);
      const a = anchors[hit.index]!;
      this.convertActiveAnchor(a.in || a.out ? "corner" : "smooth");
      return "converted";
    }
    if (hit) {
      if (hit.kind !== "anchor" || !e.selected.includes(hit.index)) e.selected = [hit.index];
      e.active = hit.index;
      this.startDrag(e, node, hit.kind, point);
      return "drag";
    }
    const insertion = this.insertionAt(node, point);
    if (insertion) {
      const index = this.splitSegmentOf(node, insertion.from, insertion.to, 0.5);
      const split = this.node()!;
      e.active = index;
      e.selected = [index];
      this.startDrag(e, split, "anchor", point);
      // The split and the drag that follows are one change, recorded on release.
      e.before = node;
      e.beforeAnchors = penAnchorsOf(e.base ?? split);
      e.moved = true;
      return "inserted";
    }
    if (!bend && !convert) {
      this.endEdit();
      return "ended";
    }
    return "none";
  }

  /** Splits from → to at t, shown without an entry; returns the new anchor's index. */
  private splitSegmentOf(node: CanvasNode, from: number, to: number, t: number): number {
    const anchors = penAnchorsOf(node);
    const [a, mid, b] = this.kernel.splitSegment(anchors[from]!, anchors[to]!, t);
    const closing = to < from;
    anchors[from] = { ...anchors[from]!, out: a.out };
    anchors[to] = { ...anchors[to]!, in: b.in };
    let index: number;
    if (closing) {
      // The closing segment's new anchor goes at the end and takes the close.
      delete anchors[from]!.close;
      anchors.splice(from + 1, 0, { x: mid.x, y: mid.y, in: mid.in, out: mid.out, close: true });
      index = from + 1;
    } else {
      anchors.splice(to, 0, { x: mid.x, y: mid.y, in: mid.in, out: mid.out });
      index = to;
    }
    this.apply(node, anchors, false);
    return index;
  }

  /**
   * The patch that stores edited anchors: the points in the node's own frame
   * when their curves still fill its box exactly (an edit inside the box, where
   * a rebase would change nothing), else the rebase. A drag names what it
   * changed, so the kernel measures only the segments beside those anchors
   * rather than the whole path on every pointer move.
   */
  private storedPatch(node: CanvasNode, anchors: readonly PenAnchor[], change?: AnchorChange): Record<string, unknown> | null {
    const { sx, sy } = pathScale(node);
    if (sx === 1 && sy === 1) {
      const grow = visibleStrokeGrow(node);
      // The frame is the node's own: a step of a drag patches the node as an earlier step may have rebased it.
      const { x, y, width, height, maskBox } = node;
      const framed = (w: number, h: number) => ({ x, y, width: w, height: h, baseWidth: w, baseHeight: h, points: anchors, ...(maskBox !== undefined ? { maskBox } : {}) });
      const keep = change && this.fillsOwnBox(node, change.before, grow) && this.changeStaysInside(node, anchors, change, grow);
      if (keep) return framed(width, height);
      const box = this.kernel.pathBoundsInto(anchors, this.boxScratch);
      if (box && same(box[0]! - grow, 0) && same(box[1]! - grow, 0)) {
        if (same(box[2]! + grow, width) && same(box[3]! + grow, height)) return framed(width, height);
        // Only the right or bottom edge moved: on an untransformed node the origin and every stored anchor stay as they are.
        if (!isTransformed(node)) return framed(box[2]! + grow, box[3]! + grow);
      }
    }
    return rebasePenNodeBounds(this.kernel, node, anchors);
  }

  /** Whether the curves of `anchors` fill the node's box exactly. */
  private boxIsExact(node: CanvasNode, anchors: readonly PenAnchor[], grow: number): boolean {
    const box = this.kernel.pathBoundsInto(anchors, this.boxScratch);
    return !!box && same(box[0]! - grow, 0) && same(box[1]! - grow, 0) && same(box[2]! + grow, node.width) && same(box[3]! + grow, node.height);
  }

  /** `boxIsExact` of a drag's start node, measured once per node record. */
  private fillsOwnBox(node: CanvasNode, anchors: readonly PenAnchor[], grow: number): boolean {
    if (this.exactCache?.node !== node) this.exactCache = { node, exact: this.boxIsExact(node, anchors, grow) };
    return this.exactCache.exact;
  }

  /**
   * Whether the box stays as it is because the segments beside every changed
   * anchor lie strictly inside it, before the change and after: the box's
   * edges are then touched only by segments the change left alone. Anchors
   * at a sub-path's ends (whose closing segment reaches further) and long
   * lists of changes are left to the whole measure.
   */
  private changeStaysInside(node: CanvasNode, anchors: readonly PenAnchor[], change: AnchorChange, grow: number): boolean {
    const { before, indices } = change;
    if (indices.length > LOCAL_CHANGE_LIMIT || before.length !== anchors.length) return false;
    const eps = 1e-9 * Math.max(1, node.width, node.height);
    const inside = (list: readonly PenAnchor[], i: number): boolean => {
      const box = this.kernel.pathBoundsInto([list[i - 1]!, list[i]!, list[i + 1]!], this.boxScratch);
      return !!box && box[0]! - grow > eps && box[1]! - grow > eps && box[2]! + grow < node.width - eps && box[3]! + grow < node.height - eps;
    };
    for (const i of indices) {
      const a = anchors[i];
      if (i <= 0 || i >= anchors.length - 1 || !a || a.close || a.moveTo || anchors[i - 1]!.close || anchors[i + 1]!.moveTo) return false;
      if (!inside(before, i) || !inside(anchors, i)) return false;
    }
    return true;
  }

  /** Stores edited anchors in the node (rebased), as a step or as one entry. */
  private apply(node: CanvasNode, anchors: readonly PenAnchor[], commit: boolean, change?: AnchorChange): boolean {
    const patch = this.storedPatch(node, anchors, change);
    if (!patch) return false;
    const engine = this.context.engine;
    if (!commit) return engine.updateNode(node.id, patch, { commit: false });
    return engine.runAction(PEN_ACTION, () => engine.updateNode(node.id, patch, { commit: false }) && engine.commit());
  }

  /** A page delta as a delta of stored units: the node's rotation, shear and flips undone, then the base scaling. */
  private localDelta(node: CanvasNode, from: Point, to: Point): [number, number, number, number] {
    const a = pageToLocal(node, from.x, from.y);
    const b = pageToLocal(node, to.x, to.y);
    const { sx, sy } = pathScale(node);
    return [(b.x - a.x) / sx, (b.y - a.y) / sy, sx, sy];
  }

  editMove(point: Point, { independent = false, constrain = false }: { independent?: boolean; constrain?: boolean } = {}): void {
    const e = this.edit;
    if (!e) return;
    if (e.bend) return this.bendMove(point);
    if (e.lasso) return this.lassoMove(point);
    if (!e.dragging || !e.pointerStart) return;
    if (!e.moved) this.settleBase(e);
    const before = e.base ?? e.before;
    if (!before || !e.beforeAnchors) return;
    // Only the moved anchors are new records; the rest are shared with the drag's start.
    const anchors = e.beforeAnchors.slice();
    const [dx, dy, sx, sy] = this.localDelta(before, e.pointerStart, point);
    let changed: readonly number[] = [e.active];
    if (e.dragging === "anchor") {
      const moving = e.selected.includes(e.active) ? e.selected : [e.active];
      changed = moving;
      for (const i of moving) {
        const a = anchors[i];
        if (a) anchors[i] = { ...a, x: a.x + dx, y: a.y + dy };
      }
    } else {
      const a = anchors[e.active]!;
      const start = e.handleStart ?? [0, 0];
      let vx = start[0] * sx + dx * sx;
      let vy = start[1] * sy + dy * sy;
      if (constrain) [vx, vy] = snapTo45(vx, vy);
      const value: [number, number] = [vx / sx, vy / sy];
      const opposite = e.dragging === "in" ? "out" : "in";
      const next: PenAnchor = { ...a, [e.dragging]: value };
      if (!independent && a[opposite]) next[opposite] = [-value[0] || 0, -value[1] || 0];
      anchors[e.active] = next;
    }
    e.moved = true;
    this.apply(before, anchors, false, { before: e.beforeAnchors, indices: changed });
  }

  editUp(): boolean {
    const e = this.edit;
    if (!e) return false;
    if (e.bend) return this.bendUp();
    if (e.lasso) return this.lassoUp();
    const moved = e.moved && e.dragging !== null;
    e.dragging = null;
    e.before = null;
    e.base = null;
    e.pointerStart = null;
    e.moved = false;
    return moved ? this.recordCurrent() : false;
  }

  /** Records the node as it stands as one entry (the steps before it were shown without entries). */
  private recordCurrent(): boolean {
    const node = this.node();
    if (!node) return false;
    return this.apply(node, penAnchorsOf(node), true);
  }

  /** Escape during a drag, bend or lasso: the points before it come back, with no entry. */
  cancelEditDrag(): boolean {
    const e = this.edit;
    if (!e) return false;
    const before = e.before;
    const active = e.dragging !== null || e.bend !== null || e.lasso !== null;
    e.dragging = null;
    e.bend = null;
    e.lasso = null;
    e.before = null;
    e.base = null;
    e.moved = false;
    if (before) {
      const { x, y, width, height, baseWidth, baseHeight, points, maskBox } = before;
      this.context.engine.updateNode(before.id, { x, y, width, height, baseWidth, baseHeight, points, ...(maskBox !== undefined ? { maskBox } : {}) }, { commit: false });
    }
    return active;
  }

  // ---- bend, lasso, cut --------------------------------------------------------

  /** The nearest point of the path (closing segments aside) within the segment hit radius, in stored anchors' terms. */
  private nearestSegmentPoint(node: CanvasNode, point: Point): { index: number; t: number } | null {
    const nearest = this.kernel.nearestOnPath(this.pageAnchors(node), point);
    if (!nearest || nearest.distance > editHitRadius(this.context.zoom())) return null;
    return { index: nearest.segment, t: nearest.t };
  }

  bendDown(point: Point): boolean {
    const e = this.edit;
    const node = this.node();
    if (!e || !node) return false;
    const found = this.nearestSegmentPoint(node, point);
    if (!found) return false;
    e.bend = { index: found.index, t: found.t, moved: false };
    e.before = node;
    return true;
  }

  bendMove(point: Point): void {
    const e = this.edit;
    const before = e?.before;
    if (!e?.bend || !before) return;
    const anchors = penAnchorsOf(before);
    const i = e.bend.index;
    if (!anchors[i] || !anchors[i + 1]) return;
    const local = pageToLocal(before, point.x, point.y);
    const { sx, sy } = pathScale(before);
    const bent = this.kernel.bendSegment(anchors[i]!, anchors[i + 1]!, e.bend.t, { x: local.x / sx, y: local.y / sy });
    if (!bent) return;
    anchors[i] = { ...anchors[i]!, out: bent[0].out };
    anchors[i + 1] = { ...anchors[i + 1]!, in: bent[1].in };
    e.bend.moved = true;
    this.apply(before, anchors, false);
  }

  bendUp(): boolean {
    const e = this.edit;
    if (!e?.bend) return false;
    const moved = e.bend.moved;
    e.bend = null;
    e.before = null;
    return moved ? this.recordCurrent() : false;
  }

  lassoDown(point: Point): boolean {
    const e = this.edit;
    if (!e) return false;
    e.lasso = { start: point, current: point };
    return true;
  }

  lassoMove(point: Point): void {
    if (this.edit?.lasso) this.edit.lasso.current = point;
  }

  /**
   * What the overlay draws of the edit: every anchor's page position, the
   * anchors whose handles show (the selected ones and their neighbours), the
   * selection, the insertion marker and the lasso; null while not editing.
   */
  overlay(): { positions: Float64Array; withHandles: PenAnchor[]; selected: readonly number[]; active: number; insertion: Point | null; lasso: Rect | null } | null {
    const e = this.edit;
    const node = this.node();
    if (!e || !node) return null;
    const stored = penAnchorsOfIndices(node, e.selected);
    return {
      positions: this.pagePositions(node),
      withHandles: stored.length === 0 ? [] : this.kernel.anchorsToPage(stored, frameOfNode(node)),
      selected: e.selected,
      active: e.active,
      insertion: this.insertionPreview(),
      lasso: this.lassoRect(),
    };
  }

  /**
   * The anchors' page positions for the overlay. A drag step stores a new
   * points list in the same frame that shares every record it left alone, so
   * only the records that differ are placed again, in the array kept from the
   * step before.
   */
  private pagePositions(node: CanvasNode): Float64Array {
    const kept = this.positionsCache;
    if (kept?.node === node) return kept.positions;
    const was = kept?.node;
    const points = node.points;
    if (was && Array.isArray(points) && Array.isArray(was.points) && points.length === was.points.length && kept.positions.length === 2 * points.length && sameFrame(was, node)) {
      const updated = updatePagePositions(node, was.points as unknown[], kept.positions);
      if (updated) {
        this.positionsCache = { node, positions: kept.positions };
        return kept.positions;
      }
    }
    this.positionsCache = { node, positions: pagePositionsOf(node) };
    return this.positionsCache.positions;
  }

  /** The rectangle being dragged, in page units. */
  lassoRect(): Rect | null {
    const lasso = this.edit?.lasso;
    if (!lasso) return null;
    const { start: a, current: b } = lasso;
    return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(b.x - a.x), height: Math.abs(b.y - a.y) };
  }

  /** Selects the anchors whose page positions (rotation, shear and flips applied) lie in the rectangle; none found keeps the selection. */
  lassoUp(): boolean {
    const e = this.edit;
    const rect = this.lassoRect();
    const node = this.node();
    if (!e) return false;
    e.lasso = null;
    if (!rect || !node) return false;
    const inside = this.pageAnchors(node)
      .map((a, i) => ({ a, i }))
      .filter(({ a }) => a.x >= rect.x && a.x <= rect.x + rect.width && a.y >= rect.y && a.y <= rect.y + rect.height)
      .map(({ i }) => i);
    if (inside.length === 0) return false;
    e.selected = inside;
    e.active = inside[0]!;
    return true;
  }

  /** Cuts the path at the nearest point: a closed path opens there, an open one becomes two. Editing ends. */
  cutAt(point: Point): boolean {
    const node = this.node();
    if (!node || node.locked === true) return false;
    const found = this.nearestSegmentPoint(node, point);
    if (!found) return false;
    const anchors = penAnchorsOf(node);
    const { index: i, t } = found;
    const [a, mid, b] = this.kernel.splitSegment(anchors[i]!, anchors[i + 1]!, t);
    const plain = (p: PenAnchor): PenAnchor => ({ x: p.x, y: p.y, in: p.in, out: p.out });
    const head: PenAnchor = { ...plain(anchors[i]!), out: a.out };
    const tail: PenAnchor = { ...plain(anchors[i + 1]!), in: b.in };
    const cutStart: PenAnchor = { x: mid.x, y: mid.y, in: null, out: mid.out };
    const cutEnd: PenAnchor = { x: mid.x, y: mid.y, in: mid.in, out: null };
    const engine = this.context.engine;
    let done: boolean;
    if (isClosedPath(anchors)) {
      const around = [cutStart, tail, ...anchors.slice(i + 2).map(plain), ...anchors.slice(0, i).map(plain), head, cutEnd];
      done = this.apply(node, around, true);
    } else {
      const first = [...anchors.slice(0, i), head, cutEnd];
      const second = [cutStart, tail, ...anchors.slice(i + 2)];
      done = this.splitInTwo(node, first, second);
    }
    this.edit = null;
    return done && engine.getDocument().nodes.some((n) => n.id === node.id);
  }

  /** The node keeps `first`; `second` becomes a new unlocked node right after it, in one entry. */
  private splitInTwo(node: CanvasNode, first: readonly PenAnchor[], second: readonly PenAnchor[]): boolean {
    const kernel = this.kernel;
    const a = rebasePenNodeBounds(kernel, node, first);
    const b = rebasePenNodeBounds(kernel, node, second);
    if (!a || !b) return false;
    const engine = this.context.engine;
    const doc = engine.getDocument();
    const copy = freezeDeep({ ...node, ...b, id: newId(), locked: false });
    const nodes = doc.nodes.flatMap((n) => (n.id === node.id ? [freezeDeep({ ...n, ...a }), copy] : [n]));
    engine.runAction(PEN_ACTION, () => {
      engine.setDoc(freezeDeep({ ...doc, nodes }), { commit: false });
      engine.commit();
    });
    return true;
  }

  // ---- anchor operations ---------------------------------------------------------

  private editable(): { e: MutableEdit; node: CanvasNode; anchors: PenAnchor[] } | null {
    const e = this.edit;
    const node = this.node();
    if (!e || !node || node.locked === true) return null;
    return { e, node, anchors: penAnchorsOf(node) };
  }

  private targets(e: MutableEdit, count: number): number[] {
    const list = e.selected.includes(e.active) ? e.selected : [e.active];
    return list.filter((i) => i >= 0 && i < count);
  }

  /** Removes the selected anchors (or the active one), never leaving fewer than two; a closed path stays closed. */
  deleteActiveAnchor(): boolean {
    const got = this.editable();
    if (!got || got.anchors.length <= 2) return false;
    const { e, node, anchors } = got;
    const wasClosed = isClosedPath(anchors);
    const removing = new Set(this.targets(e, anchors.length).slice(0, anchors.length - 2));
    const kept = anchors.filter((_, i) => !removing.has(i)).map(({ close: _close, ...rest }) => rest as PenAnchor);
    if (wasClosed) kept[kept.length - 1]!.close = true;
    if (!this.apply(node, kept, true)) return false;
    e.active = Math.min(e.active, kept.length - 1);
    e.selected = [e.active];
    return true;
  }

  /** Arrow keys: the selected anchors move by (dx, dy) document units, shown at once; `commitNudge` records them. */
  nudgeActiveAnchor(dx: number, dy: number): boolean {
    const got = this.editable();
    if (!got) return false;
    const { e, node, anchors } = got;
    if (!e.before) e.before = node;
    const origin = { x: node.x, y: node.y };
    const [lx, ly] = this.localDelta(node, origin, { x: origin.x + dx, y: origin.y + dy });
    for (const i of this.targets(e, anchors.length)) anchors[i] = { ...anchors[i]!, x: anchors[i]!.x + lx, y: anchors[i]!.y + ly };
    e.moved = true;
    return this.apply(node, anchors, false);
  }

  /** The key is up: the nudges since the first become one entry. */
  commitNudge(): boolean {
    const e = this.edit;
    if (!e?.before || e.dragging) return false;
    e.before = null;
    e.moved = false;
    return this.recordCurrent();
  }

  convertActiveAnchor(kind: AnchorConversion): boolean {
    const got = this.editable();
    if (!got) return false;
    const { e, node, anchors } = got;
    const targets = this.targets(e, anchors.length);
    if (kind === "smart") {
      const smoothed = this.kernel.smoothPath(anchors, targets);
      return smoothed !== null && this.apply(node, smoothed, true);
    }
    for (const i of targets) {
      const a = anchors[i]!;
      if (kind === "corner") {
        anchors[i] = { ...a, in: null, out: null };
        continue;
      }
      const previous = anchors[i - 1] ?? (isClosedPath(anchors) ? anchors[anchors.length - 1] : undefined);
      const next = anchors[i + 1];
      const g = previous && previous !== a ? [a.x - previous.x, a.y - previous.y] : next ? [next.x - a.x, next.y - a.y] : [0, 0];
      const out: [number, number] = [g[0]! / 3, g[1]! / 3];
      anchors[i] = { ...a, in: [-out[0] || 0, -out[1] || 0], out };
    }
    return this.apply(node, anchors, true);
  }

  smoothActivePath(indices: readonly number[] = []): boolean {
    const got = this.editable();
    if (!got) return false;
    const smoothed = this.kernel.smoothPath(got.anchors, indices);
    return smoothed !== null && this.apply(got.node, smoothed, true);
  }

  simplifyActivePath(tolerance = 1): boolean {
    const got = this.editable();
    if (!got) return false;
    const simplified = this.kernel.simplifyAnchors(got.anchors, tolerance);
    if (!simplified || !this.apply(got.node, simplified, true)) return false;
    got.e.active = Math.min(got.e.active, simplified.length - 1);
    got.e.selected = [got.e.active];
    return true;
  }

  reverseActivePath(): boolean {
    const got = this.editable();
    if (!got || got.anchors.length === 0) return false;
    if (!this.apply(got.node, this.kernel.reverseAnchors(got.anchors), true)) return false;
    const n = got.anchors.length;
    got.e.active = n - 1 - got.e.active;
    got.e.selected = got.e.selected.map((i) => n - 1 - i);
    return true;
  }

  toggleCloseActivePath(): boolean {
    const got = this.editable();
    if (!got || got.anchors.length < 2) return false;
    const closed = isClosedPath(got.anchors);
    const anchors = got.anchors.map((a) => {
      const copy = { ...a };
      delete copy.close;
      return copy;
    });
    if (!closed) anchors[anchors.length - 1]!.close = true;
    return this.apply(got.node, anchors, true);
  }

  /** Breaks the path at the active anchor: a closed path opens there, an open one splits in two at an interior anchor. */
  breakActiveCurve(): boolean {
    const got = this.editable();
    if (!got) return false;
    const { e, node, anchors } = got;
    const i = e.active;
    const at = anchors[i];
    if (!at) return false;
    const plain = (p: PenAnchor): PenAnchor => ({ x: p.x, y: p.y, in: p.in, out: p.out });
    if (isClosedPath(anchors)) {
      const opened = [{ ...plain(at), in: null }, ...anchors.slice(i + 1).map(plain), ...anchors.slice(0, i).map(plain), { ...plain(at), out: null }];
      const done = this.apply(node, opened, true);
      if (done) {
        e.active = 0;
        e.selected = [0];
      }
      return done;
    }
    if (i === 0 || i === anchors.length - 1) return false;
    const done = this.splitInTwo(node, [...anchors.slice(0, i), { ...plain(at), out: null }], [{ ...plain(at), in: null }, ...anchors.slice(i + 1)]);
    if (done) {
      e.active = Math.min(e.active, i);
      e.selected = [e.active];
    }
    return done;
  }

  /** Undo, redo or the node's removal: editing ends without touching the document. */
  forget(): void {
    this.edit = null;
  }
}
