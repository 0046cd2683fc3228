import type { Rect } from "../../canvas/cubic_bounds";
import { nodePageBounds } from "../../canvas/node_geometry";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { isFiniteNumber } from "../../canvas/records";
import { align as alignItems, distributeSpacing, spacingInfo, type LayoutItem, type LayoutMove } from "../../canvas/editor/layout_selection/layout_selection";
import { resizeContainerPatches } from "../../canvas/constraint_resize";
import { commitDocument, patchNodes } from "./document_edit";
import { AGENT_HISTORY_LABEL } from "./history_labels";
import { layerIdList, oneOf, optionalLayerId, optionalNumber, type ToolArgs } from "./tool_arguments";
import { LAYER_ID, LAYER_IDS, type CanvasToolDefinition } from "./tool_definition";
import { ancestorsOf, boxUnion, existingNode, layersBounds, topLevelNodes } from "./tool_document";
import { invalidArgument } from "./tool_errors";

// Tools that line layers up, space them out, find room for new work and
// size the page.

const COORDINATE = 100000;

/** The listed ids once each, in the order given, every one an existing layer. */
function listedLayers(doc: CanvasDocument, args: ToolArgs, min: number): CanvasNode[] {
  const ids = [...new Set(layerIdList(args, min))];
  const layers = ids.map((id) => existingNode(doc, id));
  if (layers.length < min) throw invalidArgument("layerIds", `an array of at least ${min} id(s)`, args.layerIds);
  return layers;
}

/**
 * The document with each listed layer moved by its delta, carrying its
 * contents along. A node inside several listed layers follows the nearest
 * one, so a listed child lands where it was asked to, not shifted twice.
 */
function shiftLayers(doc: CanvasDocument, deltas: ReadonlyMap<string, { dx: number; dy: number }>): CanvasDocument {
  const patches = new Map<string, Record<string, unknown>>();
  for (const node of doc.nodes) {
    const owner = [node, ...ancestorsOf(doc, node)].find((n) => deltas.has(n.id));
    const delta = owner ? deltas.get(owner.id)! : undefined;
    if (delta && (delta.dx !== 0 || delta.dy !== 0)) patches.set(node.id, { x: node.x + delta.dx, y: node.y + delta.dy });
  }
  return patchNodes(doc, patches);
}

const ALIGNMENTS = ["left", "center", "right", "top", "middle", "bottom"] as const;
const RELATIVE_TO = ["selection", "first", "parent"] as const;

/** The box the layers align to: their union, the first one's box, or their shared parent's (the page for top-level layers). */
function alignTarget(doc: CanvasDocument, layers: readonly CanvasNode[], relativeTo: (typeof RELATIVE_TO)[number]): Rect {
  if (relativeTo === "first") return nodePageBounds(layers[0]!);
  if (relativeTo === "parent") {
    const parents = new Set(layers.map((layer) => ancestorsOf(doc, layer)[0]?.id ?? null));
    if (parents.size === 1) {
      const [parentId] = parents;
      return parentId ? nodePageBounds(existingNode(doc, parentId)) : { x: 0, y: 0, width: doc.width, height: doc.height };
    }
  }
  return layersBounds(layers);
}

/** The layers as the editor's layout functions take them: their page boxes. */
function layoutItems(layers: readonly CanvasNode[]): LayoutItem[] {
  return layers.map((layer) => {
    const box = nodePageBounds(layer);
    return { id: layer.id, x: box.x, y: box.y, w: box.width, h: box.height };
  });
}

/** Each moved item's shift from where it stands. */
function shiftsOf(items: readonly LayoutItem[], moves: readonly LayoutMove[]): Map<string, { dx: number; dy: number }> {
  const byId = new Map(items.map((item) => [item.id, item]));
  const deltas = new Map<string, { dx: number; dy: number }>();
  for (const move of moves) {
    const item = byId.get(move.id);
    if (item) deltas.set(move.id, { dx: move.x - item.x, dy: move.y - item.y });
  }
  return deltas;
}

export const alignLayers: CanvasToolDefinition = {
  name: "align_layers",
  description:
    "Align layers' left, center, right, top, middle or bottom edges: to the selection's own extremes (default), to the first listed layer (which stays put), or to their shared parent (the page for top-level layers).",
  statusKey: "agent.canvas.arranging",
  parameters: {
    type: "object",
    properties: {
      layerIds: { ...LAYER_IDS, minItems: 1 },
      align: { type: "string", enum: ALIGNMENTS },
      relativeTo: { type: "string", enum: RELATIVE_TO },
    },
    required: ["layerIds", "align"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const align = oneOf(args, "align", ALIGNMENTS);
    const relativeTo = oneOf(args, "relativeTo", RELATIVE_TO, "selection");
    const doc = editor.getDocument();
    const layers = listedLayers(doc, args, 1);
    const items = layoutItems(layers);
    // Against their own extremes the editor's alignment of several layers applies; against a box, each layer is aligned to it alone.
    const target = relativeTo === "selection" ? null : alignTarget(doc, layers, relativeTo);
    const moves = target ? items.flatMap((item) => alignItems([item], align, target)) : alignItems(items, align);
    const deltas = shiftsOf(items, moves);
    const moved = [...deltas.values()].filter((d) => d.dx !== 0 || d.dy !== 0).length;
    if (moved > 0) commitDocument(editor, shiftLayers(doc, deltas), AGENT_HISTORY_LABEL.alignLayers);
    return { ok: true, align, relativeTo, moved };
  },
};

const AXES = ["horizontal", "vertical"] as const;

export const distributeLayers: CanvasToolDefinition = {
  name: "distribute_layers",
  description:
    "Space at least three layers along an axis, as the editor's distribute does. With spacing, the first layer along the axis stays and each next one follows at that edge-to-edge gap; without, the outermost two stay and the gaps between all of them are made equal. Layers starting at the same place are ordered by their centres, then as listed; positions are whole units.",
  statusKey: "agent.canvas.arranging",
  parameters: {
    type: "object",
    properties: {
      layerIds: { ...LAYER_IDS, minItems: 3 },
      axis: { type: "string", enum: AXES },
      spacing: { type: "number", minimum: 0 },
    },
    required: ["layerIds", "axis"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const axis = oneOf(args, "axis", AXES);
    const given = optionalNumber(args, "spacing");
    if (given !== undefined && (given < 0 || given > COORDINATE)) throw invalidArgument("spacing", `a finite number in [0, ${COORDINATE}]`, given);
    const doc = editor.getDocument();
    const layers = listedLayers(doc, args, 3);
    // The editor's even spacing: positions in whole units, layers starting together ordered by their centres, then as listed.
    const items = layoutItems(layers).map((item, order) => ({ ...item, order }));
    const spacing = given ?? spacingInfo(items, axis)?.avgGap ?? 0;
    const deltas = shiftsOf(items, distributeSpacing(items, { axis, gap: given ?? null }));
    const moved = [...deltas.values()].filter((d) => d.dx !== 0 || d.dy !== 0).length;
    if (moved > 0) commitDocument(editor, shiftLayers(doc, deltas), AGENT_HISTORY_LABEL.distributeLayers);
    return { ok: true, axis, spacing, moved };
  },
};

const DEFAULT_SPACE = { width: 1440, height: 900, padding: 80 } as const;
const DIRECTIONS = ["auto", "right", "bottom"] as const;
/** Above this width-to-height ratio the work is a wide row, so new room goes below it. */
const WIDE_RATIO = 2.5;

interface SpaceBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A size of at least 1 px (the search steps by it) or a padding of at least 0. */
function spaceArg(args: ToolArgs, name: "width" | "height" | "padding"): number {
  const value = optionalNumber(args, name) ?? DEFAULT_SPACE[name];
  const min = name === "padding" ? 0 : 1;
  if (value < min || value > COORDINATE) throw invalidArgument(name, `a finite number in [${min}, ${COORDINATE}]`, value);
  return value;
}

/** A top-level layer's box as the search reads it: its stored position, a missing size counting as 100. */
function occupiedBox(node: CanvasNode): SpaceBox {
  return { x: node.x, y: node.y, width: isFiniteNumber(node.width) ? node.width : 100, height: isFiniteNumber(node.height) ? node.height : 100 };
}

/** Free room of the given size next to an anchor box, stepping right or down past every occupied box. */
export function emptySpaceBeside(occupied: readonly SpaceBox[], anchor: SpaceBox, size: { width: number; height: number }, direction: "right" | "bottom", padding: number): SpaceBox {
  const collides = (x: number, y: number) =>
    occupied.some((b) => x < b.x + b.width + padding && x + size.width + padding > b.x && y < b.y + b.height + padding && y + size.height + padding > b.y);
  const down = direction === "bottom";
  let x = down ? anchor.x : anchor.x + anchor.width + padding;
  let y = down ? anchor.y + anchor.height + padding : anchor.y;
  // The candidate only moves on, by at least 1 px, past finitely many boxes: the walk ends.
  while (collides(x, y)) {
    if (down) y += size.height + padding;
    else x += size.width + padding;
  }
  return { x: Math.round(x), y: Math.round(y), width: size.width, height: size.height };
}

/** Room for `size` beside the anchor layer, else beside all top-level layers; (0, 0) on an empty page. */
export function findEmptySpaceIn(doc: CanvasDocument, size: { width: number; height: number }, direction: (typeof DIRECTIONS)[number], padding: number, anchorId?: string): SpaceBox {
  const occupied = topLevelNodes(doc).filter((n) => isFiniteNumber(n.x) && isFiniteNumber(n.y)).map(occupiedBox);
  if (anchorId !== undefined) return emptySpaceBeside(occupied, occupiedBox(existingNode(doc, anchorId)), size, direction === "bottom" ? "bottom" : "right", padding);
  if (occupied.length === 0) return { x: 0, y: 0, ...size };
  const all = boxUnion(occupied);
  const wide = all.width > WIDE_RATIO * all.height;
  const resolved = direction === "auto" ? (wide ? "bottom" : "right") : direction;
  return emptySpaceBeside(occupied, all, size, resolved, padding);
}

export const findEmptySpace: CanvasToolDefinition = {
  name: "find_empty_space",
  description:
    "Find free canvas room for new work (default 1440 × 900, 80 px clear of everything): beside nodeId when given, else right of or below all top-level layers (auto picks below when they form a wide row).",
  parameters: {
    type: "object",
    properties: {
      width: { type: "number", minimum: 1 },
      height: { type: "number", minimum: 1 },
      direction: { type: "string", enum: DIRECTIONS },
      padding: { type: "number", minimum: 0 },
      nodeId: LAYER_ID,
    },
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const size = { width: spaceArg(args, "width"), height: spaceArg(args, "height") };
    const padding = spaceArg(args, "padding");
    const direction = oneOf(args, "direction", DIRECTIONS, "auto");
    const nodeId = optionalLayerId(args, "nodeId");
    return { ok: true, ...findEmptySpaceIn(editor.getDocument(), size, direction, padding, nodeId) };
  },
};

const DEFAULT_DOCUMENT = { width: 1440, height: 900 } as const;

function documentSide(args: ToolArgs, name: "width" | "height"): number {
  const value = args[name];
  // A model that sends no usable number gets the usual desktop page rather than an error.
  if (!isFiniteNumber(value)) return DEFAULT_DOCUMENT[name];
  if (value < 1 || value > COORDINATE) throw invalidArgument(name, `a finite number in [1, ${COORDINATE}]`, value);
  return value;
}

export const resizeDocument: CanvasToolDefinition = {
  name: "resize_document",
  description: "Set the page size in pixels (each side at least 1; a missing or non-numeric side becomes 1440 × 900's).",
  parameters: {
    type: "object",
    properties: { width: { type: "number", minimum: 1 }, height: { type: "number", minimum: 1 } },
    required: ["width", "height"],
    additionalProperties: false,
  },
  execute(args, { editor }) {
    const width = documentSide(args, "width");
    const height = documentSide(args, "height");
    const doc = editor.getDocument();
    if (doc.width !== width || doc.height !== height) {
      // Top-level layers with constraints follow the page's edges, as they follow a frame's.
      const moved = resizeContainerPatches(doc, null, { x: 0, y: 0, width: doc.width, height: doc.height }, { x: 0, y: 0, width, height });
      commitDocument(editor, patchNodes({ ...doc, width, height }, moved), AGENT_HISTORY_LABEL.resizeDocument);
    }
    return { ok: true, width, height };
  },
};
