import { duplicateSelection } from "../../canvas/editor/clipboard/duplicate";
import { freezeDeep } from "../../canvas/immutability";
import { dozazeGroupNode, type CanvasNode } from "../../canvas/nodes";
import { isGroupNode } from "../../canvas/queries";
import { isFiniteNumber } from "../../canvas/records";
import { committingEditor, selectingEditor } from "./canvas_editor";
import { commitDocument, patchNodes, withNodes } from "./document_edit";
import { AGENT_HISTORY_LABEL } from "./history_labels";
import { layerIdList, optionalString, requiredString } from "./tool_arguments";
import { LAYER_ID, LAYER_IDS, type CanvasToolDefinition } from "./tool_definition";
import { ancestorsOf, childrenOf, descendantIds, existingNode, layersBounds } from "./tool_document";
import { invalidArgs, invalidArgument } from "./tool_errors";

// Tools that rename, remove, copy, group and restack layers.

export const renameLayer: CanvasToolDefinition = {
  name: "rename_layer",
  description: "Give a layer a new, non-empty name.",
  parameters: { type: "object", properties: { layerId: LAYER_ID, name: { type: "string", minLength: 1 } }, required: ["layerId", "name"], additionalProperties: false },
  execute(args, { editor }) {
    const layerId = requiredString(args, "layerId");
    const name = requiredString(args, "name");
    const doc = editor.getDocument();
    existingNode(doc, layerId);
    commitDocument(editor, patchNodes(doc, new Map([[layerId, { name }]])), AGENT_HISTORY_LABEL.renameLayer);
    return { ok: true, layerId, name };
  },
};

export const deleteLayers: CanvasToolDefinition = {
  name: "delete_layers",
  description: "Delete layers together with everything inside them. Pass at least one layer id.",
  parameters: { type: "object", properties: { layerIds: { ...LAYER_IDS, minItems: 1 } }, required: ["layerIds"], additionalProperties: false },
  execute(args, { editor }) {
    const ids = [...new Set(layerIdList(args, 1))];
    const doc = editor.getDocument();
    for (const id of ids) existingNode(doc, id);
    const removed = new Set(ids.flatMap((id) => [id, ...descendantIds(doc, id)]));
    // A layer clipped to a removed one would otherwise point at nothing.
    const nodes = doc.nodes
      .filter((n) => !removed.has(n.id))
      .map((n) => (typeof n.clipTo === "string" && removed.has(n.clipTo) ? freezeDeep({ ...n, clipTo: null }) : n));
    commitDocument(editor, withNodes(doc, nodes), AGENT_HISTORY_LABEL.deleteLayers);
    return { ok: true, count: ids.length };
  },
};

export const duplicateLayer: CanvasToolDefinition = {
  name: "duplicate_layer",
  description: "Duplicate a layer (with its contents) right above it and select the copy.",
  statusKey: "agent.canvas.drawingShape",
  parameters: { type: "object", properties: { layerId: LAYER_ID }, required: ["layerId"], additionalProperties: false },
  execute(args, { editor }) {
    const layerId = requiredString(args, "layerId");
    const doc = editor.getDocument();
    const source = existingNode(doc, layerId);
    const selecting = selectingEditor(committingEditor(editor));
    const result = duplicateSelection(doc, { selectedIds: [layerId], selectedGroupId: null }, null, false);
    const copy = result?.doc.nodes.find((n) => result.newIds.includes(n.id) && n.parentId === source.parentId);
    if (!result || !copy) throw invalidArgs(`The layer ${JSON.stringify(layerId)} cannot be duplicated`);
    commitDocument(editor, result.doc, AGENT_HISTORY_LABEL.duplicateLayer);
    selecting.selectExactly([copy.id]);
    return { ok: true, layerId: copy.id };
  },
};

export const groupLayers: CanvasToolDefinition = {
  name: "group_layers",
  description: "Put at least two layers into a new group, or with section true into a non-rendering section container. The group takes the stacking place of the topmost layer.",
  statusKey: "agent.canvas.arranging",
  parameters: {
    type: "object",
    properties: { layerIds: { ...LAYER_IDS, minItems: 2 }, name: { type: "string" }, section: { type: "boolean" } },
    required: ["layerIds"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const ids = [...new Set(layerIdList(args, 2))];
    const name = optionalString(args, "name");
    if (args.section !== undefined && typeof args.section !== "boolean") throw invalidArgument("section", "a boolean", args.section);
    const doc = editor.getDocument();
    const members = ids.map((id) => existingNode(doc, id));
    if (members.length < 2) throw invalidArgument("layerIds", "an array of at least 2 id(s)", args.layerIds);
    // A layer inside another listed layer moves with it; grouping both would break the tree.
    const listed = new Set(ids);
    for (const member of members) {
      if (ancestorsOf(doc, member).some((a) => listed.has(a.id))) {
        throw invalidArgument("layerIds", "layers none of which contains another", args.layerIds);
      }
    }
    const parentId = typeof members[0]!.parentId === "string" ? members[0]!.parentId : null;
    const box = layersBounds(members);
    const group = dozazeGroupNode(box.x, box.y, box.width, box.height, { parentId, section: args.section === true, name });
    const topmost = Math.max(...members.map((m) => doc.nodes.indexOf(m)));
    const nodes: CanvasNode[] = [];
    doc.nodes.forEach((node, index) => {
      if (!listed.has(node.id)) nodes.push(node);
      if (index === topmost) {
        nodes.push(group);
        for (const member of doc.nodes) if (listed.has(member.id)) nodes.push(freezeDeep({ ...member, parentId: group.id }));
      }
    });
    commitDocument(editor, withNodes(doc, nodes), AGENT_HISTORY_LABEL.groupLayers);
    return { ok: true, groupId: group.id };
  },
};

export const ungroupLayers: CanvasToolDefinition = {
  name: "ungroup_layers",
  description: "Remove a group or frame and release its direct children to its parent level, keeping their place on the page.",
  parameters: { type: "object", properties: { groupId: LAYER_ID }, required: ["groupId"], additionalProperties: false },
  execute(args, { editor }) {
    const groupId = requiredString(args, "groupId");
    const doc = editor.getDocument();
    const group = existingNode(doc, groupId);
    if (!isGroupNode(group)) throw invalidArgument("groupId", "a group or frame layer", groupId);
    const released = childrenOf(doc, groupId).map((child) => child.id);
    const releasedSet = new Set(released);
    const parentId = typeof group.parentId === "string" ? group.parentId : null;
    const nodes = doc.nodes
      .filter((node) => node.id !== groupId)
      .map((node) => (releasedSet.has(node.id) ? freezeDeep({ ...node, parentId }) : node));
    commitDocument(editor, withNodes(doc, nodes), AGENT_HISTORY_LABEL.ungroupLayers);
    return { ok: true, groupId, released };
  },
};

/** The stack index among its siblings a position names: 0 is the back. */
function stackIndex(position: unknown, siblingCount: number): number {
  if (typeof position === "string") {
    const word = position.trim().toLowerCase();
    if (word === "front") return siblingCount;
    if (word === "back") return 0;
  } else if (isFiniteNumber(position)) {
    return Math.min(Math.max(0, Math.round(position)), siblingCount);
  }
  throw invalidArgument("position", "\"front\", \"back\" or a stack index", position);
}

export const reorderLayer: CanvasToolDefinition = {
  name: "reorder_layer",
  description: "Move a layer within its siblings' stack: \"front\", \"back\", or a stack index (0 is the back).",
  parameters: {
    type: "object",
    properties: { layerId: LAYER_ID, position: { type: ["string", "number"], description: "\"front\", \"back\" or a stack index." } },
    required: ["layerId", "position"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const layerId = requiredString(args, "layerId");
    const doc = editor.getDocument();
    const node = existingNode(doc, layerId);
    const rest = doc.nodes.filter((n) => n.id !== layerId);
    const siblings = rest.filter((n) => (n.parentId ?? null) === (node.parentId ?? null));
    const index = stackIndex(args.position, siblings.length);
    const before = siblings[index];
    const at = before ? rest.indexOf(before) : siblings.length > 0 ? rest.indexOf(siblings.at(-1)!) + 1 : rest.length;
    const nodes = [...rest.slice(0, at), node, ...rest.slice(at)];
    commitDocument(editor, withNodes(doc, nodes), AGENT_HISTORY_LABEL.reorderLayer);
    return { ok: true, layerId, position: args.position };
  },
};
