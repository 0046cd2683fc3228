import { EFFECT_NAMES } from "./effects";
import type { CanvasDocument, CanvasNode } from "./nodes";
import { freezeDeep } from "./immutability";
import { paintList, writePaintList } from "./paint";
import { isFrameNode, isSectionNode } from "./queries";
import { clamp, isFiniteNumber, isPlainRecord, newId, type UnknownRecord } from "./records";
import { lineHeightRatio } from "./text_style";

// Shared paint, text and effect styles: one definition, many linked nodes.

export const STYLE_TYPES = ["paint", "text", "effect"] as const;
export type StyleType = (typeof STYLE_TYPES)[number];
export interface SharedStyle {
  id: string;
  name: string;
  value: UnknownRecord;
}
export type Styles = Record<StyleType, SharedStyle[]>;

const LINK_KEYS: Record<StyleType, "paintId" | "textId" | "effectId"> = { paint: "paintId", text: "textId", effect: "effectId" };

function numeric(value: unknown): number | undefined {
  const n = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return isFiniteNumber(n) ? n : undefined;
}

function paintText(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  const t = value.trim();
  return t !== "" && t.length <= 4096 ? t : undefined;
}

/** The valid fields of a style value, or null when none is valid. */
export function normalizeStyleValue(type: StyleType, raw: unknown): UnknownRecord | null {
  if (!isPlainRecord(raw)) return null;
  const out: UnknownRecord = {};
  const set = (key: string, value: unknown) => {
    if (value !== undefined) out[key] = value;
  };
  if (type === "paint") {
    set("fill", paintText(raw.fill));
    set("stroke", paintText(raw.stroke));
    const unit = (v: unknown) => {
      const n = numeric(v);
      return n === undefined ? undefined : clamp(n, 0, 1);
    };
    set("fillOpacity", unit(raw.fillOpacity));
    set("strokeOpacity", unit(raw.strokeOpacity));
    const width = numeric(raw.strokeWidth);
    set("strokeWidth", width === undefined ? undefined : clamp(width, 0, 100));
  } else if (type === "text") {
    if (typeof raw.fontFamily === "string" && raw.fontFamily.trim() !== "") out.fontFamily = raw.fontFamily;
    const size = numeric(raw.fontSize);
    if (size !== undefined && size > 0) out.fontSize = clamp(size, 1, 1000);
    const weight = typeof raw.fontWeight === "number" ? String(raw.fontWeight) : raw.fontWeight;
    if (weight === "normal" || weight === "bold" || (typeof weight === "string" && /^[1-9]00$/.test(weight))) out.fontWeight = weight;
    if (typeof raw.italic === "boolean") out.italic = raw.italic;
    if (typeof raw.underline === "boolean") out.underline = raw.underline;
    if (raw.align === "left" || raw.align === "center" || raw.align === "right") out.align = raw.align;
    const spacing = numeric(raw.letterSpacing);
    if (spacing !== undefined) out.letterSpacing = clamp(spacing, -10, 40);
    // Pixels above 3 become the ratio they mean at the style's size, as when a document loads.
    const lineHeight = numeric(lineHeightRatio(numeric(raw.lineHeight), out.fontSize));
    if (lineHeight !== undefined && lineHeight > 0) out.lineHeight = clamp(lineHeight, 0.01, 3);
    const shift = numeric(raw.baselineShift);
    if (shift !== undefined) out.baselineShift = clamp(shift, -100, 100);
    if (raw.direction === "horizontal" || raw.direction === "vertical") out.direction = raw.direction;
  } else {
    const source = isPlainRecord(raw.effects) ? raw.effects : {};
    const effects: UnknownRecord = {};
    for (const name of EFFECT_NAMES) {
      const member = source[name];
      if (!isPlainRecord(member)) continue;
      const kept: UnknownRecord = {};
      for (const [k, v] of Object.entries(member)) {
        if (typeof v === "string" || typeof v === "boolean" || v === null || isFiniteNumber(v)) kept[k] = v;
      }
      effects[name] = kept;
    }
    if (Object.keys(effects).length > 0) out.effects = effects;
  }
  return Object.keys(out).length === 0 ? null : out;
}

export function normalizeStyles(raw: unknown): Styles {
  const r = isPlainRecord(raw) ? raw : {};
  const out: Styles = { paint: [], text: [], effect: [] };
  for (const type of STYLE_TYPES) {
    const seen = new Set<string>();
    for (const entry of Array.isArray(r[type]) ? (r[type] as unknown[]) : []) {
      if (!isPlainRecord(entry) || typeof entry.id !== "string" || entry.id === "" || seen.has(entry.id)) continue;
      const value = normalizeStyleValue(type, entry.value);
      if (!value) continue;
      seen.add(entry.id);
      out[type].push({ id: entry.id, name: typeof entry.name === "string" && entry.name.trim() !== "" ? entry.name : entry.id, value });
    }
  }
  return out;
}

export const hasStyles = (styles: Styles) => STYLE_TYPES.some((t) => styles[t].length > 0);

function fail(code: string): never {
  throw new Error(code);
}

/** Whether a node can carry a style of the type: text styles need a text node, the others any node but a region or adjustment (paint also no plain group). */
export function suits(type: StyleType, node: CanvasNode): boolean {
  if (type === "text") return node.kind === "text";
  if (node.kind === "region" || node.kind === "adjustment") return false;
  const plainGroup = node.kind === "group" && !isFrameNode(node) && !isSectionNode(node);
  return type === "effect" || !plainGroup;
}

function valueFromNode(type: StyleType, node: CanvasNode): unknown {
  if (type === "effect") return { effects: node.effects ?? {} };
  const keys = type === "paint"
    ? ["fill", "fillOpacity", "stroke", "strokeWidth", "strokeOpacity"]
    : ["fontFamily", "fontSize", "fontWeight", "italic", "underline", "align", "letterSpacing", "lineHeight", "baselineShift", "direction"];
  return Object.fromEntries(keys.filter((k) => node[k] !== undefined).map((k) => [k, node[k]]));
}

function mergeStyle(type: StyleType, node: CanvasNode, value: UnknownRecord | null): CanvasNode {
  if (type === "effect") return { ...node, effects: value && isPlainRecord(value.effects) ? value.effects : null };
  if (!value) return node;
  const next: UnknownRecord = { ...node, ...value };
  if (type === "paint") {
    if (value.fill !== undefined) next.fillVariableId = null;
    if (value.stroke !== undefined) next.strokeVariableId = null;
    // A node with a paint list draws that list: its first entry takes the style's fill, mirrored back as usual.
    const list = Array.isArray(node.fills) && (value.fill !== undefined || value.fillOpacity !== undefined) ? paintList(node) : [];
    if (list.length > 0) {
      const first = list[0]!;
      list[0] = {
        ...first,
        fill: typeof value.fill === "string" ? value.fill : first.fill,
        opacity: typeof value.fillOpacity === "number" ? value.fillOpacity : first.opacity,
      };
      Object.assign(next, writePaintList(list));
    }
  }
  return next as CanvasNode;
}

function setLink(node: CanvasNode, type: StyleType, id: string | null): CanvasNode {
  const links: UnknownRecord = { ...(isPlainRecord(node.styleIds) ? node.styleIds : {}) };
  if (id === null) delete links[LINK_KEYS[type]];
  else links[LINK_KEYS[type]] = id;
  const next: UnknownRecord = { ...node, styleIds: links };
  if (Object.keys(links).length === 0) delete next.styleIds;
  return next as CanvasNode;
}

function differs(type: StyleType, node: CanvasNode, value: UnknownRecord): boolean {
  if (type !== "effect") return Object.entries(value).some(([k, v]) => node[k] !== v);
  const want = isPlainRecord(value.effects) ? value.effects : {};
  const have = isPlainRecord(node.effects) ? node.effects : {};
  const names = new Set([...Object.keys(want), ...Object.keys(have)]);
  for (const name of names) {
    const a = want[name];
    const b = have[name];
    if (!isPlainRecord(a) || !isPlainRecord(b)) {
      if (a !== b) return true;
      continue;
    }
    if (Object.keys(a).length !== Object.keys(b).length || Object.keys(a).some((k) => a[k] !== b[k])) return true;
  }
  return false;
}

function withStyles<D extends CanvasDocument>(doc: D, styles: Styles, nodes: readonly CanvasNode[] = doc.nodes): D {
  return freezeDeep({ ...doc, styles, nodes });
}

/** Re-applies every linked style and drops links to missing styles; the same document when nothing changes. */
export function resolveStyles<D extends CanvasDocument>(doc: D): D {
  const styles = normalizeStyles(doc.styles);
  let changed = false;
  const nodes = doc.nodes.map((node) => {
    if (!isPlainRecord(node.styleIds)) return node;
    let next = node;
    for (const type of STYLE_TYPES) {
      const id = node.styleIds[LINK_KEYS[type]];
      if (id === undefined) continue;
      const style = styles[type].find((s) => s.id === id);
      if (!style) next = setLink(next, type, null);
      else if (differs(type, next, style.value)) next = mergeStyle(type, next, style.value);
    }
    if (next !== node) changed = true;
    return next;
  });
  return changed ? freezeDeep({ ...doc, nodes }) : doc;
}

function checkType(type: unknown): StyleType {
  if (!(STYLE_TYPES as readonly unknown[]).includes(type)) fail("style-type-invalid");
  return type as StyleType;
}

export function dozazeStyle<D extends CanvasDocument>(doc: D, input: { type: unknown; name?: string; fromNodeId?: string; value?: unknown }): D {
  const type = checkType(input.type);
  const styles = normalizeStyles(doc.styles);
  let raw = input.value;
  if (input.fromNodeId !== undefined) {
    const node = doc.nodes.find((n) => n.id === input.fromNodeId) ?? fail("style-node-missing");
    if (!suits(type, node)) fail("style-node-incompatible");
    raw = valueFromNode(type, node);
  }
  const value = normalizeStyleValue(type, raw) ?? fail("style-value-invalid");
  const name = typeof input.name === "string" && input.name.trim() !== ""
    ? input.name.trim()
    : `${type.charAt(0).toUpperCase()}${type.slice(1)} ${styles[type].length + 1}`;
  return withStyles(doc, { ...styles, [type]: [...styles[type], { id: `${type}:${newId()}`, name, value }] });
}

export function renameStyle<D extends CanvasDocument>(doc: D, type: unknown, id: string, name: string): D {
  const t = checkType(type);
  const styles = normalizeStyles(doc.styles);
  if (!styles[t].some((s) => s.id === id)) fail("style-missing");
  if (typeof name !== "string" || name.trim() === "") fail("style-name-invalid");
  return withStyles(doc, { ...styles, [t]: styles[t].map((s) => (s.id === id ? { ...s, name: name.trim() } : s)) });
}

export function updateStyle<D extends CanvasDocument>(doc: D, type: unknown, id: string, input: { value?: unknown; fromNodeId?: string }): D {
  const t = checkType(type);
  const styles = normalizeStyles(doc.styles);
  if (!styles[t].some((s) => s.id === id)) fail("style-missing");
  let raw = input.value;
  if (input.fromNodeId !== undefined) {
    const node = doc.nodes.find((n) => n.id === input.fromNodeId) ?? fail("style-node-missing");
    if (!suits(t, node)) fail("style-node-incompatible");
    raw = valueFromNode(t, node);
  }
  const value = normalizeStyleValue(t, raw) ?? fail("style-value-invalid");
  return resolveStyles(withStyles(doc, { ...styles, [t]: styles[t].map((s) => (s.id === id ? { ...s, value } : s)) }));
}

export function deleteStyle<D extends CanvasDocument>(doc: D, type: unknown, id: string): D {
  const t = checkType(type);
  const styles = normalizeStyles(doc.styles);
  if (!styles[t].some((s) => s.id === id)) fail("style-missing");
  const nodes = doc.nodes.map((n) => (isPlainRecord(n.styleIds) && n.styleIds[LINK_KEYS[t]] === id ? setLink(n, t, null) : n));
  return withStyles(doc, { ...styles, [t]: styles[t].filter((s) => s.id !== id) }, nodes);
}

export function applyStyle<D extends CanvasDocument>(doc: D, nodeId: string, type: unknown, styleId: string | null): D {
  const t = checkType(type);
  if (styleId === null) return detachStyle(doc, nodeId, t);
  const styles = normalizeStyles(doc.styles);
  const style = styles[t].find((s) => s.id === styleId) ?? fail("style-missing");
  const index = doc.nodes.findIndex((n) => n.id === nodeId);
  if (index < 0) fail("style-node-missing");
  const nodes = [...doc.nodes];
  nodes[index] = setLink(mergeStyle(t, nodes[index]!, style.value), t, styleId);
  return freezeDeep({ ...doc, nodes });
}

export function detachStyle<D extends CanvasDocument>(doc: D, nodeId: string, type: unknown): D {
  const t = checkType(type);
  const index = doc.nodes.findIndex((n) => n.id === nodeId);
  if (index < 0) fail("style-node-missing");
  const nodes = [...doc.nodes];
  nodes[index] = setLink(nodes[index]!, t, null);
  return freezeDeep({ ...doc, nodes });
}
