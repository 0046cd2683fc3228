import { applyStyle as applyStyleTo, dozazeStyle as withNewStyle, normalizeStyles, STYLE_TYPES, type StyleType } from "../../canvas/styles";
import { commitDocument } from "./document_edit";
import { AGENT_HISTORY_LABEL } from "./history_labels";
import { oneOf, optionalLayerId, requiredString, type ToolArgs } from "./tool_arguments";
import { LAYER_ID, type CanvasToolDefinition } from "./tool_definition";
import { existingNode } from "./tool_document";
import { invalidArgs, invalidArgument } from "./tool_errors";

// Shared paint, text and effect styles: list them, make one from a value or
// a layer, link a layer to one.

const TYPE_SCHEMA = { type: "string", enum: STYLE_TYPES } as const;

/** The model refuses with a code; the model of the agent is told which argument was wrong. */
function styleFailure(error: unknown, type: StyleType, args: ToolArgs, source: { name: string; value: unknown }): never {
  const code = error instanceof Error ? error.message : "";
  if (code === "style-node-incompatible") throw invalidArgument(source.name, `a layer that can carry a ${type} style`, source.value);
  if (code === "style-value-invalid") throw invalidArgument(source.name, `a ${type} style value`, source.value);
  if (code === "style-missing") throw invalidArgument("styleId", `an existing ${type} style`, args.styleId);
  throw error;
}

export const listStyles: CanvasToolDefinition = {
  name: "list_styles",
  description: "List the page's shared styles: all of them by type (paint, text, effect), or those of one type.",
  parameters: { type: "object", properties: { type: TYPE_SCHEMA }, additionalProperties: false },
  execute(args, { editor }) {
    const styles = normalizeStyles(editor.getDocument().styles);
    if (args.type === undefined || args.type === null) return { ok: true, styles };
    const type = oneOf(args, "type", STYLE_TYPES);
    return { ok: true, type, styles: styles[type] };
  },
};

export const dozazeStyle: CanvasToolDefinition = {
  name: "dozaze_style",
  description:
    "Make a shared paint, text or effect style named name from a value, or from a layer's own properties (fromLayerId, default the selected layer).",
  parameters: {
    type: "object",
    properties: { type: TYPE_SCHEMA, name: { type: "string", minLength: 1 }, value: { type: "object" }, fromLayerId: LAYER_ID, fromNodeId: LAYER_ID },
    required: ["type", "name"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const type = oneOf(args, "type", STYLE_TYPES);
    const name = requiredString(args, "name").trim();
    const doc = editor.getDocument();
    let source: { name: string; value: unknown };
    let input: { value?: unknown; fromNodeId?: string };
    if (args.value !== undefined && args.value !== null) {
      source = { name: "value", value: args.value };
      input = { value: args.value };
    } else {
      const named = optionalLayerId(args, "fromLayerId") ?? optionalLayerId(args, "fromNodeId");
      const layerId = named ?? editor.getSelectedId?.() ?? null;
      if (layerId === null) throw invalidArgs("Pass value or fromLayerId, or select a layer");
      existingNode(doc, layerId);
      source = { name: args.fromNodeId !== undefined && args.fromLayerId === undefined ? "fromNodeId" : "fromLayerId", value: layerId };
      input = { fromNodeId: layerId };
    }
    let next;
    try {
      next = withNewStyle(doc, { type, name, ...input });
    } catch (error) {
      styleFailure(error, type, args, source);
    }
    const style = normalizeStyles(next.styles)[type].at(-1)!;
    commitDocument(editor, next, AGENT_HISTORY_LABEL.dozazeStyle);
    return { ok: true, styleId: style.id, type, name: style.name, style };
  },
};

export const applyStyle: CanvasToolDefinition = {
  name: "apply_style",
  description: "Link a layer to a shared style of the given type, taking on its values.",
  parameters: {
    type: "object",
    properties: { layerId: LAYER_ID, styleId: { type: "string", minLength: 1 }, type: TYPE_SCHEMA },
    required: ["layerId", "styleId", "type"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const layerId = requiredString(args, "layerId");
    const styleId = requiredString(args, "styleId");
    const type = oneOf(args, "type", STYLE_TYPES);
    const doc = editor.getDocument();
    existingNode(doc, layerId);
    let next;
    try {
      next = applyStyleTo(doc, layerId, type, styleId);
    } catch (error) {
      styleFailure(error, type, args, { name: "layerId", value: layerId });
    }
    commitDocument(editor, next, AGENT_HISTORY_LABEL.applyStyle);
    return { ok: true, layerId, type, styleId };
  },
};
