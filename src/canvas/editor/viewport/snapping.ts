import { ancestryOf } from "../../ancestry";
import { nodePageBounds } from "../../node_geometry";
import type { CanvasDocument, CanvasNode } from "../../nodes";
import type { Rect } from "../../pages";
import { effectivePage } from "../../queries";
import { nearestGridLine, nearestIsometricPoint, type Grid } from "./grid";
import type { Guide } from "./guides";

// Snapping of a box that is being moved or resized: to the grid, to the
// edges and centres of the page, of nearby nodes and of the ruler guides, and
// to equal spacing with neighbouring boxes. Tolerances are in document units
// derived from screen pixels, and a box that is already snapped holds on
// until the pointer is about 9 screen pixels away, so a snap does not flicker.

export const MIN_SNAP_TOLERANCE = 3;
export const SNAP_SCREEN_PIXELS = 5;
export const SNAP_RELEASE_SCREEN_PIXELS = 9;
/** Above this many nodes the neighbour search goes through the spatial index. */
export const INDEXED_NEIGHBOUR_THRESHOLD = 32;
export const NEIGHBOURHOOD_SCREEN_PIXELS = 1000;
/** Snap lines from a box reach this far past both boxes. */
export const SNAP_LINE_OVERHANG = 8;
export const DEFAULT_RECTANGULAR_SNAP_SIZE = 10;
export const DEFAULT_ISOMETRIC_SNAP_SIZE = 30;
export const ISOMETRIC_REACH = 1.5;
export const ISOMETRIC_ANGLE = 30;
/** Boxes further apart than this across a row do not form a row. */
export const ROW_CROSS_REACH = 100;
/** The width of the bands across the rows that partners are looked up in, and how many one box may span. */
const CROSS_BAND = 2 * ROW_CROSS_REACH;
const MAX_BANDS_SPANNED = 64;
/** Only rows that come this close to the moving box across the row are used. */
export const ROW_NEAR_BOX = 450;
export const MIN_EQUAL_GAP = 4;
/** Gaps of neighbouring pairs that differ by no more than this count as equal. */
export const EQUAL_GAP_TOLERANCE = 1.5;
/** The moving box must be this much narrower than a gap to snap to its centre. */
export const CENTRE_GAP_CLEARANCE = 8;

export interface SnapOptions {
  objects: boolean;
  guides: boolean;
  grid: boolean;
  pixel: boolean;
}

export interface GapSpan {
  start: number;
  end: number;
  /** Position across the gap (y for a horizontal gap) where the span is drawn. */
  cross: number;
  gap: number;
  label: string;
}

export type SnapGuide =
  | { type: "v"; pos: number; startY?: number; endY?: number }
  | { type: "h"; pos: number; startX?: number; endX?: number }
  /** One horizontal gap; `pos` is the middle of the span. */
  | { type: "gap_h"; x1: number; x2: number; y: number; gap: number; label: string; pos: number }
  /** One vertical gap; `pos` is the middle of the span. */
  | { type: "gap_v"; y1: number; y2: number; x: number; gap: number; label: string; pos: number }
  /** All spans of a spacing snap; `pos` is where the moving box's snapped edge lies. */
  | { type: "gap"; axis: "h" | "v"; gap: number; label: string; pos: number; spans: GapSpan[] }
  | { type: "isometric"; x: number; y: number; angle: typeof ISOMETRIC_ANGLE };

export interface SnapResult extends Rect {
  /** How far the box moved (a move) or its dragged edge moved (a resize) on each axis. */
  deltaX: number;
  deltaY: number;
  guides: SnapGuide[];
  /** A line, spacing or lattice snap holds; pass it back as `activeSnap` on the next step. */
  snapped: boolean;
}

/** Finds nodes whose boxes meet a rectangle, such as the spatial index's search. */
export type NeighbourSearch = (rect: Rect) => readonly CanvasNode[];

export interface SnapRequest {
  /** The box where the pointer puts it, in document units. */
  rect: Rect;
  zoom: number;
  doc: CanvasDocument;
  /** Nodes that move with the box; their descendants move too and are never snapped to. */
  movingIds?: Iterable<string>;
  /** A resize handle ("n", "se", "w", …); none for a move. */
  handle?: string | null;
  /** The previous step snapped. */
  activeSnap?: boolean;
  guides?: readonly Guide[];
  grid?: Grid | null;
  options?: Partial<SnapOptions>;
  /** Ctrl or Meta held during the drag: no snapping. */
  modifiers?: { ctrlKey?: boolean; metaKey?: boolean };
  /** The editor engine's snapping switch. */
  snappingEnabled?: boolean;
  /** Used instead of a scan of every node when the page has more than 32. */
  findNeighbours?: NeighbourSearch | null;
}

/** t = max(3, 5/z); an active snap holds within max(t + 1, 9/z). */
export function snapTolerance(zoom: number, active: boolean): number {
  const t = Math.max(MIN_SNAP_TOLERANCE, SNAP_SCREEN_PIXELS / zoom);
  return active ? Math.max(t + 1, SNAP_RELEASE_SCREEN_PIXELS / zoom) : t;
}

export function gapLabel(gap: number): string {
  const rounded = Math.round(gap * 100) / 100;
  return `${Object.is(rounded, -0) ? 0 : rounded}px`;
}

interface Line {
  pos: number;
  /** The box the line belongs to; ruler guides have none. */
  box: Rect | null;
}

/** What a box's arrangement across one axis looks like, so one routine serves both axes. */
export interface AxisView {
  start(r: Rect): number;
  size(r: Rect): number;
  crossStart(r: Rect): number;
  crossSize(r: Rect): number;
}

export const X_AXIS: AxisView = { start: (r) => r.x, size: (r) => r.width, crossStart: (r) => r.y, crossSize: (r) => r.height };
export const Y_AXIS: AxisView = { start: (r) => r.y, size: (r) => r.height, crossStart: (r) => r.x, crossSize: (r) => r.width };

const end = (axis: AxisView, r: Rect) => axis.start(r) + axis.size(r);

/** Where the moving box stands relative to the boxes of a spacing snap; its own spans are drawn once its final place is known. */
type MovingSpan = { after: Rect; gap: number } | { before: Rect; gap: number } | { between: [Rect, Rect]; gap: number };

interface SpacingSnap {
  gap: number;
  spans: GapSpan[];
  moving: MovingSpan;
}

interface AxisMatch {
  distance: number;
  delta: number;
  kind: "grid" | "line" | "spacing" | "isometric";
  line?: Line;
  spacing?: SpacingSnap;
}

function boxGap(axis: AxisView, a: Rect, b: Rect): number {
  return Math.max(axis.start(b) - end(axis, a), axis.start(a) - end(axis, b));
}

/** Across-the-gap position where a span between two boxes is drawn: the middle of their overlap, else between their centres. */
function crossBetween(axis: AxisView, a: Rect, b: Rect): number {
  const top = Math.max(axis.crossStart(a), axis.crossStart(b));
  const bottom = Math.min(axis.crossStart(a) + axis.crossSize(a), axis.crossStart(b) + axis.crossSize(b));
  if (bottom >= top) return (top + bottom) / 2;
  return (axis.crossStart(a) + axis.crossSize(a) / 2 + axis.crossStart(b) + axis.crossSize(b) / 2) / 2;
}

const CROSS_AXIS = new Map<AxisView, AxisView>([
  [X_AXIS, Y_AXIS],
  [Y_AXIS, X_AXIS],
]);

function span(axis: AxisView, a: Rect, b: Rect, gap: number): GapSpan {
  return { start: end(axis, a), end: axis.start(b), cross: crossBetween(axis, a, b), gap, label: gapLabel(gap) };
}

interface Pair {
  left: Rect;
  right: Rect;
  gap: number;
}

/**
 * The boxes in order along one axis. Each box pairs with the next box wholly
 * after it whose cross extent overlaps it or lies within 100 units. Partners
 * are found on demand, so only the rows near the moving box cost anything.
 */
export class Rows {
  private readonly sorted: Rect[];
  private readonly cross: AxisView;
  private readonly partners = new Map<Rect, Rect | null>();

  constructor(
    private readonly axis: AxisView,
    boxes: readonly Rect[],
  ) {
    this.cross = CROSS_AXIS.get(axis)!;
    this.sorted = axis === X_AXIS ? [...boxes].sort((a, b) => a.x - b.x) : [...boxes].sort((a, b) => a.y - b.y);
  }

  /** Index of the first box starting at or after `pos`. */
  private firstFrom(pos: number): number {
    let low = 0;
    let high = this.sorted.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (this.axis.start(this.sorted[middle]!) < pos) low = middle + 1;
      else high = middle;
    }
    return low;
  }

  partnerOf(box: Rect): Rect | null {
    const known = this.partners.get(box);
    if (known !== undefined) return known;
    const from = this.firstFrom(end(this.axis, box));
    const at = this.firstPartnerFrom(box, from);
    const partner = at < this.sorted.length ? this.sorted[at]! : null;
    this.partners.set(box, partner);
    return partner;
  }

  /**
   * The first position from `from` whose box is not `box` and lies within the cross reach of it. The
   * boxes are looked up by bands across the rows, so a box far from every other in its row does not
   * walk the rest of the axis: the answer is the first position of the plain walk, found per band.
   */
  private firstPartnerFrom(box: Rect, from: number): number {
    const cross = this.cross;
    const low = Math.floor((cross.start(box) - ROW_CROSS_REACH) / CROSS_BAND);
    const high = Math.floor((end(cross, box) + ROW_CROSS_REACH) / CROSS_BAND);
    const reaches = (j: number) => this.sorted[j] !== box && boxGap(cross, box, this.sorted[j]!) <= ROW_CROSS_REACH;
    if (!(high - low <= MAX_BANDS_SPANNED)) {
      for (let j = from; j < this.sorted.length; j++) if (reaches(j)) return j;
      return this.sorted.length;
    }
    const { bands, wide } = this.crossBands();
    let best = this.sorted.length;
    const firstIn = (list: readonly number[]) => {
      let lo = 0;
      let hi = list.length;
      while (lo < hi) {
        const middle = (lo + hi) >>> 1;
        if (list[middle]! < from) lo = middle + 1;
        else hi = middle;
      }
      for (let k = lo; k < list.length && list[k]! < best; k++) {
        if (reaches(list[k]!)) {
          best = list[k]!;
          return;
        }
      }
    };
    for (let band = low; band <= high; band++) {
      const list = bands.get(band);
      if (list) firstIn(list);
    }
    firstIn(wide);
    return best;
  }

  private bands: { bands: Map<number, number[]>; wide: number[] } | null = null;

  /** The positions of the boxes in each band across the rows, in order; boxes spanning many bands are listed apart. */
  private crossBands(): { bands: Map<number, number[]>; wide: number[] } {
    if (this.bands) return this.bands;
    const bands = new Map<number, number[]>();
    const wide: number[] = [];
    this.sorted.forEach((box, j) => {
      const first = Math.floor(this.cross.start(box) / CROSS_BAND);
      const last = Math.floor(end(this.cross, box) / CROSS_BAND);
      if (!(last - first <= MAX_BANDS_SPANNED && last >= first)) {
        wide.push(j);
        return;
      }
      for (let band = first; band <= last; band++) {
        const list = bands.get(band);
        if (list) list.push(j);
        else bands.set(band, [j]);
      }
    });
    this.bands = { bands, wide };
    return this.bands;
  }

  pairOf(left: Rect): Pair | null {
    const right = this.partnerOf(left);
    return right ? { left, right, gap: this.axis.start(right) - end(this.axis, left) } : null;
  }

  /** The pair ending at `box` with a gap equal to `gap` within 1.5, the nearest when several are. */
  equalPairBefore(box: Rect, gap: number): Pair | null {
    let best: Pair | null = null;
    for (let i = this.firstFrom(this.axis.start(box)) - 1; i >= 0; i--) {
      const left = this.sorted[i]!;
      if (end(this.axis, left) > this.axis.start(box) || boxGap(this.cross, left, box) > ROW_CROSS_REACH || this.partnerOf(left) !== box) continue;
      const pair = this.pairOf(left)!;
      if (Math.abs(pair.gap - gap) <= EQUAL_GAP_TOLERANCE && (!best || pair.gap < best.gap)) best = pair;
    }
    return best;
  }

  /** Every box in order along the axis. */
  all(): readonly Rect[] {
    return this.sorted;
  }
}

/** The spans of neighbouring pairs in the same row whose gaps equal `gap` within 1.5, the pair itself included. */
function rowSpans(axis: AxisView, rows: Rows, pair: Pair, gap: number): GapSpan[] {
  const chain: Pair[] = [pair];
  const seen = new Set<Rect>([pair.left, pair.right]);
  for (let p = rows.equalPairBefore(pair.left, gap); p && !seen.has(p.left); p = rows.equalPairBefore(p.left, gap)) {
    chain.unshift(p);
    seen.add(p.left);
  }
  for (let p = rows.pairOf(pair.right); p && !seen.has(p.right) && Math.abs(p.gap - gap) <= EQUAL_GAP_TOLERANCE; p = rows.pairOf(p.right)) {
    chain.push(p);
    seen.add(p.right);
  }
  return chain.map((p) => span(axis, p.left, p.right, p.gap));
}

/** Offers equal-spacing snaps along one axis; a match at a distance no larger than the best so far wins. */
function spacingMatch(axis: AxisView, rect: Rect, boxes: readonly Rect[], tolerance: number, best: AxisMatch | null): AxisMatch | null {
  const cross = CROSS_AXIS.get(axis)!;
  const near = (box: Rect) => boxGap(cross, box, rect) <= ROW_NEAR_BOX;
  // A pair counts when one of its boxes is near the moving box. Its other box lies within
  // 100 units of that one, so left boxes further out than `reach` cannot start such a pair,
  // and the partners of those within reach all lie within `band`: only that band is sorted.
  const largestCross = (limit: number) => boxes.reduce((largest, box) => (boxGap(cross, box, rect) <= limit ? Math.max(largest, cross.size(box)) : largest), 0);
  const reach = ROW_NEAR_BOX + ROW_CROSS_REACH + largestCross(ROW_NEAR_BOX);
  const band = reach + ROW_CROSS_REACH + largestCross(reach);
  const rows = new Rows(axis, boxes.filter((box) => boxGap(cross, box, rect) <= band));
  let result = best;
  const offer = (target: number, current: number, spacing: () => SpacingSnap) => {
    const distance = Math.abs(target - current);
    if (distance >= tolerance || distance > (result?.distance ?? Infinity)) return;
    result = { distance, delta: target - current, kind: "spacing", spacing: spacing() };
  };
  for (const box of rows.all()) {
    if (boxGap(cross, box, rect) > reach) continue;
    const pair = rows.pairOf(box);
    if (!pair || (!near(pair.left) && !near(pair.right))) continue;
    const { gap, left, right } = pair;
    if (gap > MIN_EQUAL_GAP) {
      const spans = () => rowSpans(axis, rows, pair, gap);
      offer(end(axis, right) + gap, axis.start(rect), () => ({ gap, spans: spans(), moving: { after: right, gap } }));
      offer(axis.start(left) - gap, end(axis, rect), () => ({ gap, spans: spans(), moving: { before: left, gap } }));
    }
    if (gap > axis.size(rect) + CENTRE_GAP_CLEARANCE) {
      const half = (gap - axis.size(rect)) / 2;
      offer(end(axis, left) + half, axis.start(rect), () => ({ gap: half, spans: [], moving: { between: [left, right], gap: half } }));
    }
  }
  return result;
}

/** The spans of a spacing snap with the moving box at its final place, in order along the axis. */
function spacingSpans(axis: AxisView, snap: SpacingSnap, final: Rect): GapSpan[] {
  const moving = snap.moving;
  if ("after" in moving) return [...snap.spans, span(axis, moving.after, final, moving.gap)];
  if ("before" in moving) return [span(axis, final, moving.before, moving.gap), ...snap.spans];
  return [span(axis, moving.between[0], final, moving.gap), span(axis, final, moving.between[1], moving.gap)];
}

function spacingGuides(axis: AxisView, snap: SpacingSnap, final: Rect): SnapGuide[] {
  const snappedEdge = "before" in snap.moving ? end(axis, final) : axis.start(final);
  const spans = spacingSpans(axis, snap, final);
  const horizontal = axis === X_AXIS;
  const label = gapLabel(snap.gap);
  const each: SnapGuide[] = spans.map((s) =>
    horizontal
      ? { type: "gap_h", x1: s.start, x2: s.end, y: s.cross, gap: s.gap, label: s.label, pos: (s.start + s.end) / 2 }
      : { type: "gap_v", y1: s.start, y2: s.end, x: s.cross, gap: s.gap, label: s.label, pos: (s.start + s.end) / 2 },
  );
  return [...each, { type: "gap", axis: horizontal ? "h" : "v", gap: snap.gap, label, pos: snappedEdge, spans }];
}

function lineGuide(axis: AxisView, line: Line, final: Rect): SnapGuide {
  if (axis === X_AXIS) {
    if (!line.box) return { type: "v", pos: line.pos };
    return {
      type: "v",
      pos: line.pos,
      startY: Math.min(final.y, line.box.y) - SNAP_LINE_OVERHANG,
      endY: Math.max(final.y + final.height, line.box.y + line.box.height) + SNAP_LINE_OVERHANG,
    };
  }
  if (!line.box) return { type: "h", pos: line.pos };
  return {
    type: "h",
    pos: line.pos,
    startX: Math.min(final.x, line.box.x) - SNAP_LINE_OVERHANG,
    endX: Math.max(final.x + final.width, line.box.x + line.box.width) + SNAP_LINE_OVERHANG,
  };
}

const isFiniteRect = (r: Rect) => [r.x, r.y, r.width, r.height].every(Number.isFinite) && r.width >= 0 && r.height >= 0;

const meets = (a: Rect, b: Rect) => a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;

/** The boxes of visible, unmoved nodes that meet the window around the moving box. */
function neighbourBoxes(doc: CanvasDocument, window: Rect, movingIds: ReadonlySet<string>, findNeighbours: NeighbourSearch | null | undefined): Rect[] {
  const ancestry = ancestryOf(doc.nodes);
  const candidates = findNeighbours && doc.nodes.length > INDEXED_NEIGHBOUR_THRESHOLD ? findNeighbours(window) : doc.nodes;
  const moves = new Map<string, boolean>();
  const movesWithBox = (node: CanvasNode): boolean => {
    const chain: string[] = [];
    let current: CanvasNode | undefined = node;
    let result = false;
    while (current) {
      const known = moves.get(current.id);
      if (known !== undefined) {
        result = known;
        break;
      }
      if (movingIds.has(current.id)) {
        result = true;
        break;
      }
      if (chain.includes(current.id)) break;
      chain.push(current.id);
      current = typeof current.parentId === "string" ? ancestry.byId.get(current.parentId) : undefined;
    }
    for (const id of chain) moves.set(id, result);
    return result;
  };
  const boxes: Rect[] = [];
  for (const node of candidates) {
    if (node.visible === false || movesWithBox(node)) continue;
    const flags = ancestry.flags(node);
    if (flags.hidden || flags.inBoolean) continue;
    const box = nodePageBounds(node);
    if (isFiniteRect(box) && meets(box, window)) boxes.push(box);
  }
  return boxes;
}

// A gesture passes the same set of thousands of moving ids on every pointer move: used as it is, never copied.
function idSet(ids: Iterable<string> | undefined): ReadonlySet<string> {
  return ids instanceof Set ? ids : new Set(ids ?? []);
}

function threeLines(axis: AxisView, box: Rect): Line[] {
  return [axis.start(box), axis.start(box) + axis.size(box) / 2, end(axis, box)].map((pos) => ({ pos, box }));
}

/** Which edges a handle drags: "w"/"e" on x, "n"/"s" on y. */
function handleEdges(handle: string): { x: "start" | "end" | null; y: "start" | "end" | null } {
  return {
    x: handle.includes("w") ? "start" : handle.includes("e") ? "end" : null,
    y: handle.includes("n") ? "start" : handle.includes("s") ? "end" : null,
  };
}

function unsnapped(rect: Rect): SnapResult {
  return { x: rect.x, y: rect.y, width: rect.width, height: rect.height, deltaX: 0, deltaY: 0, guides: [], snapped: false };
}

/**
 * Snaps a moved or resized box. Holding Ctrl or Meta, or the editor's
 * snapping switch being off, leaves the box as it is.
 */
export function snapBox(request: SnapRequest): SnapResult {
  const { rect, zoom, doc } = request;
  if (request.modifiers?.ctrlKey || request.modifiers?.metaKey || request.snappingEnabled === false) return unsnapped(rect);
  if (!(zoom > 0) || !Number.isFinite(zoom) || !isFiniteRect(rect)) return unsnapped(rect);
  const options: SnapOptions = { objects: true, guides: true, grid: false, pixel: false, ...request.options };
  const tolerance = snapTolerance(zoom, request.activeSnap === true);
  const edges = request.handle ? handleEdges(request.handle) : null;
  const isMove = edges === null;

  const xLines: Line[] = [];
  const yLines: Line[] = [];
  let boxes: Rect[] = [];
  if (options.objects) {
    const page = effectivePage(doc);
    if (isFiniteRect(page)) {
      xLines.push(...threeLines(X_AXIS, page));
      yLines.push(...threeLines(Y_AXIS, page));
    }
    const reach = Math.max(3 * rect.width, 3 * rect.height, NEIGHBOURHOOD_SCREEN_PIXELS / zoom);
    const window = { x: rect.x - reach, y: rect.y - reach, width: rect.width + 2 * reach, height: rect.height + 2 * reach };
    boxes = neighbourBoxes(doc, window, idSet(request.movingIds), request.findNeighbours);
    for (const box of boxes) {
      xLines.push(...threeLines(X_AXIS, box));
      yLines.push(...threeLines(Y_AXIS, box));
    }
  }
  if (options.guides) {
    for (const guide of request.guides ?? []) {
      if (!Number.isFinite(guide.pos)) continue;
      (guide.type === "v" ? xLines : yLines).push({ pos: guide.pos, box: null });
    }
  }

  // The positions on each axis that may snap: the dragged edge of a resize, or start, centre and end of a move.
  const tested = (axis: AxisView, edge: "start" | "end" | null): number[] => {
    if (isMove) return [axis.start(rect), axis.start(rect) + axis.size(rect) / 2, end(axis, rect)];
    if (edge === null) return [];
    return [edge === "start" ? axis.start(rect) : end(axis, rect)];
  };
  const xTested = tested(X_AXIS, edges?.x ?? null);
  const yTested = tested(Y_AXIS, edges?.y ?? null);

  let bestX: AxisMatch | null = null;
  let bestY: AxisMatch | null = null;
  let isometric: { x: number; y: number } | null = null;

  const grid = request.grid;
  if (options.grid) {
    if (grid?.type === "isometric") {
      const size = grid.size > 0 ? grid.size : DEFAULT_ISOMETRIC_SNAP_SIZE;
      const corner = {
        x: edges?.x === "end" ? rect.x + rect.width : rect.x,
        y: edges?.y === "end" ? rect.y + rect.height : rect.y,
      };
      const point = nearestIsometricPoint(corner.x, corner.y, size);
      if (Math.hypot(point.x - corner.x, point.y - corner.y) < ISOMETRIC_REACH * tolerance) {
        isometric = point;
        if (xTested.length > 0) bestX = { distance: Math.abs(point.x - corner.x), delta: point.x - corner.x, kind: "isometric" };
        if (yTested.length > 0) bestY = { distance: Math.abs(point.y - corner.y), delta: point.y - corner.y, kind: "isometric" };
      }
    } else {
      const size = grid && grid.size > 0 ? grid.size : DEFAULT_RECTANGULAR_SNAP_SIZE;
      const nearest = (positions: number[]): AxisMatch | null => {
        let match: AxisMatch | null = null;
        for (const pos of positions) {
          const delta = nearestGridLine(pos, size) - pos;
          if (Math.abs(delta) < (match?.distance ?? Infinity)) match = { distance: Math.abs(delta), delta, kind: "grid" };
        }
        return match;
      };
      bestX = nearest(xTested);
      bestY = nearest(yTested);
    }
  }

  const lineMatch = (lines: readonly Line[], positions: readonly number[], best: AxisMatch | null): AxisMatch | null => {
    let match = best;
    for (const line of lines) {
      for (const pos of positions) {
        const distance = Math.abs(line.pos - pos);
        if (distance < tolerance && distance < (match?.distance ?? Infinity)) match = { distance, delta: line.pos - pos, kind: "line", line };
      }
    }
    return match;
  };
  bestX = lineMatch(xLines, xTested, bestX);
  bestY = lineMatch(yLines, yTested, bestY);

  if (isMove && boxes.length >= 2) {
    bestX = spacingMatch(X_AXIS, rect, boxes, tolerance, bestX);
    bestY = spacingMatch(Y_AXIS, rect, boxes, tolerance, bestY);
  }

  let { x, y, width, height } = rect;
  const dx = bestX?.delta ?? 0;
  const dy = bestY?.delta ?? 0;
  if (isMove) {
    x += dx;
    y += dy;
  } else {
    if (edges?.x === "start") {
      x += dx;
      width -= dx;
    } else if (edges?.x === "end") width += dx;
    if (edges?.y === "start") {
      y += dy;
      height -= dy;
    } else if (edges?.y === "end") height += dy;
  }
  if (options.pixel) {
    x = Math.round(x);
    y = Math.round(y);
    width = Math.round(width);
    height = Math.round(height);
  }
  const final = { x, y, width, height };
  const movedBy = (axis: AxisView, edge: "start" | "end" | null): number => {
    if (isMove || edge === "start") return axis.start(final) - axis.start(rect);
    if (edge === "end") return end(axis, final) - end(axis, rect);
    return 0;
  };

  const guides: SnapGuide[] = [];
  if (isometric && (bestX?.kind === "isometric" || bestY?.kind === "isometric")) {
    guides.push({ type: "isometric", x: isometric.x, y: isometric.y, angle: ISOMETRIC_ANGLE });
  }
  if (bestX?.kind === "line" && bestX.line) guides.push(lineGuide(X_AXIS, bestX.line, final));
  if (bestX?.kind === "spacing" && bestX.spacing) guides.push(...spacingGuides(X_AXIS, bestX.spacing, final));
  if (bestY?.kind === "spacing" && bestY.spacing) guides.push(...spacingGuides(Y_AXIS, bestY.spacing, final));
  if (bestY?.kind === "line" && bestY.line) guides.push(lineGuide(Y_AXIS, bestY.line, final));

  const holds = (match: AxisMatch | null) => match !== null && match.kind !== "grid";
  return {
    ...final,
    deltaX: movedBy(X_AXIS, edges?.x ?? null),
    deltaY: movedBy(Y_AXIS, edges?.y ?? null),
    guides,
    snapped: holds(bestX) || holds(bestY),
  };
}
