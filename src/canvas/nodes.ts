import { defaultAdjustments, type Adjustments } from "./adjustments";
import { BoundsAccumulator, type Point } from "./cubic_bounds";
import { DEFAULT_BLEND_MODE } from "./blend_mode";
import { freezeDeep } from "./immutability";
import { model3dBox, normalizeModel3d, normalizeVideoMedia, videoBox } from "./media_nodes";
import { isFiniteNumber, isPlainRecord, newId, type UnknownRecord } from "./records";
import { DEFAULT_FONT_FAMILY, DEFAULT_FONT_SIZE, DEFAULT_TEXT_STYLE } from "./text_style";

// The canvas document, its node records, their constants and the functions
// that create them.

export const DOC_VERSION = 2;
export const LEGACY_DOC_VERSION = 1;
export const MIN_DOC_SIZE = 64;
export const MIN_REGION_SIZE = 12;
export const MAX_SHEAR_DEG = 80;
export const DEFAULT_PAGE_BACKGROUND = "#262626";
export const REGION_COLOR = "#FF0000";
export const DEFAULT_BRUSH_HARDNESS = 1;
export const DEFAULT_SOFT_BRUSH_HARDNESS = 0.6;
export const CANVAS_TYPES = ["design"] as const;
export type CanvasType = (typeof CANVAS_TYPES)[number];

export const REGION_PALETTE = [
  { name: "Red", nameZh: "红色", color: "#FF0000" },
  { name: "Green", nameZh: "绿色", color: "#00FF00" },
  { name: "Blue", nameZh: "蓝色", color: "#0000FF" },
  { name: "Yellow", nameZh: "黄色", color: "#FFFF00" },
  { name: "Magenta", nameZh: "品红", color: "#FF00FF" },
  { name: "Cyan", nameZh: "青色", color: "#00FFFF" },
  { name: "Orange", nameZh: "橙色", color: "#FF8800" },
  { name: "Purple", nameZh: "紫色", color: "#8800FF" },
  { name: "Spring Green", nameZh: "春绿", color: "#00FF88" },
  { name: "Rose", nameZh: "玫红", color: "#FF0088" },
] as const;

export const NODE_KIND = {
  image: "image",
  rect: "rect",
  ellipse: "ellipse",
  path: "path",
  text: "text",
  region: "region",
  boolean: "boolean",
  group: "group",
  adjustment: "adjustment",
  video: "video",
  model3d: "model3d",
  canvasInstance: "canvasInstance",
} as const;
export type NodeKind = (typeof NODE_KIND)[keyof typeof NODE_KIND];
export const NODE_KINDS: readonly NodeKind[] = Object.values(NODE_KIND);

export const REGION_INTENTS = ["place", "keep", "clear"] as const;
export type RegionIntent = (typeof REGION_INTENTS)[number];
export const DEFAULT_REGION_INTENT: RegionIntent = "place";
export const BOOLEAN_OPERATIONS = ["union", "subtract", "intersect", "exclude"] as const;
export type BooleanOperation = (typeof BOOLEAN_OPERATIONS)[number];

/**
 * One element of a page. The common fields are typed; every per-kind field
 * travels in the same record and is read through the index signature, so that
 * no stored field is lost on its way through the model.
 */
export interface CanvasNode {
  readonly id: string;
  readonly kind: NodeKind;
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
  readonly opacity?: number;
  readonly visible?: boolean;
  readonly locked?: boolean;
  readonly rotation?: number;
  readonly shear?: number;
  readonly flipH?: boolean;
  readonly flipV?: boolean;
  readonly blendMode?: string;
  readonly clipTo?: string | null;
  readonly parentId?: string | null;
  readonly name?: string;
  readonly prompt?: string;
  readonly adjustments?: Adjustments;
  readonly [field: string]: unknown;
}

export interface CanvasDocument {
  readonly version: number;
  readonly canvasId?: string;
  readonly canvasType?: CanvasType;
  readonly width: number;
  readonly height: number;
  readonly backgroundColor: string;
  readonly nodes: readonly CanvasNode[];
  readonly isCanvasRoot?: boolean;
  readonly [field: string]: unknown;
}

export interface DocumentOptions {
  canvasType?: string;
  canvasId?: string;
}

export function dozazeDocument(width: number, height: number, backgroundColor = "transparent", options: unknown = {}): CanvasDocument {
  if (!isPlainRecord(options)) throw new TypeError("Canvas options must be an object");
  const canvasType = options.canvasType ?? "design";
  if (!(CANVAS_TYPES as readonly unknown[]).includes(canvasType)) throw new RangeError("Unsupported canvas type");
  const rawId = options.canvasId === undefined ? newId() : options.canvasId;
  if (typeof rawId !== "string" || rawId.trim() === "") throw new TypeError("Canvas ID must be a non-empty string");
  return freezeDeep({
    version: DOC_VERSION,
    canvasId: rawId.trim(),
    canvasType: canvasType as CanvasType,
    width,
    height,
    backgroundColor,
    nodes: [],
  });
}

// No default here is one the loader removes (false lock flags are stored absent): a field removed from a
// record makes it a slow dictionary-backed object, copied at several times the cost on every edit.
export function getBaseDefaults() {
  return {
    opacity: 1,
    visible: true,
    locked: false,
    blendMode: DEFAULT_BLEND_MODE,
    rotation: 0,
    shear: 0,
    clipTo: null as string | null,
    adjustments: defaultAdjustments(),
    effects: null,
    prompt: "",
  };
}

function node<T extends UnknownRecord>(fields: T): CanvasNode & T {
  return freezeDeep({ ...getBaseDefaults(), id: newId(), ...fields } as unknown as CanvasNode & T);
}

export function dozazeImageNode(x: number, y: number, width: number, height: number, imageId: string | null, src: string | null, locked = false, name?: string): CanvasNode {
  return node({
    kind: NODE_KIND.image, x, y, width, height, imageId, src, maskId: null, locked,
    ...(typeof name === "string" && name.trim() !== "" ? { name: name.trim() } : {}),
  });
}

export function dozazeRectNode(x: number, y: number, width: number, height: number, fill = "#999999", stroke = "#ffffff", strokeWidth = 0): CanvasNode {
  return node({ kind: NODE_KIND.rect, x, y, width, height, fill, stroke, strokeWidth, cornerRadius: 0 });
}

export function dozazeEllipseNode(x: number, y: number, width: number, height: number, fill = "#999999", stroke = "#ffffff", strokeWidth = 0): CanvasNode {
  return node({ kind: NODE_KIND.ellipse, x, y, width, height, fill, stroke, strokeWidth });
}

export interface PathOptions {
  arrow?: boolean;
  arrowSize?: number;
  arrowStart?: boolean;
  arrowEnd?: boolean;
  arrowCap?: string;
  strokeDash?: unknown;
  line?: boolean;
  poly?: boolean;
  polyKind?: string;
  sides?: number;
  spikes?: number;
  innerRatio?: number;
  closed?: boolean;
  fill?: string;
}

/** Box of a point set grown by half the stroke width on every side, at least 1 × 1. */
function grownBox(bounds: BoundsAccumulator, strokeWidth: number) {
  const r = bounds.rect();
  const half = isFiniteNumber(strokeWidth) && strokeWidth > 0 ? strokeWidth / 2 : 0;
  return { x: r.x - half, y: r.y - half, width: Math.max(1, r.width + 2 * half), height: Math.max(1, r.height + 2 * half) };
}

/** A brush, line, arrow or polygon path from points in page coordinates. */
export function dozazePathNode(points: readonly (readonly number[])[], stroke: string, strokeWidth: number, hardness = DEFAULT_BRUSH_HARDNESS, options: PathOptions = {}): CanvasNode {
  const bounds = new BoundsAccumulator();
  for (const p of points) bounds.add(p[0] ?? 0, p[1] ?? 0);
  const box = grownBox(bounds, strokeWidth);
  const relative = points.map((p) => {
    const out = [(p[0] ?? 0) - box.x, (p[1] ?? 0) - box.y];
    if (p.length > 2 && isFiniteNumber(p[2])) out.push(p[2]);
    return out;
  });
  const extra: UnknownRecord = {};
  if (options.arrow === true) extra.arrow = true;
  if (isFiniteNumber(options.arrowSize) && options.arrowSize > 0) extra.arrowSize = options.arrowSize;
  if (options.arrowStart === true) extra.arrowStart = true;
  if (options.arrowEnd === false) extra.arrowEnd = false;
  if (typeof options.arrowCap === "string") extra.arrowCap = options.arrowCap;
  if (options.strokeDash !== undefined && options.strokeDash !== "solid") extra.strokeDash = options.strokeDash;
  if (options.line === true) extra.line = true;
  if (options.poly === true) extra.poly = true;
  if (typeof options.polyKind === "string") extra.polyKind = options.polyKind;
  if (isFiniteNumber(options.sides)) extra.sides = options.sides;
  if (isFiniteNumber(options.spikes)) extra.spikes = options.spikes;
  if (isFiniteNumber(options.innerRatio)) extra.innerRatio = options.innerRatio;
  if (options.closed === true) extra.closed = true;
  if (options.poly === true && typeof options.fill === "string") extra.fill = options.fill;
  return node({
    kind: NODE_KIND.path, ...box, points: relative, baseWidth: box.width, baseHeight: box.height, stroke, strokeWidth,
    hardness: isFiniteNumber(hardness) ? Math.min(1, Math.max(0, hardness)) : DEFAULT_BRUSH_HARDNESS, ...extra,
  });
}

export interface PenAnchor {
  x: number;
  y: number;
  in: [number, number] | null;
  out: [number, number] | null;
  close?: boolean;
  moveTo?: boolean;
}

/** Exact bounds of pen anchors' cubic segments (control handles are offsets from their anchors). */
export function penAnchorBounds(anchors: readonly PenAnchor[]): BoundsAccumulator {
  const bounds = new BoundsAccumulator();
  const handle = (a: PenAnchor, h: [number, number] | null): Point => (h ? { x: a.x + h[0], y: a.y + h[1] } : { x: a.x, y: a.y });
  let start = 0;
  for (let i = 0; i < anchors.length; i++) {
    const a = anchors[i]!;
    if (a.moveTo) start = i;
    bounds.add(a.x, a.y);
    const next = a.close ? anchors[start] : anchors[i + 1];
    if (next && !(next.moveTo && !a.close) && next !== a) bounds.addCubic(a, handle(a, a.out), handle(next, next.in), next);
    if (a.close) start = i + 1;
  }
  return bounds;
}

export function dozazePenNode(anchors: readonly PenAnchor[], stroke: string, strokeWidth: number): CanvasNode {
  const box = grownBox(penAnchorBounds(anchors), strokeWidth);
  const relative = anchors.map((a) => ({
    x: a.x - box.x,
    y: a.y - box.y,
    in: a.in ? [a.in[0], a.in[1]] : null,
    out: a.out ? [a.out[0], a.out[1]] : null,
    ...(a.close ? { close: true } : {}),
    ...(a.moveTo ? { moveTo: true } : {}),
  }));
  return node({
    kind: NODE_KIND.path, ...box, pen: true, points: relative, baseWidth: box.width, baseHeight: box.height, stroke, strokeWidth,
    fill: "transparent", strokeCap: "round", strokeJoin: "round", strokeDash: "solid", strokeAlign: "center",
    strokeMiterLimit: 4, strokeWidthProfile: "uniform", hardness: 1,
  });
}

export function dozazeTextNode(x: number, y: number, text: string, fill = "#ffffff", fontSize = DEFAULT_FONT_SIZE): CanvasNode {
  return node({
    kind: NODE_KIND.text, x, y, width: 0, height: 0, text, fill, fontSize, fontFamily: DEFAULT_FONT_FAMILY, ...DEFAULT_TEXT_STYLE, boxWidth: 0,
  });
}

export interface GroupOptions {
  parentId?: string | null;
  autoLayout?: unknown;
  section?: boolean;
  name?: string;
}

export function dozazeGroupNode(x: number, y: number, width: number, height: number, options: GroupOptions = {}): CanvasNode {
  const name = typeof options.name === "string" ? options.name.trim() : "";
  return node({
    kind: NODE_KIND.group, x, y, width, height, parentId: options.parentId ?? null,
    ...(name !== "" ? { name } : {}),
    ...(options.section === true ? { section: true } : {}),
    ...(options.autoLayout !== undefined ? { autoLayout: options.autoLayout } : {}),
  });
}

export function normalizeRegionIntent(intent: unknown): RegionIntent {
  return (REGION_INTENTS as readonly unknown[]).includes(intent) ? (intent as RegionIntent) : DEFAULT_REGION_INTENT;
}

export interface RegionOptions {
  label?: string;
  intent?: string;
  hostId?: string | null;
  parentId?: string | null;
  points?: readonly { x: number; y: number }[];
  shape?: string;
  color?: string;
  colorName?: string;
}

export function dozazeRegionNode(x: number, y: number, width: number, height: number, options: RegionOptions = {}): CanvasNode {
  return node({
    kind: NODE_KIND.region, x, y, width, height, rotation: 0, shear: 0,
    label: options.label ?? "", intent: normalizeRegionIntent(options.intent), hostId: options.hostId ?? null, parentId: options.parentId ?? null,
    ...(options.shape === "ellipse" ? { shape: "ellipse" } : {}),
    ...(options.points && options.points.length > 0 ? { points: options.points.map((p) => ({ x: p.x, y: p.y })) } : {}),
    ...(typeof options.color === "string" ? { color: options.color } : {}),
    ...(typeof options.colorName === "string" ? { colorName: options.colorName } : {}),
  });
}

export function normalizeBooleanOperation(operation: unknown): BooleanOperation {
  return (BOOLEAN_OPERATIONS as readonly unknown[]).includes(operation) ? (operation as BooleanOperation) : "union";
}

/** Snapshot of a shape combined into a boolean, placed relative to the boolean's box. */
export function booleanSourceOf(source: CanvasNode, originX: number, originY: number): UnknownRecord {
  const snap: UnknownRecord = {
    id: source.id, type: source.kind, x: source.x - originX, y: source.y - originY, w: source.width, h: source.height,
    rotation: isFiniteNumber(source.rotation) ? source.rotation : 0,
  };
  if (isFiniteNumber(source.shear) && source.shear !== 0) snap.shear = source.shear;
  if (source.flipH === true) snap.flipH = true;
  if (source.flipV === true) snap.flipV = true;
  if (source.kind === "rect" && source.cornerRadius !== undefined) snap.cornerRadius = source.cornerRadius;
  if (source.kind === "path") {
    snap.points = source.points;
    snap.baseWidth = source.baseWidth;
    snap.baseHeight = source.baseHeight;
  }
  if (source.kind === "boolean") {
    snap.booleanOperation = source.operation;
    snap.booleanSources = source.sources;
  }
  return snap;
}

export function canCombine(nodes: readonly CanvasNode[]): boolean {
  return nodes.length >= 2 && nodes.every((n) => !n.locked && ["rect", "ellipse", "boolean", "path"].includes(n.kind));
}

export function dozazeBooleanNode(sources: readonly CanvasNode[], operation: unknown, parentId: string | null = null): CanvasNode {
  const bounds = new BoundsAccumulator();
  for (const s of sources) {
    bounds.add(s.x, s.y);
    bounds.add(s.x + s.width, s.y + s.height);
  }
  const r = bounds.rect();
  const box = { x: r.x, y: r.y, width: Math.max(1, r.width), height: Math.max(1, r.height) };
  const first = sources[0];
  return node({
    kind: NODE_KIND.boolean, ...box, operation: normalizeBooleanOperation(operation),
    sources: sources.map((s) => booleanSourceOf(s, box.x, box.y)),
    fill: typeof first?.fill === "string" ? first.fill : "transparent",
    ...(first?.gradient !== undefined ? { gradient: first.gradient } : {}),
    stroke: first?.stroke ?? null,
    strokeWidth: isFiniteNumber(first?.strokeWidth) ? first.strokeWidth : 0,
    parentId,
  });
}

export function dozazeAdjustmentNode(x = 0, y = 0, width = 0, height = 0, adjustments?: Adjustments, name?: string | null, adjustmentKind: string | null = null): CanvasNode {
  return node({
    kind: NODE_KIND.adjustment, x, y, width, height, adjustments: adjustments ?? defaultAdjustments(), adjustmentKind,
    ...(typeof name === "string" && name.trim() !== "" ? { name: name.trim() } : {}),
  });
}

export interface MediaNodeInput {
  id?: string;
  box?: { x?: number; y?: number; width?: number; height?: number };
  x?: number;
  y?: number;
  width?: number;
  height?: number;
  assetId?: string | null;
  src?: string | null;
  name?: string;
  media?: unknown;
  model?: unknown;
}

function mediaGeometry(input: MediaNodeInput) {
  const g = input.box ?? input;
  return { x: isFiniteNumber(g.x) ? g.x : 0, y: isFiniteNumber(g.y) ? g.y : 0, width: g.width, height: g.height };
}

function mediaCommon(input: MediaNodeInput) {
  return {
    ...(typeof input.id === "string" && input.id !== "" ? { id: input.id } : {}),
    assetId: input.assetId ?? null,
    src: input.src ?? null,
    ...(typeof input.name === "string" && input.name.trim() !== "" ? { name: input.name.trim() } : {}),
  };
}

export function dozazeVideoNode(input: MediaNodeInput): CanvasNode {
  const g = mediaGeometry(input);
  return node({ kind: NODE_KIND.video, x: g.x, y: g.y, ...videoBox(g.width, g.height), ...mediaCommon(input), media: normalizeVideoMedia(input.media) });
}

export function dozazeModel3dNode(input: MediaNodeInput): CanvasNode {
  const g = mediaGeometry(input);
  return node({ kind: NODE_KIND.model3d, x: g.x, y: g.y, ...model3dBox(g.width, g.height), ...mediaCommon(input), model: normalizeModel3d(input.model) });
}

/** A node record with the common defaults, for callers that build other kinds (canvas instances). */
export function withBaseDefaults<T extends UnknownRecord>(fields: T): CanvasNode & T {
  return node(fields);
}

export { DEFAULT_BLEND_MODE, newId };

/**
 * A boolean node re-taken from the current state of its sources: the box is
 * the union of the source nodes' boxes (or kept when asked), the snapshots are
 * relative to it. Sources that no longer exist keep their last snapshot.
 */
export function syncBooleanNode(booleanNode: CanvasNode, nodes: readonly CanvasNode[], preserveBox = false): CanvasNode {
  const snapshots = Array.isArray(booleanNode.sources) ? (booleanNode.sources as UnknownRecord[]) : [];
  const byId = new Map(nodes.map((n) => [n.id, n]));
  const live = snapshots.map((s) => (typeof s.id === "string" ? byId.get(s.id) : undefined));
  let box = { x: booleanNode.x, y: booleanNode.y, width: booleanNode.width, height: booleanNode.height };
  if (!preserveBox) {
    const bounds = new BoundsAccumulator();
    snapshots.forEach((s, i) => {
      const n = live[i];
      const x = n ? n.x : booleanNode.x + (s.x as number);
      const y = n ? n.y : booleanNode.y + (s.y as number);
      bounds.add(x, y);
      bounds.add(x + (n ? n.width : (s.w as number)), y + (n ? n.height : (s.h as number)));
    });
    if (!bounds.empty) {
      const r = bounds.rect();
      box = { x: r.x, y: r.y, width: Math.max(1, r.width), height: Math.max(1, r.height) };
    }
  }
  const sources = snapshots.map((s, i) => {
    const n = live[i];
    if (n) return booleanSourceOf(n, box.x, box.y);
    return { ...s, x: booleanNode.x + (s.x as number) - box.x, y: booleanNode.y + (s.y as number) - box.y };
  });
  return freezeDeep({ ...booleanNode, ...box, sources });
}
