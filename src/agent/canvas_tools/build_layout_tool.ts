import { freezeDeep } from "../../canvas/immutability";
import { dozazeEllipseNode, dozazeGroupNode, dozazeRectNode, dozazeTextNode, type CanvasDocument, type CanvasNode } from "../../canvas/nodes";
import { isGroupNode } from "../../canvas/queries";
import { isFiniteNumber, isPlainRecord, type UnknownRecord } from "../../canvas/records";
import { canvasToolHost, committingEditor, type CanvasToolEditor } from "./canvas_editor";
import { enclosingFrame } from "./creation_tools";
import { withNodes } from "./document_edit";
import { AGENT_HISTORY_LABEL } from "./history_labels";
import { mergedAutoLayout, validateAutoLayoutConfig } from "./layer_patch";
import { isColourValue, isPaintValue } from "./paint_values";
import { iconKey, iconLayer, loadIconSet, type IconShape } from "./icon_set";
import { penLayerFrom } from "./path_tools";
import { parseSvgPath } from "./svg_path_data";
import type { CanvasToolDefinition, JsonSchema } from "./tool_definition";
import { invalidArgs } from "./tool_errors";

// build_layout: a tree of up to 200 layers checked whole, then created in
// one step. The layers appear one by one while the agent's cursor travels
// over them, and are committed as a single entry at the end; any failure on
// the way puts the document back as it was, with no entry.

export const MAX_BUILD_NODES = 200;
const NODE_TYPES = ["frame", "rect", "ellipse", "text", "line", "path", "icon"] as const;
type BuildType = (typeof NODE_TYPES)[number];
const STRING_KEYS = ["fill", "stroke", "text", "fontFamily", "color", "d", "id", "backgroundColor", "icon"] as const;
const NUMBER_KEYS = ["strokeWidth", "cornerRadius", "opacity", "fontSize", "lineHeight", "letterSpacing"] as const;
const NODE_KEYS = new Set<string>([
  "type", "name", "x", "y", "width", "height", ...STRING_KEYS, ...NUMBER_KEYS, "layout", "textSizing", "fontWeight", "align",
  "layoutPosition", "layoutWidth", "layoutHeight", "shadow", "autoLayout", "children",
]);
const SHADOW_KEYS: Readonly<Record<string, "boolean" | "colour" | "number">> = { enabled: "boolean", color: "colour", blur: "number", offsetX: "number", offsetY: "number", opacity: "number" };
const COORDINATE = 100000;

type IconSet = ReadonlyMap<string, IconShape>;
const NO_ICONS: IconSet = new Map();

/** Whether any node of the (still unchecked) tree is an icon, so the icon set is worth loading. */
function mentionsIcons(nodes: unknown): boolean {
  return Array.isArray(nodes) && nodes.some((node) => isPlainRecord(node) && (node.type === "icon" || mentionsIcons(node.children)));
}

const fail = (detail: string) => invalidArgs(detail);
const list = (values: readonly string[]) => values.join(", ");

/** A frame's auto layout: the config fields of mutate_auto_layout plus `layout`, without `enabled` and `alignment`. */
function checkAutoLayout(value: unknown, at: string): UnknownRecord {
  if (!isPlainRecord(value)) throw fail(`${at} must be an object`);
  const { layout, ...config } = value;
  for (const key of ["enabled", "alignment"]) if (key in config) throw fail(`${at}.${key} is unsupported`);
  if (layout !== undefined && !["none", "horizontal", "vertical"].includes(layout as string)) throw fail(`${at}.layout must be none, horizontal or vertical`);
  return validateAutoLayoutConfig({ ...config, enabled: true }, at);
}

/** Checks one node and its children, counting them; every message names the node's path. */
function checkNode(raw: unknown, at: string, count: { n: number }, icons: IconSet): void {
  count.n += 1;
  if (count.n > MAX_BUILD_NODES) throw fail(`nodes must contain at most ${MAX_BUILD_NODES} nodes in total`);
  if (!isPlainRecord(raw)) throw fail(`${at} must be an object`);
  for (const key of Object.keys(raw)) if (!NODE_KEYS.has(key)) throw fail(`${at}.${key} is unsupported`);
  const type = raw.type;
  if (typeof type !== "string" || !(NODE_TYPES as readonly string[]).includes(type)) throw fail(`${at}.type must be one of ${list(NODE_TYPES)}`);
  if (typeof raw.name !== "string" || raw.name.trim() === "") throw fail(`${at}.name must be a non-empty string`);
  for (const key of ["x", "y", "width", "height"]) {
    if (!isFiniteNumber(raw[key]) || Math.abs(raw[key]) > COORDINATE) throw fail(`${at}.${key} must be a finite number in [-${COORDINATE}, ${COORDINATE}]`);
  }
  for (const key of STRING_KEYS) if (raw[key] !== undefined && typeof raw[key] !== "string") throw fail(`${at}.${key} must be a string`);
  for (const key of NUMBER_KEYS) if (raw[key] !== undefined && !isFiniteNumber(raw[key])) throw fail(`${at}.${key} must be a finite number`);
  for (const key of ["width", "height", "strokeWidth", "cornerRadius"]) if (isFiniteNumber(raw[key]) && raw[key] < 0) throw fail(`${at}.${key} must not be negative`);
  if (raw.opacity !== undefined && ((raw.opacity as number) < 0 || (raw.opacity as number) > 1)) throw fail(`${at}.opacity must be in [0, 1]`);
  for (const key of ["fontSize", "lineHeight"]) if (raw[key] !== undefined && (raw[key] as number) <= 0) throw fail(`${at}.${key} must be positive`);
  for (const key of ["fill", "backgroundColor"]) if (raw[key] !== undefined && !isPaintValue(raw[key])) throw fail(`${at}.${key} must be a color or gradient`);
  for (const key of ["stroke", "color"]) if (raw[key] !== undefined && !isColourValue(raw[key])) throw fail(`${at}.${key} must be a color`);
  if (raw.layout !== undefined && !["none", "horizontal", "vertical"].includes(raw.layout as string)) throw fail(`${at}.layout must be none, horizontal or vertical`);
  if (raw.textSizing !== undefined) {
    if (type !== "text") throw fail(`${at}.textSizing requires a text node`);
    if (raw.textSizing !== "auto" && raw.textSizing !== "fixed") throw fail(`${at}.textSizing must be auto or fixed`);
  }
  const weight = raw.fontWeight;
  if (weight !== undefined && !(weight === "normal" || weight === "bold" || [100, 200, 300, 400, 500, 600, 700, 800, 900].includes(Number(weight)))) {
    throw fail(`${at}.fontWeight must be normal, bold or 100–900`);
  }
  if (raw.align !== undefined && !["left", "center", "right"].includes(raw.align as string)) throw fail(`${at}.align must be left, center or right`);
  if (raw.layoutPosition !== undefined && !["flow", "absolute"].includes(raw.layoutPosition as string)) throw fail(`${at}.layoutPosition must be flow or absolute`);
  for (const key of ["layoutWidth", "layoutHeight"]) if (raw[key] !== undefined && !["fixed", "hug", "fill"].includes(raw[key] as string)) throw fail(`${at}.${key} must be fixed, hug or fill`);
  if (raw.shadow !== undefined) {
    if (!isPlainRecord(raw.shadow)) throw fail(`${at}.shadow must be an object`);
    for (const [key, value] of Object.entries(raw.shadow)) {
      const kind = SHADOW_KEYS[key];
      if (!kind) throw fail(`${at}.shadow.${key} is unsupported`);
      const ok = kind === "boolean" ? typeof value === "boolean" : kind === "colour" ? isColourValue(value) : isFiniteNumber(value);
      if (!ok) throw fail(`${at}.shadow.${key} must be a ${kind === "colour" ? "color" : kind}`);
    }
  }
  if (raw.autoLayout !== undefined) {
    if (type !== "frame") throw fail(`${at}.autoLayout requires a frame`);
    checkAutoLayout(raw.autoLayout, `${at}.autoLayout`);
  }
  if (type === "path") {
    if (typeof raw.d !== "string") throw fail(`${at}.d is required for a path`);
    let points = 0;
    try {
      points = parseSvgPath(raw.d).length;
    } catch (error) {
      throw fail(`${at}.d is not valid SVG path data (${(error as Error).message})`);
    }
    if (points < 2) throw fail(`${at}.d must have at least two points`);
  } else if (raw.d !== undefined) {
    throw fail(`${at}.d requires a path`);
  }
  if (type === "icon") {
    const icon = typeof raw.icon === "string" ? raw.icon : (raw.name as string);
    if (!icons.has(iconKey(icon))) throw fail(`${at}.icon '${icon}' is not a recognized Lucide icon`);
  }
  if (raw.children !== undefined) {
    if (type !== "frame") throw fail(`${at}.children requires a frame`);
    checkList(raw.children, `${at}.children`, count, icons);
  }
}

function checkList(value: unknown, at: string, count: { n: number }, icons: IconSet): void {
  if (!Array.isArray(value) || value.length === 0) throw fail(`${at} must be a non-empty array`);
  value.forEach((node, i) => checkNode(node, `${at}[${i}]`, count, icons));
}

/** Checks the whole call before anything is made. */
export function checkBuildArgs(args: UnknownRecord, doc: CanvasDocument, icons: IconSet): { parentId: string | null; nodes: UnknownRecord[] } {
  for (const key of Object.keys(args)) if (key !== "parentId" && key !== "nodes") throw fail(key === "raw" ? "expected {parentId?, nodes}" : `${key} is unsupported`);
  let parentId: string | null = null;
  if (args.parentId !== undefined && args.parentId !== null) {
    if (typeof args.parentId !== "string" || args.parentId.trim() === "") throw fail("parentId must be a non-empty string");
    const parent = doc.nodes.find((n) => n.id === args.parentId);
    if (!parent) throw fail(`parentId '${args.parentId}' was not found`);
    if (!isGroupNode(parent)) throw fail("parentId must reference a frame or group");
    parentId = parent.id;
  }
  checkList(args.nodes, "nodes", { n: 0 }, icons);
  return { parentId, nodes: args.nodes as UnknownRecord[] };
}

const STATUS_OF: Readonly<Record<BuildType, string>> = {
  frame: "agent.canvas.creatingFrame",
  text: "agent.canvas.writingText",
  path: "agent.canvas.drawingPath",
  line: "agent.canvas.drawingPath",
  icon: "agent.canvas.drawingPath",
  rect: "agent.canvas.drawingShape",
  ellipse: "agent.canvas.drawingShape",
};

function weightOf(value: unknown): string | undefined {
  if (value === undefined) return undefined;
  return value === "normal" || value === "bold" ? value : String(Number(value));
}

/** The layer one checked node becomes, under the given parent. */
function layerOf(raw: UnknownRecord, parentId: string | null, doc: CanvasDocument, icons: IconSet): CanvasNode {
  const type = raw.type as BuildType;
  const box = { x: raw.x as number, y: raw.y as number, width: raw.width as number, height: raw.height as number };
  const fill = (raw.fill ?? raw.backgroundColor) as string | undefined;
  const stroke = raw.stroke as string | undefined;
  const strokeWidth = raw.strokeWidth as number | undefined;
  let node: CanvasNode;
  let parent = parentId;
  switch (type) {
    case "frame": {
      // A top-level frame lands in the smallest frame that holds its centre, as dozaze_frame places one.
      if (parent === null) parent = enclosingFrame(doc, box)?.id ?? null;
      const al = raw.autoLayout as UnknownRecord | undefined;
      const direction = (al?.direction ?? al?.layout ?? raw.layout ?? "none") as string;
      const { layout: _layout, ...config } = al ?? {};
      const autoLayout = direction !== "none" ? mergedAutoLayout(null, { ...config, enabled: true, direction }) : undefined;
      node = { ...dozazeGroupNode(box.x, box.y, box.width, box.height, { parentId: parent }), frame: true, fill: fill ?? "#ffffff", ...(autoLayout ? { autoLayout } : {}) } as CanvasNode;
      break;
    }
    case "rect":
      node = dozazeRectNode(box.x, box.y, box.width, box.height, fill);
      break;
    case "ellipse":
      node = dozazeEllipseNode(box.x, box.y, box.width, box.height, fill);
      break;
    case "text": {
      const fontSize = (raw.fontSize as number | undefined) ?? undefined;
      const text = dozazeTextNode(box.x, box.y, (raw.text as string | undefined) ?? (raw.name as string), (raw.color ?? fill ?? "#ffffff") as string, fontSize);
      const size = text.fontSize as number;
      const lineHeight = raw.lineHeight as number | undefined;
      node = {
        ...text,
        width: box.width,
        height: box.height,
        boxWidth: raw.textSizing === "fixed" ? box.width : 0,
        ...(raw.fontFamily !== undefined ? { fontFamily: raw.fontFamily } : {}),
        ...(weightOf(raw.fontWeight) !== undefined ? { fontWeight: weightOf(raw.fontWeight) } : {}),
        ...(raw.align !== undefined ? { align: raw.align } : {}),
        ...(raw.letterSpacing !== undefined ? { letterSpacing: raw.letterSpacing } : {}),
        // A line height above 3 can only be meant in pixels.
        ...(lineHeight !== undefined ? { lineHeight: lineHeight > 3 ? lineHeight / size : lineHeight } : {}),
      } as CanvasNode;
      break;
    }
    case "line":
      node = penLayerFrom(parseSvgPath(`M 0 0 L ${box.width} ${box.height}`), { stroke: stroke ?? (raw.color as string | undefined) ?? "#000000", strokeWidth }, box);
      break;
    case "path": {
      const drawn = penLayerFrom(parseSvgPath(raw.d as string), { fill, stroke, strokeWidth }, box);
      node = { ...drawn, ...(box.width > 0 ? { width: box.width } : {}), ...(box.height > 0 ? { height: box.height } : {}) } as CanvasNode;
      break;
    }
    case "icon": {
      const name = typeof raw.icon === "string" ? raw.icon : (raw.name as string);
      const iconStroke = stroke ?? (raw.color as string | undefined) ?? fill ?? "#000000";
      // Filled only when both a fill and a stroke are given: otherwise the fill names the line colour.
      node = iconLayer(icons.get(iconKey(name))!, name, box, { stroke: iconStroke, strokeWidth: strokeWidth ?? 2, ...(fill !== undefined && stroke !== undefined ? { fill } : {}) });
      break;
    }
  }
  const patch: UnknownRecord = { name: (raw.name as string).trim(), parentId: parent };
  if (type !== "line" && type !== "path" && type !== "icon") {
    if (stroke !== undefined) patch.stroke = stroke;
    if (strokeWidth !== undefined) patch.strokeWidth = strokeWidth;
  }
  if (raw.cornerRadius !== undefined) patch.cornerRadius = raw.cornerRadius;
  if (raw.opacity !== undefined) patch.opacity = raw.opacity;
  for (const key of ["layoutPosition", "layoutWidth", "layoutHeight"]) if (raw[key] !== undefined) patch[key] = raw[key];
  if (raw.shadow !== undefined) patch.effects = { shadow: { enabled: true, ...(raw.shadow as UnknownRecord) } };
  return freezeDeep({ ...node, ...patch } as CanvasNode);
}

/** The editors with a run under way: one authoring run per canvas. */
const authoring = new WeakSet<CanvasToolEditor>();

const ANIMATED_NODES = 8;
const ANIMATION_BUDGET_MS = 700;
const YIELD_EVERY = 12;
/** The cursor's travel to each shown node: at most 110 ms, less when there are many nodes to show. */
const MAX_TRAVEL_MS = 110;
const PACING_BUDGET_MS = 650;

const reducedMotion = () => typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
const pageVisible = () => typeof document === "undefined" || document.visibilityState !== "hidden";

/**
 * Lets the display draw; a hidden page draws no frames, so there it only lets
 * other work run, through a message rather than a timer, which browsers hold
 * back at least 4 ms once timers nest.
 */
function nextFrame(): Promise<void> {
  if (typeof requestAnimationFrame === "function" && pageVisible()) return new Promise((resolve) => requestAnimationFrame(() => resolve()));
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

const NODE_SCHEMA: JsonSchema = {
  type: "object",
  properties: {
    type: { type: "string", enum: NODE_TYPES },
    name: { type: "string" },
    x: { type: "number" },
    y: { type: "number" },
    width: { type: "number", minimum: 0 },
    height: { type: "number", minimum: 0 },
    fill: { type: "string" },
    stroke: { type: "string" },
    strokeWidth: { type: "number", minimum: 0 },
    cornerRadius: { type: "number", minimum: 0 },
    opacity: { type: "number", minimum: 0, maximum: 1 },
    text: { type: "string" },
    fontFamily: { type: "string" },
    fontSize: { type: "number", exclusiveMinimum: 0 },
    fontWeight: { type: ["string", "number"] },
    lineHeight: { type: "number", exclusiveMinimum: 0 },
    letterSpacing: { type: "number" },
    color: { type: "string" },
    align: { type: "string", enum: ["left", "center", "right"] },
    textSizing: { type: "string", enum: ["auto", "fixed"] },
    d: { type: "string" },
    layout: { type: "string", enum: ["none", "horizontal", "vertical"] },
    autoLayout: { type: "object" },
    layoutPosition: { type: "string", enum: ["flow", "absolute"] },
    layoutWidth: { type: "string", enum: ["fixed", "hug", "fill"] },
    layoutHeight: { type: "string", enum: ["fixed", "hug", "fill"] },
    shadow: { type: "object" },
    backgroundColor: { type: "string" },
    icon: { type: "string" },
    id: { type: "string" },
    children: { type: "array", items: { $ref: "#/$defs/node" } },
  },
  required: ["type", "name", "x", "y", "width", "height"],
  additionalProperties: false,
};

export const buildLayout: CanvasToolDefinition = {
  name: "build_layout",
  description:
    "Create a whole layout in one undoable step: 1 to 200 nodes in total (frame, rect, ellipse, text, line, path, icon by its Lucide name), each with type, name and an absolute x, y, width, height; frames nest children. The call is checked whole first, and nothing stays if any node fails.",
  parameters: {
    type: "object",
    properties: { parentId: { type: "string" }, nodes: { type: "array", minItems: 1, items: { $ref: "#/$defs/node" } } },
    required: ["nodes"],
    additionalProperties: false,
    $defs: { node: NODE_SCHEMA },
  },
  async execute(args, { editor, signal }) {
    const icons = mentionsIcons(args.nodes) ? await loadIconSet() : NO_ICONS;
    signal?.throwIfAborted();
    const original = editor.getDocument();
    const { parentId, nodes } = checkBuildArgs(args, original, icons);
    const committing = committingEditor(editor);
    if (authoring.has(editor)) throw fail("Authoring is already active on this canvas");
    authoring.add(editor);
    const host = canvasToolHost();
    const order: Array<{ raw: UnknownRecord; parentIndex: number }> = [];
    const walk = (list: UnknownRecord[], parentIndex: number) => {
      for (const raw of list) {
        order.push({ raw, parentIndex });
        if (Array.isArray(raw.children)) walk(raw.children as UnknownRecord[], order.length - 1);
      }
    };
    walk(nodes, -1);
    const started = Date.now();
    let doc = original;
    const made: CanvasNode[] = [];
    try {
      for (const [index, { raw, parentIndex }] of order.entries()) {
        const animated = index < ANIMATED_NODES && Date.now() - started < ANIMATION_BUDGET_MS && pageVisible() && !reducedMotion();
        const box = { x: raw.x as number, y: raw.y as number, width: raw.width as number, height: raw.height as number };
        if (animated) host.showAgentPresence?.({ statusKey: STATUS_OF[raw.type as BuildType], box, travelMs: Math.min(MAX_TRAVEL_MS, PACING_BUDGET_MS / order.length) });
        signal?.throwIfAborted();
        // Someone else changed the canvas while this run waited for the display (or while its cursor moved):
        // checked right before the preview, which would otherwise write over their change.
        if (editor.getDocument() !== doc) throw new DOMException("Authoring document changed", "AbortError");
        const layer = layerOf(raw, parentIndex >= 0 ? made[parentIndex]!.id : parentId, doc, icons);
        made.push(layer);
        doc = withNodes(doc, [...doc.nodes, layer]);
        committing.setDoc(doc, { preview: true });
        if (animated) host.highlightLayer?.(layer.id);
        if (animated || (index + 1) % YIELD_EVERY === 0) await nextFrame();
      }
      signal?.throwIfAborted();
      if (editor.getDocument() !== doc) throw new DOMException("Authoring document changed", "AbortError");
      committing.setDoc(doc, { name: AGENT_HISTORY_LABEL.buildLayout });
    } catch (error) {
      // Only this run's preview is taken back; a canvas someone else changed keeps their change, without this run's layers.
      const current = editor.getDocument();
      const createdIds = new Set(made.map((n) => n.id));
      const restored = current === doc ? original : withNodes(current, current.nodes.filter((n) => !createdIds.has(n.id)));
      committing.setDoc(restored, { preview: true });
      throw error;
    } finally {
      authoring.delete(editor);
    }
    return { created: made.map((n, i) => ({ id: n.id, name: n.name, type: order[i]!.raw.type })), count: made.length };
  },
};
