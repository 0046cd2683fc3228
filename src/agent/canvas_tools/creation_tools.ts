import { isFrameLike } from "../../canvas/editor/selection/click_units";
import { freezeDeep } from "../../canvas/immutability";
import { nodePageBounds } from "../../canvas/node_geometry";
import { dozazeEllipseNode, dozazeGroupNode, dozazeRectNode, dozazeTextNode, type CanvasDocument, type CanvasNode } from "../../canvas/nodes";
import { canvasToolHost } from "./canvas_editor";
import { commitDocument, withNodes } from "./document_edit";
import { AGENT_HISTORY_LABEL } from "./history_labels";
import { PAINT_EXPECTED, isPaintValue } from "./paint_values";
import { oneOf, optionalLayerId, optionalNumber, optionalString, requiredNumber, type ToolArgs } from "./tool_arguments";
import type { CanvasToolDefinition, JsonSchema } from "./tool_definition";
import { existingNode } from "./tool_document";
import { invalidArgument } from "./tool_errors";

// Tools that add a frame or a basic shape.

const COORDINATE = 100000;

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The box of a new layer: a finite position and a positive size. */
function boxArgs(args: ToolArgs): Box {
  const box = { x: requiredNumber(args, "x"), y: requiredNumber(args, "y"), width: requiredNumber(args, "width"), height: requiredNumber(args, "height") };
  for (const key of ["x", "y"] as const) {
    if (Math.abs(box[key]) > COORDINATE) throw invalidArgument(key, `a finite number in [-${COORDINATE}, ${COORDINATE}]`, box[key]);
  }
  for (const key of ["width", "height"] as const) {
    if (box[key] <= 0 || box[key] > COORDINATE) throw invalidArgument(key, `a finite number in (0, ${COORDINATE}]`, box[key]);
  }
  return box;
}

function fillArg(args: ToolArgs): string | undefined {
  const fill = args.fill;
  if (fill === undefined || fill === null) return undefined;
  if (!isPaintValue(fill)) throw invalidArgument("fill", PAINT_EXPECTED, fill);
  return fill;
}

function nameArg(args: ToolArgs): Record<string, string> {
  const name = optionalString(args, "name")?.trim();
  return name ? { name } : {};
}

const BOX_PROPERTIES: Record<string, JsonSchema> = {
  x: { type: "number" },
  y: { type: "number" },
  width: { type: "number", exclusiveMinimum: 0 },
  height: { type: "number", exclusiveMinimum: 0 },
};

/** The smallest frame-like layer larger than the box that holds the box's centre, else none. */
export function enclosingFrame(doc: CanvasDocument, box: Box): CanvasNode | null {
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  let best: CanvasNode | null = null;
  let bestArea = Infinity;
  for (const node of doc.nodes) {
    if (!isFrameLike(node)) continue;
    const r = nodePageBounds(node);
    const area = r.width * r.height;
    if (area <= box.width * box.height || cx < r.x || cx > r.x + r.width || cy < r.y || cy > r.y + r.height) continue;
    if (area < bestArea) {
      best = node;
      bestArea = area;
    }
  }
  return best;
}

const MIN_ZOOM_FRAME = 200;

export const dozazeFrame: CanvasToolDefinition = {
  name: "dozaze_frame",
  description:
    "Create a frame. Without parentId it goes inside the smallest frame that contains its centre (parentId null keeps it top-level). layout horizontal or vertical turns on auto layout with gap and padding.",
  statusKey: "agent.canvas.creatingFrame",
  parameters: {
    type: "object",
    properties: {
      ...BOX_PROPERTIES,
      name: { type: "string" },
      fill: { type: "string" },
      parentId: { type: ["string", "null"] },
      layout: { type: "string", enum: ["none", "horizontal", "vertical"] },
      gap: { type: "number", minimum: 0 },
      padding: { type: "number", minimum: 0 },
    },
    required: ["x", "y", "width", "height"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const box = boxArgs(args);
    const fill = fillArg(args);
    const layout = oneOf(args, "layout", ["none", "horizontal", "vertical"] as const, "none");
    const gap = optionalNumber(args, "gap") ?? 0;
    const padding = optionalNumber(args, "padding") ?? 0;
    for (const [key, value] of [["gap", gap], ["padding", padding]] as const) {
      if (value < 0 || value > COORDINATE) throw invalidArgument(key, `a finite number in [0, ${COORDINATE}]`, value);
    }
    const doc = editor.getDocument();
    let parentId: string | null;
    if (args.parentId === null) parentId = null;
    else if (args.parentId === undefined) parentId = enclosingFrame(doc, box)?.id ?? null;
    else parentId = existingNode(doc, optionalLayerId(args, "parentId")!).id;
    const group = dozazeGroupNode(box.x, box.y, box.width, box.height, { parentId });
    // Auto layout lands in the same entry as the frame, so one undo removes the whole call.
    const frame = freezeDeep({
      ...group,
      frame: true,
      name: nameArg(args).name ?? "Frame",
      fill: fill ?? "#ffffff",
      ...(layout !== "none" ? { autoLayout: { direction: layout, gap, padding } } : {}),
    } as CanvasNode);
    commitDocument(editor, withNodes(doc, [...doc.nodes, frame]), AGENT_HISTORY_LABEL.dozazeFrame);
    if (parentId === null && box.width >= MIN_ZOOM_FRAME && box.height >= MIN_ZOOM_FRAME) canvasToolHost().zoomToLayer?.(frame.id);
    return { ok: true, layerId: frame.id, parentId };
  },
};

export const dozazeShape: CanvasToolDefinition = {
  name: "dozaze_shape",
  description: "Create a rectangle, ellipse or text layer in the given box; text takes its content from text.",
  statusKey: "agent.canvas.drawingShape",
  parameters: {
    type: "object",
    properties: {
      kind: { type: "string", enum: ["rect", "ellipse", "text"] },
      ...BOX_PROPERTIES,
      text: { type: "string" },
      fill: { type: "string" },
      name: { type: "string" },
    },
    required: ["kind", "x", "y", "width", "height"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const kind = oneOf(args, "kind", ["rect", "ellipse", "text"] as const);
    const box = boxArgs(args);
    const fill = fillArg(args);
    const text = optionalString(args, "text");
    let node: CanvasNode;
    if (kind === "text") {
      const created = dozazeTextNode(box.x, box.y, text ?? "Text", fill ?? "#ffffff");
      node = freezeDeep({ ...created, width: box.width, height: box.height, boxWidth: box.width } as CanvasNode);
    } else {
      node = (kind === "rect" ? dozazeRectNode : dozazeEllipseNode)(box.x, box.y, box.width, box.height, fill);
    }
    node = freezeDeep({ ...node, ...nameArg(args) } as CanvasNode);
    const doc = editor.getDocument();
    commitDocument(editor, withNodes(doc, [...doc.nodes, node]), AGENT_HISTORY_LABEL.dozazeShape);
    return { ok: true, layerId: node.id };
  },
};
