import { dispatchAppEvent } from "../../base/events/app_events";
import { BLEND_MODES } from "../../canvas/blend_mode";
import { freezeDeep } from "../../canvas/immutability";
import { commitDocument, patchNodes } from "./document_edit";
import { AGENT_HISTORY_LABEL } from "./history_labels";
import { mergedAutoLayout, validateAutoLayoutConfig, validateLayoutPatch, validateStylePatch, validateTextPatch } from "./layer_patch";
import { isGroupNode } from "../../canvas/queries";
import { requiredString } from "./tool_arguments";
import { invalidArgument } from "./tool_errors";
import { isPlainRecord } from "../../canvas/records";
import { LAYER_ID, type CanvasToolDefinition, type JsonSchema } from "./tool_definition";
import { ancestorsOf, descendantIds, existingNode } from "./tool_document";
import { resizeContainerPatches } from "../../canvas/constraint_resize";
import type { CanvasNode } from "../../canvas/nodes";

// Tools that change a layer's geometry or appearance by a validated patch.

/** Tells the canvas which layer an agent just changed, and how, so it can follow the edit. */
export const AGENT_FOCUS_NODE_EVENT = "qel:agent-focus-node";

function announceFocus(layerId: string, status: string, patch: Record<string, unknown>): void {
  dispatchAppEvent(AGENT_FOCUS_NODE_EVENT, { layerId, status, patch });
}

const isPinned = (node: CanvasNode) => node.locked === true || node.lockPosition === true;

export const mutateLayerLayout: CanvasToolDefinition = {
  name: "mutate_layer_layout",
  description:
    "Move, resize or rotate a layer, or set its auto layout sizing (fixed, hug, fill) and position (flow, absolute). A move carries the layer's contents along and is refused when it or a related layer is locked; resizing a frame or group places its contents by their resize constraints.",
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
    if (dx !== 0 || dy !== 0) {
      const related = [node, ...below.map((id) => existingNode(doc, id)), ...ancestorsOf(doc, node)];
      if (related.some(isPinned)) return { ok: false, layerId, reason: "locked", updated: {} };
    }
    const patches = new Map<string, Record<string, unknown>>();
    if (isGroupNode(node)) {
      // A frame or group carries its contents: moved with it, or placed by their constraints when it changes size.
      const after = { x: node.x + dx, y: node.y + dy, width: (updated.width as number | undefined) ?? node.width, height: (updated.height as number | undefined) ?? node.height };
      for (const [id, box] of resizeContainerPatches(doc, layerId, node, after)) patches.set(id, box);
    } else if (dx !== 0 || dy !== 0) {
      for (const id of below) {
        const child = existingNode(doc, id);
        patches.set(id, { x: child.x + dx, y: child.y + dy });
      }
    }
    patches.set(layerId, updated);
    commitDocument(editor, patchNodes(doc, patches), AGENT_HISTORY_LABEL.mutateLayerLayout);
    announceFocus(layerId, "agent.canvas.updatingLayout", updated);
    return { ok: true, layerId, updated: freezeDeep(updated) };
  },
};

const UNIT = { type: "number", minimum: 0, maximum: 1 };
const LENGTH = { type: "number", minimum: 0, maximum: 100000 };
const PAINTS = { type: "array", items: { type: ["string", "object"] } };

const STYLE_PATCH_SCHEMA: JsonSchema = {
  type: "object",
  properties: {
    fill: { type: "string", description: "A color (hex, rgb(), hsl(), transparent) or a CSS gradient with at least two stops." },
    stroke: { type: "string" },
    fills: PAINTS,
    strokes: PAINTS,
    fillOpacity: UNIT,
    strokeOpacity: UNIT,
    opacity: UNIT,
    fillHidden: { type: "boolean" },
    strokeHidden: { type: "boolean" },
    strokeWidth: LENGTH,
    cornerRadius: LENGTH,
    strokeCap: { type: "string", enum: ["butt", "round", "square"] },
    strokeJoin: { type: "string", enum: ["miter", "round", "bevel"] },
    strokeAlign: { type: "string", enum: ["center", "inside", "outside"] },
    strokeDash: { type: ["string", "array"], description: "solid, dashed, dotted or a list of dash lengths." },
    strokeMiterLimit: { type: "number", minimum: 1, maximum: 100000 },
    blendMode: { type: "string", enum: BLEND_MODES },
    layerBlur: { type: "number", minimum: 0, maximum: 100 },
    backgroundBlur: { type: "number", minimum: 0, maximum: 100 },
    gradient: {
      type: "object",
      description: "Becomes the fill; not with fill or fills. Stops: {color \"#RRGGBB\", position 0..100, opacity 0..100}.",
      properties: {
        type: { type: "string", enum: ["linear", "radial", "angular", "diamond", "mesh"] },
        angle: { type: "number", minimum: -3600, maximum: 3600 },
        stops: { type: "array", minItems: 2, items: { type: "object" } },
        geometry: { type: "object" },
      },
      required: ["type"],
    },
    effects: { type: ["object", "null"], description: "Layer effects by name (shadow, innerShadow, glow, innerGlow, bevel, satin, glass, texture, fill, gradientOverlay, stroke); null clears them." },
  },
  additionalProperties: false,
  minProperties: 1,
};

export const mutateLayerStyle: CanvasToolDefinition = {
  name: "mutate_layer_style",
  description:
    "Change a layer's appearance: fill (color or gradient string), stroke, paint lists, opacities, stroke details, corner radius, blend mode, blurs, a gradient object or layer effects (null clears them).",
  statusKey: "agent.canvas.updatingStyle",
  parameters: {
    type: "object",
    properties: { layerId: LAYER_ID, patch: STYLE_PATCH_SCHEMA },
    required: ["layerId", "patch"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const layerId = requiredString(args, "layerId");
    const updated = validateStylePatch(args.patch);
    const doc = editor.getDocument();
    existingNode(doc, layerId);
    commitDocument(editor, patchNodes(doc, new Map([[layerId, updated]])), AGENT_HISTORY_LABEL.mutateLayerStyle);
    announceFocus(layerId, "agent.canvas.updatingStyle", updated);
    return { ok: true, layerId, updated: freezeDeep(updated) };
  },
};

const SIDE = { type: "number", minimum: 0, maximum: 100000 };
const DISTRIBUTION = { type: "string", enum: ["start", "center", "end", "space-between", "space-around", "space-evenly"] };

export const mutateAutoLayout: CanvasToolDefinition = {
  name: "mutate_auto_layout",
  description:
    "Turn a frame's or group's auto layout on or off (enabled) and set it: direction, gap, padding (a number or per side), wrap, alignment, distribution and sizing (fixed or hug). The config is merged over the layer's current auto layout; enabled false removes it.",
  statusKey: "agent.canvas.autoLayout",
  parameters: {
    type: "object",
    properties: {
      layerId: LAYER_ID,
      config: {
        type: "object",
        properties: {
          enabled: { type: "boolean" },
          direction: { type: "string", enum: ["horizontal", "vertical"] },
          gap: SIDE,
          crossGap: SIDE,
          padding: { type: ["number", "object"], description: "A number, or {top, right, bottom, left}." },
          wrap: { type: "boolean" },
          alignment: { type: "string", enum: ["start", "center", "end", "space-between", "stretch"] },
          alignItems: { type: "string", enum: ["start", "center", "end", "stretch"] },
          justifyContent: DISTRIBUTION,
          alignContent: DISTRIBUTION,
          widthMode: { type: "string", enum: ["fixed", "hug"] },
          heightMode: { type: "string", enum: ["fixed", "hug"] },
          minWidth: { type: ["number", "null"] },
          maxWidth: { type: ["number", "null"] },
          minHeight: { type: ["number", "null"] },
          maxHeight: { type: ["number", "null"] },
        },
        required: ["enabled"],
        additionalProperties: false,
      },
    },
    required: ["layerId", "config"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const layerId = requiredString(args, "layerId");
    const doc = editor.getDocument();
    const node = existingNode(doc, layerId);
    if (!isGroupNode(node)) throw invalidArgument("layerId", "a frame or group layer", layerId);
    const config = validateAutoLayoutConfig(args.config);
    const autoLayout = mergedAutoLayout(node.autoLayout, config);
    commitDocument(editor, patchNodes(doc, new Map([[layerId, { autoLayout }]])), AGENT_HISTORY_LABEL.mutateAutoLayout);
    dispatchAppEvent(AGENT_FOCUS_NODE_EVENT, { layerId, status: "agent.canvas.autoLayout", config });
    return { ok: true, layerId, autoLayout: freezeDeep(autoLayout) };
  },
};

const BATCH_TYPES = ["layout", "style", "text", "autoLayout"] as const;
type BatchType = (typeof BATCH_TYPES)[number];
const BATCH_VALIDATORS = { layout: validateLayoutPatch, style: validateStylePatch, text: validateTextPatch, autoLayout: validateAutoLayoutConfig } as const;

/** The layer a mutation of this type may change, else the message naming what it must be. */
function suitsBatchType(type: BatchType, node: CanvasNode): string | null {
  if (type === "text") return node.kind === "text" ? null : "a text layer";
  if (type === "autoLayout") return isGroupNode(node) ? null : "a frame or group layer";
  return null;
}

export const batchMutateLayers: CanvasToolDefinition = {
  name: "batch_mutate_layers",
  description:
    "Apply many patches as one undoable step: layout and style fields (as mutate_layer_layout and mutate_layer_style take them), text fields of a text layer, or an auto layout config ({enabled, direction, gap, padding, …}) of a frame or group. Every mutation is checked before any applies; layout patches set the fields alone and do not move a layer's contents.",
  statusKey: "agent.canvas.updatingStyle",
  parameters: {
    type: "object",
    properties: {
      mutations: {
        type: "array",
        items: {
          type: "object",
          properties: { type: { type: "string", enum: BATCH_TYPES }, layerId: LAYER_ID, patch: { type: "object", minProperties: 1 } },
          required: ["type", "layerId", "patch"],
          additionalProperties: false,
        },
      },
    },
    required: ["mutations"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const mutations = args.mutations;
    if (!Array.isArray(mutations)) throw invalidArgument("mutations", "an array of mutations", mutations);
    const doc = editor.getDocument();
    const patches = new Map<string, Record<string, unknown>>();
    mutations.forEach((mutation: unknown, index) => {
      const at = `mutations[${index}]`;
      if (!isPlainRecord(mutation)) throw invalidArgument(at, "an object with type, layerId and patch", mutation);
      const type = mutation.type as BatchType;
      if (!BATCH_TYPES.includes(type)) throw invalidArgument(`${at}.type`, "layout, style, text or autoLayout", type);
      const layerId = mutation.layerId;
      if (typeof layerId !== "string" || layerId.trim() === "") throw invalidArgument(`${at}.layerId`, "a non-empty string", layerId);
      const node = existingNode(doc, layerId);
      const wanted = suitsBatchType(type, node);
      if (wanted) throw invalidArgument(`${at}.layerId`, wanted, layerId);
      const checked = BATCH_VALIDATORS[type](mutation.patch, `${at}.patch`);
      const before = patches.get(layerId);
      // Auto layout merges over what the layer has by then, earlier mutations of the batch included.
      const updated = type === "autoLayout" ? { autoLayout: mergedAutoLayout(before?.autoLayout !== undefined ? before.autoLayout : node.autoLayout, checked) } : checked;
      patches.set(layerId, { ...before, ...updated });
    });
    if (mutations.length > 0) commitDocument(editor, patchNodes(doc, patches), AGENT_HISTORY_LABEL.batchMutateLayers);
    return { ok: true, count: mutations.length };
  },
};
