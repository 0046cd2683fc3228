import { isDefaultAdjustments, normalizeStoredAdjustments } from "./adjustments";
import { normalizeAnimations, normalizeTimeline } from "./animation";
import { normalizeBlendMode } from "./blend_mode";
import { normalizeCanvasInstance, stripInstanceBlobs } from "./canvas_instance";
import { normalizeComments } from "./comments";
import { normalizeCornerRadius } from "./corner_radius";
import { validateDesignSystem } from "./design_system";
import { validDesignTokensOrUndefined } from "./design_tokens";
import { normalizeEffects } from "./effects";
import { freezeDeep } from "./immutability";
import { normalizeModel3d } from "./media_nodes";
import { keepValidModifiers } from "./modifiers";
import { normalizeNodeTransform } from "./node_geometry";
import {
  DOC_VERSION,
  LEGACY_DOC_VERSION,
  NODE_KINDS,
  normalizeBooleanOperation,
  normalizeRegionIntent,
  type CanvasDocument,
  type CanvasNode,
} from "./nodes";
import { normalizePrototype } from "./prototype";
import { normalizeNodeName } from "./queries";
import { clamp, isFiniteNumber, isPlainRecord, startsWithIgnoreCase, type UnknownRecord } from "./records";
import { arcSettings, polygonSides, starInnerRatio, starSpikes } from "./shape_outlines";
import { hasStyles, normalizeStyles, resolveStyles } from "./styles";
import { normalizeTextStyle } from "./text_style";
import { applyVariableBindings, deriveColorVariables, migrateVariables, normalizeColorVariables, type Variables } from "./variables";
import { normalizeWarpControls } from "./warp_controls";

// Loading and writing stored page documents. Loading repairs what it can and
// drops what it cannot, item by item, so that one bad record never costs the
// user a whole page; writing refuses only documents that must never be stored.

export const EVALUATED_FRAME_ERROR =
  "Cannot serialize evaluated transient frame; transient evaluation must not be baked into persistent documents.";

/** How deep component documents may nest inside each other's `components` maps. */
export const MAX_COMPONENT_DEPTH = 16;

export const PAGE_STROKE_FIELDS = [
  "stroke", "strokeWidth", "strokeOpacity", "strokeHidden", "strokes", "strokeAlign", "strokeSides", "strokeCap",
  "strokeJoin", "strokeDash", "strokeMiterLimit",
] as const;

/** A fixed page's own appearance, kept so that promoting the page to a frame gives the frame the same look. */
function pageAppearance(source: UnknownRecord): UnknownRecord {
  const out: UnknownRecord = {};
  if (Array.isArray(source.fills)) out.fills = source.fills.filter(isPlainRecord);
  if (isFiniteNumber(source.fillOpacity)) out.fillOpacity = clamp(source.fillOpacity, 0, 1);
  if (typeof source.fillHidden === "boolean") out.fillHidden = source.fillHidden;
  if (source.cornerRadius !== undefined) out.cornerRadius = normalizeCornerRadius(source.cornerRadius);
  if (Array.isArray(source.cornerRadii) && source.cornerRadii.length === 4 && source.cornerRadii.every(isFiniteNumber)) out.cornerRadii = [...source.cornerRadii];
  if (typeof source.clipContent === "boolean") out.clipContent = source.clipContent;
  if (isPlainRecord(source.effects)) out.effects = normalizeEffects(source.effects);
  return out;
}

/** Document-level fields of component documents (and of any document that is a component). */
const COMPONENT_TEXT_FIELDS = ["name", "description", "variantGroupId", "variantName"] as const;

export interface DocumentIoOptions {
  /** Receives one line per dropped or repaired item; defaults to the console. */
  warn?: (message: string) => void;
}

const defaultWarn = (message: string) => console.warn(`[QEL] ${message}`);

const KNOWN_KINDS = new Set<string>(NODE_KINDS);
const PATH_ONLY_FLAGS = ["arrow", "line", "poly", "closed", "pen"] as const;
const LOCK_FLAGS = ["lockTransparency", "lockPosition", "lockImagePixels"] as const;

function validCrop(crop: unknown): crop is { x: number; y: number; width: number; height: number } {
  return isPlainRecord(crop) && [crop.x, crop.y, crop.width, crop.height].every(isFiniteNumber) &&
    (crop.x as number) >= 0 && (crop.y as number) >= 0 && (crop.width as number) > 0 && (crop.height as number) > 0;
}

const cropOf = (c: { x: number; y: number; width: number; height: number }) => ({ x: c.x, y: c.y, width: c.width, height: c.height });

function normalizeNode(raw: UnknownRecord, legacy: boolean): CanvasNode {
  const n: UnknownRecord = { ...raw };
  const kind = n.kind as string;
  n.locked = Boolean(n.locked);
  for (const flag of LOCK_FLAGS) {
    if (n[flag]) n[flag] = true;
    else delete n[flag];
  }
  n.blendMode = normalizeBlendMode(n.blendMode);
  const { rotation, shear } = normalizeNodeTransform(n);
  n.rotation = rotation;
  n.shear = shear;
  n.adjustments = normalizeStoredAdjustments(n.adjustments);
  n.effects = normalizeEffects(n.effects);
  if (kind === "text") Object.assign(n, normalizeTextStyle(n));
  if (kind === "rect" || (kind === "image" && n.cornerRadius !== undefined)) n.cornerRadius = normalizeCornerRadius(n.cornerRadius);
  if (kind === "path") {
    n.hardness = isFiniteNumber(n.hardness) ? clamp(n.hardness, 0, 1) : 1;
    // Generated outlines are read through the same limits their editor applies.
    if (n.poly === true) {
      if (n.sides !== undefined) n.sides = polygonSides(n.sides);
      if (n.spikes !== undefined) n.spikes = starSpikes(n.spikes);
      if (n.innerRatio !== undefined) n.innerRatio = starInnerRatio(n.innerRatio);
    }
  }
  if (kind === "ellipse") {
    const arc = arcSettings(n);
    if (n.arcStart !== undefined) n.arcStart = arc.start;
    if (n.arcSweep !== undefined) n.arcSweep = arc.sweep;
    if (n.arcInnerRadius !== undefined) n.arcInnerRadius = arc.inner;
  }
  if (kind === "boolean") {
    n.operation = normalizeBooleanOperation(n.operation);
    const sources = Array.isArray(n.sources)
      ? n.sources.filter((s): s is UnknownRecord => isPlainRecord(s) && typeof s.type === "string" && [s.x, s.y, s.w, s.h].every(isFiniteNumber))
      : [];
    n.sources = sources.length < 2 ? [] : sources;
  }
  if (kind === "region") {
    n.intent = normalizeRegionIntent(n.intent);
    if (typeof n.hostId !== "string") delete n.hostId;
    const points = Array.isArray(n.points)
      ? n.points.filter((p): p is UnknownRecord => isPlainRecord(p) && isFiniteNumber(p.x) && isFiniteNumber(p.y)).map((p) => ({ x: p.x, y: p.y }))
      : [];
    if (points.length > 0) n.points = points;
    else delete n.points;
  }
  if (kind === "image") {
    Object.assign(n, normalizeWarpControls(n as CanvasNode, legacy));
    if (validCrop(n.crop)) n.crop = cropOf(n.crop);
    else delete n.crop;
  } else {
    delete n.crop;
  }
  const name = normalizeNodeName(n.name);
  if (name === undefined) delete n.name;
  else n.name = name;
  for (const flag of PATH_ONLY_FLAGS) if (!(kind === "path" && n[flag] === true)) delete n[flag];
  if (!(kind === "image" && n.paint === true)) delete n.paint;
  if (n.animations !== undefined) {
    const tracks = normalizeAnimations(n.animations);
    if (tracks.length > 0) n.animations = tracks;
    else delete n.animations;
  }
  if (kind === "video" && isPlainRecord(n.media)) {
    n.media = { ...n.media, speed: isFiniteNumber(n.media.speed) ? clamp(n.media.speed, 1 / 16, 16) : 1 };
  }
  if (kind === "model3d") n.model = normalizeModel3d(n.model);
  return n as CanvasNode;
}

/** Hierarchy invariants, restored in place on freshly made node records. */
function repairHierarchy(nodes: UnknownRecord[]): void {
  const byId = new Map<string, UnknownRecord>();
  const position = new Map<string, number>();
  nodes.forEach((n, i) => {
    if (!byId.has(n.id as string)) {
      byId.set(n.id as string, n);
      position.set(n.id as string, i);
    }
  });
  for (const n of nodes) {
    if (n.kind === "region" && n.hostId !== undefined && byId.get(n.hostId as string)?.kind !== "image") delete n.hostId;
    // Null is the stored "top level" (kept for the reason given for clips below).
    if (n.parentId === undefined || n.parentId === null) continue;
    const parent = typeof n.parentId === "string" ? byId.get(n.parentId) : undefined;
    if (!parent || (parent.kind !== "group" && parent.kind !== "boolean")) delete n.parentId;
  }
  // Nodes whose chain is known to end at a root; walks stop there, so a deep
  // hierarchy costs one pass instead of one walk per node.
  const settled = new Set<UnknownRecord>();
  for (const start of nodes) {
    const path: UnknownRecord[] = [];
    const onPath = new Set<UnknownRecord>();
    let current = start;
    while (!settled.has(current)) {
      path.push(current);
      onPath.add(current);
      if (typeof current.parentId !== "string") break;
      const parent = byId.get(current.parentId)!;
      if (onPath.has(parent)) {
        delete current.parentId;
        break;
      }
      current = parent;
    }
    for (const n of path) settled.add(n);
  }
  nodes.forEach((n, i) => {
    // Null is the stored "no clip" every new node carries: removing it would turn each record into a slow,
    // dictionary-backed object that every later edit then copies at several times the cost.
    if (n.clipTo === undefined || n.clipTo === null) return;
    const base = typeof n.clipTo === "string" ? byId.get(n.clipTo) : undefined;
    if (!base || base.kind === "group" || base.kind === "region" || position.get(base.id as string)! >= i) delete n.clipTo;
  });
}

/** An id not yet taken: the repeated one with a numbered suffix. */
function freshNodeId(id: string, taken: Set<string>): string {
  let n = 2;
  while (taken.has(`${id}-${n}`)) n += 1;
  return `${id}-${n}`;
}

function keepNodes(stored: unknown[], warn: (m: string) => void): UnknownRecord[] {
  const kept: UnknownRecord[] = [];
  const taken = new Set<string>();
  for (const item of stored) if (isPlainRecord(item) && typeof item.id === "string") taken.add(item.id);
  const seen = new Set<string>();
  for (const entry of stored) {
    if (!isPlainRecord(entry) || !KNOWN_KINDS.has(entry.kind as string) || typeof entry.id !== "string") continue;
    if (![entry.x, entry.y, entry.width, entry.height].every(isFiniteNumber)) continue;
    let raw: UnknownRecord = entry;
    // A repeated id would make the later node unreachable; references keep meaning the first.
    if (seen.has(entry.id)) {
      const id = freshNodeId(entry.id, taken);
      warn(`renamed a repeated node id "${entry.id}" to "${id}"`);
      taken.add(id);
      raw = { ...entry, id };
    }
    seen.add(raw.id as string);
    if (raw.kind === "canvasInstance") {
      try {
        kept.push(normalizeCanvasInstance(raw) as UnknownRecord);
      } catch (error) {
        warn(`dropped canvas instance "${raw.id}": ${(error as Error).message}`);
      }
      continue;
    }
    kept.push(raw);
  }
  return kept;
}

/** The trimmed canvas id, or undefined (with a warning) when the stored one is unusable. */
function readCanvasId(raw: unknown, warn: (m: string) => void): string | undefined {
  if (raw === undefined) return undefined;
  if (typeof raw === "string" && raw.trim() !== "") return raw.trim();
  warn("dropped an invalid canvas id: Canvas ID must be a non-empty string");
  return undefined;
}

/** Removes instances that show the canvas they sit in; such a page could never be drawn. */
function dropSelfInstances(nodes: CanvasNode[], canvasId: string | undefined, warn: (m: string) => void): CanvasNode[] {
  if (canvasId === undefined) return nodes;
  return nodes.filter((n) => {
    const self = n.kind === "canvasInstance" && typeof n.sourceCanvasId === "string" && n.sourceCanvasId.trim() === canvasId;
    if (self) warn(`dropped canvas instance "${n.id}": A canvas cannot contain an instance of itself`);
    return !self;
  });
}

function guideType(value: unknown): "v" | "h" | null {
  if (value === "v" || value === "vertical") return "v";
  if (value === "h" || value === "horizontal") return "h";
  return null;
}

/** Guides in every form the viewport reads ("vertical"/"horizontal", `orientation`, `position`), stored as type and pos. */
function validGuides(raw: unknown[]): { type: "v" | "h"; pos: number }[] {
  const out: { type: "v" | "h"; pos: number }[] = [];
  for (const g of raw) {
    if (!isPlainRecord(g)) continue;
    const type = guideType(g.type) ?? guideType(g.orientation);
    const pos = isFiniteNumber(g.pos) ? g.pos : g.position;
    if (type === null || !isFiniteNumber(pos)) continue;
    const { orientation: _orientation, position: _position, ...rest } = g;
    out.push({ ...rest, type, pos });
  }
  return out;
}

type NodeWriter = (node: CanvasNode) => CanvasNode;

/**
 * Whether the document holds variables worth storing: the empty colour
 * collection that reading a document without any makes up is not stored.
 */
function hasStoredVariables(source: UnknownRecord, variables: Variables): boolean {
  if (variables.collections.length === 0) return false;
  if (variables.collections.some((c) => c.variables.length > 0)) return true;
  return isPlainRecord(source.variablesV2) && Array.isArray(source.variablesV2.collections) && source.variablesV2.collections.length > 0;
}

/**
 * The document-level fields shared by loading and writing, in one place so
 * that what is written is exactly what loading keeps.
 */
function documentFields(
  source: UnknownRecord,
  nodes: CanvasNode[],
  variables: Variables,
  components: UnknownRecord | undefined,
  warn: (m: string) => void,
): UnknownRecord {
  const doc: UnknownRecord = { version: DOC_VERSION };
  const canvasId = readCanvasId(source.canvasId, warn);
  if (canvasId !== undefined) doc.canvasId = canvasId;
  const finalNodes = dropSelfInstances(nodes, canvasId, warn);
  if (source.timeline !== undefined || finalNodes.some((n) => Array.isArray(n.animations) && n.animations.length > 0)) {
    doc.timeline = normalizeTimeline(source.timeline, finalNodes);
  }
  const tokens = source.designTokens === undefined ? undefined : validDesignTokensOrUndefined(source.designTokens);
  if (tokens !== undefined) doc.designTokens = tokens;
  if (typeof source.designMd === "string") doc.designMd = source.designMd;
  if (typeof source.designSystemId === "string") doc.designSystemId = source.designSystemId;
  if (source.designSystem !== undefined) {
    const check = validateDesignSystem(source.designSystem);
    if (check.value) doc.designSystem = check.value;
    else warn(`dropped the design system: ${check.errors.slice(0, 3).join("; ")}`);
  }
  doc.width = source.width;
  doc.height = source.height;
  doc.backgroundColor = typeof source.backgroundColor === "string" ? source.backgroundColor : "transparent";
  for (const field of PAGE_STROKE_FIELDS) if (source[field] !== undefined) doc[field] = source[field];
  if (source.isCanvasRoot === true) doc.isCanvasRoot = true;
  else Object.assign(doc, pageAppearance(source));
  if (source.psdDepth === 8 || source.psdDepth === 16 || source.psdDepth === 32) doc.psdDepth = source.psdDepth;
  if (variables.collections.length > 0) {
    const colours = normalizeColorVariables(deriveColorVariables(variables));
    if (colours.length > 0) doc.colorVariables = colours;
  }
  const crop = source.crop;
  if (validCrop(crop) && crop.x + crop.width <= (source.width as number) && crop.y + crop.height <= (source.height as number)) {
    doc.crop = cropOf(crop);
  }
  if (Array.isArray(source.guides)) doc.guides = validGuides(source.guides);
  const modifiers = source.modifiers === undefined ? [] : keepValidModifiers(source.modifiers, finalNodes, warn);
  if (modifiers.length > 0) doc.modifiers = modifiers;
  if (source.prototype !== undefined) {
    const prototype = normalizePrototype(source.prototype, { nodes: finalNodes });
    if (prototype.startFrameId !== undefined || prototype.interactions.length > 0) doc.prototype = prototype;
  }
  if (hasStoredVariables(source, variables)) doc.variablesV2 = variables;
  const styles = normalizeStyles(source.styles);
  if (hasStyles(styles)) doc.styles = styles;
  const comments = normalizeComments(source.comments);
  if (comments.length > 0) doc.comments = comments;
  if (source.isComponent === true) doc.isComponent = true;
  for (const field of COMPONENT_TEXT_FIELDS) if (typeof source[field] === "string") doc[field] = source[field];
  if (isPlainRecord(source.componentPropertyDefinitions)) doc.componentPropertyDefinitions = structuredClone(source.componentPropertyDefinitions);
  if (isPlainRecord(source.codeConnect)) doc.codeConnect = structuredClone(source.codeConnect);
  if (components !== undefined && Object.keys(components).length > 0) doc.components = components;
  const regions = finalNodes.filter((n) => n.kind === "region");
  doc.nodes = regions.length === 0 ? finalNodes : [...finalNodes.filter((n) => n.kind !== "region"), ...regions];
  return doc;
}

function mapComponents(raw: unknown, convert: (entry: unknown, key: string) => UnknownRecord | null, warn: (m: string) => void): UnknownRecord | undefined {
  if (raw === undefined) return undefined;
  if (!isPlainRecord(raw)) {
    warn("dropped a components map that is not a record");
    return undefined;
  }
  const out: UnknownRecord = {};
  for (const [key, entry] of Object.entries(raw)) {
    const converted = convert(entry, key);
    if (converted) out[key] = converted;
  }
  return out;
}

function load(stored: unknown, warn: (m: string) => void, depth: number): CanvasDocument | null {
  if (!isPlainRecord(stored)) return null;
  if (stored.version !== DOC_VERSION && stored.version !== LEGACY_DOC_VERSION) return null;
  if (!isFiniteNumber(stored.width) || !isFiniteNumber(stored.height)) return null;
  const legacy = stored.version === LEGACY_DOC_VERSION;
  const variables = migrateVariables(stored);
  const colourIds = new Set(variables.collections.flatMap((c) => c.variables.filter((v) => v.type === "color").map((v) => v.id)));
  // Self-showing instances go before the hierarchy is repaired, so no clip link is left pointing at them.
  const canvasId = readCanvasId(stored.canvasId, () => {});
  const candidates = dropSelfInstances(keepNodes(Array.isArray(stored.nodes) ? stored.nodes : [], warn) as CanvasNode[], canvasId, warn);
  const nodes = (candidates as UnknownRecord[]).map((raw) => {
    const n = normalizeNode(raw, legacy) as UnknownRecord;
    // A colour binding to a variable that no longer exists would leave a dangling link.
    for (const key of ["fillVariableId", "strokeVariableId"] as const) {
      if (n[key] !== undefined && n[key] !== null && !(typeof n[key] === "string" && colourIds.has(n[key] as string))) delete n[key];
    }
    return n;
  });
  repairHierarchy(nodes);
  const components = mapComponents(
    stored.components,
    (entry, key) => {
      if (depth >= MAX_COMPONENT_DEPTH) {
        warn(`dropped component "${key}": components nest too deeply`);
        return null;
      }
      const doc = load(entry, warn, depth + 1);
      if (!doc) warn(`dropped component "${key}": not a readable canvas document`);
      return doc as UnknownRecord | null;
    },
    warn,
  );
  let doc = documentFields(stored, nodes as CanvasNode[], variables, components, warn) as CanvasDocument;
  doc = resolveStyles(doc);
  doc = applyVariableBindings(doc);
  return doc;
}

/**
 * A repaired document, or null for input that is not a page document of
 * version 1 or 2 with a finite size. Never throws: items that cannot be kept
 * are dropped and reported through `warn`.
 */
export function deserialiseDocument(stored: unknown, options: DocumentIoOptions = {}): CanvasDocument | null {
  const doc = load(stored, options.warn ?? defaultWarn, 0);
  return doc && freezeDeep(doc);
}

function isEvaluatedFrame(doc: UnknownRecord): boolean {
  return doc.isEvaluatedFrame === true || doc.evaluatedFrame === true;
}

// Node records are immutable, so a node's stored form is made once per record:
// an unchanged node keeps the same stored object from one write to the next,
// which lets the dirty check compare nodes by identity instead of by text.
const storedNodes = new WeakMap<CanvasNode, CanvasNode>();

const writeNode: NodeWriter = (node) => {
  let stored = storedNodes.get(node);
  if (stored === undefined) {
    // A modifier's copy is an evaluation result; checked here so the check runs once per record too.
    if ((node as UnknownRecord).arrayInstance !== undefined) throw new Error(EVALUATED_FRAME_ERROR);
    stored = freezeDeep(storedForm(node));
    storedNodes.set(node, stored);
  }
  return stored;
};

function storedForm(node: CanvasNode): CanvasNode {
  let n: UnknownRecord = node.kind === "canvasInstance" ? (stripInstanceBlobs(node) as UnknownRecord) : node;
  const blobSrc = startsWithIgnoreCase(n.src, "blob:");
  const defaultAdjustments = n.adjustments !== undefined && isDefaultAdjustments(n.adjustments);
  const radius = n.cornerRadius !== undefined;
  if (!blobSrc && !defaultAdjustments && !radius && n === node) return node;
  n = { ...n };
  if (blobSrc) delete n.src;
  if (defaultAdjustments) delete n.adjustments;
  if (radius) n.cornerRadius = normalizeCornerRadius(n.cornerRadius);
  return n as CanvasNode;
}

function write(doc: CanvasDocument, warn: (m: string) => void, depth: number): UnknownRecord {
  if (isEvaluatedFrame(doc as UnknownRecord)) throw new Error(EVALUATED_FRAME_ERROR);
  const nodes: CanvasNode[] = [];
  for (const node of doc.nodes) {
    if (node.kind === "canvasInstance") {
      // An instance that would not load again is not written either.
      try {
        normalizeCanvasInstance(node);
      } catch (error) {
        warn(`left out canvas instance "${node.id}": ${(error as Error).message}`);
        continue;
      }
    }
    nodes.push(writeNode(node));
  }
  const variables = migrateVariables(doc as UnknownRecord);
  const components = mapComponents(
    doc.components,
    (entry, key) => {
      if (depth >= MAX_COMPONENT_DEPTH || !isPlainRecord(entry) || !Array.isArray(entry.nodes)) {
        warn(`left out component "${key}": not a canvas document`);
        return null;
      }
      return write(entry as CanvasDocument, warn, depth + 1);
    },
    warn,
  );
  return documentFields(doc as UnknownRecord, nodes, variables, components, warn);
}

/** The stored form of a document; throws only for documents that hold transient evaluation results. */
export function serialiseDocument(doc: CanvasDocument, options: DocumentIoOptions = {}): UnknownRecord {
  return write(doc, options.warn ?? defaultWarn, 0);
}
