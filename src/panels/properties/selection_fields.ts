// What the properties panel shows for a selection and the node patches its
// edits make. Pure: nodes in, values or patches out. Several selected nodes
// show a field's common value or "mixed", and an edit patches every one of
// them, so the editor records it as one step.

import { normalizeCornerRadius, type CornerRadii } from "../../canvas/corner_radius";
import { EFFECT_NAMES, normalizeEffect, normalizeEffects, type EffectName, type Effects } from "../../canvas/effects";
import type { CanvasNode } from "../../canvas/nodes";
import { paintList, writePaintList, type PaintEntry } from "../../canvas/paint";
import { isFrameNode } from "../../canvas/queries";
import { deepEqual, isFiniteNumber, isPlainRecord, newId } from "../../canvas/records";
import { strokeStyle, type StrokeStyle } from "../../canvas/stroke";

/** A field across the selection: one value, or different values. */
export type Common<T> = { mixed: false; value: T } | { mixed: true };

export type NodePatchWithId = { id: string } & Record<string, unknown>;

/** The common value of `read` over the nodes; "mixed" when any two differ. */
export function commonValue<T>(nodes: readonly CanvasNode[], read: (node: CanvasNode) => T): Common<T> {
  if (nodes.length === 0) return { mixed: true };
  const first = read(nodes[0]!);
  for (let i = 1; i < nodes.length; i++) {
    if (!deepEqual(read(nodes[i]!), first)) return { mixed: true };
  }
  return { mixed: false, value: first };
}

/** The same fields written onto every node. */
export function patchAll(nodes: readonly CanvasNode[], fields: Record<string, unknown>): NodePatchWithId[] {
  return nodes.map((node) => ({ ...fields, id: node.id }));
}

/** A per-node patch from a function of the node. */
export function patchEach(nodes: readonly CanvasNode[], fields: (node: CanvasNode) => Record<string, unknown>): NodePatchWithId[] {
  return nodes.map((node) => ({ ...fields(node), id: node.id }));
}

// ---- numbers ----------------------------------------------------------------

export const readNumber = (field: string, fallback: number) => (node: CanvasNode) => {
  const value = node[field];
  return isFiniteNumber(value) ? value : fallback;
};

/** A node's stroke settings with the defaults of its kind. */
export const readStroke = <K extends keyof StrokeStyle>(key: K) => (node: CanvasNode): StrokeStyle[K] => strokeStyle(node)[key];

// ---- corner radius -----------------------------------------------------------

/** Kinds whose outline takes a corner radius. */
export function takesCornerRadius(node: CanvasNode): boolean {
  return node.kind === "rect" || node.kind === "image" || isFrameNode(node);
}

export type CornerKey = keyof CornerRadii;
export const CORNER_KEYS: readonly CornerKey[] = ["tl", "tr", "br", "bl"];

/** The four corners of a stored radius in either form (a number, or a record of corners). */
export function cornersOf(node: CanvasNode): CornerRadii {
  const normal = normalizeCornerRadius(node.cornerRadius);
  return typeof normal === "number" ? { tl: normal, tr: normal, br: normal, bl: normal } : normal;
}

/** One radius for all corners, stored as the number form. */
export function uniformRadiusPatch(value: number): { cornerRadius: number } {
  return { cornerRadius: normalizeCornerRadius(value) as number };
}

/** One corner changed on a node; the record collapses back to a number when all four agree. */
export function cornerPatch(node: CanvasNode, corner: CornerKey, value: number): { cornerRadius: number | CornerRadii } {
  return { cornerRadius: normalizeCornerRadius({ ...cornersOf(node), [corner]: value }) };
}

// ---- fills -------------------------------------------------------------------

/** Paint entries compared without their ids (the ids are per node). */
function paintsWithoutIds(node: CanvasNode): Omit<PaintEntry, "id">[] {
  return paintList(node).map(({ id: _id, ...rest }) => rest);
}

export function commonFills(nodes: readonly CanvasNode[]): Common<PaintEntry[]> {
  const shape = commonValue(nodes, paintsWithoutIds);
  return shape.mixed ? shape : { mixed: false, value: paintList(nodes[0]!) };
}

export type PaintListEdit = (list: PaintEntry[]) => PaintEntry[];

/** Applies one edit to each node's own fill list, written back with its mirrored single fields. */
export function fillPatches(nodes: readonly CanvasNode[], edit: PaintListEdit): NodePatchWithId[] {
  // Built in one literal, not through patchEach's second copy: this runs per node over selections of thousands.
  return nodes.map((node) => ({ id: node.id, ...writePaintList(edit(paintList(node))) }));
}

function newPaint(fill = "#d4d4d4"): PaintEntry {
  return { id: newId(), fill, opacity: 1, visible: true, blendMode: "source-over" };
}

export const fillEdits = {
  add: (fill?: string): PaintListEdit => (list) => [...list, newPaint(fill)],
  remove: (index: number): PaintListEdit => (list) => list.filter((_, i) => i !== index),
  change: (index: number, patch: Partial<PaintEntry>): PaintListEdit => (list) => list.map((entry, i) => (i === index ? { ...entry, ...patch } : entry)),
  move: (from: number, to: number): PaintListEdit => (list) => moveItem(list, from, to),
};

function moveItem<T>(list: readonly T[], from: number, to: number): T[] {
  if (from === to || from < 0 || from >= list.length || to < 0 || to >= list.length) return [...list];
  const out = [...list];
  const [item] = out.splice(from, 1);
  out.splice(to, 0, item!);
  return out;
}

// ---- strokes -----------------------------------------------------------------

/** One stroke of the panel's list: the node's main stroke first, then its extra `strokes`. */
export interface StrokeEntry {
  stroke: string;
  strokeWidth: number;
  strokeOpacity: number;
  visible: boolean;
}

export function strokeList(node: CanvasNode): StrokeEntry[] {
  const list: StrokeEntry[] = [];
  const width = isFiniteNumber(node.strokeWidth) ? node.strokeWidth : 0;
  const main = typeof node.stroke === "string" ? node.stroke : "transparent";
  if (width > 0 && main !== "transparent" && main !== "") {
    list.push({ stroke: main, strokeWidth: width, strokeOpacity: isFiniteNumber(node.strokeOpacity) ? node.strokeOpacity : 1, visible: node.strokeHidden !== true });
  }
  if (Array.isArray(node.strokes)) {
    for (const raw of node.strokes) {
      if (!isPlainRecord(raw) || typeof raw.stroke !== "string") continue;
      list.push({
        stroke: raw.stroke,
        strokeWidth: isFiniteNumber(raw.strokeWidth) && raw.strokeWidth >= 0 ? raw.strokeWidth : 1,
        strokeOpacity: isFiniteNumber(raw.strokeOpacity) ? Math.min(1, Math.max(0, raw.strokeOpacity)) : 1,
        visible: raw.visible !== false,
      });
    }
  }
  return list;
}

/** Node fields for an edited stroke list: the first entry is the main stroke, the rest go to `strokes`. */
export function writeStrokeList(list: readonly StrokeEntry[]): Record<string, unknown> {
  const [main, ...extra] = list;
  return {
    stroke: main?.stroke ?? "transparent",
    strokeWidth: main?.strokeWidth ?? 0,
    strokeOpacity: main?.strokeOpacity ?? 1,
    strokeHidden: main ? !main.visible : false,
    strokes: extra.map((entry) => ({ ...entry })),
  };
}

export function commonStrokes(nodes: readonly CanvasNode[]): Common<StrokeEntry[]> {
  return commonValue(nodes, strokeList);
}

export type StrokeListEdit = (list: StrokeEntry[]) => StrokeEntry[];

export function strokePatches(nodes: readonly CanvasNode[], edit: StrokeListEdit): NodePatchWithId[] {
  return patchEach(nodes, (node) => writeStrokeList(edit(strokeList(node))));
}

export const strokeEdits = {
  add: (): StrokeListEdit => (list) => [...list, { stroke: "#000000", strokeWidth: 1, strokeOpacity: 1, visible: true }],
  remove: (index: number): StrokeListEdit => (list) => list.filter((_, i) => i !== index),
  change: (index: number, patch: Partial<StrokeEntry>): StrokeListEdit => (list) => list.map((entry, i) => (i === index ? { ...entry, ...patch } : entry)),
  move: (from: number, to: number): StrokeListEdit => (list) => moveItem(list, from, to),
};

/** A dash as the panel offers it: a named style, or lengths typed as "4 2". */
export function parseDashEntry(text: string): number[] | "solid" | null {
  const trimmed = text.trim();
  if (trimmed === "") return "solid";
  const parts = trimmed.split(/[\s,]+/).map(Number);
  if (!parts.every((n) => Number.isFinite(n) && n >= 0)) return null;
  return parts.every((n) => n === 0) ? "solid" : parts;
}

// ---- effects -----------------------------------------------------------------

function effectsOf(node: CanvasNode): Effects {
  return normalizeEffects(node.effects) ?? {};
}

export function commonEffects(nodes: readonly CanvasNode[]): Common<Effects> {
  return commonValue(nodes, effectsOf);
}

/** The effects present on a node, in the order the model lists them. */
export function presentEffects(effects: Effects): EffectName[] {
  return EFFECT_NAMES.filter((name) => effects[name] !== undefined);
}

export type EffectsEdit = (effects: Effects) => Effects;

export function effectPatches(nodes: readonly CanvasNode[], edit: EffectsEdit): NodePatchWithId[] {
  return patchEach(nodes, (node) => ({ effects: normalizeEffects(edit(effectsOf(node))) }));
}

export const effectEdits = {
  add: (name: EffectName): EffectsEdit => (effects) => ({ ...effects, [name]: normalizeEffect(name, {}) }),
  remove: (name: EffectName): EffectsEdit => (effects) => {
    const { [name]: _dropped, ...rest } = effects;
    return rest;
  },
  change: (name: EffectName, field: string, value: unknown): EffectsEdit => (effects) =>
    effects[name] ? { ...effects, [name]: normalizeEffect(name, { ...effects[name], [field]: value }) } : effects,
};

// ---- text --------------------------------------------------------------------

export const FONT_WEIGHTS = [100, 200, 300, 400, 500, 600, 700, 800, 900] as const;

/**
 * The weights a family offers, from its weight query (":wght@300..800"
 * is a range, ":wght@400;700" a list, "" one regular face); every weight for a
 * family the catalogue does not know.
 */
export function weightsOfSpec(weightSpec: string | null): number[] {
  if (weightSpec === null) return [...FONT_WEIGHTS];
  const body = weightSpec.replace(/^:wght@/, "");
  if (body === "") return [400];
  const range = /^(\d+)\.\.(\d+)$/.exec(body);
  if (range) return FONT_WEIGHTS.filter((w) => w >= Number(range[1]) && w <= Number(range[2]));
  const listed = body.split(";").map(Number).filter((w) => FONT_WEIGHTS.includes(w as (typeof FONT_WEIGHTS)[number]));
  return listed.length > 0 ? listed : [...FONT_WEIGHTS];
}
