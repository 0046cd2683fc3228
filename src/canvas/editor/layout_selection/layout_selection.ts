// Align and distribute: the selected units are moved (never resized) by their
// visual bounds, in one history entry. The layout functions are pure: items in,
// moves out; `layoutSelection` reads the selection and applies the moves to
// each unit and its movable descendants.

import { ancestryOf } from "../../ancestry";
import { nodePageBounds } from "../../node_geometry";
import type { CanvasDocument, CanvasNode } from "../../nodes";
import { isContainerNode, isFrameNode } from "../../queries";
import type { EditorEngine } from "../editor_engine";

/** A unit's visual bounds; `order` is its place in the selection. */
export interface LayoutItem {
  readonly id: string;
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
  readonly order?: number;
}

export interface LayoutMove {
  readonly id: string;
  readonly x: number;
  readonly y: number;
}

export interface LayoutBox {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

export type AlignKind = "left" | "center" | "right" | "top" | "middle" | "bottom";
export type LayoutAxis = "horizontal" | "vertical";
export const ALIGN_KINDS: readonly AlignKind[] = ["left", "center", "right", "top", "middle", "bottom"];

export type LayoutFunction<A> = (items: readonly LayoutItem[], argument: A, parentBox: LayoutBox | null) => LayoutMove[];

const TIE = 1e-4;

// Position and size along an axis.
const startOf = (item: LayoutItem, axis: LayoutAxis) => (axis === "horizontal" ? item.x : item.y);
const sizeOf = (item: LayoutItem, axis: LayoutAxis) => (axis === "horizontal" ? item.w : item.h);
const placedAt = (item: LayoutItem, axis: LayoutAxis, at: number): LayoutMove => (axis === "horizontal" ? { id: item.id, x: at, y: item.y } : { id: item.id, x: item.x, y: at });

// ---- the layout functions ------------------------------------------------------

/** Aligns several items to one another, or one item to its parent box (without one it stays). */
export function align(items: readonly LayoutItem[], kind: AlignKind, parentBox: LayoutBox | null = null): LayoutMove[] {
  if (!ALIGN_KINDS.includes(kind) || items.length === 0) return [];
  let box: LayoutBox;
  if (items.length === 1) {
    if (!parentBox) return [];
    box = parentBox;
  } else {
    let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
    for (const item of items) {
      minX = Math.min(minX, item.x);
      minY = Math.min(minY, item.y);
      maxX = Math.max(maxX, item.x + item.w);
      maxY = Math.max(maxY, item.y + item.h);
    }
    box = { x: minX, y: minY, width: maxX - minX, height: maxY - minY };
  }
  const one = items.length === 1;
  return items.map((item) => {
    switch (kind) {
      case "left": return { id: item.id, x: box.x, y: item.y };
      case "right": return { id: item.id, x: box.x + box.width - item.w, y: item.y };
      case "center": return { id: item.id, x: one ? Math.round(box.x + (box.width - item.w) / 2) : Math.round(box.x + box.width / 2 - item.w / 2), y: item.y };
      case "top": return { id: item.id, x: item.x, y: box.y };
      case "bottom": return { id: item.id, x: item.x, y: box.y + box.height - item.h };
      case "middle": return { id: item.id, x: item.x, y: one ? Math.round(box.y + (box.height - item.h) / 2) : Math.round(box.y + box.height / 2 - item.h / 2) };
    }
  });
}

// The items' indices sorted by the keys in turn (values within the tie tolerance count as
// equal), then by selection order; each key is read once per item.
function sortedOrder(items: readonly LayoutItem[], ...keys: ((item: LayoutItem) => number)[]): Uint32Array {
  const n = items.length;
  const values = keys.map((key) => {
    const v = new Float64Array(n);
    for (let i = 0; i < n; i++) v[i] = key(items[i]!);
    return v;
  });
  const primary = values[0]!;
  const compare = (a: number, b: number) => {
    const d = primary[a]! - primary[b]!;
    if (d > TIE || d < -TIE) return d;
    for (let k = 1; k < values.length; k++) {
      const e = values[k]![a]! - values[k]![b]!;
      if (e > TIE || e < -TIE) return e;
    }
    return (items[a]!.order ?? 0) - (items[b]!.order ?? 0);
  };
  return exactOrder(values, compare) ?? Uint32Array.from({ length: n }, (_, i) => i).sort(compare);
}

function sortedBy(items: readonly LayoutItem[], ...keys: ((item: LayoutItem) => number)[]): LayoutItem[] {
  return Array.from(sortedOrder(items, ...keys), (i) => items[i]!);
}

// Where each move a layout function made came from: its item's index in the items it was given,
// so that applying the moves needs no lookup by id. Kept beside the move list, not in its objects.
const movedItemIndices = new WeakMap<readonly LayoutMove[], Uint32Array>();

function withItemIndices(moves: LayoutMove[], indices: Uint32Array): LayoutMove[] {
  movedItemIndices.set(moves, indices);
  return moves;
}

// Where no two different values of a key lie within the tie tolerance, the tolerant order is the
// exact one: the indices are radix-sorted by the first key (equal values keep their input order)
// and only runs of an equal first key are compared in full. Null when a key has a near tie or a
// value that is not finite, or there are more than two keys; the caller then sorts by comparison.
// Each run is checked to lie more than the tolerance above the one before, so an order that is not
// increasing could never be returned.
function exactOrder(values: readonly Float64Array[], compare: (a: number, b: number) => number): Uint32Array | null {
  if (values.length > 2) return null;
  const primary = values[0]!;
  const secondary = values[1];
  for (const v of values) for (let i = 0; i < v.length; i++) if (!Number.isFinite(v[i]!)) return null;
  // Runs are sorted in place: each lies wholly before the values still to be read.
  const order = smallIntegerOrder(primary) ?? radixOrder(primary);
  for (let start = 0; start < order.length; ) {
    const value = primary[order[start]!]!;
    let end = start + 1;
    while (end < order.length && primary[order[end]!] === value) end++;
    if (end < order.length) {
      const gap = primary[order[end]!]! - value;
      if (gap <= TIE) return null;
    }
    if (end - start > 1 && !sortRun(order, start, end, compare, secondary)) return null;
    start = end;
  }
  return order;
}

// Sorts out[start, end) by the comparison (by insertion when short); false when the second key
// has a near tie there, which shows as neighbours whose values differ by no more than the tolerance.
function sortRun(out: Uint32Array, start: number, end: number, compare: (a: number, b: number) => number, secondary: Float64Array | undefined): boolean {
  if (end - start <= 16) {
    for (let k = start + 1; k < end; k++) {
      const index = out[k]!;
      let j = k - 1;
      while (j >= start && compare(out[j]!, index) > 0) {
        out[j + 1] = out[j]!;
        j--;
      }
      out[j + 1] = index;
    }
  } else {
    const run = out.slice(start, end).sort(compare);
    for (let k = 0; k < run.length; k++) out[start + k] = run[k]!;
  }
  if (!secondary) return true;
  for (let k = start + 1; k < end; k++) {
    const d = secondary[out[k]!]! - secondary[out[k - 1]!]!;
    if (d !== 0 && d <= TIE) return false;
  }
  return true;
}

// Most positions are whole numbers over a span not much wider than their count: then one counting
// pass by value orders the indices (equal values, 0 and -0 alike, in input order). Null otherwise.
function smallIntegerOrder(values: Float64Array): Uint32Array | null {
  const n = values.length;
  if (n === 0) return null;
  let min = values[0]!;
  let max = min;
  for (let i = 0; i < n; i++) {
    const v = values[i]!;
    if ((v | 0) !== v) return null;
    if (v < min) min = v;
    else if (v > max) max = v;
  }
  const span = max - min + 1;
  if (span > 4 * n + 1024) return null;
  const starts = new Uint32Array(span + 1);
  for (let i = 0; i < n; i++) starts[values[i]! - min + 1]! += 1;
  for (let d = 1; d <= span; d++) starts[d]! += starts[d - 1]!;
  const order = new Uint32Array(n);
  for (let i = 0; i < n; i++) order[starts[values[i]! - min]!++] = i;
  return order;
}

const DIGIT_BITS = 11;
const DIGITS = 1 << DIGIT_BITS;

// Indices ordered by finite value, equal values (0 and -0 alike) in input order: a least-significant-digit
// radix sort over each value's 64 bits, turned so that their unsigned order is the numeric order.
function radixOrder(values: Float64Array): Uint32Array {
  const n = values.length;
  const bits = new Float64Array(n);
  for (let i = 0; i < n; i++) bits[i] = values[i] === 0 ? 0 : values[i]!;
  const words = new Uint32Array(bits.buffer);
  for (let i = 0; i < n; i++) {
    const hi = words[2 * i + 1]!;
    if (hi >= 0x80000000) {
      words[2 * i + 1] = ~hi >>> 0;
      words[2 * i] = ~words[2 * i]! >>> 0;
    } else words[2 * i + 1] = hi + 0x80000000;
  }
  const digit = (i: number, shift: number) => {
    const lo = words[2 * i]!;
    const hi = words[2 * i + 1]!;
    if (shift >= 32) return (hi >>> (shift - 32)) & (DIGITS - 1);
    if (shift + DIGIT_BITS <= 32) return (lo >>> shift) & (DIGITS - 1);
    return ((lo >>> shift) | (hi << (32 - shift))) & (DIGITS - 1);
  };
  let order = new Uint32Array(n);
  for (let i = 0; i < n; i++) order[i] = i;
  let next = new Uint32Array(n);
  const counts = new Uint32Array(DIGITS);
  for (let shift = 0; shift < 64; shift += DIGIT_BITS) {
    counts.fill(0);
    for (let i = 0; i < n; i++) counts[digit(i, shift)]! += 1;
    // A digit every value shares moves nothing.
    if (counts[digit(0, shift)] === n) continue;
    let sum = 0;
    for (let d = 0; d < DIGITS; d++) {
      const c = counts[d]!;
      counts[d] = sum;
      sum += c;
    }
    for (let i = 0; i < n; i++) {
      const index = order[i]!;
      next[counts[digit(index, shift)]!++] = index;
    }
    [order, next] = [next, order];
  }
  return order;
}

const centreOf = (item: LayoutItem, axis: LayoutAxis) => startOf(item, axis) + sizeOf(item, axis) / 2;

/** Three or more items: the first and last centres stay, the others are spaced evenly between them. */
export function distributeCentres(items: readonly LayoutItem[], axis: LayoutAxis): LayoutMove[] {
  if (items.length < 3) return [];
  const order = sortedOrder(items, (i) => centreOf(i, axis), (i) => startOf(i, axis));
  const last = order.length - 1;
  const first = centreOf(items[order[0]!]!, axis);
  const step = (centreOf(items[order[last]!]!, axis) - first) / last;
  const moves: LayoutMove[] = [];
  for (let k = 1; k < last; k++) {
    const item = items[order[k]!]!;
    moves.push(placedAt(item, axis, Math.round(first + k * step - sizeOf(item, axis) / 2)));
  }
  return withItemIndices(moves, order.subarray(1, last));
}

/**
 * Without a gap (three or more items): the first and last stay and the free
 * space is shared evenly between them. With a gap (two or more): the first
 * stays and each next one follows the previous by the gap.
 */
export function distributeSpacing(items: readonly LayoutItem[], options: { axis: LayoutAxis; gap?: number | null }): LayoutMove[] {
  const { axis } = options;
  const fixed = typeof options.gap === "number" && Number.isFinite(options.gap);
  if (items.length < (fixed ? 2 : 3)) return [];
  const order = sortedOrder(items, (i) => startOf(i, axis), (i) => centreOf(i, axis));
  const n = order.length;
  const start = startOf(items[order[0]!]!, axis);
  let gap: number;
  if (fixed) gap = options.gap as number;
  else {
    let sizes = 0;
    for (let k = 0; k < n - 1; k++) sizes += sizeOf(items[order[k]!]!, axis);
    gap = (startOf(items[order[n - 1]!]!, axis) - start - sizes) / (n - 1);
  }
  const moves: LayoutMove[] = [];
  let before = 0;
  const last = fixed ? n : n - 1;
  for (let k = 0; k < n; k++) {
    const item = items[order[k]!]!;
    if (k > 0 && k < last) moves.push(placedAt(item, axis, Math.round(start + before + k * gap)));
    before += sizeOf(item, axis);
  }
  return withItemIndices(moves, order.subarray(1, last));
}

export interface SpacingInfo {
  avgGap: number;
  minGap: number;
  maxGap: number;
  isEquidistant: boolean;
  dominantAxis: LayoutAxis;
  axis: LayoutAxis;
}

// A whole number when within 1e-4 of one, else one decimal.
const tidy = (value: number) => (Math.abs(value - Math.round(value)) <= TIE ? Math.round(value) : Math.round(value * 10) / 10);

/** The gaps between consecutive items along the axis (by default the longer side of their union); null below two items. */
export function spacingInfo(items: readonly LayoutItem[], axis?: LayoutAxis): SpacingInfo | null {
  if (items.length < 2) return null;
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  for (const item of items) {
    minX = Math.min(minX, item.x);
    minY = Math.min(minY, item.y);
    maxX = Math.max(maxX, item.x + item.w);
    maxY = Math.max(maxY, item.y + item.h);
  }
  const dominantAxis: LayoutAxis = maxX - minX >= maxY - minY ? "horizontal" : "vertical";
  const used = axis ?? dominantAxis;
  const sorted = sortedBy(items, (i) => startOf(i, used));
  const gaps = sorted.slice(1).map((item, k) => startOf(item, used) - (startOf(sorted[k]!, used) + sizeOf(sorted[k]!, used)));
  const min = Math.min(...gaps);
  const max = Math.max(...gaps);
  return {
    avgGap: tidy(gaps.reduce((s, g) => s + g, 0) / gaps.length),
    minGap: tidy(min),
    maxGap: tidy(max),
    isEquidistant: max - min <= 1,
    dominantAxis,
    axis: used,
  };
}

/** The axis the gap field works along: the larger spread of the items' centres. */
export function gapAxisOf(items: readonly LayoutItem[]): LayoutAxis {
  const xs = items.map((i) => i.x + i.w / 2);
  const ys = items.map((i) => i.y + i.h / 2);
  const spread = (v: number[]) => (v.length === 0 ? 0 : Math.max(...v) - Math.min(...v));
  return spread(xs) >= spread(ys) ? "horizontal" : "vertical";
}

// ---- the selection -------------------------------------------------------------

const movable = (node: CanvasNode) => node.locked !== true && node.lockPosition !== true;

// An unturned plain box is its own visual bounds, which spares the general transform for the common case.
const isPlainBox = (node: CanvasNode) =>
  !node.rotation && !node.shear && node.flipH !== true && node.flipV !== true && node.width >= 0 && node.height >= 0 &&
  node.perspectiveQuad == null && node.perspectiveCorners == null && node.warpMesh == null;

function visualBounds(node: CanvasNode): LayoutBox {
  return isPlainBox(node) ? { x: node.x, y: node.y, width: node.width, height: node.height } : nodePageBounds(node);
}

/** The selected units without a position lock, in selection order. */
export function movableUnits(engine: EditorEngine): CanvasNode[] {
  const nodes = engine.getDocument().nodes;
  return movableUnitsIn(engine, nodes, ancestryOf(nodes).byId);
}

// Top-level nodes stand for themselves (most selections); a selection reaching
// inside a container goes through the editor's unit rules. The editor's
// selection never lists an id twice. A selection made in page order (a marquee,
// select all) is met by a cursor along the page, the rest by id.
function movableUnitsIn(engine: EditorEngine, nodes: readonly CanvasNode[], byId: ReadonlyMap<string, CanvasNode>): CanvasNode[] {
  const units: CanvasNode[] = [];
  let cursor = 0;
  let inPageOrder = true;
  for (const id of engine.getSelectedIds()) {
    let node: CanvasNode | undefined;
    while (cursor < nodes.length && nodes[cursor]!.id !== id) cursor++;
    if (cursor < nodes.length) node = nodes[cursor++];
    else {
      inPageOrder = false;
      node = byId.get(id);
    }
    if (!node) continue;
    if (typeof node.parentId === "string") return movableOf(engine.selectionUnits(), byId);
    if (movable(node)) units.push(node);
  }
  if (inPageOrder) unitsInPageOrder.add(units);
  return units;
}

// Unit lists whose every unit was met by the cursor, so they stand in page order.
const unitsInPageOrder = new WeakSet<readonly CanvasNode[]>();

// The node each item of `selectionItems` stands for, kept beside the item list.
const itemNodes = new WeakMap<readonly LayoutItem[], { nodes: readonly CanvasNode[]; inPageOrder: boolean }>();

function movableOf(ids: readonly string[], byId: ReadonlyMap<string, CanvasNode>): CanvasNode[] {
  const units: CanvasNode[] = [];
  for (const id of ids) {
    const node = byId.get(id);
    if (node && movable(node)) units.push(node);
  }
  return units;
}

/** The selected units without a position lock, as layout items (selection order kept). */
export function selectionItems(engine: EditorEngine): LayoutItem[] {
  const nodes = engine.getDocument().nodes;
  const { byId, childrenByParent } = ancestryOf(nodes);
  const units = movableUnitsIn(engine, nodes, byId);
  const items: LayoutItem[] = [];
  const itemUnits: CanvasNode[] = [];
  for (let order = 0; order < units.length; order++) {
    const node = units[order]!;
    if (isPlainBox(node) && !isContainerNode(node)) {
      items.push({ id: node.id, x: node.x, y: node.y, w: node.width, h: node.height, order });
      itemUnits.push(node);
      continue;
    }
    const box = isContainerNode(node) && !isFrameNode(node) ? containedBounds(node, childrenByParent) : visualBounds(node);
    if (!box) continue;
    items.push({ id: node.id, x: box.x, y: box.y, w: box.width, h: box.height, order });
    itemUnits.push(node);
  }
  itemNodes.set(items, { nodes: itemUnits, inPageOrder: unitsInPageOrder.has(units) });
  return items;
}

// A group or boolean stands for the union of its non-container descendants' bounds.
function containedBounds(node: CanvasNode, childrenByParent: ReadonlyMap<string, readonly CanvasNode[]>): LayoutBox | null {
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  const stack = [...(childrenByParent.get(node.id) ?? [])];
  const seen = new Set<string>([node.id]);
  while (stack.length > 0) {
    const child = stack.pop()!;
    if (seen.has(child.id)) continue;
    seen.add(child.id);
    if (isContainerNode(child) && !isFrameNode(child)) {
      stack.push(...(childrenByParent.get(child.id) ?? []));
      continue;
    }
    const b = visualBounds(child);
    minX = Math.min(minX, b.x);
    minY = Math.min(minY, b.y);
    maxX = Math.max(maxX, b.x + b.width);
    maxY = Math.max(maxY, b.y + b.height);
  }
  return minX === Infinity ? null : { x: minX, y: minY, width: maxX - minX, height: maxY - minY };
}

/** The box one unit aligns to: its parent's, or null on the page (one top-level unit does not move). */
function parentBoxOf(doc: CanvasDocument, ids: readonly { id: string }[]): LayoutBox | null {
  if (ids.length !== 1) return null;
  const { byId } = ancestryOf(doc.nodes);
  const node = byId.get(ids[0]!.id);
  const parent = node && typeof node.parentId === "string" ? byId.get(node.parentId) : undefined;
  return parent ? { x: parent.x, y: parent.y, width: parent.width, height: parent.height } : null;
}

/** Whether the selection can be aligned: two or more movable units, or one inside a parent. */
export function canAlignSelection(engine: EditorEngine): boolean {
  const units = movableUnits(engine);
  return units.length >= 2 || parentBoxOf(engine.getDocument(), units) !== null;
}

/**
 * Runs a layout function on the selection and moves each moved unit, with its
 * descendants that are not locked, position-locked or in a locked group, by
 * the unit's change; one `editor.layout.selection` entry when anything moved.
 */
export function layoutSelection<A>(engine: EditorEngine, layoutFunction: LayoutFunction<A>, argument: A): boolean {
  const doc = engine.getDocument();
  const items = selectionItems(engine);
  if (items.length === 0) return false;
  // Each unit's change is kept by its place in the items; no object or map entry per moved unit.
  const count = items.length;
  const dx = new Float64Array(count);
  const dy = new Float64Array(count);
  const shifted = new Uint8Array(count);
  let byId: Map<string, number> | null = null;
  const indexOf = (id: string) => {
    if (!byId) {
      byId = new Map();
      for (let k = 0; k < count; k++) byId.set(items[k]!.id, k);
    }
    return byId.get(id);
  };
  const unitShifted = (id: string) => {
    const k = indexOf(id);
    return k !== undefined && shifted[k] === 1;
  };
  const { childrenByParent } = ancestryOf(doc.nodes);
  // Each unit's change reaches down its subtree; a locked node keeps its place and so does all it holds.
  const carried = new Map<string, { dx: number; dy: number }>();
  let anyMoved = false;
  const moves = layoutFunction(items, argument, parentBoxOf(doc, items));
  const places = movedItemIndices.get(moves);
  for (let i = 0; i < moves.length; i++) {
    const move = moves[i]!;
    // A move is matched to its item by the place its function recorded, by its own place when the
    // function keeps the items' order (align), else by id.
    const recorded = places?.[i];
    const k = recorded !== undefined && items[recorded]?.id === move.id ? recorded : items[i]?.id === move.id ? i : indexOf(move.id);
    if (k === undefined) continue;
    const item = items[k]!;
    const shiftX = move.x - item.x;
    const shiftY = move.y - item.y;
    if (shiftX === 0 && shiftY === 0) continue;
    dx[k] = shiftX;
    dy[k] = shiftY;
    shifted[k] = 1;
    anyMoved = true;
    // A page without containers has no children to look up.
    const children = childrenByParent.size > 0 ? childrenByParent.get(move.id) : undefined;
    if (!children) continue;
    const shift = { dx: shiftX, dy: shiftY };
    const stack = [...children];
    // A parent cycle in a damaged file must not keep the walk going.
    const seen = new Set<string>([move.id]);
    while (stack.length > 0) {
      const child = stack.pop()!;
      if (seen.has(child.id) || carried.has(child.id) || unitShifted(child.id) || child.locked === true) continue;
      seen.add(child.id);
      if (child.lockPosition !== true) carried.set(child.id, shift);
      const grandchildren = childrenByParent.get(child.id);
      if (grandchildren) stack.push(...grandchildren);
    }
  }
  if (!anyMoved && carried.size === 0) return false;
  // Patches in page order: the editor merges them in one walk and knows the page keeps its node ids.
  // A unit's own change wins over one it was carried by. Units selected in page order (a marquee,
  // select all) are met by a cursor along the items; otherwise they are looked up by id.
  const patches: { id: string; x: number; y: number }[] = [];
  const patchAll = (unitAt: (node: CanvasNode) => number | undefined) => {
    for (const n of doc.nodes) {
      const k = unitAt(n);
      if (k !== undefined && shifted[k] === 1) patches.push({ id: n.id, x: n.x + dx[k]!, y: n.y + dy[k]! });
      else if (carried.size > 0) {
        const shift = carried.get(n.id);
        if (shift) patches.push({ id: n.id, x: n.x + shift.dx, y: n.y + shift.dy });
      }
    }
  };
  const units = itemNodes.get(items);
  if (carried.size === 0 && units?.inPageOrder === true) {
    // Only units move and they stand in page order: their patches need no walk along the page.
    for (let k = 0; k < count; k++) {
      if (shifted[k] !== 1) continue;
      const n = units.nodes[k]!;
      patches.push({ id: n.id, x: n.x + dx[k]!, y: n.y + dy[k]! });
    }
  } else {
    let cursor = 0;
    patchAll((n) => (cursor < count && items[cursor]!.id === n.id ? cursor++ : undefined));
    if (cursor < count) {
      patches.length = 0;
      patchAll((n) => indexOf(n.id));
    }
  }
  return engine.runAction("editor.layout.selection", () => engine.updateNodes(patches));
}
