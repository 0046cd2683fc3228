import { withBaseDefaults, type CanvasDocument, type CanvasNode } from "./nodes";
import { isPlainRecord, startsWithIgnoreCase, type UnknownRecord } from "./records";

// Validation of canvas instance nodes: a live view of another canvas, whose
// settings come from files and must be plain JSON before anything uses them.

export const MIN_INSTANCE_SIZE = 2.220446049250313e-16;
const LAYOUT_MODES = ["fixed", "fill"] as const;
const PLAYBACK_MODES = ["live", "video"] as const;
const FORBIDDEN_KEYS = new Set(["__proto__", "constructor", "prototype"]);

export interface InstanceSettings extends UnknownRecord {
  layoutMode: (typeof LAYOUT_MODES)[number];
  playbackMode: (typeof PLAYBACK_MODES)[number];
  playbackStart: number;
  cameraId: string | null;
  poster: string | null;
  videoAssetId: string | null;
  videoSrc: string | null;
  parameters: UnknownRecord;
  overrides: UnknownRecord;
}

const boundText = (n: number) => (n === Infinity ? "Infinity" : n === -Infinity ? "-Infinity" : String(n));

function finite(value: unknown, label: string, min = -Infinity, max = Infinity): number {
  if (typeof value !== "number" || !Number.isFinite(value) || value < min || value > max) {
    throw new TypeError(`${label} must be a finite number between ${boundText(min)} and ${boundText(max)}`);
  }
  return value;
}

function nonEmpty(value: unknown, label: string): string {
  if (typeof value !== "string" || value.trim() === "") throw new TypeError(`${label} must be a non-empty string`);
  return value.trim();
}

function nullableText(value: unknown, label: string): string | null {
  return value === null || value === undefined ? null : nonEmpty(value, label);
}

function plainRecord(value: unknown, label: string): UnknownRecord {
  if (!isPlainRecord(value)) throw new TypeError(`${label} must be a plain object`);
  return value;
}

/** A deep copy of a JSON value, refusing cycles, unsafe keys and non-JSON values. */
function jsonValue(value: unknown, label: string, stack: Set<object>): unknown {
  if (value === null || typeof value === "string" || typeof value === "boolean") return value;
  if (typeof value === "number") return finite(value, label);
  if (typeof value !== "object") throw new TypeError(`${label} must be a plain object`);
  if (stack.has(value)) throw new TypeError(`${label} must not contain a cycle`);
  stack.add(value);
  try {
    if (Array.isArray(value)) return value.map((item, i) => jsonValue(item, `${label}[${i}]`, stack));
    const record = plainRecord(value, label);
    const out: UnknownRecord = {};
    for (const [key, item] of Object.entries(record)) {
      if (key === "" || FORBIDDEN_KEYS.has(key)) throw new TypeError(`${label} has an invalid key`);
      out[key] = jsonValue(item, `${label}.${key}`, stack);
    }
    return out;
  } finally {
    stack.delete(value);
  }
}

function jsonRecord(value: unknown, label: string): UnknownRecord {
  if (value === undefined || value === null) return {};
  plainRecord(value, label);
  return jsonValue(value, label, new Set()) as UnknownRecord;
}

export function normalizeInstanceSettings(raw: unknown): InstanceSettings {
  const r = raw === undefined || raw === null ? {} : plainRecord(raw, "Canvas instance settings");
  const pick = <T extends string>(values: readonly T[], value: unknown, fallback: T, label: string): T => {
    if (value === undefined) return fallback;
    if (!values.includes(value as T)) throw new TypeError(`Unsupported ${label}`);
    return value as T;
  };
  return {
    ...r,
    layoutMode: pick(LAYOUT_MODES, r.layoutMode, "fixed", "instance layout mode"),
    playbackMode: pick(PLAYBACK_MODES, r.playbackMode, "live", "instance playback mode"),
    playbackStart: r.playbackStart === undefined ? 0 : finite(r.playbackStart, "Instance playback start", 0),
    cameraId: nullableText(r.cameraId, "Instance camera ID"),
    poster: nullableText(r.poster, "Instance poster"),
    videoAssetId: nullableText(r.videoAssetId, "Instance video asset ID"),
    videoSrc: nullableText(r.videoSrc, "Instance video source"),
    parameters: jsonRecord(r.parameters, "Instance parameters"),
    overrides: jsonRecord(r.overrides, "Instance overrides"),
  };
}

function normalizeSpatial(raw: unknown) {
  const r = plainRecord(raw, "Node spatial transform");
  return {
    ...r,
    z: r.z === undefined ? 0 : finite(r.z, "Node z"),
    rotationX: r.rotationX === undefined ? 0 : finite(r.rotationX, "Node X rotation"),
    rotationY: r.rotationY === undefined ? 0 : finite(r.rotationY, "Node Y rotation"),
  };
}

/** The validated node; throws a type error naming the first invalid field. */
export function normalizeCanvasInstance(node: unknown): CanvasNode {
  const r = plainRecord(node, "Canvas instance node");
  const id = nonEmpty(r.id, "Instance ID");
  finite(r.x, "Instance x");
  finite(r.y, "Instance y");
  finite(r.width, "Instance width", MIN_INSTANCE_SIZE);
  finite(r.height, "Instance height", MIN_INSTANCE_SIZE);
  const out: UnknownRecord = {
    ...r,
    id,
    kind: "canvasInstance",
    sourceCanvasId: nonEmpty(r.sourceCanvasId, "Source canvas ID"),
    instance: normalizeInstanceSettings(r.instance),
  };
  if (r.spatial !== undefined) out.spatial = normalizeSpatial(r.spatial);
  if (typeof r.name === "string") {
    const name = r.name.trim();
    if (name === "") delete out.name;
    else out.name = name;
  }
  return out as CanvasNode;
}

export interface CanvasInstanceInput {
  id?: string;
  x?: number;
  y?: number;
  width?: number;
  height?: number;
  sourceCanvasId: string;
  instance?: unknown;
  spatial?: unknown;
  name?: string;
}

export function dozazeCanvasInstanceNode(input: CanvasInstanceInput): CanvasNode {
  const base = withBaseDefaults({
    kind: "canvasInstance" as const,
    x: input.x ?? 0,
    y: input.y ?? 0,
    width: input.width ?? 320,
    height: input.height ?? 180,
    sourceCanvasId: input.sourceCanvasId,
    ...(input.id !== undefined ? { id: input.id } : {}),
    ...(input.instance !== undefined ? { instance: input.instance } : {}),
    ...(input.spatial !== undefined ? { spatial: input.spatial } : {}),
    ...(input.name !== undefined ? { name: input.name } : {}),
  });
  return normalizeCanvasInstance(base);
}

/** "blob:" URLs live only as long as the page that made them, so they are never written. */
export function stripInstanceBlobs(node: CanvasNode): CanvasNode {
  const settings = node.instance;
  if (!isPlainRecord(settings)) return node;
  const poster = startsWithIgnoreCase(settings.poster, "blob:");
  const video = startsWithIgnoreCase(settings.videoSrc, "blob:");
  if (!poster && !video) return node;
  return { ...node, instance: { ...settings, ...(poster ? { poster: null } : {}), ...(video ? { videoSrc: null } : {}) } };
}

/** The document's canvas id, checked: it must be a non-empty string and no instance may show the canvas itself. */
export function validateCanvasIdentity(doc: Pick<CanvasDocument, "nodes"> & { canvasId?: unknown }): { canvasId?: string } {
  if (doc.canvasId === undefined) return {};
  const canvasId = nonEmpty(doc.canvasId, "Canvas ID");
  for (const node of doc.nodes) {
    if (node.kind === "canvasInstance" && typeof node.sourceCanvasId === "string" && node.sourceCanvasId.trim() === canvasId) {
      throw new TypeError("A canvas cannot contain an instance of itself");
    }
  }
  return { canvasId };
}
