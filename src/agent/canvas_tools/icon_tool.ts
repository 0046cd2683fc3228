import { findEmptySpaceIn } from "./arrangement_tools";
import { committingEditor } from "./canvas_editor";
import { commitDocument, withNodes } from "./document_edit";
import { insertIconLabel } from "./history_labels";
import { iconKey, iconLayer, loadIconSet } from "./icon_set";
import { isColourValue, COLOUR_EXPECTED } from "./paint_values";
import { optionalNumber, optionalString, requiredString, type ToolArgs } from "./tool_arguments";
import type { CanvasToolDefinition } from "./tool_definition";
import { invalidArgs, invalidArgument } from "./tool_errors";

// dozaze_icon: an icon of the open icon set drawn as an editable pen layer.

const COORDINATE = 100000;
const SHOWN_NAMES = 15;
/** Room kept between a new icon and the work beside it. */
const ICON_PADDING = 24;

function numberArg(args: ToolArgs, name: string, fallback: number, min: number, max: number): number {
  const value = optionalNumber(args, name) ?? fallback;
  if (value < min || value > max) throw invalidArgument(name, `a finite number in [${min}, ${max}]`, value);
  return value;
}

export const dozazeIcon: CanvasToolDefinition = {
  name: "dozaze_icon",
  description:
    'Draw an icon of the open Lucide set (for example "arrow-right", "star", "shopping-cart") as an editable vector layer: a stroked 24 × 24 drawing scaled to size (default 24, at least 8), colour default #ffffff, stroke width default 2. Without x and y it goes into the next free room to the right.',
  statusKey: "agent.canvas.drawingPath",
  parameters: {
    type: "object",
    properties: {
      icon: { type: "string", description: "The icon's name, e.g. arrow-right." },
      x: { type: "number" },
      y: { type: "number" },
      size: { type: "number", minimum: 8, maximum: 100000 },
      color: { type: "string" },
      strokeWidth: { type: "number", minimum: 0, maximum: 100 },
      name: { type: "string" },
    },
    required: ["icon"],
    additionalProperties: false,
  },
  async execute(args, { editor, signal }) {
    committingEditor(editor);
    const icon = requiredString(args, "icon").trim();
    const size = numberArg(args, "size", 24, 8, COORDINATE);
    const strokeWidth = numberArg(args, "strokeWidth", 2, 0, 100);
    const x = optionalNumber(args, "x");
    const y = optionalNumber(args, "y");
    for (const [key, value] of [["x", x], ["y", y]] as const) {
      if (value !== undefined && Math.abs(value) > COORDINATE) throw invalidArgument(key, `a finite number in [-${COORDINATE}, ${COORDINATE}]`, value);
    }
    const color = args.color ?? "#ffffff";
    if (!isColourValue(color)) throw invalidArgument("color", COLOUR_EXPECTED, color);
    const name = optionalString(args, "name")?.trim() || icon;
    const icons = await loadIconSet();
    signal?.throwIfAborted();
    const shape = icons.get(iconKey(icon));
    if (!shape) throw invalidArgs(`Unknown icon: ${JSON.stringify(icon)}. Available icons include: ${icons.names.slice(0, SHOWN_NAMES).join(", ")}...`);
    const doc = editor.getDocument();
    const free = x === undefined || y === undefined ? findEmptySpaceIn(doc, { width: size, height: size }, "right", ICON_PADDING) : null;
    const at = { x: x ?? free!.x, y: y ?? free!.y };
    const layer = { ...iconLayer(shape, icon, { ...at, width: size, height: size }, { stroke: color, strokeWidth }), name };
    commitDocument(editor, withNodes(doc, [...doc.nodes, layer]), insertIconLabel(icon));
    return { ok: true, icon, size, ...at, layerIds: [layer.id] };
  },
};
