import { freezeDeep } from "../../canvas/immutability";
import { commitDocument, patchNodes } from "./document_edit";
import { AGENT_HISTORY_LABEL } from "./history_labels";
import { validateLayoutPatch, validateStylePatch } from "./layer_patch";
import { requiredString } from "./tool_arguments";
import { LAYER_ID, type CanvasToolDefinition } from "./tool_definition";
import { ancestorsOf, descendantIds, existingNode } from "./tool_document";
import type { CanvasNode } from "../../canvas/nodes";

// Tools that change a layer's geometry or appearance by a validated patch.

const isPinned = (node: CanvasNode) => node.locked === true || node.lockPosition === true;

export const mutateLayerLayout: CanvasToolDefinition = {
  name: "mutate_layer_layout",
  description:
    "Move, resize or rotate a layer, or set its auto layout sizing (fixed, hug, fill) and position (flow, absolute). A move carries the layer's contents along and is refused when it or a related layer is locked.",
  statusKey: "agent.canvas.updatingLayout",
  parameters: {
    type: "object",
    properties: {
      layerId: LAYER_ID,
      patch: {
        type: "object",
        properties: {
          x: { type: "number" },
          y: { type: "number" },
          width: { type: "number", minimum: 0 },
          height: { type: "number", minimum: 0 },
          rotation: { type: "number" },
          layoutWidth: { type: "string", enum: ["fixed", "hug", "fill"] },
          layoutHeight: { type: "string", enum: ["fixed", "hug", "fill"] },
          layoutPosition: { type: "string", enum: ["flow", "absolute"] },
        },
        additionalProperties: false,
        minProperties: 1,
      },
    },
    required: ["layerId", "patch"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const layerId = requiredString(args, "layerId");
    const updated = validateLayoutPatch(args.patch);
    const doc = editor.getDocument();
    const node = existingNode(doc, layerId);
    const dx = updated.x === undefined ? 0 : (updated.x as number) - node.x;
    const dy = updated.y === undefined ? 0 : (updated.y as number) - node.y;
    const below = descendantIds(doc, layerId);
    const patches = new Map<string, Record<string, unknown>>([[layerId, updated]]);
    if (dx !== 0 || dy !== 0) {
      const related = [node, ...below.map((id) => existingNode(doc, id)), ...ancestorsOf(doc, node)];
      if (related.some(isPinned)) return { ok: false, layerId, reason: "locked", updated: {} };
      for (const id of below) {
        const child = existingNode(doc, id);
        patches.set(id, { x: child.x + dx, y: child.y + dy });
      }
    }
    commitDocument(editor, patchNodes(doc, patches), AGENT_HISTORY_LABEL.mutateLayerLayout);
    return { ok: true, layerId, updated: freezeDeep(updated) };
  },
};

export const mutateLayerStyle: CanvasToolDefinition = {
  name: "mutate_layer_style",
  description:
    "Change a layer's appearance: fill (color or gradient string), stroke, paint lists, opacities, stroke details, corner radius, blend mode, blurs, a gradient object or layer effects (null clears them).",
  statusKey: "agent.canvas.updatingStyle",
  parameters: {
    type: "object",
    properties: { layerId: LAYER_ID, patch: { type: "object", minProperties: 1 } },
    required: ["layerId", "patch"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const layerId = requiredString(args, "layerId");
    const updated = validateStylePatch(args.patch);
    const doc = editor.getDocument();
    existingNode(doc, layerId);
    commitDocument(editor, patchNodes(doc, new Map([[layerId, updated]])), AGENT_HISTORY_LABEL.mutateLayerStyle);
    return { ok: true, layerId, updated: freezeDeep(updated) };
  },
};
