import { isFrameLike } from "../../canvas/editor/selection/click_units";
import { nodePageBounds } from "../../canvas/node_geometry";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { isFiniteNumber } from "../../canvas/records";
import { selectedIdsOf, selectingEditor } from "./canvas_editor";
import { LAYER_ID, LAYER_IDS, NO_ARGUMENTS, type CanvasToolDefinition } from "./tool_definition";
import { childrenOf, existingNode, topLevelNodes } from "./tool_document";
import { layerIdList, optionalLayerId, optionalNumber, optionalString } from "./tool_arguments";
import { invalidArgument } from "./tool_errors";

// Tools that read the canvas or change only the selection: no history entry.

export const describeSelection: CanvasToolDefinition = {
  name: "describe_selection",
  description: "Return the ids of the selected layers; selectedId is the primary one, or null when nothing is selected.",
  parameters: NO_ARGUMENTS,
  execute: (_args, { editor }) => ({ selectedId: editor.getSelectedId?.() ?? null, selectedIds: selectedIdsOf(editor) }),
};

const DEFAULT_TREE_DEPTH = 4;

interface LayerSummary {
  [field: string]: unknown;
  children?: LayerSummary[];
}

function summary(doc: CanvasDocument, node: CanvasNode, depth: number): LayerSummary {
  const fills = Array.isArray(node.fills) ? node.fills : node.fill !== undefined ? [node.fill] : [];
  const strokes = Array.isArray(node.strokes) ? node.strokes : isFiniteNumber(node.strokeWidth) && node.stroke !== undefined ? [node.stroke] : [];
  const out: LayerSummary = {
    id: node.id,
    name: typeof node.name === "string" && node.name !== "" ? node.name : typeof node.type === "string" && node.type !== "" ? node.type : "Layer",
    kind: node.kind,
    parentId: typeof node.parentId === "string" ? node.parentId : null,
    type: node.type ?? node.kind,
    x: node.x,
    y: node.y,
    width: node.width,
    height: node.height,
    rotation: node.rotation ?? 0,
    opacity: node.opacity ?? 1,
    cornerRadius: node.cornerRadius ?? 0,
    fills,
    strokes,
    strokeWidth: node.strokeWidth,
    textContent: typeof node.text === "string" ? node.text : typeof node.textContent === "string" ? node.textContent : "",
    fontSize: node.fontSize,
    autoLayout: node.autoLayout ?? null,
  };
  for (const key of ["fillVariableId", "strokeVariableId", "styleIds"]) if (node[key] !== undefined) out[key] = node[key];
  if (node.kind === "model3d") {
    const model = (node.model ?? {}) as Record<string, unknown>;
    out.model = { format: model.format ?? "glb", generator: model.generator, formaScript: model.formaScript };
  }
  const children = childrenOf(doc, node.id);
  if (depth > 0 && children.length > 0) out.children = children.map((child) => summary(doc, child, depth - 1));
  return out;
}

function countOf(layers: readonly LayerSummary[]): number {
  return layers.reduce((sum, layer) => sum + 1 + countOf(layer.children ?? []), 0);
}

export const inspectLayerTree: CanvasToolDefinition = {
  name: "inspect_layer_tree",
  description: "Summarise a layer and its descendants (geometry, paints, text, auto layout). Defaults to the selected layer, else every top-level layer; depth defaults to 4.",
  parameters: { type: "object", properties: { layerId: LAYER_ID, depth: { type: "integer", minimum: 0 } }, additionalProperties: false },
  execute(args, { editor }) {
    const doc = editor.getDocument();
    const depthArg = optionalNumber(args, "depth");
    if (depthArg !== undefined && depthArg < 0) throw invalidArgument("depth", "a number of at least 0", depthArg);
    const depth = depthArg === undefined ? DEFAULT_TREE_DEPTH : Math.floor(depthArg);
    const layerId = optionalLayerId(args, "layerId");
    const targetId = layerId ?? editor.getSelectedId?.() ?? null;
    if (targetId !== null) {
      const root = summary(doc, existingNode(doc, targetId), depth);
      const children = root.children ?? [];
      return { root, children, totalCount: 1 + countOf(children), depth };
    }
    const layers = topLevelNodes(doc).map((node) => summary(doc, node, depth));
    return { layers, totalCount: countOf(layers), depth };
  },
};

export const findLayers: CanvasToolDefinition = {
  name: "find_layers",
  description: "Find layers whose name contains the given text (case-insensitive) and/or of the given kind; a frame-like layer also matches kind \"frame\".",
  parameters: { type: "object", properties: { name: { type: "string" }, kind: { type: "string" } }, additionalProperties: false },
  execute(args, { editor }) {
    const name = optionalString(args, "name")?.toLowerCase();
    const kind = optionalString(args, "kind");
    const layers = editor
      .getDocument()
      .nodes.filter((node) => {
        if (name !== undefined && !(typeof node.name === "string" ? node.name : "").toLowerCase().includes(name)) return false;
        if (kind !== undefined && node.kind !== kind && !(kind === "frame" && isFrameLike(node))) return false;
        return true;
      })
      .map((node) => ({ id: node.id, name: node.name ?? "", kind: node.kind, bounds: nodePageBounds(node) }));
    return { ok: true, layers };
  },
};

export const selectLayers: CanvasToolDefinition = {
  name: "select_layers",
  description: "Replace the selection with the given layers; an empty list clears it.",
  parameters: { type: "object", properties: { layerIds: LAYER_IDS }, required: ["layerIds"], additionalProperties: false },
  execute(args, { editor }) {
    const ids = [...new Set(layerIdList(args, 0))];
    const doc = editor.getDocument();
    for (const id of ids) existingNode(doc, id);
    selectingEditor(editor).selectExactly(ids);
    return { ok: true, layerIds: ids };
  },
};
