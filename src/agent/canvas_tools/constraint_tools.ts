import { HORIZONTAL_CONSTRAINTS, storedConstraintMode, VERTICAL_CONSTRAINTS } from "../../canvas/constraint_resize";
import { freezeDeep } from "../../canvas/immutability";
import { isPlainRecord } from "../../canvas/records";
import { selectedIdsOf } from "./canvas_editor";
import { commitDocument, withNodes } from "./document_edit";
import { AGENT_HISTORY_LABEL } from "./history_labels";
import { layerIdList, type ToolArgs } from "./tool_arguments";
import { LAYER_IDS, type CanvasToolDefinition } from "./tool_definition";
import { existingNode } from "./tool_document";
import { invalidArgs, invalidArgument } from "./tool_errors";

// How layers follow their container when it is resized: the `constraints`
// record {horizontal, vertical} on each layer, read and applied in
// canvas/constraint_resize.

function modeArg<T extends string>(args: ToolArgs, name: string, allowed: readonly T[]): T | undefined {
  const value = args[name];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "string" || !(allowed as readonly string[]).includes(value)) throw invalidArgument(name, allowed.join(", ").replace(/, ([^,]*)$/, " or $1"), value);
  return value as T;
}

const ASK = "Pass horizontal and/or vertical constraint modes, or clear: true.";

export const setConstraints: CanvasToolDefinition = {
  name: "set_constraints",
  description:
    "Set how layers (layerIds, default the selection) follow their container when it is resized: horizontal left|right|leftRight|center|scale, vertical top|bottom|topBottom|center|scale; an omitted axis keeps its mode. clear true removes the constraints instead.",
  parameters: {
    type: "object",
    properties: {
      layerIds: { ...LAYER_IDS, minItems: 1 },
      horizontal: { type: "string", enum: HORIZONTAL_CONSTRAINTS },
      vertical: { type: "string", enum: VERTICAL_CONSTRAINTS },
      clear: { type: "boolean" },
    },
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const horizontal = modeArg(args, "horizontal", HORIZONTAL_CONSTRAINTS);
    const vertical = modeArg(args, "vertical", VERTICAL_CONSTRAINTS);
    if (args.clear !== undefined && typeof args.clear !== "boolean") throw invalidArgument("clear", "a boolean", args.clear);
    const clear = args.clear === true;
    const modeGiven = horizontal !== undefined || vertical !== undefined;
    if (clear === modeGiven) throw invalidArgs(ASK);
    const ids = args.layerIds === undefined || args.layerIds === null ? selectedIdsOf(editor) : [...new Set(layerIdList(args, 1))];
    if (ids.length === 0) throw invalidArgs("No layers selected; pass layerIds.");
    const doc = editor.getDocument();
    for (const id of ids) existingNode(doc, id);
    const listed = new Set(ids);
    const nodes = doc.nodes.map((node) => {
      if (!listed.has(node.id)) return node;
      if (clear) {
        const { constraints: _dropped, ...rest } = node;
        return freezeDeep(rest as typeof node);
      }
      const current = isPlainRecord(node.constraints) ? node.constraints : {};
      const constraints = { horizontal: horizontal ?? storedConstraintMode(current.horizontal, "horizontal"), vertical: vertical ?? storedConstraintMode(current.vertical, "vertical") };
      return freezeDeep({ ...node, constraints });
    });
    commitDocument(editor, withNodes(doc, nodes), AGENT_HISTORY_LABEL.setConstraints);
    return { ok: true, layerIds: ids, cleared: clear };
  },
};
