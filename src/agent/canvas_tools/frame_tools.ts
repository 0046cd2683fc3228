import { duplicateSelection } from "../../canvas/editor/clipboard/duplicate";
import { movesWithHost, translateRecord } from "../../canvas/editor/clipboard/node_copies";
import { isFrameLike } from "../../canvas/editor/selection/click_units";
import { freezeDeep } from "../../canvas/immutability";
import type { CanvasNode } from "../../canvas/nodes";
import { isFiniteNumber } from "../../canvas/records";
import { findEmptySpaceIn } from "./arrangement_tools";
import { committingEditor, selectingEditor } from "./canvas_editor";
import { commitDocument, withNodes } from "./document_edit";
import { forkFrameLabel } from "./history_labels";
import { oneOf, optionalNumber, optionalString, requiredString } from "./tool_arguments";
import { LAYER_ID, type CanvasToolDefinition } from "./tool_definition";
import { existingNode } from "./tool_document";
import { invalidArgs, invalidArgument } from "./tool_errors";

// Frames as whole designs: a variant of one placed in free room beside it.

const DEFAULT_FRAME = { width: 1440, height: 900 } as const;
const DEFAULT_PADDING = 80;
const COORDINATE = 100000;

export const forkFrame: CanvasToolDefinition = {
  name: "fork_frame",
  description:
    "Copy a frame with all its contents into free room beside it (direction right or bottom, default right, padding default 80) to try a variant; the copy is named name or \"<frame name> (Variant)\" and selected.",
  statusKey: "agent.canvas.creatingFrame",
  parameters: {
    type: "object",
    properties: { frameId: LAYER_ID, name: { type: "string" }, direction: { type: "string", enum: ["right", "bottom"] }, padding: { type: "number", minimum: 0 } },
    required: ["frameId"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const frameId = requiredString(args, "frameId");
    const direction = oneOf(args, "direction", ["right", "bottom"] as const, "right");
    const padding = optionalNumber(args, "padding") ?? DEFAULT_PADDING;
    if (padding < 0 || padding > COORDINATE) throw invalidArgument("padding", `a finite number in [0, ${COORDINATE}]`, padding);
    const doc = editor.getDocument();
    const source = existingNode(doc, frameId);
    if (!isFrameLike(source)) throw invalidArgument("frameId", "a frame layer", frameId);
    const selecting = selectingEditor(committingEditor(editor));
    const size = {
      width: isFiniteNumber(source.width) && source.width > 0 ? source.width : DEFAULT_FRAME.width,
      height: isFiniteNumber(source.height) && source.height > 0 ? source.height : DEFAULT_FRAME.height,
    };
    const room = findEmptySpaceIn(doc, size, direction, padding, frameId);
    const result = duplicateSelection(doc, { selectedIds: [frameId], selectedGroupId: null }, null, false);
    const copy = result?.doc.nodes.find((n) => result.newIds.includes(n.id) && n.parentId === source.parentId);
    if (!result || !copy) throw invalidArgs("Failed to fork frame");
    const dx = Math.round(room.x - source.x);
    const dy = Math.round(room.y - source.y);
    const baseName = typeof source.name === "string" && source.name.trim() !== "" ? source.name : "Frame";
    const name = optionalString(args, "name")?.trim() || `${baseName} (Variant)`;
    const copies = new Set(result.newIds);
    const nodes = result.doc.nodes.map((node) => {
      if (!copies.has(node.id)) return node;
      const moved: Record<string, unknown> = { ...node };
      // A region pinned to a host follows the host on its own.
      if (!movesWithHost(moved)) translateRecord(moved, dx, dy);
      if (node.id === copy.id) moved.name = name;
      return freezeDeep(moved as CanvasNode);
    });
    commitDocument(editor, withNodes(result.doc, nodes), forkFrameLabel(frameId));
    selecting.selectExactly([copy.id]);
    return { ok: true, sourceFrameId: frameId, newFrameId: copy.id, name, x: copy.x + dx, y: copy.y + dy, width: copy.width, height: copy.height };
  },
};
