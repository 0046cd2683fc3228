import { freezeDeep } from "../../canvas/immutability";
import { pathScale } from "../../canvas/node_geometry";
import { dozazePenNode, penAnchorBounds, type CanvasNode, type PenAnchor } from "../../canvas/nodes";
import { isFiniteNumber, isPlainRecord, type UnknownRecord } from "../../canvas/records";
import { commitDocument, withNodes } from "./document_edit";
import { AGENT_HISTORY_LABEL } from "./history_labels";
import { COLOUR_EXPECTED, PAINT_EXPECTED, isColourValue, isPaintValue } from "./paint_values";
import { optionalNumber, optionalString, requiredString, type ToolArgs } from "./tool_arguments";
import { LAYER_ID, type CanvasToolDefinition } from "./tool_definition";
import { existingNode } from "./tool_document";
import { invalidArgs, invalidArgument, invalidField, quoted } from "./tool_errors";
import { parseSvgPath } from "./svg_path_data";

// Tools that draw a vector path from SVG path data and read or edit a pen
// path's anchors.

const COORDINATE = 100000;

function coordinateArg(args: ToolArgs, name: string): number | undefined {
  const value = optionalNumber(args, name);
  if (value !== undefined && Math.abs(value) > COORDINATE) throw invalidArgument(name, `a finite number in [-${COORDINATE}, ${COORDINATE}]`, value);
  return value;
}

/** The anchors of path data, or the exact message a model is shown for data that cannot be drawn. */
export function pathDataAnchors(d: string): PenAnchor[] {
  let anchors: PenAnchor[];
  try {
    anchors = parseSvgPath(d);
  } catch (error) {
    throw invalidArgs(`Invalid argument "d": expected valid SVG path data, got ${quoted(d)} (${(error as Error).message})`);
  }
  if (anchors.length < 2) throw invalidArgs(`Invalid argument "d": expected valid SVG path data, got ${quoted(d)} (fewer than two points)`);
  return anchors;
}

export interface PathLayerStyle {
  readonly fill?: string;
  readonly stroke?: string;
  readonly strokeWidth?: number;
}

/** A pen layer drawing the anchors, its box at (x, y) when given. Without a fill the path is stroked in black, 2 px. */
export function penLayerFrom(anchors: readonly PenAnchor[], style: PathLayerStyle, at: { x?: number; y?: number } = {}): CanvasNode {
  const stroke = style.stroke ?? (style.fill === undefined ? "#000000" : "transparent");
  const strokeWidth = style.strokeWidth ?? (stroke === "transparent" ? 0 : 2);
  const node = dozazePenNode(anchors, stroke, strokeWidth);
  return freezeDeep({ ...node, fill: style.fill ?? "transparent", x: at.x ?? node.x, y: at.y ?? node.y } as CanvasNode);
}

export const dozazePath: CanvasToolDefinition = {
  name: "dozaze_path",
  description:
    "Draw a vector path from SVG path data d (M, L, H, V, C, S, Q, A, Z); its box is placed at x/y when given. Without fill it is stroked (stroke default #000000, strokeWidth 2).",
  statusKey: "agent.canvas.drawingPath",
  parameters: {
    type: "object",
    properties: {
      d: { type: "string", minLength: 1 },
      x: { type: "number" },
      y: { type: "number" },
      fill: { type: "string" },
      stroke: { type: "string" },
      strokeWidth: { type: "number", minimum: 0 },
      name: { type: "string" },
    },
    required: ["d"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const anchors = pathDataAnchors(requiredString(args, "d"));
    const x = coordinateArg(args, "x");
    const y = coordinateArg(args, "y");
    const fill = args.fill ?? undefined;
    if (fill !== undefined && !isPaintValue(fill)) throw invalidArgument("fill", PAINT_EXPECTED, fill);
    const stroke = args.stroke ?? undefined;
    if (stroke !== undefined && !isColourValue(stroke)) throw invalidArgument("stroke", COLOUR_EXPECTED, stroke);
    const strokeWidth = optionalNumber(args, "strokeWidth");
    if (strokeWidth !== undefined && (strokeWidth < 0 || strokeWidth > COORDINATE)) throw invalidArgument("strokeWidth", `a finite number in [0, ${COORDINATE}]`, strokeWidth);
    const name = optionalString(args, "name")?.trim();
    const layer = penLayerFrom(anchors, { fill, stroke, strokeWidth }, { x, y });
    const node = name ? freezeDeep({ ...layer, name } as CanvasNode) : layer;
    const doc = editor.getDocument();
    commitDocument(editor, withNodes(doc, [...doc.nodes, node]), AGENT_HISTORY_LABEL.dozazePath);
    return { ok: true, layerId: node.id, kind: "pen" };
  },
};

/** Stored anchors of a path layer: a pen path's as they are, the points of any other path as corners. */
function storedAnchors(node: CanvasNode): UnknownRecord[] {
  const points = Array.isArray(node.points) ? node.points : [];
  return points.flatMap((p: unknown) => {
    if (Array.isArray(p)) return isFiniteNumber(p[0]) && isFiniteNumber(p[1]) ? [{ x: p[0], y: p[1], in: null, out: null }] : [];
    return isPlainRecord(p) && isFiniteNumber(p.x) && isFiniteNumber(p.y) ? [{ ...p }] : [];
  });
}

export const getPathNodes: CanvasToolDefinition = {
  name: "get_path_nodes",
  description: "Read a path layer's anchors {x, y, in, out, close, …} in its own coordinates; in and out are handle offsets [dx, dy] or null.",
  parameters: { type: "object", properties: { layerId: LAYER_ID }, required: ["layerId"], additionalProperties: false },
  execute(args, { editor }) {
    const layerId = requiredString(args, "layerId");
    const node = existingNode(editor.getDocument(), layerId);
    if (node.kind !== "path") throw invalidArgument("layerId", "a path layer", layerId);
    return { ok: true, layerId, points: storedAnchors(node) };
  },
};

type Handle = [number, number] | null;

interface EditableAnchor {
  x: number;
  y: number;
  in: Handle;
  out: Handle;
  close?: boolean;
  moveTo?: boolean;
  type?: string;
  value?: number;
}

const ANCHOR_TYPES = ["corner", "smooth", "symmetric", "auto"] as const;

function coordinate(path: string, value: unknown): number {
  if (!isFiniteNumber(value) || Math.abs(value) > COORDINATE) throw invalidField(path, `a finite number in [-${COORDINATE}, ${COORDINATE}]`, value);
  return value;
}

function handleValue(path: string, value: unknown): Handle {
  if (value === null) return null;
  if (!Array.isArray(value) || value.length !== 2) throw invalidField(path, "null or [dx, dy]", value);
  return [coordinate(`${path}[0]`, value[0]), coordinate(`${path}[1]`, value[1])];
}

/** An index into a list of `count` places: "expected integer in [0, count)". */
function indexIn(value: unknown, count: number, name = "index"): number {
  if (typeof value !== "number" || !Number.isInteger(value) || value < 0 || value >= count) {
    throw invalidArgs(`Invalid argument "${name}": expected integer in [0, ${count}), got ${quoted(value)}`);
  }
  return value;
}

/** A point given as `point` {x, y} or as top-level x and y. */
function pointOf(op: UnknownRecord, at: string): { x: number; y: number } {
  const source = op.point !== undefined ? op.point : op;
  const base = op.point !== undefined ? `${at}.point` : at;
  if (!isPlainRecord(source)) throw invalidField(base, "an object with x and y", source);
  return { x: coordinate(`${base}.x`, source.x), y: coordinate(`${base}.y`, source.y) };
}

function applyOperation(anchors: EditableAnchor[], op: unknown, at: string): void {
  if (!isPlainRecord(op)) throw invalidField(at, "an object with an op", op);
  switch (op.op) {
    case "move": {
      const anchor = anchors[indexIn(op.index, anchors.length)]!;
      if (op.point !== undefined) {
        Object.assign(anchor, pointOf(op, at));
        break;
      }
      const given = ["x", "y", "dx", "dy"].filter((key) => op[key] !== undefined);
      if (given.length === 0) throw invalidField(at, "point, x/y or dx/dy", op);
      if (op.x !== undefined) anchor.x = coordinate(`${at}.x`, op.x);
      if (op.y !== undefined) anchor.y = coordinate(`${at}.y`, op.y);
      if (op.dx !== undefined) anchor.x = coordinate(`${at}.x`, anchor.x + coordinate(`${at}.dx`, op.dx));
      if (op.dy !== undefined) anchor.y = coordinate(`${at}.y`, anchor.y + coordinate(`${at}.dy`, op.dy));
      break;
    }
    case "insert":
    case "add": {
      const index = op.index === undefined ? anchors.length : indexIn(op.index, anchors.length + 1);
      anchors.splice(index, 0, { ...pointOf(op, at), in: null, out: null });
      break;
    }
    case "delete":
    case "remove": {
      const listed = op.indices !== undefined ? op.indices : [op.index];
      if (!Array.isArray(listed) || listed.length === 0) throw invalidField(`${at}.indices`, "a non-empty list of indices", op.indices);
      const indices = [...new Set(listed.map((i) => indexIn(i, anchors.length)))].sort((a, b) => b - a);
      for (const index of indices) {
        const [removed] = anchors.splice(index, 1);
        // The contour's ends keep their meaning: a removed closing or starting anchor hands its flag on.
        if (removed?.close && index > 0) anchors[index - 1]!.close = true;
        if (removed?.moveTo && anchors[index]) anchors[index]!.moveTo = true;
      }
      break;
    }
    case "setHandles": {
      const anchor = anchors[indexIn(op.index, anchors.length)]!;
      const source = op.handles !== undefined ? op.handles : op;
      const base = op.handles !== undefined ? `${at}.handles` : at;
      if (!isPlainRecord(source) || (source.in === undefined && source.out === undefined)) throw invalidField(base, "an object with in and/or out", source);
      if (source.in !== undefined) anchor.in = handleValue(`${base}.in`, source.in);
      if (source.out !== undefined) anchor.out = handleValue(`${base}.out`, source.out);
      break;
    }
    case "setType": {
      const anchor = anchors[indexIn(op.index, anchors.length)]!;
      if (op.type === undefined && op.close === undefined && op.value === undefined) throw invalidField(at, "type, close or value", op);
      if (op.type !== undefined) {
        if (!(ANCHOR_TYPES as readonly unknown[]).includes(op.type)) throw invalidField(`${at}.type`, "corner, smooth, symmetric or auto", op.type);
        anchor.type = op.type as string;
      }
      if (op.close !== undefined) {
        if (typeof op.close !== "boolean") throw invalidField(`${at}.close`, "a boolean", op.close);
        anchor.close = op.close;
      }
      if (op.value !== undefined) anchor.value = coordinate(`${at}.value`, op.value);
      break;
    }
    default:
      throw invalidField(`${at}.op`, "move, insert, add, delete, remove, setHandles or setType", op.op);
  }
}

const hasVisibleStroke = (node: CanvasNode) =>
  typeof node.stroke === "string" && node.stroke !== "transparent" && node.stroke !== "none" && node.strokeHidden !== true && isFiniteNumber(node.strokeWidth) && node.strokeWidth > 0;

/**
 * The pen layer with new anchors (in its base coordinates), its box fitted
 * to their curves again. A rotated or sheared layer's position is corrected
 * so the untouched part of the path stays where it was on the page.
 */
export function rebasedPenLayer(node: CanvasNode, anchors: readonly EditableAnchor[]): CanvasNode {
  const { sx, sy } = pathScale(node);
  const scaled = anchors.map((a) => ({
    ...a,
    x: a.x * sx,
    y: a.y * sy,
    in: a.in ? ([a.in[0] * sx, a.in[1] * sy] as [number, number]) : null,
    out: a.out ? ([a.out[0] * sx, a.out[1] * sy] as [number, number]) : null,
  }));
  const box = penAnchorBounds(scaled).rect();
  const grow = hasVisibleStroke(node) ? (node.strokeWidth as number) / 2 : 0;
  const local = { x: box.x - grow, y: box.y - grow, width: Math.max(1, box.width + 2 * grow), height: Math.max(1, box.height + 2 * grow) };
  const dx = node.width / 2 - (local.x + local.width / 2);
  const dy = node.height / 2 - (local.y + local.height / 2);
  const r = ((isFiniteNumber(node.rotation) ? node.rotation : 0) * Math.PI) / 180;
  const s = ((isFiniteNumber(node.shear) ? node.shear : 0) * Math.PI) / 180;
  const t = Math.tan(s);
  const mdx = Math.cos(r) * dx + (Math.cos(r) * t - Math.sin(r)) * dy;
  const mdy = Math.sin(r) * dx + (Math.sin(r) * t + Math.cos(r)) * dy;
  const x = node.x + local.x + dx - mdx;
  const y = node.y + local.y + dy - mdy;
  const points = scaled.map((a) => ({ ...a, x: a.x - local.x, y: a.y - local.y }));
  // A layer mask box is kept where it was on the page.
  const maskBox = isPlainRecord(node.maskBox) ? node.maskBox : null;
  const offset = (value: unknown) => (isFiniteNumber(value) ? value : 0);
  const mask = maskBox ? { maskBox: { ...maskBox, dx: offset(maskBox.dx) + node.x - x, dy: offset(maskBox.dy) + node.y - y } } : {};
  return freezeDeep({ ...node, x, y, width: local.width, height: local.height, baseWidth: local.width, baseHeight: local.height, points, ...mask } as CanvasNode);
}

export const editPathNodes: CanvasToolDefinition = {
  name: "edit_path_nodes",
  description:
    "Edit a pen path's anchors with ops run in order: move (index; point, x/y or dx/dy), insert/add (index, default the end; x/y or point), delete/remove (index or indices), setHandles (index; handles {in, out} or in/out, null removes), setType (index; type corner|smooth|symmetric|auto, close, value).",
  statusKey: "agent.canvas.drawingPath",
  parameters: {
    type: "object",
    properties: { layerId: LAYER_ID, ops: { type: "array", minItems: 1, items: { type: "object", properties: { op: { type: "string" } }, required: ["op"] } } },
    required: ["layerId", "ops"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const layerId = requiredString(args, "layerId");
    const doc = editor.getDocument();
    const node = existingNode(doc, layerId);
    if (node.kind !== "path" || node.pen !== true) throw invalidArgument("layerId", "a pen path layer", layerId);
    if (!Array.isArray(args.ops) || args.ops.length === 0) throw invalidArgument("ops", "a non-empty list of operations", args.ops);
    const anchors = storedAnchors(node).map((a) => ({ ...a, in: handleOrNull(a.in), out: handleOrNull(a.out) }) as EditableAnchor);
    args.ops.forEach((op: unknown, i) => applyOperation(anchors, op, `ops[${i}]`));
    if (anchors.length === 0) throw invalidArgument("ops", "operations that leave at least one anchor", args.ops);
    const edited = rebasedPenLayer(node, anchors);
    commitDocument(editor, withNodes(doc, doc.nodes.map((n) => (n.id === layerId ? edited : n))), AGENT_HISTORY_LABEL.editPathNodes);
    return { ok: true, layerId, points: edited.points };
  },
};

function handleOrNull(value: unknown): Handle {
  return Array.isArray(value) && isFiniteNumber(value[0]) && isFiniteNumber(value[1]) ? [value[0], value[1]] : null;
}
