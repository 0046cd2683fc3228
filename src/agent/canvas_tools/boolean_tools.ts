import { booleanNodeOutline, type BooleanSourceRecord } from "../../canvas/geometry_kernel/boolean_outline";
import { loadGeometryKernel } from "../../canvas/geometry_kernel/geometry_kernel";
import { freezeDeep } from "../../canvas/immutability";
import { combinedDocument, nearestCommonAncestor } from "../../canvas/editor/path_operations/path_operations";
import { BOOLEAN_OPERATIONS, canCombine, dozazeBooleanNode, type CanvasNode } from "../../canvas/nodes";
import { committingEditor, selectedIdsOf, selectingEditor } from "./canvas_editor";
import { commitDocument, withNodes } from "./document_edit";
import { AGENT_HISTORY_LABEL } from "./history_labels";
import { layerIdList, oneOf } from "./tool_arguments";
import { LAYER_IDS, type CanvasToolDefinition } from "./tool_definition";
import { ancestorsOf, existingNode } from "./tool_document";
import { invalidArgs, invalidArgument } from "./tool_errors";

// The non-destructive boolean: the operands become the children of a
// boolean node whose outline the geometry kernel folds from them.

/** Whether the kernel's outline of the boolean has any area to draw. */
async function hasOutline(boolean: CanvasNode): Promise<boolean> {
  const kernel = await loadGeometryKernel();
  const contours = booleanNodeOutline(kernel, { x: boolean.x, y: boolean.y, operation: String(boolean.operation), sources: boolean.sources as readonly BooleanSourceRecord[] });
  return contours.some((contour) => contour.length >= 3);
}

export const booleanCombine: CanvasToolDefinition = {
  name: "boolean_combine",
  description:
    "Combine at least two unlocked rectangles, ellipses, paths or booleans (layerIds, default the selection) into a boolean layer with union, subtract, intersect or exclude; one boolean alone just takes the new operation. The boolean is selected.",
  statusKey: "agent.canvas.drawingPath",
  parameters: {
    type: "object",
    properties: { operation: { type: "string", enum: BOOLEAN_OPERATIONS }, layerIds: { ...LAYER_IDS, minItems: 1 } },
    required: ["operation"],
    additionalProperties: false,
  },
  async execute(args, { editor, signal }) {
    const operation = oneOf(args, "operation", BOOLEAN_OPERATIONS);
    const ids = args.layerIds === undefined || args.layerIds === null ? selectedIdsOf(editor) : [...new Set(layerIdList(args, 1))];
    if (ids.length === 0) throw invalidArgs("No layers selected; pass layerIds.");
    const selecting = selectingEditor(committingEditor(editor));
    const doc = editor.getDocument();
    const operands = ids.map((id) => existingNode(doc, id));
    if (operands.length === 1 && operands[0]!.kind === "boolean") {
      const only = operands[0]!;
      if (only.operation !== operation) {
        commitDocument(editor, withNodes(doc, doc.nodes.map((n) => (n.id === only.id ? freezeDeep({ ...n, operation }) : n))), AGENT_HISTORY_LABEL.booleanCombine);
      }
      selecting.selectExactly([only.id]);
      return { ok: true, operation, nodeIds: ids, layerId: only.id };
    }
    const listed = new Set(ids);
    if (!canCombine(operands) || operands.some((node) => ancestorsOf(doc, node).some((a) => listed.has(a.id)))) {
      throw invalidArgument("layerIds", "at least two unlocked rectangles, ellipses, paths or booleans, none inside another", ids);
    }
    const boolean = dozazeBooleanNode(operands, operation, nearestCommonAncestor(doc, operands));
    const drawn = await hasOutline(boolean);
    signal?.throwIfAborted();
    // The kernel ran between reading and writing: a document changed meanwhile is not overwritten.
    if (editor.getDocument() !== doc) throw invalidArgs("The document changed while the shapes were combined");
    if (!drawn) throw invalidArgs(`Invalid argument "operation": the ${operation} of these layers is empty`);
    commitDocument(editor, combinedDocument(doc, operands, boolean), AGENT_HISTORY_LABEL.booleanCombine);
    selecting.selectExactly([boolean.id]);
    return { ok: true, operation, nodeIds: ids, layerId: boolean.id };
  },
};
