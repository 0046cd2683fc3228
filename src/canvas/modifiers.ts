import type { CanvasNode } from "./nodes";
import { isPlainRecord, type UnknownRecord } from "./records";

// Array modifier records and their validation. A modifier repeats one node;
// its copies are derived on demand and never stored.

export const MODIFIER_TYPE = { linear: "linearArray", grid: "gridArray", circular: "circularArray" } as const;
export const GRID_MODIFIER_TYPE = MODIFIER_TYPE.grid;
export const CIRCULAR_MODIFIER_TYPE = MODIFIER_TYPE.circular;
export const CIRCULAR_ANIMATABLE_PROPERTIES = ["radius", "startAngle"] as const;
const SPACING_PROPERTIES = ["step.x", "step.y", "step.z"];

/**
 * Most copies one modifier may produce, the source included, and most copies
 * all modifiers of a document may produce together. A stored count is
 * untrusted: without a bound, one number in a file could hang the load.
 */
export const MAX_ARRAY_COPIES = 10_000;

export type ModifierType = (typeof MODIFIER_TYPE)[keyof typeof MODIFIER_TYPE];

export interface Step {
  x: number;
  y: number;
  z: number;
}
export interface ModifierKeyframe {
  time: number;
  value: number;
  easing?: unknown;
}
export interface ModifierTrack {
  property: string;
  keyframes: ModifierKeyframe[];
}
interface ModifierBase {
  id: string;
  targetId: string;
  enabled?: boolean;
  animations?: ModifierTrack[];
}
export interface LinearArrayModifier extends ModifierBase {
  type: "linearArray";
  count: number;
  step: Step;
}
export interface GridArrayModifier extends ModifierBase {
  type: "gridArray";
  rows: number;
  cols: number;
  layers: number;
  step: Step;
}
export interface CircularArrayModifier extends ModifierBase {
  type: "circularArray";
  count: number;
  radius: number;
  startAngle: number;
  arcSpan: number;
}
export type ArrayModifier = LinearArrayModifier | GridArrayModifier | CircularArrayModifier;

const quoted = (value: unknown) => `"${String(value)}"`;
const isInt = (v: unknown, min: number): v is number => typeof v === "number" && Number.isInteger(v) && v >= min;
const isSafeInt = (v: unknown, min: number): v is number => typeof v === "number" && Number.isSafeInteger(v) && v >= min;
const isFin = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** A node counts as 3D when it carries depth or a 3D kind. */
export function isNode3d(node: CanvasNode | null | undefined): boolean {
  if (!node) return false;
  return node.spatial !== undefined || node.model !== undefined || node.geometry !== undefined || node.is3d !== undefined ||
    ["threeScene", "model3d", "mesh3d"].includes(node.kind);
}

function checkCommon(record: unknown, type: ModifierType): UnknownRecord {
  if (isPlainRecord(record) && record.enabled !== undefined && typeof record.enabled !== "boolean") {
    throw new TypeError("Modifier enabled must be a boolean");
  }
  if (!isPlainRecord(record)) throw new TypeError("Modifier configuration must be an object");
  if (record.type !== type) throw new TypeError(`Unsupported modifier type: ${String(record.type)}`);
  if (typeof record.id !== "string" || record.id.trim() === "") throw new TypeError("Modifier id must be a non-empty string");
  if (typeof record.targetId !== "string" || record.targetId.trim() === "") throw new TypeError("Modifier targetId must be a non-empty string");
  return record;
}

function checkStep(step: unknown): Step {
  if (!isPlainRecord(step)) throw new TypeError("Modifier step must be an object { x, y, z? }");
  if (!isFin(step.x) || !isFin(step.y)) throw new TypeError("Modifier step.x and step.y must be finite numbers");
  if (step.z !== undefined && !isFin(step.z)) throw new TypeError("Modifier step.z must be a finite number if provided");
  return { x: step.x, y: step.y, z: isFin(step.z) ? step.z : 0 };
}

function checkTracks(raw: unknown, type: ModifierType, target: CanvasNode | null): ModifierTrack[] | undefined {
  if (raw === undefined) return undefined;
  if (!Array.isArray(raw)) throw new TypeError("Modifier animations must be an array");
  const flat = target !== null && !isNode3d(target);
  return raw.map((track) => {
    if (!isPlainRecord(track)) throw new TypeError("Animation track must be an object");
    const property = track.property;
    if (type === "circularArray") {
      if (!(CIRCULAR_ANIMATABLE_PROPERTIES as readonly unknown[]).includes(property)) {
        throw new TypeError(
          `Cannot animate circular array property ${quoted(property)}; only ${CIRCULAR_ANIMATABLE_PROPERTIES.join(" and ")} animate, while count and arcSpan stay static`,
        );
      }
    } else {
      if (!SPACING_PROPERTIES.includes(property as string)) {
        throw new TypeError(`Cannot animate non-spacing modifier property ${quoted(property)}. Counts remain static.`);
      }
      if (flat && property === "step.z") throw new TypeError(`Cannot animate 3D step.z on 2D target node ${quoted(target!.id)}`);
    }
    if (!Array.isArray(track.keyframes)) throw new TypeError("Animation track keyframes must be an array");
    const keyframes = track.keyframes.map((k) => {
      if (!isPlainRecord(k)) throw new TypeError("Keyframe must be an object");
      if (!isFin(k.time) || k.time < 0 || !isFin(k.value)) throw new TypeError("Keyframes require finite non-negative time and numeric value");
      if (type === "circularArray" && property === "radius" && k.value < 0) {
        throw new TypeError(`Circular array radius keyframes must be >= 0, got ${k.value}`);
      }
      return { time: k.time, value: k.value, ...(k.easing !== undefined ? { easing: k.easing } : {}) };
    });
    return { property: property as string, keyframes: keyframes.sort((a, b) => a.time - b.time) };
  });
}

function tooMany(): never {
  throw new TypeError(`Modifier would produce more than ${MAX_ARRAY_COPIES} copies`);
}

export function normalizeLinearArrayModifier(record: unknown, target: CanvasNode | null = null): LinearArrayModifier {
  const r = checkCommon(record, "linearArray");
  if (!isInt(r.count, 1)) throw new TypeError("Modifier count must be an integer >= 1");
  if (r.count > MAX_ARRAY_COPIES) tooMany();
  const step = checkStep(r.step);
  if (target && !isNode3d(target) && Math.abs(step.z) > 1e-9) {
    throw new TypeError(`Cannot apply 3D z-offset (${step.z}) to 2D target node ${quoted(target.id)}`);
  }
  const animations = checkTracks(r.animations, "linearArray", target);
  return {
    id: (r.id as string).trim(), type: "linearArray", targetId: (r.targetId as string).trim(),
    ...(r.enabled !== undefined ? { enabled: r.enabled as boolean } : {}),
    count: r.count, step, ...(animations ? { animations } : {}),
  };
}

export function normalizeGridArrayModifier(record: unknown, target: CanvasNode | null = null): GridArrayModifier {
  const r = checkCommon(record, "gridArray");
  if (!isInt(r.rows, 1)) throw new TypeError("Modifier rows must be an integer >= 1");
  if (!isInt(r.cols, 1)) throw new TypeError("Modifier cols must be an integer >= 1");
  const layers = r.layers === undefined ? 1 : r.layers;
  if (!isInt(layers, 1)) throw new TypeError("Modifier layers must be an integer >= 1");
  const cells = r.rows * r.cols * layers;
  if (!Number.isSafeInteger(cells) || cells > MAX_ARRAY_COPIES) throw new TypeError("Modifier grid dimensions exceed safe allocation bounds");
  const step = checkStep(r.step);
  if (target && !isNode3d(target) && (Math.abs(step.z) > 1e-9 || layers > 1)) {
    throw new TypeError(`Cannot apply 3D z-offset (${step.z}) or layers (${layers}) to 2D target node ${quoted(target.id)}`);
  }
  const animations = checkTracks(r.animations, "gridArray", target);
  return {
    id: (r.id as string).trim(), type: "gridArray", targetId: (r.targetId as string).trim(),
    ...(r.enabled !== undefined ? { enabled: r.enabled as boolean } : {}),
    rows: r.rows, cols: r.cols, layers, step, ...(animations ? { animations } : {}),
  };
}

export function normalizeCircularArrayModifier(record: unknown, target: CanvasNode | null = null): CircularArrayModifier {
  const r = checkCommon(record, "circularArray");
  if (!isSafeInt(r.count, 1)) throw new TypeError("Modifier count must be a safe integer >= 1 (count includes the source)");
  if (r.count > MAX_ARRAY_COPIES) tooMany();
  if (!isFin(r.radius) || r.radius < 0) throw new TypeError("Modifier radius must be a finite number >= 0");
  if (!isFin(r.startAngle)) throw new TypeError("Modifier startAngle must be a finite number of degrees");
  if (!isFin(r.arcSpan)) throw new TypeError("Modifier arcSpan must be a finite number of degrees");
  if (r.arcSpan < 0 || r.arcSpan > 360) throw new TypeError(`Modifier arcSpan must be between 0 and ${360} degrees`);
  if (target && target.id !== (r.targetId as string).trim()) {
    throw new TypeError(`Modifier targetId ${quoted((r.targetId as string).trim())} does not match node ${quoted(target.id)}`);
  }
  const animations = checkTracks(r.animations, "circularArray", target);
  return {
    id: (r.id as string).trim(), type: "circularArray", targetId: (r.targetId as string).trim(),
    ...(r.enabled !== undefined ? { enabled: r.enabled as boolean } : {}),
    count: r.count, radius: r.radius, startAngle: r.startAngle, arcSpan: r.arcSpan, ...(animations ? { animations } : {}),
  };
}

export function validateLinearArrayModifier(record: unknown, target: CanvasNode | null = null): true {
  normalizeLinearArrayModifier(record, target);
  return true;
}
export function validateGridArrayModifier(record: unknown, target: CanvasNode | null = null): true {
  normalizeGridArrayModifier(record, target);
  return true;
}
export function validateCircularArrayModifier(record: unknown, target: CanvasNode | null = null): true {
  normalizeCircularArrayModifier(record, target);
  return true;
}

function nonEmptyArg(value: unknown, label: string): string {
  if (typeof value !== "string" || value === "") throw new TypeError(`${label} must be a non-empty string`);
  return value;
}

export function getLinearArraySlotId(sourceId: string, modifierId: string, slot: number): string {
  nonEmptyArg(sourceId, "sourceId");
  nonEmptyArg(modifierId, "modifierId");
  if (!isInt(slot, 1)) throw new TypeError("slotIndex must be an integer >= 1");
  return `${sourceId}__arr_${modifierId}_s${slot}`;
}

export function getCircularArraySlotId(sourceId: string, modifierId: string, slot: number): string {
  nonEmptyArg(sourceId, "sourceId");
  nonEmptyArg(modifierId, "modifierId");
  if (!isSafeInt(slot, 0)) throw new TypeError("slotIndex must be a safe integer >= 0");
  return `${sourceId}__arr_${modifierId}_s${slot}`;
}

export function getGridArrayCellId(sourceId: string, modifierId: string, row: number, col: number, layer = 0): string {
  nonEmptyArg(sourceId, "sourceId");
  nonEmptyArg(modifierId, "modifierId");
  if (!isInt(row, 0)) throw new TypeError("row must be an integer >= 0");
  if (!isInt(col, 0)) throw new TypeError("col must be an integer >= 0");
  if (!isInt(layer, 0)) throw new TypeError("layer must be an integer >= 0");
  return `${sourceId}__grid_${modifierId}_r${row}_c${col}_l${layer}`;
}

/** Copies a modifier produces besides its source. */
export function derivedCopyCount(modifier: ArrayModifier): number {
  return modifier.type === "gridArray" ? modifier.rows * modifier.cols * modifier.layers - 1 : modifier.count - 1;
}

function derivedIds(modifier: ArrayModifier): string[] {
  const ids: string[] = [];
  const source = modifier.targetId;
  if (modifier.type === "gridArray") {
    for (let l = 0; l < modifier.layers; l++)
      for (let r = 0; r < modifier.rows; r++)
        for (let c = 0; c < modifier.cols; c++) if (r || c || l) ids.push(getGridArrayCellId(source, modifier.id, r, c, l));
  } else {
    for (let s = 1; s < modifier.count; s++) ids.push(getLinearArraySlotId(source, modifier.id, s));
  }
  return ids;
}

const NORMALIZERS = {
  linearArray: normalizeLinearArrayModifier,
  gridArray: normalizeGridArrayModifier,
  circularArray: normalizeCircularArrayModifier,
} as const;

function checkEntry(entry: unknown, index: number, byId: ReadonlyMap<string, CanvasNode>, seenIds: Set<string>, targeted: Set<string>): ArrayModifier {
  if (!isPlainRecord(entry)) throw new TypeError(`Modifier at index ${index} must be an object`);
  if (!(entry.type as string in NORMALIZERS)) throw new TypeError(`Unsupported modifier type: ${quoted(entry.type)} at index ${index}`);
  if (typeof entry.id !== "string" || entry.id.trim() === "") throw new TypeError(`Modifier at index ${index} has empty or invalid id`);
  const id = entry.id.trim();
  if (seenIds.has(id)) throw new TypeError(`Duplicate modifier id detected: ${quoted(id)}`);
  if (typeof entry.targetId !== "string" || entry.targetId.trim() === "") throw new TypeError(`Modifier ${quoted(id)} has empty or invalid targetId`);
  const targetId = entry.targetId.trim();
  const target = byId.get(targetId);
  if (!target) throw new TypeError(`Modifier target node not found: ${quoted(targetId)} for modifier ${quoted(id)}`);
  if (targeted.has(targetId)) throw new TypeError(`Multiple linear array modifiers targeting the same node: ${quoted(targetId)}`);
  const modifier = NORMALIZERS[entry.type as ModifierType](entry, target);
  for (const derived of derivedIds(modifier)) {
    if (byId.has(derived)) throw new TypeError(`Derived slot ID collision: ${quoted(derived)} matches an existing canonical node ID`);
  }
  return modifier;
}

function byIdOf(nodes: readonly CanvasNode[]): Map<string, CanvasNode> {
  const byId = new Map<string, CanvasNode>();
  for (const n of nodes) if (!byId.has(n.id)) byId.set(n.id, n);
  return byId;
}

function checkList(list: unknown): unknown[] {
  if (list === null) throw new TypeError("Modifiers collection cannot be null");
  if (list === undefined) return [];
  if (!Array.isArray(list)) throw new TypeError("doc.modifiers must be an array");
  return list;
}

/** The normalised list; throws a type error at the first invalid entry. */
export function validateModifiers(list: unknown, nodes: readonly CanvasNode[]): ArrayModifier[] {
  const entries = checkList(list);
  const byId = byIdOf(nodes);
  const seenIds = new Set<string>();
  const targeted = new Set<string>();
  let copies = 0;
  return entries.map((entry, index) => {
    const modifier = checkEntry(entry, index, byId, seenIds, targeted);
    copies += derivedCopyCount(modifier);
    if (copies > MAX_ARRAY_COPIES) throw new TypeError(`Modifiers of a document may produce at most ${MAX_ARRAY_COPIES} copies`);
    seenIds.add(modifier.id);
    targeted.add(modifier.targetId);
    return modifier;
  });
}

/**
 * The valid entries of a stored list, for loading and saving: an invalid entry
 * is dropped and reported instead of failing the whole page.
 */
export function keepValidModifiers(list: unknown, nodes: readonly CanvasNode[], warn: (message: string) => void): ArrayModifier[] {
  let entries: unknown[];
  try {
    entries = checkList(list);
  } catch (error) {
    warn(`dropped the modifier list: ${(error as Error).message}`);
    return [];
  }
  const byId = byIdOf(nodes);
  const seenIds = new Set<string>();
  const targeted = new Set<string>();
  const kept: ArrayModifier[] = [];
  let copies = 0;
  entries.forEach((entry, index) => {
    try {
      const modifier = checkEntry(entry, index, byId, seenIds, targeted);
      if (copies + derivedCopyCount(modifier) > MAX_ARRAY_COPIES) {
        throw new TypeError(`Modifiers of a document may produce at most ${MAX_ARRAY_COPIES} copies`);
      }
      copies += derivedCopyCount(modifier);
      seenIds.add(modifier.id);
      targeted.add(modifier.targetId);
      kept.push(modifier);
    } catch (error) {
      const id = isPlainRecord(entry) && typeof entry.id === "string" ? ` ${quoted(entry.id)}` : ` at index ${index}`;
      warn(`dropped modifier${id}: ${(error as Error).message}`);
    }
  });
  return kept;
}
