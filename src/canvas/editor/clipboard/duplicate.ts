import { ancestryOf } from "../../ancestry";
import { freezeDeep } from "../../immutability";
import type { CanvasDocument, CanvasNode } from "../../nodes";
import { normalizeNodeTransform } from "../../node_geometry";
import { isFiniteNumber, isPlainRecord, type UnknownRecord } from "../../records";
import { selectedGroupOf } from "../selection/click_units";
import {
  copySetNodes,
  freshIds,
  indexById,
  movesWithHost,
  parentsWithinSet,
  regionsLast,
  relinkedCopy,
  rootsWithinSet,
  translateRecord,
  withInsertions,
  withSoundClips,
} from "./node_copies";

// Duplicate, repeating the last transform: duplicate, move (or turn, or
// resize) the copy, duplicate again, and each further copy takes the same
// step, so a row or a fan of copies takes one gesture and repeated presses.

export interface DuplicateGeometry {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
  readonly rotation: number;
}

export interface DuplicateDelta {
  readonly dx: number;
  readonly dy: number;
  readonly drot: number;
  readonly scaleX: number;
  readonly scaleY: number;
}

/** What the last duplicate made: the units it selected, their geometry when made, and the step it took. */
export interface DuplicateMemory {
  readonly ids: readonly string[];
  readonly initial: Readonly<Record<string, DuplicateGeometry>>;
  readonly delta: DuplicateDelta;
}

export const NO_DELTA: DuplicateDelta = Object.freeze({ dx: 0, dy: 0, drot: 0, scaleX: 1, scaleY: 1 });

/** Differences at or below this are read as no change. */
export const DELTA_EPSILON = 0.001;

export interface DuplicateSelection {
  readonly selectedIds: readonly string[];
  readonly selectedGroupId: string | null;
}

export interface DuplicateResult {
  readonly doc: CanvasDocument;
  /** Every copy, in document order: the new selection unless a group unit is selected. */
  readonly newIds: string[];
  readonly memory: DuplicateMemory;
  /** The copy of the selected group, to be selected as a group unit; null for a plain selection. */
  readonly asGroupUnit: string | null;
}

function geometryOf(node: CanvasNode): DuplicateGeometry {
  return { x: node.x, y: node.y, width: node.width, height: node.height, rotation: isFiniteNumber(node.rotation) ? node.rotation : 0 };
}

const sameIdSet = (a: readonly string[], b: readonly string[]) => {
  const set = new Set(a);
  return set.size === new Set(b).size && b.every((id) => set.has(id));
};

/** The step since the last duplicate: how far its first unit moved, turned and grew, or the last step when it did not change. */
function deltaFor(doc: CanvasDocument, units: readonly string[], memory: DuplicateMemory | null): DuplicateDelta {
  if (!memory || !sameIdSet(units, memory.ids)) return NO_DELTA;
  const first = ancestryOf(doc.nodes).byId.get(units[0]!);
  const initial = memory.initial[units[0]!];
  if (!first || !initial) return NO_DELTA;
  const now = geometryOf(first);
  const delta: DuplicateDelta = {
    dx: now.x - initial.x,
    dy: now.y - initial.y,
    drot: normalizeNodeTransform({ rotation: now.rotation - initial.rotation }).rotation,
    scaleX: initial.width !== 0 ? now.width / initial.width : 1,
    scaleY: initial.height !== 0 ? now.height / initial.height : 1,
  };
  const changed =
    Math.abs(delta.dx) > DELTA_EPSILON ||
    Math.abs(delta.dy) > DELTA_EPSILON ||
    Math.abs(delta.drot) > DELTA_EPSILON ||
    Math.abs(delta.scaleX - 1) > DELTA_EPSILON ||
    Math.abs(delta.scaleY - 1) > DELTA_EPSILON;
  return changed ? delta : memory.delta;
}

const scaledSize = (size: number, scale: number) => (size > 0 ? Math.max(1, Math.round(size * scale)) : Math.round(size * scale));

const scaledPair = (value: unknown, rx: number, ry: number) =>
  Array.isArray(value) && isFiniteNumber(value[0]) && isFiniteNumber(value[1]) ? [value[0] * rx, value[1] * ry, ...value.slice(2)] : value;

/** Path points (brush pairs or pen anchors with their handles) scaled by the ratios. */
function scaledPoints(points: readonly unknown[], rx: number, ry: number): unknown[] {
  return points.map((p) => {
    if (Array.isArray(p)) return scaledPair(p, rx, ry);
    if (!isPlainRecord(p)) return p;
    const anchor: UnknownRecord = { ...p };
    if (isFiniteNumber(p.x)) anchor.x = p.x * rx;
    if (isFiniteNumber(p.y)) anchor.y = p.y * ry;
    if (p.in !== undefined && p.in !== null) anchor.in = scaledPair(p.in, rx, ry);
    if (p.out !== undefined && p.out !== null) anchor.out = scaledPair(p.out, rx, ry);
    return anchor;
  });
}

/**
 * Resizes a copy by the step's scale. The size is rounded and becomes the
 * base size; a path's points are rescaled so that they fill the new box
 * exactly as they filled the old one.
 */
function scaleRecord(copy: UnknownRecord, scaleX: number, scaleY: number): void {
  const width = copy.width as number;
  const height = copy.height as number;
  const newWidth = scaledSize(width, scaleX);
  const newHeight = scaledSize(height, scaleY);
  if (copy.kind === "path" && Array.isArray(copy.points)) {
    const bw = isFiniteNumber(copy.baseWidth) && copy.baseWidth !== 0 ? copy.baseWidth : width;
    const bh = isFiniteNumber(copy.baseHeight) && copy.baseHeight !== 0 ? copy.baseHeight : height;
    copy.points = scaledPoints(copy.points, bw !== 0 ? newWidth / bw : 1, bh !== 0 ? newHeight / bh : 1);
  }
  copy.width = newWidth;
  copy.height = newHeight;
  if (copy.kind === "path" || copy.baseWidth !== undefined || copy.baseHeight !== undefined) {
    copy.baseWidth = newWidth;
    copy.baseHeight = newHeight;
  }
}

/**
 * Blocks of copies that enter the list together: a copied container with its
 * copied descendants, and a clip base with the layers clipped to it. Keyed by
 * a representative id; members in document order.
 */
function blocksOf(nodes: readonly CanvasNode[], parentOf: ReadonlyMap<string, string | null>): Map<string, CanvasNode[]> {
  const rootOf = rootsWithinSet(nodes, parentOf);
  const link = new Map<string, string>();
  const find = (id: string): string => {
    let top = id;
    while (link.has(top)) top = link.get(top)!;
    let current = id;
    while (current !== top) {
      const next = link.get(current)!;
      link.set(current, top);
      current = next;
    }
    return top;
  };
  const ids = new Set(nodes.map((n) => n.id));
  for (const n of nodes) {
    if (typeof n.clipTo !== "string" || !ids.has(n.clipTo)) continue;
    const a = find(rootOf.get(n.id)!);
    const b = find(rootOf.get(n.clipTo)!);
    if (a !== b) link.set(a, b);
  }
  const blocks = new Map<string, CanvasNode[]>();
  for (const n of nodes) {
    const key = find(rootOf.get(n.id)!);
    const list = blocks.get(key);
    if (list) list.push(n);
    else blocks.set(key, [n]);
  }
  return blocks;
}

/**
 * Duplicates the selected group, or else the selection, with the layers that
 * travel with it. When `repeatTransform` is on and the selection is what the
 * last duplicate made, the copies take the step that selection has been
 * moved, turned or resized by since (or the last step again). Each block of
 * copies (a container with its contents, a clip base with its clipped
 * layers) lands right above its source block. Null when nothing is selected.
 */
export function duplicateSelection(
  doc: CanvasDocument,
  selection: DuplicateSelection,
  memory: DuplicateMemory | null,
  repeatTransform: boolean,
): DuplicateResult | null {
  const group = selectedGroupOf(doc, selection.selectedIds, selection.selectedGroupId);
  const units = group ? [group.id] : [...new Set(selection.selectedIds)];
  const sources = copySetNodes(doc, units);
  if (sources.length === 0) return null;
  const delta = repeatTransform ? deltaFor(doc, units, memory) : NO_DELTA;
  const scaled = delta.scaleX !== 1 || delta.scaleY !== 1;
  const idMap = freshIds(sources);
  const parentOf = parentsWithinSet(sources);

  const copies = new Map<string, CanvasNode>();
  for (const source of sources) {
    const copy = relinkedCopy(source, idMap);
    // A parent cycle among the sources is not carried into the copies.
    if (parentOf.get(source.id) === null && typeof source.parentId === "string" && idMap.has(source.parentId)) delete copy.parentId;
    if (!movesWithHost(copy)) translateRecord(copy, delta.dx, delta.dy);
    if (scaled) scaleRecord(copy, delta.scaleX, delta.scaleY);
    if (delta.drot !== 0 && copy.kind !== "region") {
      copy.rotation = normalizeNodeTransform({ rotation: (isFiniteNumber(copy.rotation) ? copy.rotation : 0) + delta.drot }).rotation;
    }
    copies.set(source.id, freezeDeep(copy as CanvasNode));
  }

  const position = indexById(doc.nodes);
  const after = new Map<number, CanvasNode[]>();
  for (const block of blocksOf(sources, parentOf).values()) {
    const at = block.reduce((last, n) => Math.max(last, position.get(n.id)!), -1);
    const list = after.get(at) ?? [];
    list.push(...block.map((n) => copies.get(n.id)!));
    after.set(at, list);
  }
  const newIdSet = new Set(idMap.values());
  const nodes = withSoundClips(regionsLast(withInsertions(doc.nodes, after)), newIdSet);
  const newIds = nodes.filter((n) => newIdSet.has(n.id)).map((n) => n.id);
  const asGroupUnit = group ? idMap.get(group.id)! : null;
  const initial: Record<string, DuplicateGeometry> = {};
  for (const n of nodes) if (newIdSet.has(n.id)) initial[n.id] = geometryOf(n);
  return {
    doc: freezeDeep({ ...doc, nodes }),
    newIds,
    memory: freezeDeep({ ids: asGroupUnit ? [asGroupUnit] : newIds, initial, delta }),
    asGroupUnit,
  };
}
