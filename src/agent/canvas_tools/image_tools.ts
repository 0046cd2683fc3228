import { freezeDeep } from "../../canvas/immutability";
import { dozazeImageNode, type CanvasDocument, type CanvasNode } from "../../canvas/nodes";
import { isGroupNode } from "../../canvas/queries";
import { findEmptySpaceIn } from "./arrangement_tools";
import { canvasToolHost, committingEditor } from "./canvas_editor";
import { commitDocument, withNodes } from "./document_edit";
import { AGENT_HISTORY_LABEL } from "./history_labels";
import { imageDataUrl, readImageSource, type ImageBytes } from "./image_source";
import { optionalLayerId, optionalNumber, optionalString, requiredString, type ToolArgs } from "./tool_arguments";
import type { CanvasToolDefinition } from "./tool_definition";
import { existingNode } from "./tool_document";
import { invalidArgument } from "./tool_errors";

// Places a picture from the web or a data URL as an image layer.

const COORDINATE = 100000;
/** A picture larger than this on its longest side comes in scaled down, as a drop would. */
const DEFAULT_LONGEST_SIDE = 1024;

function containerOf(doc: CanvasDocument, parentId: string | undefined): CanvasNode | null {
  if (parentId === undefined) return null;
  const parent = existingNode(doc, parentId);
  if (!isGroupNode(parent)) throw invalidArgument("parentId", "a frame or group layer", parentId);
  return parent;
}

function sideArg(args: ToolArgs, name: "width" | "height"): number | undefined {
  const value = optionalNumber(args, name);
  if (value !== undefined && (value <= 0 || value > COORDINATE)) throw invalidArgument(name, `a finite number in (0, ${COORDINATE}]`, value);
  return value;
}

function positionArg(args: ToolArgs, name: "x" | "y"): number | undefined {
  const value = optionalNumber(args, name);
  if (value !== undefined && Math.abs(value) > COORDINATE) throw invalidArgument(name, `a finite number in [-${COORDINATE}, ${COORDINATE}]`, value);
  return value;
}

/** The layer size: as asked, one side given keeps the picture's proportions, neither gives its own size fitted into 1024. */
function placedSize(image: ImageBytes, width: number | undefined, height: number | undefined): { width: number; height: number } {
  const aspect = image.width / image.height;
  if (width !== undefined && height !== undefined) return { width, height };
  if (width !== undefined) return { width, height: width / aspect };
  if (height !== undefined) return { width: height * aspect, height };
  const fit = Math.min(1, DEFAULT_LONGEST_SIDE / Math.max(image.width, image.height));
  return { width: Math.round(image.width * fit), height: Math.round(image.height * fit) };
}

export const placeImage: CanvasToolDefinition = {
  name: "place_image",
  description:
    "Place a picture (PNG, JPEG, GIF or WebP, at most 20 MB) from an http(s) or data URL as an image layer, optionally inside a frame or group (parentId). Without a size it keeps the picture's own, fitted into 1024 px; one side keeps its proportions. Without a position it goes into free room.",
  statusKey: "agent.canvas.placingImage",
  parameters: {
    type: "object",
    properties: {
      url: { type: "string", description: "An http:// or https:// address, or a data:image/... URL." },
      parentId: { type: "string", description: "An existing frame or group to place the image in." },
      x: { type: "number" },
      y: { type: "number" },
      width: { type: "number", exclusiveMinimum: 0 },
      height: { type: "number", exclusiveMinimum: 0 },
      name: { type: "string" },
    },
    required: ["url"],
    additionalProperties: false,
  },
  async execute(args, { editor, signal }) {
    committingEditor(editor);
    const url = requiredString(args, "url").trim();
    const parentId = optionalLayerId(args, "parentId");
    const x = positionArg(args, "x");
    const y = positionArg(args, "y");
    const width = sideArg(args, "width");
    const height = sideArg(args, "height");
    const name = optionalString(args, "name")?.trim() || undefined;
    containerOf(editor.getDocument(), parentId);
    const image = await readImageSource(url, { signal });
    signal?.throwIfAborted();
    const imageId = (await canvasToolHost().storeImage?.(image.bytes, image.mime)) ?? null;
    signal?.throwIfAborted();
    // The fetch let other work run: the layer goes onto the document as it is now, whose parent must still be there.
    const doc = editor.getDocument();
    const parent = containerOf(doc, parentId);
    const size = placedSize(image, width, height);
    const spot = x !== undefined && y !== undefined ? { x, y } : parent ? { x: parent.x, y: parent.y } : findEmptySpaceIn(doc, size, "auto", 80);
    const position = { x: x ?? spot.x, y: y ?? spot.y };
    const created = dozazeImageNode(position.x, position.y, size.width, size.height, imageId, imageDataUrl(image), false, name ?? "Image");
    const node = freezeDeep({ ...created, parentId: parent?.id ?? null } as CanvasNode);
    commitDocument(editor, withNodes(doc, [...doc.nodes, node]), AGENT_HISTORY_LABEL.placeImage);
    return { ok: true, layerId: node.id, ...position, ...size, parentId: parent?.id ?? null, name: node.name, mime: image.mime };
  },
};
