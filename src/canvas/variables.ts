import type { CanvasDocument, CanvasNode } from "./nodes";
import { freezeDeep } from "./immutability";
import { isFiniteNumber, isPlainRecord, newId } from "./records";

// Document variables: collections of typed values per mode, the legacy flat
// list of colour variables kept in step with them, and the bindings that copy
// variable values into node properties.

export const VARIABLE_TYPES = ["color", "number", "string", "boolean"] as const;
export type VariableType = (typeof VARIABLE_TYPES)[number];
export type VariableValue = string | number | boolean;

export interface VariableMode {
  id: string;
  name: string;
}
export interface Variable {
  id: string;
  name: string;
  type: VariableType;
  valuesByMode: Record<string, VariableValue>;
  aliasOf?: string;
}
export interface VariableCollection {
  id: string;
  name: string;
  modes: VariableMode[];
  variables: Variable[];
}
export interface Variables {
  version: 2;
  collections: VariableCollection[];
  activeModeByCollection: Record<string, string>;
}
export interface ColorVariable {
  id: string;
  name: string;
  value: string;
}

export const COLOURS_COLLECTION_ID = "collection:colors";
const DEFAULT_MODE: VariableMode = { id: "mode:default", name: "Default" };

export const VARIABLE_BINDINGS = {
  fill: { key: "fillVariableId", type: "color", property: "fill" },
  stroke: { key: "strokeVariableId", type: "color", property: "stroke" },
  opacity: { key: "opacityVariableId", type: "number", property: "opacity" },
  cornerRadius: { key: "cornerRadiusVariableId", type: "number", property: "cornerRadius" },
  text: { key: "textVariableId", type: "string", property: "text" },
  gap: { key: "gapVariableId", type: "number", property: "gap" },
  padding: { key: "paddingVariableId", type: "number", property: "padding" },
} as const;

const HEX_COLOUR = /^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;

/** A raw value converted to the type, or undefined when it does not pass. */
export function convertVariableValue(type: VariableType, raw: unknown): VariableValue | undefined {
  switch (type) {
    case "color": {
      if (typeof raw !== "string") return undefined;
      const t = raw.trim();
      return HEX_COLOUR.test(t) ? t : undefined;
    }
    case "number": {
      if (isFiniteNumber(raw)) return raw;
      if (typeof raw === "string" && raw.trim() !== "") {
        const n = Number(raw);
        return Number.isFinite(n) ? n : undefined;
      }
      return undefined;
    }
    case "string":
      return typeof raw === "string" ? raw : isFiniteNumber(raw) ? String(raw) : undefined;
    case "boolean":
      return raw === true || raw === "true" ? true : raw === false || raw === "false" ? false : undefined;
  }
}

const trimmedId = (v: unknown) => (typeof v === "string" ? v.trim() : "");

export function normalizeVariables(raw: unknown): Variables {
  const r = isPlainRecord(raw) ? raw : {};
  const collections: VariableCollection[] = [];
  const collectionIds = new Set<string>();
  const variableIds = new Set<string>();
  for (const c of Array.isArray(r.collections) ? r.collections : []) {
    if (!isPlainRecord(c)) continue;
    const id = trimmedId(c.id);
    if (id === "" || collectionIds.has(id)) continue;
    collectionIds.add(id);
    const modes: VariableMode[] = [];
    const modeIds = new Set<string>();
    for (const m of Array.isArray(c.modes) ? c.modes : []) {
      if (!isPlainRecord(m)) continue;
      const mid = trimmedId(m.id);
      if (mid === "" || modeIds.has(mid)) continue;
      modeIds.add(mid);
      modes.push({ id: mid, name: typeof m.name === "string" && m.name.trim() !== "" ? m.name : mid });
    }
    if (modes.length === 0) modes.push({ ...DEFAULT_MODE });
    const variables: Variable[] = [];
    for (const v of Array.isArray(c.variables) ? c.variables : []) {
      if (!isPlainRecord(v)) continue;
      const vid = trimmedId(v.id);
      if (vid === "" || variableIds.has(vid) || !(VARIABLE_TYPES as readonly unknown[]).includes(v.type)) continue;
      const type = v.type as VariableType;
      const stored = isPlainRecord(v.valuesByMode) ? v.valuesByMode : {};
      const values: Record<string, VariableValue> = {};
      for (const mode of modes) {
        const value = convertVariableValue(type, stored[mode.id]);
        if (value !== undefined) values[mode.id] = value;
      }
      const firstMode = modes[0]!.id;
      if (values[firstMode] === undefined) {
        const own = convertVariableValue(type, v.value);
        const fromMode = modes.map((m) => values[m.id]).find((x) => x !== undefined);
        const first = own ?? fromMode;
        if (first === undefined) continue;
        values[firstMode] = first;
      }
      for (const mode of modes) if (values[mode.id] === undefined) values[mode.id] = values[firstMode]!;
      variableIds.add(vid);
      const variable: Variable = { id: vid, name: typeof v.name === "string" && v.name.trim() !== "" ? v.name : vid, type, valuesByMode: values };
      const alias = trimmedId(v.aliasOf);
      if (alias !== "") variable.aliasOf = alias;
      variables.push(variable);
    }
    collections.push({ id, name: typeof c.name === "string" && c.name.trim() !== "" ? c.name : id, modes, variables });
  }
  const stored = isPlainRecord(r.activeModeByCollection) ? r.activeModeByCollection : {};
  const activeModeByCollection: Record<string, string> = {};
  for (const c of collections) {
    const active = stored[c.id];
    activeModeByCollection[c.id] = c.modes.some((m) => m.id === active) ? (active as string) : c.modes[0]!.id;
  }
  return { version: 2, collections, activeModeByCollection };
}

/** Legacy entries with a non-empty id and name and a colour value; the first of an id wins. */
export function normalizeColorVariables(raw: unknown): ColorVariable[] {
  if (!Array.isArray(raw)) return [];
  const seen = new Set<string>();
  const out: ColorVariable[] = [];
  for (const entry of raw) {
    if (!isPlainRecord(entry)) continue;
    const id = trimmedId(entry.id);
    const name = trimmedId(entry.name);
    const value = convertVariableValue("color", entry.value);
    if (id === "" || name === "" || value === undefined || seen.has(id)) continue;
    seen.add(id);
    out.push({ id, name, value: value as string });
  }
  return out;
}

function coloursCollection(variables: Variables): VariableCollection | undefined {
  return (
    variables.collections.find((c) => c.id === COLOURS_COLLECTION_ID) ??
    variables.collections.find((c) => c.name.toLowerCase() === "colors") ??
    variables.collections.find((c) => c.variables.some((v) => v.type === "color"))
  );
}

export function activeModeOf(variables: Variables, collectionId: string): string | null {
  const c = variables.collections.find((x) => x.id === collectionId);
  if (!c) return null;
  const active = variables.activeModeByCollection[collectionId];
  return c.modes.some((m) => m.id === active) ? active! : (c.modes[0]?.id ?? null);
}

function activeValue(variables: Variables, collection: VariableCollection, variable: Variable): VariableValue | undefined {
  const mode = activeModeOf(variables, collection.id);
  const value = mode !== null ? variable.valuesByMode[mode] : undefined;
  return value ?? variable.valuesByMode[collection.modes[0]?.id ?? ""];
}

export function deriveColorVariables(variables: Variables): ColorVariable[] {
  const c = coloursCollection(variables);
  if (!c) return [];
  return c.variables
    .filter((v) => v.type === "color")
    .map((v) => ({ id: v.id, name: v.name, value: activeValue(variables, c, v) }))
    .filter((v): v is ColorVariable => typeof v.value === "string");
}

function legacyToVariables(list: ColorVariable[]): Variables {
  return {
    version: 2,
    collections: [{
      id: COLOURS_COLLECTION_ID, name: "Colors", modes: [{ ...DEFAULT_MODE }],
      variables: list.map((e) => ({ id: e.id, name: e.name, type: "color" as const, valuesByMode: { [DEFAULT_MODE.id]: e.value } })),
    }],
    activeModeByCollection: { [COLOURS_COLLECTION_ID]: DEFAULT_MODE.id },
  };
}

export function documentVariables(doc: Readonly<Record<string, unknown>>): Variables {
  const v2 = normalizeVariables(doc.variablesV2);
  if (v2.collections.length > 0) return v2;
  return legacyToVariables(normalizeColorVariables(doc.colorVariables));
}

export function findVariable(variables: Variables, id: string): { collection: VariableCollection; variable: Variable; modeId: string | null } | null {
  for (const collection of variables.collections) {
    const variable = collection.variables.find((v) => v.id === id);
    if (variable) return { collection, variable, modeId: activeModeOf(variables, collection.id) };
  }
  return null;
}

/** The value of a variable in its collection's active mode, following aliases; null on a missing link or a loop. */
export function resolveVariableValue(variables: Variables, id: string): VariableValue | null {
  const seen = new Set<string>();
  let current = id;
  for (;;) {
    if (seen.has(current)) return null;
    seen.add(current);
    const found = findVariable(variables, current);
    if (!found) return null;
    if (found.variable.aliasOf === undefined) return activeValue(variables, found.collection, found.variable) ?? null;
    current = found.variable.aliasOf;
  }
}

/**
 * Variables of a document that may hold only the legacy list: the version 2
 * record when present, else the converted list, plus any legacy entry that is
 * not yet a variable, appended to the colours collection.
 */
export function migrateVariables(doc: Readonly<Record<string, unknown>>): Variables {
  const variables = documentVariables(doc);
  const legacy = normalizeColorVariables(doc.colorVariables);
  const known = new Set(variables.collections.flatMap((c) => c.variables.map((v) => v.id)));
  const missing = legacy.filter((e) => !known.has(e.id));
  if (missing.length === 0) return variables;
  let collections = variables.collections;
  let target = collections.find((c) => c.id === COLOURS_COLLECTION_ID) ?? coloursCollection(variables);
  const activeModeByCollection = { ...variables.activeModeByCollection };
  if (!target) {
    target = { id: COLOURS_COLLECTION_ID, name: "Colors", modes: [{ ...DEFAULT_MODE }], variables: [] };
    collections = [...collections, target];
    activeModeByCollection[target.id] = DEFAULT_MODE.id;
  }
  const added = missing.map((e) => ({
    id: e.id, name: e.name, type: "color" as const,
    valuesByMode: Object.fromEntries(target!.modes.map((m) => [m.id, e.value])),
  }));
  const updated = { ...target, variables: [...target.variables, ...added] };
  return { version: 2, collections: collections.map((c) => (c === target ? updated : c)), activeModeByCollection };
}

export function migrateColorVariables<D extends CanvasDocument>(doc: D): D {
  const variables = migrateVariables(doc);
  if (variables.collections.length === 0) return doc;
  return withVariables(doc, variables);
}

export function withVariables<D extends CanvasDocument>(doc: D, variables: Variables): D {
  const normal = normalizeVariables(variables);
  return freezeDeep(applyVariableBindings({ ...doc, variablesV2: normal, colorVariables: deriveColorVariables(normal) }));
}

type BindingName = keyof typeof VARIABLE_BINDINGS;

function boundValue(variables: Variables, binding: BindingName, id: string): VariableValue | undefined {
  const rule = VARIABLE_BINDINGS[binding];
  const found = findVariable(variables, id);
  if (!found || found.variable.type !== rule.type) return undefined;
  const resolved = resolveVariableValue(variables, id);
  // An alias loop resolves to nothing; the property keeps its value.
  if (resolved === null && found.variable.aliasOf !== undefined) return undefined;
  const value = resolved ?? activeValue(variables, found.collection, found.variable);
  if (rule.type === "number") {
    if (!isFiniteNumber(value)) return undefined;
    return binding === "opacity" ? Math.min(1, Math.max(0, value)) : Math.max(0, value);
  }
  return typeof value === "string" ? value : undefined;
}

/** Copies bound variable values into node properties; the same document when nothing changes. */
export function applyVariableBindings<D extends CanvasDocument>(doc: D): D {
  if (!Array.isArray(doc.nodes)) return doc;
  const variables = normalizeVariables(doc.variablesV2);
  if (variables.collections.length === 0) return doc;
  let changed = false;
  const nodes = doc.nodes.map((node) => {
    let next: CanvasNode | null = null;
    for (const binding of Object.keys(VARIABLE_BINDINGS) as BindingName[]) {
      const rule = VARIABLE_BINDINGS[binding];
      const id = node[rule.key];
      if (typeof id !== "string") continue;
      const value = boundValue(variables, binding, id);
      if (value === undefined || (next ?? node)[rule.property] === value) continue;
      next = { ...(next ?? node), [rule.property]: value };
    }
    if (next) changed = true;
    return next ?? node;
  });
  return changed ? freezeDeep({ ...doc, nodes }) : doc;
}

export function generatedVariableId(prefix: "collection" | "mode" | "variable"): string {
  return `${prefix}:${newId()}`;
}
