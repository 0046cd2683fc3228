// The box both spatial indexes keep for a node: its page bounds (perspective
// quad, corners or warp mesh, else the transformed box) widened on every side
// by what its stroke and shadows paint outside them.

import { nodePageBounds } from "../../canvas/node_geometry";
import type { CanvasNode } from "../../canvas/nodes";
import { paintsNothing } from "../../canvas/paint";
import { isFiniteNumber, isPlainRecord, type UnknownRecord } from "../../canvas/records";

export interface BoundsBox {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

const size = (value: unknown): number => (isFiniteNumber(value) && value > 0 ? value : 0);
const magnitude = (value: unknown): number => (isFiniteNumber(value) ? Math.abs(value) : 0);
const enabled = (record: UnknownRecord): boolean => record.enabled !== false;

function effectList(node: CanvasNode): UnknownRecord[] {
  return Array.isArray(node.effects) ? node.effects.filter(isPlainRecord) : [];
}

function effectRecord(node: CanvasNode, name: string): UnknownRecord | null {
  if (!isPlainRecord(node.effects)) return null;
  const member = node.effects[name];
  return isPlainRecord(member) && enabled(member) ? member : null;
}

function strokeIsSet(node: CanvasNode): boolean {
  if (!paintsNothing(node.stroke)) return true;
  return Array.isArray(node.strokes) && node.strokes.some((s) => (isPlainRecord(s) ? s.visible !== false && !paintsNothing(s.stroke ?? s.fill ?? s.color) : !paintsNothing(s)));
}

/** The larger of `layerBlur` and any enabled "layer-blur" entry's blur. */
export function layerBlur(node: CanvasNode): number {
  let blur = size(node.layerBlur);
  for (const entry of effectList(node)) {
    if (entry.type === "layer-blur" && enabled(entry)) blur = Math.max(blur, size(entry.blur));
  }
  return blur;
}

/** The stroke's reach: the larger of the stroke width and the stroke effect's width, plus 3 × the layer blur. */
export function strokeOutset(node: CanvasNode): number {
  const width = strokeIsSet(node) ? size(node.strokeWidth) : 0;
  const effect = effectRecord(node, "stroke");
  return Math.max(width, effect ? size(effect.width) : 0) + 3 * layerBlur(node);
}

// 2·blur + spread + the larger offset, offsets read from offsetX/offsetY, x/y or offset.x/offset.y.
function shadowReach(shadow: UnknownRecord): number {
  const offset = isPlainRecord(shadow.offset) ? shadow.offset : {};
  const dx = magnitude(shadow.offsetX ?? shadow.x ?? offset.x);
  const dy = magnitude(shadow.offsetY ?? shadow.y ?? offset.y);
  return 2 * size(shadow.blur) + size(shadow.spread) + Math.max(dx, dy);
}

/** The furthest any shadow or outer glow reaches beyond the node. */
export function shadowOutset(node: CanvasNode): number {
  let reach = 0;
  if (isPlainRecord(node.shadow) && enabled(node.shadow)) reach = shadowReach(node.shadow);
  for (const entry of effectList(node)) {
    if (entry.type === "drop-shadow") reach = Math.max(reach, shadowReach(entry));
  }
  for (const name of ["shadow", "glow"]) {
    const effect = effectRecord(node, name);
    if (effect) reach = Math.max(reach, shadowReach(effect));
  }
  return reach;
}

export function visualBounds(node: CanvasNode): BoundsBox {
  const r = nodePageBounds(node);
  const grow = strokeOutset(node) + shadowOutset(node);
  return { minX: r.x - grow, minY: r.y - grow, maxX: r.x + r.width + grow, maxY: r.y + r.height + grow };
}
