import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { docOf, ellipse, frame, group, rect } from "../../canvas/editor/selection/selection_fixture";
import { localToPage, pathScale } from "../../canvas/node_geometry";
import { setCanvasToolHost } from "./canvas_editor";
import { historyNames, nodeOf, openToolEditor, preloadGeometryKernel, toolTestDocument } from "./canvas_tool_fixture";
import { executeCanvasTool } from "./canvas_tool_registry";
import { resetAgentPlan } from "./plan_tools";
import { iconKey, loadIconSet } from "./icon_set";
import { dozazePathNode, dozazePenNode, dozazeTextNode, type CanvasDocument, type CanvasNode } from "../../canvas/nodes";

// The catalogue's edge cases, each run against a real editor engine on the
// shared test page (see canvas_tool_fixture.ts).

beforeAll(preloadGeometryKernel);

beforeEach(() => {
  resetAgentPlan();
  setCanvasToolHost({});
});

type Check = (editor: EditorEngine, result: Record<string, unknown>) => void;

interface ToolCase {
  readonly name: string;
  readonly tool: string;
  readonly args: unknown;
  readonly select?: readonly string[];
  /** The page the call runs on, when not the shared test page. */
  readonly doc?: CanvasDocument;
  /** A part of the result, for calls that succeed. */
  readonly result?: Record<string, unknown>;
  /** The exact message, for calls that fail (and so must change nothing). */
  readonly error?: string;
  readonly check?: Check;
}

/** A page with one open pen path (0, 0) → (100, 0) → (100, 100), unstroked so its box is exactly its anchors', and a brush stroke. */
const penDocument = (fields: Record<string, unknown> = {}) =>
  docOf([
    { ...dozazePenNode([{ x: 0, y: 0, in: null, out: null }, { x: 100, y: 0, in: null, out: null }, { x: 100, y: 100, in: null, out: null }], "#000000", 0), id: "curve", ...fields } as CanvasNode,
    { ...dozazePathNode([[0, 0], [10, 10]], "#000000", 2), id: "brush" } as CanvasNode,
  ]);

/** Two overlapping shapes, one far away, and a group holding two shapes, one clipped to a layer outside the group. */
const shapesDocument = () =>
  docOf([
    rect("a", { x: 0, y: 0, width: 20, height: 20 }),
    ellipse("b", { x: 10, y: 0, width: 20, height: 20 }),
    rect("far", { x: 100, y: 100, width: 20, height: 20 }),
    group("g", { x: 200, y: 0, width: 100, height: 100 }),
    rect("c1", { x: 200, y: 0, width: 50, height: 50, parentId: "g" }),
    rect("c2", { x: 220, y: 20, width: 50, height: 50, parentId: "g", clipTo: "far" }),
    rect("held", { x: 0, y: 200, locked: true }),
  ]);

/**
 * A 200 × 200 frame at the origin holding: a layer that scales, one pinned
 * right, one without constraints, an auto layout row with a flow child, a
 * stretching inner frame with a layer pinned to its right, and a centred one.
 */
const constrainedDocument = () =>
  docOf([
    frame("box", { x: 0, y: 0, width: 200, height: 200 }),
    rect("scaled", { x: 50, y: 0, width: 20, height: 20, parentId: "box", constraints: { horizontal: "scale", vertical: "top" } }),
    rect("pinned-right", { x: 170, y: 0, width: 10, height: 10, parentId: "box", constraints: { horizontal: "right" } }),
    rect("free", { x: 10, y: 10, width: 10, height: 10, parentId: "box" }),
    frame("row", { x: 200, y: 0, width: 100, height: 20, parentId: "other", autoLayout: { direction: "horizontal" } }),
    rect("flow", { x: 200, y: 0, width: 10, height: 10, parentId: "row", constraints: { horizontal: "right" } }),
    frame("inner", { x: 0, y: 50, width: 100, height: 50, parentId: "box", constraints: { horizontal: "leftRight" } }),
    rect("inner-right", { x: 80, y: 50, width: 20, height: 20, parentId: "inner", constraints: { horizontal: "right" } }),
    rect("centred", { x: 95, y: 95, width: 10, height: 10, parentId: "box", constraints: { horizontal: "center", vertical: "center" } }),
  ]);

/** A page with one text layer "Hello world" (11 characters) in Inter 20. */
const textDocument = (fields: Record<string, unknown> = {}) =>
  docOf([{ ...dozazeTextNode(0, 0, "Hello world", "#111111", 20), fontFamily: "Inter", id: "label", ...fields } as CanvasNode]);

/** A page with an open thread of two messages and a resolved one. */
const reviewedDocument = () =>
  ({
    ...docOf([rect("r")]),
    comments: [
      { id: "open", x: 10, y: 20, resolved: false, createdAt: 2000, author: "Ana", messages: [{ id: "m1", author: "Ana", body: "Tighter?", createdAt: 2000 }, { id: "m2", author: "Bo", body: "Yes", createdAt: 2100 }] },
      { id: "done", x: 50, y: 60, resolved: true, createdAt: 1000, author: "Bo", body: "Old note" },
    ],
  }) as CanvasDocument;

const threads = (e: EditorEngine) => (e.getDocument().comments ?? []) as Array<{ id: string; resolved: boolean; messages: Array<{ body: string; author: { name: string } }> }>;

/** The shared test page with one paint style. */
const styledDocument = () => ({ ...toolTestDocument(), styles: { paint: [{ id: "paint:brand", name: "Brand", value: { fill: "#ff0000" } }] } }) as CanvasDocument;

const ids = (editor: EditorEngine) => editor.getDocument().nodes.map((node) => node.id);

const CASES: readonly ToolCase[] = [
  { name: "describe_selection with nothing selected", tool: "describe_selection", args: {}, result: { selectedId: null, selectedIds: [] } },
  { name: "describe_selection names the primary id last selected", tool: "describe_selection", args: {}, select: ["badge", "dot"], result: { selectedId: "dot", selectedIds: ["badge", "dot"] } },
  {
    name: "inspect_layer_tree defaults to the selected layer, with its children",
    tool: "inspect_layer_tree", args: {}, select: ["hero"],
    result: { depth: 4, totalCount: 2 },
    check: (_e, r) => {
      expect(r.root).toMatchObject({ id: "hero", name: "Hero", kind: "group", parentId: null, rotation: 0, opacity: 1, autoLayout: null });
      expect((r.children as Array<Record<string, unknown>>).map((c) => [c.id, c.parentId, c.fills])).toEqual([["button", "hero", ["#336699"]]]);
    },
  },
  {
    name: "inspect_layer_tree without a target lists the top-level layers; depth 1 keeps their children",
    tool: "inspect_layer_tree", args: { depth: 1 },
    result: { depth: 1, totalCount: 6 },
    check: (_e, r) => expect((r.layers as Array<{ id: string }>).map((l) => l.id)).toEqual(["hero", "cluster", "badge", "pinned"]),
  },
  {
    name: "inspect_layer_tree depth 0 stops at the target; an unnamed layer reads as its kind's fallback",
    tool: "inspect_layer_tree", args: { layerId: "dot", depth: 0 },
    check: (_e, r) => expect(r).toMatchObject({ root: { id: "dot", name: "Layer", parentId: "cluster" }, children: [], totalCount: 1 }),
  },
  { name: "inspect_layer_tree with an empty layer id", tool: "inspect_layer_tree", args: { layerId: "" }, error: 'agentInvalidArgs: Invalid argument "layerId": expected a non-empty string, got ""' },
  { name: "inspect_layer_tree of a missing layer", tool: "inspect_layer_tree", args: { layerId: "ghost" }, error: 'agentNodeNotFound: Layer "ghost" does not exist' },
  {
    name: "find_layers matches names without letter case and frames by kind frame",
    tool: "find_layers", args: { name: "HER", kind: "frame" },
    result: { ok: true, layers: [{ id: "hero", name: "Hero", kind: "group", bounds: { x: 0, y: 0, width: 400, height: 400 } }] },
  },
  { name: "find_layers with no match", tool: "find_layers", args: { name: "nothing" }, result: { ok: true, layers: [] } },
  {
    name: "select_layers drops duplicates and replaces the selection",
    tool: "select_layers", args: { layerIds: ["badge", "dot", "badge"] }, select: ["hero"],
    result: { ok: true, layerIds: ["badge", "dot"] },
    check: (e) => expect(e.getSelectedIds()).toEqual(["badge", "dot"]),
  },
  { name: "select_layers with an empty list clears it", tool: "select_layers", args: { layerIds: [] }, select: ["hero"], check: (e) => expect(e.getSelectedIds()).toEqual([]) },
  { name: "select_layers with a missing layer", tool: "select_layers", args: { layerIds: ["badge", "ghost"] }, error: 'agentNodeNotFound: Layer "ghost" does not exist' },
  {
    name: "update_plan with two steps in progress",
    tool: "update_plan",
    args: { steps: [{ id: "a", title: "A", status: "in_progress" }, { id: "b", title: "B", status: "in_progress" }] },
    error: 'agentInvalidArgs: Invalid argument "steps": at most one step may be in_progress',
  },
  {
    name: "update_plan with an unknown status",
    tool: "update_plan", args: { steps: [{ id: "a", title: "A", status: "started" }] },
    error: 'agentInvalidArgs: Invalid argument "steps[0].status": expected pending, in_progress, done or skipped, got "started"',
  },
  { name: "get_plan before any plan", tool: "get_plan", args: {}, result: { ok: true, plan: null, counts: { pending: 0, in_progress: 0, done: 0, skipped: 0 } } },
  { name: "rename_layer to a blank name", tool: "rename_layer", args: { layerId: "badge", name: "" }, error: 'agentInvalidArgs: Invalid argument "name": expected a non-empty string, got ""' },
  {
    name: "delete_layers removes a container with everything inside it",
    tool: "delete_layers", args: { layerIds: ["cluster", "badge"] }, result: { ok: true, count: 2 },
    check: (e) => expect(ids(e)).toEqual(["hero", "button", "pinned"]),
  },
  { name: "delete_layers with an empty list", tool: "delete_layers", args: { layerIds: [] }, error: 'agentInvalidArgs: Invalid argument "layerIds": expected an array of at least 1 id(s), got []' },
  {
    name: "dozaze_frame goes inside the smallest frame holding its centre",
    tool: "dozaze_frame", args: { x: 40, y: 40, width: 100, height: 100 }, result: { ok: true, parentId: "hero" },
    check: (e, r) => expect(nodeOf(e, r.layerId as string)).toMatchObject({ kind: "group", frame: true, name: "Frame", parentId: "hero" }),
  },
  { name: "dozaze_frame with parentId null stays top-level", tool: "dozaze_frame", args: { x: 40, y: 40, width: 100, height: 100, parentId: null }, result: { ok: true, parentId: null } },
  { name: "dozaze_frame larger than every frame is top-level", tool: "dozaze_frame", args: { x: 0, y: 0, width: 500, height: 500 }, result: { parentId: null } },
  { name: "dozaze_frame with a missing parent", tool: "dozaze_frame", args: { x: 0, y: 0, width: 10, height: 10, parentId: "ghost" }, error: 'agentNodeNotFound: Layer "ghost" does not exist' },
  {
    name: "dozaze_frame with a layout turns on auto layout",
    tool: "dozaze_frame", args: { x: 1000, y: 0, width: 300, height: 200, name: "Row", layout: "horizontal", gap: 8, padding: 16 },
    check: (e, r) => expect(nodeOf(e, r.layerId as string)).toMatchObject({ name: "Row", autoLayout: { direction: "horizontal", gap: 8, padding: 16 } }),
  },
  { name: "dozaze_frame with an unknown layout", tool: "dozaze_frame", args: { x: 0, y: 0, width: 10, height: 10, layout: "grid" }, error: 'agentInvalidArgs: Invalid argument "layout": expected none, horizontal or vertical, got "grid"' },
  { name: "dozaze_frame with a colour function without numbers", tool: "dozaze_frame", args: { x: 0, y: 0, width: 10, height: 10, fill: "rgb( )" }, error: 'agentInvalidArgs: Invalid argument "fill": expected an editor color or gradient string, got "rgb( )"' },
  { name: "dozaze_shape of an unknown kind", tool: "dozaze_shape", args: { kind: "star", x: 0, y: 0, width: 10, height: 10 }, error: 'agentInvalidArgs: Invalid argument "kind": expected rect, ellipse or text, got "star"' },
  { name: "dozaze_shape with no size", tool: "dozaze_shape", args: { kind: "rect", x: 0, y: 0, width: 0, height: 10 }, error: 'agentInvalidArgs: Invalid argument "width": expected a finite number in (0, 100000], got 0' },
  {
    name: "dozaze_shape makes a named ellipse with the given fill",
    tool: "dozaze_shape", args: { kind: "ellipse", x: 3, y: 4, width: 30, height: 40, fill: "rgb(10, 20, 30)", name: "Sun" },
    check: (e, r) => expect(nodeOf(e, r.layerId as string)).toMatchObject({ kind: "ellipse", x: 3, y: 4, width: 30, height: 40, fill: "rgb(10, 20, 30)", name: "Sun" }),
  },
  {
    name: "mutate_layer_layout moves a container with its contents",
    tool: "mutate_layer_layout", args: { layerId: "hero", patch: { x: 100, y: 50 } }, result: { ok: true, updated: { x: 100, y: 50 } },
    check: (e) => expect([nodeOf(e, "hero")?.x, nodeOf(e, "button")?.x, nodeOf(e, "button")?.y]).toEqual([100, 120, 80]),
  },
  {
    name: "mutate_layer_layout refuses to move a locked layer and changes nothing",
    tool: "mutate_layer_layout", args: { layerId: "pinned", patch: { x: 0 } }, result: { ok: false, layerId: "pinned", reason: "locked", updated: {} },
    check: (e) => expect(historyNames(e)).toHaveLength(1),
  },
  {
    name: "mutate_layer_layout may resize a locked layer (only moves are refused)",
    tool: "mutate_layer_layout", args: { layerId: "pinned", patch: { width: 60, layoutWidth: "fixed" } }, result: { ok: true },
    check: (e) => expect(nodeOf(e, "pinned")?.width).toBe(60),
  },
  { name: "mutate_layer_layout with an empty patch", tool: "mutate_layer_layout", args: { layerId: "badge", patch: {} }, error: 'agentInvalidArgs: Invalid argument "patch": expected an object with at least one field, got {}' },
  { name: "mutate_layer_layout with a style field", tool: "mutate_layer_layout", args: { layerId: "badge", patch: { fill: "#fff" } }, error: 'agentInvalidArgs: Invalid field "patch.fill": expected a supported field' },
  { name: "mutate_layer_layout with a negative width", tool: "mutate_layer_layout", args: { layerId: "badge", patch: { width: -1 } }, error: 'agentInvalidArgs: Invalid field "patch.width": expected a finite number in [0, 100000], got -1' },
  {
    name: "mutate_layer_style turns a gradient object into the fill paint and does not store the object",
    tool: "mutate_layer_style",
    args: { layerId: "badge", patch: { gradient: { type: "linear", angle: 90, stops: [{ color: "#ff0000", position: 0 }, { color: "#0000ff", position: 100, opacity: 50 }] } } },
    check: (e) => {
      const badge = nodeOf(e, "badge")!;
      expect(badge.fill).toMatch(/^linear-gradient\(90deg, /);
      expect(badge).not.toHaveProperty("gradient");
    },
  },
  {
    name: "mutate_layer_style takes a gradient fill string and effects, and null clears the effects",
    tool: "mutate_layer_style",
    args: { layerId: "badge", patch: { fill: "linear-gradient(90deg, #fff 0%, #000 100%)", effects: null, strokeDash: [4, 2], blendMode: "multiply" } },
    check: (e) => expect(nodeOf(e, "badge")).toMatchObject({ effects: null, strokeDash: [4, 2], blendMode: "multiply" }),
  },
  { name: "mutate_layer_style with a gradient beside a fill", tool: "mutate_layer_style", args: { layerId: "badge", patch: { fill: "#fff", gradient: { type: "linear", stops: [] } } }, error: 'agentInvalidArgs: Invalid field "patch.gradient": expected no fill or fills beside it' },
  { name: "mutate_layer_style with one gradient stop", tool: "mutate_layer_style", args: { layerId: "badge", patch: { gradient: { type: "radial", stops: [{ color: "#ff0000", position: 0 }] } } }, error: 'agentInvalidArgs: Invalid field "patch.gradient.stops": expected at least 2 stops, got [{"color":"#ff0000","position":0}]' },
  {
    name: "mutate_layer_style with half the gradient endpoints",
    tool: "mutate_layer_style",
    args: { layerId: "badge", patch: { gradient: { type: "linear", stops: [{ color: "#ff0000", position: 0 }, { color: "#00ff00", position: 100 }], geometry: { startX: 0, startY: 0 } } } },
    error: 'agentInvalidArgs: Invalid field "patch.gradient.geometry": expected startX, startY, endX and endY together or none of them, got {"startX":0,"startY":0}',
  },
  { name: "mutate_layer_style with a gradient of one colour", tool: "mutate_layer_style", args: { layerId: "badge", patch: { fill: "linear-gradient(90deg, #fff 0%)" } }, error: 'agentInvalidArgs: Invalid field "patch.fill": expected an editor color or gradient string, got "linear-gradient(90deg, #fff 0%)"' },
  { name: "mutate_layer_style with an opacity above 1", tool: "mutate_layer_style", args: { layerId: "badge", patch: { opacity: 50 } }, error: 'agentInvalidArgs: Invalid field "patch.opacity": expected a finite number in [0, 1], got 50' },
  { name: "mutate_layer_style with an empty dash list", tool: "mutate_layer_style", args: { layerId: "badge", patch: { strokeDash: [] } }, error: 'agentInvalidArgs: Invalid field "patch.strokeDash": expected solid, dashed, dotted or a non-empty list of lengths, got []' },
  { name: "mutate_layer_style with an effect field out of range", tool: "mutate_layer_style", args: { layerId: "badge", patch: { effects: { shadow: { blur: 101 } } } }, error: 'agentInvalidArgs: Invalid field "patch.effects.shadow.blur": expected a finite number in [0, 100], got 101' },
  { name: "mutate_layer_style with an unknown effect key", tool: "mutate_layer_style", args: { layerId: "badge", patch: { effects: { shadow: { colour: "#000" } } } }, error: 'agentInvalidArgs: Invalid field "patch.effects.shadow.colour": expected a supported field' },
  { name: "mutate_layer_style with a texture opacity above 1", tool: "mutate_layer_style", args: { layerId: "badge", patch: { effects: { texture: { opacity: 2 } } } }, error: 'agentInvalidArgs: Invalid field "patch.effects.texture.opacity": expected a finite number in [0, 1], got 2' },
  {
    name: "duplicate_layer copies a group with its contents and selects the copy",
    tool: "duplicate_layer", args: { layerId: "cluster" },
    check: (e, r) => {
      const copy = r.layerId as string;
      expect(copy).not.toBe("cluster");
      expect(e.getSelectedIds()).toEqual([copy]);
      expect(e.getDocument().nodes.filter((n) => n.parentId === copy).map((n) => n.kind)).toEqual(["ellipse"]);
    },
  },
  {
    name: "group_layers puts the layers in a named group at the topmost one's place",
    tool: "group_layers", args: { layerIds: ["badge", "cluster"], name: "Pair" },
    check: (e, r) => {
      const groupId = r.groupId as string;
      expect(nodeOf(e, groupId)).toMatchObject({ kind: "group", name: "Pair", x: 500, y: 0, width: 220, height: 720, parentId: null });
      expect(ids(e)).toEqual(["hero", "button", "dot", groupId, "cluster", "badge", "pinned"]);
      expect([nodeOf(e, "badge")?.parentId, nodeOf(e, "cluster")?.parentId, nodeOf(e, "dot")?.parentId]).toEqual([groupId, groupId, "cluster"]);
    },
  },
  { name: "group_layers as a section", tool: "group_layers", args: { layerIds: ["badge", "pinned"], section: true }, check: (e, r) => expect(nodeOf(e, r.groupId as string)?.section).toBe(true) },
  { name: "group_layers of one layer named twice", tool: "group_layers", args: { layerIds: ["badge", "badge"] }, error: 'agentInvalidArgs: Invalid argument "layerIds": expected an array of at least 2 id(s), got ["badge","badge"]' },
  {
    name: "group_layers of a container with its own child",
    tool: "group_layers", args: { layerIds: ["cluster", "dot"] },
    error: 'agentInvalidArgs: Invalid argument "layerIds": expected layers none of which contains another, got ["cluster","dot"]',
  },
  {
    name: "ungroup_layers releases the children to the parent level",
    tool: "ungroup_layers", args: { groupId: "cluster" }, result: { ok: true, groupId: "cluster", released: ["dot"] },
    check: (e) => {
      expect(nodeOf(e, "cluster")).toBeUndefined();
      expect(nodeOf(e, "dot")).toMatchObject({ parentId: null, x: 510, y: 10 });
    },
  },
  { name: "ungroup_layers of a shape", tool: "ungroup_layers", args: { groupId: "badge" }, error: 'agentInvalidArgs: Invalid argument "groupId": expected a group or frame layer, got "badge"' },
  { name: "reorder_layer to the front in any letter case", tool: "reorder_layer", args: { layerId: "hero", position: "FRONT" }, check: (e) => expect(ids(e).filter((id) => id !== "button" && id !== "dot")).toEqual(["cluster", "badge", "pinned", "hero"]) },
  { name: "reorder_layer to the back", tool: "reorder_layer", args: { layerId: "pinned", position: "back" }, check: (e) => expect(ids(e)[0]).toBe("pinned") },
  { name: "reorder_layer to a rounded stack index", tool: "reorder_layer", args: { layerId: "pinned", position: 1.4 }, check: (e) => expect(ids(e).filter((id) => id !== "button" && id !== "dot")).toEqual(["hero", "pinned", "cluster", "badge"]) },
  { name: "reorder_layer to a position that is neither", tool: "reorder_layer", args: { layerId: "pinned", position: "middle" }, error: 'agentInvalidArgs: Invalid argument "position": expected "front", "back" or a stack index, got "middle"' },
  {
    name: "align_layers left to the selection's own left edge; a layer already there does not count as moved",
    tool: "align_layers", args: { layerIds: ["badge", "pinned", "cluster"], align: "left" }, result: { ok: true, align: "left", relativeTo: "selection", moved: 2 },
    check: (e) => expect([nodeOf(e, "badge")?.x, nodeOf(e, "pinned")?.x, nodeOf(e, "cluster")?.x, nodeOf(e, "dot")?.x]).toEqual([500, 500, 500, 510]),
  },
  {
    name: "align_layers relative to the first leaves the first in place and carries a container's contents",
    tool: "align_layers", args: { layerIds: ["badge", "cluster"], align: "bottom", relativeTo: "first" }, result: { moved: 1 },
    check: (e) => expect([nodeOf(e, "badge")?.y, nodeOf(e, "cluster")?.y, nodeOf(e, "dot")?.y]).toEqual([700, 620, 630]),
  },
  {
    name: "align_layers center to the shared parent, rounded",
    tool: "align_layers", args: { layerIds: ["button"], align: "center", relativeTo: "parent" }, result: { moved: 1 },
    check: (e) => expect(nodeOf(e, "button")).toMatchObject({ x: 140, y: 30 }),
  },
  {
    name: "align_layers middle to the parent of top-level layers is the page",
    tool: "align_layers", args: { layerIds: ["badge"], align: "middle", relativeTo: "parent" },
    check: (e) => expect(nodeOf(e, "badge")).toMatchObject({ x: 700, y: 490 }),
  },
  {
    name: "align_layers relative to the parent of layers with different parents aligns to their union",
    tool: "align_layers", args: { layerIds: ["button", "dot"], align: "top", relativeTo: "parent" },
    check: (e) => expect([nodeOf(e, "button")?.y, nodeOf(e, "dot")?.y]).toEqual([10, 10]),
  },
  {
    name: "align_layers with nothing to move adds no entry",
    tool: "align_layers", args: { layerIds: ["hero", "cluster"], align: "top" }, result: { ok: true, moved: 0 },
    check: (e) => expect(historyNames(e)).toHaveLength(1),
  },
  { name: "align_layers with an unknown edge", tool: "align_layers", args: { layerIds: ["badge"], align: "centre" }, error: 'agentInvalidArgs: Invalid argument "align": expected left, center, right, top, middle or bottom, got "centre"' },
  { name: "align_layers with a missing layer", tool: "align_layers", args: { layerIds: ["badge", "ghost"], align: "left" }, error: 'agentNodeNotFound: Layer "ghost" does not exist' },
  { name: "distribute_layers with two ids", tool: "distribute_layers", args: { layerIds: ["badge", "pinned"], axis: "horizontal" }, error: 'agentInvalidArgs: Invalid argument "layerIds": expected an array of at least 3 id(s), got ["badge","pinned"]' },
  { name: "distribute_layers with one layer named three times", tool: "distribute_layers", args: { layerIds: ["badge", "badge", "badge"], axis: "vertical" }, error: 'agentInvalidArgs: Invalid argument "layerIds": expected an array of at least 3 id(s), got ["badge","badge","badge"]' },
  {
    name: "distribute_layers without spacing keeps the outermost layers and equalises the gaps",
    tool: "distribute_layers", args: { layerIds: ["pinned", "cluster", "badge"], axis: "horizontal" }, result: { ok: true, axis: "horizontal", spacing: 90, moved: 1 },
    check: (e) => expect([nodeOf(e, "cluster")?.x, nodeOf(e, "badge")?.x, nodeOf(e, "pinned")?.x]).toEqual([500, 690, 800]),
  },
  {
    name: "distribute_layers with spacing keeps the first along the axis (layers starting together ordered by their centres) and carries contents",
    tool: "distribute_layers", args: { layerIds: ["badge", "hero", "cluster"], axis: "vertical", spacing: 10 }, result: { spacing: 10, moved: 2 },
    check: (e) => expect([nodeOf(e, "hero")?.y, nodeOf(e, "cluster")?.y, nodeOf(e, "dot")?.y, nodeOf(e, "badge")?.y, nodeOf(e, "button")?.y]).toEqual([110, 0, 10, 520, 140]),
  },
  { name: "distribute_layers along an unknown axis", tool: "distribute_layers", args: { layerIds: ["hero", "cluster", "badge"], axis: "diagonal" }, error: 'agentInvalidArgs: Invalid argument "axis": expected horizontal or vertical, got "diagonal"' },
  { name: "find_empty_space on an empty page", tool: "find_empty_space", args: {}, doc: docOf([]), result: { ok: true, x: 0, y: 0, width: 1440, height: 900 } },
  { name: "find_empty_space beside one 100 × 100 layer at the origin", tool: "find_empty_space", args: {}, doc: docOf([rect("r", { width: 100, height: 100 })]), result: { ok: true, x: 180, y: 0 } },
  { name: "find_empty_space below a wide row", tool: "find_empty_space", args: { width: 50, height: 50 }, doc: docOf([rect("row", { width: 1000, height: 100 })]), result: { x: 0, y: 180, width: 50, height: 50 } },
  { name: "find_empty_space right of all top-level layers", tool: "find_empty_space", args: {}, result: { x: 900, y: 0 } },
  { name: "find_empty_space steps past the layers right of an anchor", tool: "find_empty_space", args: { nodeId: "hero", width: 100, height: 100 }, result: { x: 1020, y: 0 } },
  { name: "find_empty_space below an anchor", tool: "find_empty_space", args: { nodeId: "hero", direction: "bottom", width: 100, height: 100, padding: 0 }, result: { x: 0, y: 400 } },
  { name: "find_empty_space of no width", tool: "find_empty_space", args: { width: 0 }, error: 'agentInvalidArgs: Invalid argument "width": expected a finite number in [1, 100000], got 0' },
  { name: "find_empty_space beside a missing anchor", tool: "find_empty_space", args: { nodeId: "ghost" }, error: 'agentNodeNotFound: Layer "ghost" does not exist' },
  {
    name: "resize_document takes 1440 for a side that is not a number",
    tool: "resize_document", args: { width: "wide", height: 500 }, result: { ok: true, width: 1440, height: 500 },
    check: (e) => expect([e.getDocument().width, e.getDocument().height, historyNames(e).at(-1)]).toEqual([1440, 500, "Resize document"]),
  },
  { name: "resize_document below 1 px", tool: "resize_document", args: { width: 0.5, height: 500 }, error: 'agentInvalidArgs: Invalid argument "width": expected a finite number in [1, 100000], got 0.5' },
  { name: "resize_document to its own size adds no entry", tool: "resize_document", args: { width: 1000, height: 1000 }, result: { ok: true }, check: (e) => expect(historyNames(e)).toHaveLength(1) },
  { name: "batch_mutate_layers with an empty list", tool: "batch_mutate_layers", args: { mutations: [] }, result: { ok: true, count: 0 }, check: (e) => expect(historyNames(e)).toHaveLength(1) },
  {
    name: "batch_mutate_layers merges patches of one layer and moves a container without its contents",
    tool: "batch_mutate_layers",
    args: { mutations: [{ type: "layout", layerId: "hero", patch: { x: 100 } }, { type: "style", layerId: "hero", patch: { opacity: 0.5 } }, { type: "style", layerId: "badge", patch: { fill: "#ff0000" } }] },
    result: { ok: true, count: 3 },
    check: (e) => {
      expect(nodeOf(e, "hero")).toMatchObject({ x: 100, opacity: 0.5 });
      expect([nodeOf(e, "button")?.x, nodeOf(e, "badge")?.fill]).toEqual([20, "#ff0000"]);
    },
  },
  {
    name: "batch_mutate_layers with one bad mutation after good ones changes nothing",
    tool: "batch_mutate_layers",
    args: { mutations: [{ type: "layout", layerId: "badge", patch: { x: 5 } }, { type: "style", layerId: "badge", patch: { opacity: 0.5 } }, { type: "style", layerId: "hero", patch: { opacity: 2 } }] },
    error: 'agentInvalidArgs: Invalid field "mutations[2].patch.opacity": expected a finite number in [0, 1], got 2',
  },
  { name: "batch_mutate_layers with a layout field in a style patch", tool: "batch_mutate_layers", args: { mutations: [{ type: "style", layerId: "badge", patch: { x: 1 } }] }, error: 'agentInvalidArgs: Invalid field "mutations[0].patch.x": expected a supported field' },
  { name: "batch_mutate_layers with an empty patch", tool: "batch_mutate_layers", args: { mutations: [{ type: "layout", layerId: "badge", patch: {} }] }, error: 'agentInvalidArgs: Invalid argument "mutations[0].patch": expected an object with at least one field, got {}' },
  { name: "batch_mutate_layers with an unknown type", tool: "batch_mutate_layers", args: { mutations: [{ type: "colour", layerId: "badge", patch: { x: 1 } }] }, error: 'agentInvalidArgs: Invalid argument "mutations[0].type": expected layout, style, text or autoLayout, got "colour"' },
  {
    name: "batch_mutate_layers stores text aliases under their fields and merges auto layout over the layer's own",
    tool: "batch_mutate_layers", doc: docOf([{ ...dozazeTextNode(0, 0, "Hi"), id: "label" } as CanvasNode, frame("row", { autoLayout: { direction: "vertical", gap: 4, padding: 8 } })]),
    args: {
      mutations: [
        { type: "text", layerId: "label", patch: { textContent: "Hello", color: "#ff0000", textAlign: "center", fontWeight: 700, lineHeight: 1.2 } },
        { type: "autoLayout", layerId: "row", patch: { enabled: true, padding: { left: 20 }, alignment: "space-between" } },
        { type: "autoLayout", layerId: "row", patch: { enabled: true, alignment: "center", gap: 12 } },
      ],
    },
    result: { ok: true, count: 3 },
    check: (e) => {
      expect(nodeOf(e, "label")).toMatchObject({ text: "Hello", fill: "#ff0000", align: "center", fontWeight: "700", lineHeight: 1.2 });
      expect(nodeOf(e, "label")).not.toHaveProperty("textContent");
      expect(nodeOf(e, "row")?.autoLayout).toEqual({ direction: "vertical", gap: 12, padding: { top: 8, right: 8, bottom: 8, left: 20 }, justifyContent: "space-between", alignItems: "center" });
    },
  },
  {
    name: "batch_mutate_layers turning auto layout off removes it",
    tool: "batch_mutate_layers", doc: docOf([frame("row", { autoLayout: { direction: "vertical" } })]), args: { mutations: [{ type: "autoLayout", layerId: "row", patch: { enabled: false } }] },
    check: (e) => expect(nodeOf(e, "row")?.autoLayout).toBeNull(),
  },
  { name: "batch_mutate_layers with text fields for a shape", tool: "batch_mutate_layers", args: { mutations: [{ type: "text", layerId: "badge", patch: { text: "B" } }] }, error: 'agentInvalidArgs: Invalid argument "mutations[0].layerId": expected a text layer, got "badge"' },
  {
    name: "batch_mutate_layers with an alias that disagrees with its field",
    tool: "batch_mutate_layers", doc: docOf([{ ...dozazeTextNode(0, 0, "Hi"), id: "label" } as CanvasNode]), args: { mutations: [{ type: "text", layerId: "label", patch: { textContent: "A", text: "B" } }] },
    error: 'agentInvalidArgs: Invalid field "mutations[0].patch.textContent": expected the same value as text, got "A"',
  },
  {
    name: "batch_mutate_layers with a line height in pixels",
    tool: "batch_mutate_layers", doc: docOf([{ ...dozazeTextNode(0, 0, "Hi"), id: "label" } as CanvasNode]), args: { mutations: [{ type: "text", layerId: "label", patch: { lineHeight: 24 } }] },
    error: 'agentInvalidArgs: Invalid field "mutations[0].patch.lineHeight": expected a finite number in [0.01, 3], got 24',
  },
  { name: "batch_mutate_layers with auto layout on a shape", tool: "batch_mutate_layers", args: { mutations: [{ type: "autoLayout", layerId: "badge", patch: { enabled: true } }] }, error: 'agentInvalidArgs: Invalid argument "mutations[0].layerId": expected a frame or group layer, got "badge"' },
  { name: "batch_mutate_layers with an auto layout config without enabled", tool: "batch_mutate_layers", args: { mutations: [{ type: "autoLayout", layerId: "hero", patch: { gap: 4 } }] }, error: 'agentInvalidArgs: Invalid field "mutations[0].patch.enabled": expected a boolean, got undefined' },
  { name: "batch_mutate_layers with a missing layer", tool: "batch_mutate_layers", args: { mutations: [{ type: "layout", layerId: "badge", patch: { x: 1 } }, { type: "layout", layerId: "ghost", patch: { x: 1 } }] }, error: 'agentNodeNotFound: Layer "ghost" does not exist' },
  { name: "batch_mutate_layers without a list", tool: "batch_mutate_layers", args: { mutations: { type: "layout" } }, error: 'agentInvalidArgs: Invalid argument "mutations": expected an array of mutations, got {"type":"layout"}' },
  {
    name: "mutate_layer_layout resizing a frame places its contents by their constraints, down through nested frames",
    tool: "mutate_layer_layout", doc: constrainedDocument(),
    args: { layerId: "box", patch: { width: 400, height: 300 } },
    check: (e) => {
      const boxes = ["scaled", "pinned-right", "free", "flow", "inner", "inner-right", "centred"].map((id) => {
        const n = nodeOf(e, id)!;
        return [id, n.x, n.y, n.width, n.height];
      });
      expect(boxes).toEqual([
        ["scaled", 100, 0, 40, 20],
        ["pinned-right", 370, 0, 10, 10],
        ["free", 10, 10, 10, 10],
        ["flow", 200, 0, 10, 10],
        ["inner", 0, 50, 300, 50],
        ["inner-right", 280, 50, 20, 20],
        ["centred", 195, 145, 10, 10],
      ]);
    },
  },
  {
    name: "mutate_layer_layout moving and resizing a frame moves its unconstrained contents with its origin",
    tool: "mutate_layer_layout", doc: constrainedDocument(), args: { layerId: "box", patch: { x: 50, width: 200 } },
    check: (e) => expect([nodeOf(e, "free")?.x, nodeOf(e, "inner-right")?.x, nodeOf(e, "pinned-right")?.x]).toEqual([60, 130, 220]),
  },
  {
    name: "resize_document moves top-level layers pinned to the page's right and bottom edges",
    tool: "resize_document", doc: { ...docOf([rect("corner", { x: 180, y: 90, width: 10, height: 10, constraints: { horizontal: "right", vertical: "bottom" } }), rect("still", { x: 5, y: 5 })]), width: 200, height: 100 },
    args: { width: 400, height: 150 },
    check: (e) => expect([nodeOf(e, "corner")?.x, nodeOf(e, "corner")?.y, nodeOf(e, "still")?.x]).toEqual([380, 140, 5]),
  },
  {
    name: "mutate_auto_layout merges the config over the frame's own: per-side padding, alignment as distribution",
    tool: "mutate_auto_layout", doc: docOf([frame("row", { autoLayout: { direction: "vertical", gap: 4, padding: 8 } })]),
    args: { layerId: "row", config: { enabled: true, padding: { left: 20 }, alignment: "space-between" } },
    result: { ok: true, layerId: "row", autoLayout: { direction: "vertical", gap: 4, padding: { top: 8, right: 8, bottom: 8, left: 20 }, justifyContent: "space-between" } },
    check: (e) => expect(historyNames(e)).toEqual(["editor.history.entry.open", "AI: Mutate Auto Layout"]),
  },
  { name: "mutate_auto_layout turned off removes it", tool: "mutate_auto_layout", doc: docOf([frame("row", { autoLayout: { direction: "vertical" } })]), args: { layerId: "row", config: { enabled: false } }, result: { ok: true, autoLayout: null } },
  { name: "mutate_auto_layout on a shape", tool: "mutate_auto_layout", args: { layerId: "badge", config: { enabled: true } }, error: 'agentInvalidArgs: Invalid argument "layerId": expected a frame or group layer, got "badge"' },
  { name: "mutate_auto_layout without enabled", tool: "mutate_auto_layout", args: { layerId: "hero", config: { gap: 4 } }, error: 'agentInvalidArgs: Invalid field "config.enabled": expected a boolean, got undefined' },
  {
    name: "mutate_layer_text stores colour under fill and aliases under their fields",
    tool: "mutate_layer_text", doc: textDocument(), args: { layerId: "label", patch: { color: "#ff0000", textContent: "Sale", textAlign: "center" } },
    result: { ok: true, layerId: "label", updated: { fill: "#ff0000", text: "Sale", align: "center" } },
    check: (e) => expect(nodeOf(e, "label")).toMatchObject({ fill: "#ff0000", text: "Sale", align: "center" }),
  },
  {
    name: "mutate_layer_text fits the box to a longer text and a larger size, and leaves it for a colour",
    tool: "mutate_layer_text", doc: textDocument({ width: 50, height: 10 }), args: { layerId: "label", patch: { text: "Hello world, and hello again", fontSize: 40 } },
    check: (e) => {
      const node = nodeOf(e, "label")!;
      // Twice the characters at twice the size: well over four times as wide as the stored 50 px, one line of 40 px type high.
      expect(node.width).toBeGreaterThan(200);
      expect(node.height).toBeGreaterThanOrEqual(40);
      expect(node.height).toBeLessThan(80);
    },
  },
  {
    name: "mutate_layer_text of the colour alone keeps the stored box",
    tool: "mutate_layer_text", doc: textDocument({ width: 50, height: 10 }), args: { layerId: "label", patch: { fill: "#00ff00" } },
    check: (e) => expect(nodeOf(e, "label")).toMatchObject({ width: 50, height: 10, fill: "#00ff00" }),
  },
  { name: "mutate_layer_text with textContent and text disagreeing", tool: "mutate_layer_text", doc: textDocument(), args: { layerId: "label", patch: { textContent: "A", text: "B" } }, error: 'agentInvalidArgs: Invalid field "patch.textContent": expected the same value as text, got "A"' },
  { name: "mutate_layer_text on a shape", tool: "mutate_layer_text", args: { layerId: "badge", patch: { text: "B" } }, error: 'agentInvalidArgs: Invalid argument "layerId": expected a text layer' },
  { name: "mutate_layer_text with a layout field", tool: "mutate_layer_text", doc: textDocument(), args: { layerId: "label", patch: { x: 4 } }, error: 'agentInvalidArgs: Invalid field "patch.x": expected a supported field' },
  {
    name: "mutate_layer_text with a shorter text clips the runs to it",
    tool: "mutate_layer_text", doc: textDocument({ textRuns: [{ start: 0, end: 2, style: { fill: "#000000" } }, { start: 2, end: 11, style: { fill: "#ffffff" } }] }),
    args: { layerId: "label", patch: { text: "Hi" } },
    check: (e) => expect(nodeOf(e, "label")?.textRuns).toEqual([{ start: 0, end: 2, style: { fill: "#000000" } }]),
  },
  {
    name: "set_text_range_style over the whole text of a run-less layer gives one run",
    tool: "set_text_range_style", doc: textDocument(), args: { layerId: "label", start: 0, end: 11, style: { fontWeight: 700 } },
    result: { ok: true, layerId: "label", start: 0, end: 11, style: { fontWeight: "700" }, textRuns: [{ start: 0, end: 11, style: { fontWeight: "700" } }] },
  },
  {
    name: "set_text_range_style inside a run-less layer keeps the base style around the range",
    tool: "set_text_range_style", doc: textDocument(), args: { layerId: "label", start: 6, end: 11, style: { color: "#ff0000" } },
    check: (e) => {
      const base = { fontFamily: "Inter", fontSize: 20, fontWeight: "normal", italic: false, underline: false, letterSpacing: 0, fill: "#111111" };
      expect(nodeOf(e, "label")?.textRuns).toEqual([{ start: 0, end: 6, style: base }, { start: 6, end: 11, style: { fill: "#ff0000" } }]);
    },
  },
  {
    name: "set_text_range_style replaces the range's style and merges equal neighbours",
    tool: "set_text_range_style",
    doc: textDocument({ textRuns: [{ start: 0, end: 3, style: { fill: "#00ff00" } }, { start: 3, end: 6, style: { italic: true } }, { start: 6, end: 11, style: { fill: "#00ff00" } }] }),
    args: { layerId: "label", start: 3, end: 6, style: { fill: "#00ff00" } },
    result: { textRuns: [{ start: 0, end: 11, style: { fill: "#00ff00" } }] },
  },
  {
    name: "set_text_range_style splits a run at both ends of the range",
    tool: "set_text_range_style", doc: textDocument({ textRuns: [{ start: 0, end: 11, style: { fontSize: 12 } }] }),
    args: { layerId: "label", start: 2, end: 4, style: { underline: true } },
    result: { textRuns: [{ start: 0, end: 2, style: { fontSize: 12 } }, { start: 2, end: 4, style: { underline: true } }, { start: 4, end: 11, style: { fontSize: 12 } }] },
  },
  { name: "set_text_range_style with end past the text", tool: "set_text_range_style", doc: textDocument(), args: { layerId: "label", start: 0, end: 12, style: { italic: true } }, error: 'agentInvalidArgs: Invalid argument "end": expected an integer in [1, 11], got 12' },
  { name: "set_text_range_style with an empty range", tool: "set_text_range_style", doc: textDocument(), args: { layerId: "label", start: 4, end: 4, style: { italic: true } }, error: 'agentInvalidArgs: Invalid argument "end": expected an integer in [5, 11], got 4' },
  { name: "set_text_range_style with a fractional start", tool: "set_text_range_style", doc: textDocument(), args: { layerId: "label", start: 1.5, end: 4, style: { italic: true } }, error: 'agentInvalidArgs: Invalid argument "start": expected an integer in [0, 10], got 1.5' },
  { name: "set_text_range_style with a paragraph field", tool: "set_text_range_style", doc: textDocument(), args: { layerId: "label", start: 0, end: 4, style: { align: "center" } }, error: 'agentInvalidArgs: Invalid field "style.align": expected a supported field' },
  {
    name: "dozaze_icon draws the icon as a stroked pen layer on its 24 × 24 box, scaled to the size",
    tool: "dozaze_icon", args: { icon: "arrow-right", x: 10, y: 20, size: 48, color: "#ff0000" },
    result: { ok: true, icon: "arrow-right", size: 48, x: 10, y: 20 },
    check: (e, r) => {
      const [id] = r.layerIds as string[];
      expect(nodeOf(e, id!)).toMatchObject({ kind: "path", pen: true, x: 10, y: 20, width: 48, height: 48, baseWidth: 24, baseHeight: 24, stroke: "#ff0000", strokeWidth: 2, strokeCap: "round", name: "arrow-right", icon: "arrow-right" });
      expect(historyNames(e)).toEqual(["editor.history.entry.open", "AI: Insert icon arrow-right"]);
    },
  },
  { name: "dozaze_icon without a position goes into the free room right of the work", tool: "dozaze_icon", args: { icon: "Star" }, result: { ok: true, size: 24, x: 844, y: 0 } },
  { name: "dozaze_icon smaller than 8", tool: "dozaze_icon", args: { icon: "star", size: 4 }, error: 'agentInvalidArgs: Invalid argument "size": expected a finite number in [8, 100000], got 4' },
  { name: "dozaze_icon in a colour that is not one", tool: "dozaze_icon", args: { icon: "star", color: "linear-gradient(red, blue)" }, error: 'agentInvalidArgs: Invalid argument "color": expected a hex, rgb(), rgba(), hsl(), hsla() or transparent color string, got "linear-gradient(red, blue)"' },
  {
    name: "dozaze_path draws a stroked pen layer from path data, its box at x/y",
    tool: "dozaze_path", args: { d: "M 0 0 L 100 0", x: 10, y: 20, name: "Rule" }, result: { ok: true, kind: "pen" },
    check: (e, r) =>
      expect(nodeOf(e, r.layerId as string)).toMatchObject({
        kind: "path", pen: true, name: "Rule", x: 10, y: 20, width: 102, height: 2, stroke: "#000000", strokeWidth: 2, fill: "transparent",
        points: [{ x: 1, y: 1, in: null, out: null }, { x: 101, y: 1, in: null, out: null }],
      }),
  },
  {
    name: "dozaze_path with a fill and no stroke is filled only, at the data's own place",
    tool: "dozaze_path", args: { d: "M5 5 h 10 v 10 z", fill: "#ff0000" },
    check: (e, r) => expect(nodeOf(e, r.layerId as string)).toMatchObject({ x: 5, y: 5, width: 10, height: 10, fill: "#ff0000", stroke: "transparent", strokeWidth: 0 }),
  },
  { name: "dozaze_path with data it cannot read", tool: "dozaze_path", args: { d: "M 0 0 T 5 5" }, error: 'agentInvalidArgs: Invalid argument "d": expected valid SVG path data, got "M 0 0 T 5 5" (parseSvgPath: T command is not supported)' },
  { name: "dozaze_path of a single point", tool: "dozaze_path", args: { d: "M 4 4" }, error: 'agentInvalidArgs: Invalid argument "d": expected valid SVG path data, got "M 4 4" (fewer than two points)' },
  { name: "dozaze_path with a stroke that is no colour", tool: "dozaze_path", args: { d: "M0 0 L1 1", stroke: "thick" }, error: 'agentInvalidArgs: Invalid argument "stroke": expected a hex, rgb(), rgba(), hsl(), hsla() or transparent color string, got "thick"' },
  {
    name: "get_path_nodes reads a pen path's anchors",
    tool: "get_path_nodes", args: { layerId: "curve" }, doc: penDocument(),
    result: { ok: true, layerId: "curve", points: [{ x: 0, y: 0, in: null, out: null }, { x: 100, y: 0, in: null, out: null }, { x: 100, y: 100, in: null, out: null }] },
  },
  { name: "get_path_nodes reads a brush stroke's points as corners", tool: "get_path_nodes", args: { layerId: "brush" }, doc: penDocument(), result: { points: [{ x: 1, y: 1, in: null, out: null }, { x: 11, y: 11, in: null, out: null }] } },
  { name: "get_path_nodes of a rectangle", tool: "get_path_nodes", args: { layerId: "badge" }, error: 'agentInvalidArgs: Invalid argument "layerId": expected a path layer, got "badge"' },
  {
    name: "edit_path_nodes runs its ops in order and fits the box to the new anchors",
    tool: "edit_path_nodes", doc: penDocument(),
    args: { layerId: "curve", ops: [{ op: "move", index: 1, dx: 50 }, { op: "insert", point: { x: 0, y: 200 } }, { op: "setHandles", index: 0, handles: { out: [10, 0] } }, { op: "setType", index: 3, close: true, type: "smooth" }] },
    result: {
      ok: true, layerId: "curve",
      points: [{ x: 0, y: 0, in: null, out: [10, 0] }, { x: 150, y: 0, in: null, out: null }, { x: 100, y: 100, in: null, out: null }, { x: 0, y: 200, in: null, out: null, close: true, type: "smooth" }],
    },
    check: (e) => {
      expect(nodeOf(e, "curve")).toMatchObject({ x: 0, y: 0, width: 150, height: 200, baseWidth: 150, baseHeight: 200 });
      expect(historyNames(e)).toEqual(["editor.history.entry.open", "AI: Edit path nodes"]);
    },
  },
  {
    name: "edit_path_nodes moving an anchor before the origin moves the box and keeps the others on the page",
    tool: "edit_path_nodes", doc: penDocument({ x: 40, y: 40 }), args: { layerId: "curve", ops: [{ op: "move", index: 0, x: -20, y: 0 }] },
    result: { points: [{ x: 0, y: 0 }, { x: 120, y: 0 }, { x: 120, y: 100 }] },
    check: (e) => expect(nodeOf(e, "curve")).toMatchObject({ x: 20, y: 40, width: 120 }),
  },
  {
    name: "edit_path_nodes removes listed anchors from the highest down",
    tool: "edit_path_nodes", doc: penDocument(), args: { layerId: "curve", ops: [{ op: "remove", indices: [0, 2] }, { op: "add", x: 100, y: 50 }] },
    result: { points: [{ x: 0, y: 0 }, { x: 0, y: 50 }] },
  },
  {
    name: "edit_path_nodes with an index past the end after a good op changes nothing",
    tool: "edit_path_nodes", doc: penDocument(), args: { layerId: "curve", ops: [{ op: "move", index: 0, dx: 5 }, { op: "delete", index: 3 }] },
    error: 'agentInvalidArgs: Invalid argument "index": expected integer in [0, 3), got 3',
  },
  { name: "edit_path_nodes inserting beyond the end", tool: "edit_path_nodes", doc: penDocument(), args: { layerId: "curve", ops: [{ op: "insert", index: 4, x: 0, y: 0 }] }, error: 'agentInvalidArgs: Invalid argument "index": expected integer in [0, 4), got 4' },
  { name: "edit_path_nodes with a handle out of range", tool: "edit_path_nodes", doc: penDocument(), args: { layerId: "curve", ops: [{ op: "setHandles", index: 0, in: [0, 1e6] }] }, error: 'agentInvalidArgs: Invalid field "ops[0].in[1]": expected a finite number in [-100000, 100000], got 1000000' },
  { name: "edit_path_nodes with an unknown anchor type", tool: "edit_path_nodes", doc: penDocument(), args: { layerId: "curve", ops: [{ op: "setType", index: 0, type: "sharp" }] }, error: 'agentInvalidArgs: Invalid field "ops[0].type": expected corner, smooth, symmetric or auto, got "sharp"' },
  { name: "edit_path_nodes with a move that says nowhere", tool: "edit_path_nodes", doc: penDocument(), args: { layerId: "curve", ops: [{ op: "move", index: 0 }] }, error: 'agentInvalidArgs: Invalid field "ops[0]": expected point, x/y or dx/dy, got {"op":"move","index":0}' },
  { name: "edit_path_nodes on a brush stroke", tool: "edit_path_nodes", doc: penDocument(), args: { layerId: "brush", ops: [{ op: "move", index: 0, dx: 1 }] }, error: 'agentInvalidArgs: Invalid argument "layerId": expected a pen path layer, got "brush"' },
  {
    name: "boolean_combine joins the selected shapes under a boolean at the lowest one's place and selects it",
    tool: "boolean_combine", args: { operation: "union" }, doc: shapesDocument(), select: ["b", "a"],
    result: { ok: true, operation: "union", nodeIds: ["b", "a"] },
    check: (e, r) => {
      const id = r.layerId as string;
      expect(nodeOf(e, id)).toMatchObject({ kind: "boolean", operation: "union", x: 0, y: 0, width: 30, height: 20, parentId: null });
      expect(ids(e).slice(0, 3)).toEqual([id, "a", "b"]);
      expect([nodeOf(e, "a")?.parentId, nodeOf(e, "b")?.parentId]).toEqual([id, id]);
      expect(e.getSelectedIds()).toEqual([id]);
    },
  },
  {
    name: "boolean_combine inside a group keeps the group as parent and drops a clip that would cross the boolean",
    tool: "boolean_combine", args: { operation: "subtract", layerIds: ["c1", "c2"] }, doc: shapesDocument(),
    check: (e, r) => {
      expect(nodeOf(e, r.layerId as string)).toMatchObject({ parentId: "g", operation: "subtract" });
      expect(nodeOf(e, "c2")).toMatchObject({ parentId: r.layerId, clipTo: null });
    },
  },
  { name: "boolean_combine whose intersection is empty", tool: "boolean_combine", args: { operation: "intersect", layerIds: ["a", "far"] }, doc: shapesDocument(), error: 'agentInvalidArgs: Invalid argument "operation": the intersect of these layers is empty' },
  { name: "boolean_combine with nothing selected", tool: "boolean_combine", args: { operation: "union" }, doc: shapesDocument(), error: "agentInvalidArgs: No layers selected; pass layerIds." },
  { name: "boolean_combine of one shape", tool: "boolean_combine", args: { operation: "union", layerIds: ["a"] }, doc: shapesDocument(), error: 'agentInvalidArgs: Invalid argument "layerIds": expected at least two unlocked rectangles, ellipses, paths or booleans, none inside another, got ["a"]' },
  { name: "boolean_combine with a locked shape", tool: "boolean_combine", args: { operation: "union", layerIds: ["a", "held"] }, doc: shapesDocument(), error: 'agentInvalidArgs: Invalid argument "layerIds": expected at least two unlocked rectangles, ellipses, paths or booleans, none inside another, got ["a","held"]' },
  { name: "boolean_combine with a group", tool: "boolean_combine", args: { operation: "union", layerIds: ["a", "g"] }, doc: shapesDocument(), error: 'agentInvalidArgs: Invalid argument "layerIds": expected at least two unlocked rectangles, ellipses, paths or booleans, none inside another, got ["a","g"]' },
  { name: "boolean_combine with an unknown operation", tool: "boolean_combine", args: { operation: "xor", layerIds: ["a", "b"] }, doc: shapesDocument(), error: 'agentInvalidArgs: Invalid argument "operation": expected union, subtract, intersect or exclude, got "xor"' },
  {
    name: "set_constraints sets one axis and keeps the other's stored mode, read through its alias",
    tool: "set_constraints", args: { layerIds: ["button", "badge"], horizontal: "scale" }, doc: docOf([rect("button", { constraints: { horizontal: "left", vertical: " Stretch " } }), rect("badge")]),
    result: { ok: true, layerIds: ["button", "badge"], cleared: false },
    check: (e) => {
      expect(nodeOf(e, "button")?.constraints).toEqual({ horizontal: "scale", vertical: "topBottom" });
      expect(nodeOf(e, "badge")?.constraints).toEqual({ horizontal: "scale", vertical: "top" });
      expect(historyNames(e).at(-1)).toBe("agent.constraints");
    },
  },
  {
    name: "set_constraints clears the selection's constraints",
    tool: "set_constraints", args: { clear: true }, select: ["button"], doc: docOf([rect("button", { constraints: { horizontal: "right", vertical: "bottom" } })]),
    result: { ok: true, layerIds: ["button"], cleared: true },
    check: (e) => expect(nodeOf(e, "button")).not.toHaveProperty("constraints"),
  },
  { name: "set_constraints with neither a mode nor clear", tool: "set_constraints", args: { layerIds: ["badge"] }, error: "agentInvalidArgs: Pass horizontal and/or vertical constraint modes, or clear: true." },
  { name: "set_constraints with a mode and clear", tool: "set_constraints", args: { layerIds: ["badge"], vertical: "top", clear: true }, error: "agentInvalidArgs: Pass horizontal and/or vertical constraint modes, or clear: true." },
  { name: "set_constraints with a vertical mode on the horizontal axis", tool: "set_constraints", args: { layerIds: ["badge"], horizontal: "top" }, error: 'agentInvalidArgs: Invalid argument "horizontal": expected left, right, leftRight, center or scale, got "top"' },
  { name: "set_constraints with nothing selected", tool: "set_constraints", args: { vertical: "bottom" }, error: "agentInvalidArgs: No layers selected; pass layerIds." },
  {
    name: "fork_frame copies a frame with its contents into the free room right of it and selects the copy",
    tool: "fork_frame", args: { frameId: "hero" },
    result: { ok: true, sourceFrameId: "hero", name: "Hero (Variant)", x: 960, y: 0, width: 400, height: 400 },
    check: (e, r) => {
      const copy = r.newFrameId as string;
      expect(nodeOf(e, copy)).toMatchObject({ name: "Hero (Variant)", x: 960, y: 0, frame: true });
      expect(e.getDocument().nodes.filter((n) => n.parentId === copy).map((n) => [n.name, n.x, n.y])).toEqual([["Button", 980, 30]]);
      expect(nodeOf(e, "hero")).toMatchObject({ x: 0, y: 0, name: "Hero" });
      expect(e.getSelectedIds()).toEqual([copy]);
      expect(historyNames(e).at(-1)).toBe("AI: Fork frame hero");
    },
  },
  { name: "fork_frame below with its own name and no padding", tool: "fork_frame", args: { frameId: "hero", direction: "bottom", padding: 0, name: "Dark" }, result: { name: "Dark", x: 0, y: 400 } },
  { name: "fork_frame of a shape", tool: "fork_frame", args: { frameId: "badge" }, error: 'agentInvalidArgs: Invalid argument "frameId": expected a frame layer, got "badge"' },
  { name: "fork_frame towards the top", tool: "fork_frame", args: { frameId: "hero", direction: "top" }, error: 'agentInvalidArgs: Invalid argument "direction": expected right or bottom, got "top"' },
  { name: "list_comments lists every thread newest first", tool: "list_comments", args: {}, doc: reviewedDocument(), check: (_e, r) => expect((r.comments as Array<{ id: string }>).map((c) => c.id)).toEqual(["open", "done"]) },
  { name: "list_comments with openOnly leaves resolved threads out", tool: "list_comments", args: { openOnly: true }, doc: reviewedDocument(), check: (_e, r) => expect((r.comments as Array<{ id: string }>).map((c) => c.id)).toEqual(["open"]) },
  { name: "list_comments of a page without comments", tool: "list_comments", args: {}, result: { ok: true, comments: [] } },
  {
    name: "dozaze_comment pins a thread by Codex and answers with it",
    tool: "dozaze_comment", args: { x: 5, y: 6, body: "  Fix spacing " }, doc: reviewedDocument(),
    check: (e, r) => {
      expect(r.comment).toMatchObject({ x: 5, y: 6, resolved: false, author: { name: "Codex" }, messages: [{ body: "Fix spacing", author: { name: "Codex" } }] });
      expect(threads(e).map((c) => c.id)).toEqual([(r.comment as { id: string }).id, "open", "done"]);
      expect(historyNames(e).at(-1)).toBe("editor.history.entry.comments");
    },
  },
  { name: "dozaze_comment off the canvas", tool: "dozaze_comment", args: { x: "left", y: 6, body: "Hi" }, error: "agentInvalidArgs: x and y must be finite canvas coordinates." },
  { name: "dozaze_comment with a blank body", tool: "dozaze_comment", args: { x: 1, y: 6, body: "  " }, error: "agentInvalidArgs: body must be a non-empty string." },
  {
    name: "reply_comment adds a message by its author to the thread",
    tool: "reply_comment", args: { commentId: "open", body: "Done", author: "Cy" }, doc: reviewedDocument(), result: { ok: true },
    check: (e) => expect(threads(e)[0]!.messages.map((m) => [m.author.name, m.body])).toEqual([["Ana", "Tighter?"], ["Bo", "Yes"], ["Cy", "Done"]]),
  },
  {
    name: "reply_comment to a thread that is not there answers ok false and changes nothing",
    tool: "reply_comment", args: { commentId: "ghost", body: "Hello" }, doc: reviewedDocument(), result: { ok: false, error: "comment_not_found_or_invalid" },
    check: (e) => expect(historyNames(e)).toHaveLength(1),
  },
  { name: "resolve_comment resolves an open thread", tool: "resolve_comment", args: { commentId: "open", resolved: true }, doc: reviewedDocument(), check: (e) => expect(threads(e).map((c) => c.resolved)).toEqual([true, true]) },
  { name: "resolve_comment with a word for resolved", tool: "resolve_comment", args: { commentId: "open", resolved: "yes" }, doc: reviewedDocument(), error: "agentInvalidArgs: resolved must be a boolean." },
  { name: "delete_comment removes the thread with its replies", tool: "delete_comment", args: { commentId: "open" }, doc: reviewedDocument(), check: (e) => expect(threads(e).map((c) => c.id)).toEqual(["done"]) },
  { name: "delete_comment without an id", tool: "delete_comment", args: { commentId: "" }, doc: reviewedDocument(), error: "agentInvalidArgs: commentId must be a non-empty string." },
  {
    name: "list_styles lists every type",
    tool: "list_styles", args: {}, doc: styledDocument(),
    result: { ok: true, styles: { paint: [{ id: "paint:brand", name: "Brand", value: { fill: "#ff0000" } }], text: [], effect: [] } },
  },
  { name: "list_styles of one type", tool: "list_styles", args: { type: "text" }, doc: styledDocument(), result: { ok: true, type: "text", styles: [] } },
  {
    name: "dozaze_style makes a paint style from a value",
    tool: "dozaze_style", args: { type: "paint", name: " Accent ", value: { fill: "#00ff00", stroke: "#000000" } },
    result: { ok: true, type: "paint", name: "Accent", style: { name: "Accent", value: { fill: "#00ff00", stroke: "#000000" } } },
    check: (e, r) => {
      expect(r.styleId).toMatch(/^paint:/);
      expect(historyNames(e).at(-1)).toBe("AI: Dozaze style");
    },
  },
  { name: "dozaze_style takes the selected layer's paint", tool: "dozaze_style", args: { type: "paint", name: "Button" }, select: ["button"], check: (_e, r) => expect(r.style).toMatchObject({ value: { fill: "#336699" } }) },
  { name: "dozaze_style of text from a rectangle", tool: "dozaze_style", args: { type: "text", name: "Body", fromLayerId: "badge" }, error: 'agentInvalidArgs: Invalid argument "fromLayerId": expected a layer that can carry a text style, got "badge"' },
  { name: "dozaze_style with a value of nothing it knows", tool: "dozaze_style", args: { type: "paint", name: "X", value: { fill: 5 } }, error: 'agentInvalidArgs: Invalid argument "value": expected a paint style value, got {"fill":5}' },
  { name: "dozaze_style with no value, layer or selection", tool: "dozaze_style", args: { type: "effect", name: "Glow" }, error: "agentInvalidArgs: Pass value or fromLayerId, or select a layer" },
  {
    name: "apply_style links the layer and takes on the style's values",
    tool: "apply_style", args: { layerId: "badge", styleId: "paint:brand", type: "paint" }, doc: styledDocument(), result: { ok: true, layerId: "badge", type: "paint", styleId: "paint:brand" },
    check: (e) => {
      expect(nodeOf(e, "badge")).toMatchObject({ fill: "#ff0000", styleIds: { paintId: "paint:brand" } });
      expect(historyNames(e).at(-1)).toBe("AI: Apply style");
    },
  },
  { name: "apply_style of a style that is not there", tool: "apply_style", args: { layerId: "badge", styleId: "paint:gone", type: "paint" }, doc: styledDocument(), error: 'agentInvalidArgs: Invalid argument "styleId": expected an existing paint style, got "paint:gone"' },
  { name: "apply_style of an unknown type", tool: "apply_style", args: { layerId: "badge", styleId: "paint:brand", type: "colour" }, doc: styledDocument(), error: 'agentInvalidArgs: Invalid argument "type": expected paint, text or effect, got "colour"' },
  { name: "undo with zero steps", tool: "undo", args: { steps: 0 }, error: 'agentInvalidArgs: Invalid argument "steps": expected an integer of at least 1, got 0' },
  { name: "undo with nothing to undo", tool: "undo", args: { steps: 3 }, result: { ok: true, steps: 3 }, check: (e) => expect(historyNames(e)).toHaveLength(1) },
];

describe("canvas tool edge cases", () => {
  it.each(CASES.map((c) => [c.name, c] as const))("%s", async (_name, c) => {
    const editor = openToolEditor(c.doc);
    if (c.select) editor.selectExactly(c.select);
    const before = editor.getDocument();
    const entries = editor.getHistoryEntries().length;
    const call = executeCanvasTool(c.tool, c.args, { editor });
    if (c.error !== undefined) {
      await expect(call).rejects.toThrow(expect.objectContaining({ message: c.error }));
      expect(editor.getDocument()).toBe(before);
      expect(editor.getHistoryEntries()).toHaveLength(entries);
      return;
    }
    const result = (await call) as Record<string, unknown>;
    if (c.result) expect(result).toMatchObject(c.result);
    c.check?.(editor, result);
  });

  it("keeps the plan for the session and counts its steps", async () => {
    const editor = openToolEditor();
    const steps = [{ id: "a", title: "Layout", status: "done" }, { id: "b", title: "Copy", status: "in_progress" }, { id: "c", title: "Polish", status: "pending" }];
    await executeCanvasTool("update_plan", { steps, note: "hero first" }, { editor });
    const read = await executeCanvasTool("get_plan", {}, { editor });
    expect(read).toMatchObject({ ok: true, plan: { steps, note: "hero first" }, counts: { pending: 1, in_progress: 1, done: 1, skipped: 0 } });
    await executeCanvasTool("update_plan", { steps: [steps[0]] }, { editor });
    expect(await executeCanvasTool("get_plan", {}, { editor })).toMatchObject({ plan: { steps: [steps[0]] }, counts: { done: 1, in_progress: 0 } });
    expect(historyNames(editor)).toHaveLength(1);
  });

  it("names an unknown icon and fifteen icons the set does have", async () => {
    const editor = openToolEditor();
    const message = await executeCanvasTool("dozaze_icon", { icon: "spark" }, { editor }).then(() => "", (error: Error) => error.message);
    const match = /^agentInvalidArgs: Unknown icon: "spark"\. Available icons include: (.*)\.\.\.$/.exec(message);
    const names = match?.[1]?.split(", ") ?? [];
    const icons = await loadIconSet();
    expect(names).toHaveLength(15);
    expect(names.every((name) => /^[a-z0-9]+(-[a-z0-9]+)*$/.test(name) && icons.has(iconKey(name)))).toBe(true);
    expect(historyNames(editor)).toHaveLength(1);
  });

  it("zooms to a new top-level frame of at least 200 × 200 only", async () => {
    const zoomToLayer = vi.fn();
    setCanvasToolHost({ zoomToLayer });
    const editor = openToolEditor(docOf([frame("hero", { width: 400, height: 400 }), rect("r")]));
    const big = (await executeCanvasTool("dozaze_frame", { x: 1000, y: 0, width: 200, height: 200 }, { editor })) as { layerId: string };
    await executeCanvasTool("dozaze_frame", { x: 1000, y: 0, width: 199, height: 400 }, { editor });
    await executeCanvasTool("dozaze_frame", { x: 10, y: 10, width: 300, height: 300 }, { editor });
    expect(zoomToLayer.mock.calls).toEqual([[big.layerId]]);
  });

  it("keeps the untouched anchors of a rotated pen path where they were on the page after an edit", async () => {
    const editor = openToolEditor(penDocument({ x: 300, y: 200, rotation: 30, shear: 10 }));
    const pagePoint = (index: number) => {
      const node = nodeOf(editor, "curve")!;
      const p = (node.points as Array<{ x: number; y: number }>)[index]!;
      const { sx, sy } = pathScale(node);
      return localToPage(node, p.x * sx, p.y * sy);
    };
    const before = [pagePoint(0), pagePoint(2)];
    await executeCanvasTool("edit_path_nodes", { layerId: "curve", ops: [{ op: "move", index: 1, x: 180, y: -40 }] }, { editor });
    expect(nodeOf(editor, "curve")).toMatchObject({ width: 180, height: 140 });
    for (const [i, index] of [0, 2].entries()) {
      expect(pagePoint(index).x).toBeCloseTo(before[i]!.x, 9);
      expect(pagePoint(index).y).toBeCloseTo(before[i]!.y, 9);
    }
  });

  it("changes only the operation of one boolean combined again", async () => {
    const editor = openToolEditor(shapesDocument());
    const made = (await executeCanvasTool("boolean_combine", { operation: "union", layerIds: ["a", "b"] }, { editor })) as { layerId: string };
    const nodes = editor.getDocument().nodes.length;
    expect(await executeCanvasTool("boolean_combine", { operation: "exclude", layerIds: [made.layerId] }, { editor })).toEqual({ ok: true, operation: "exclude", nodeIds: [made.layerId], layerId: made.layerId });
    expect([nodeOf(editor, made.layerId)?.operation, editor.getDocument().nodes.length]).toEqual(["exclude", nodes]);
    expect(historyNames(editor)).toEqual(["editor.history.entry.open", "editor.history.entry.boolean", "editor.history.entry.boolean"]);
  });

  it("refuses to combine onto a document that changed while the kernel worked", async () => {
    const editor = openToolEditor(shapesDocument());
    const call = executeCanvasTool("boolean_combine", { operation: "union", layerIds: ["a", "b"] }, { editor });
    await executeCanvasTool("rename_layer", { layerId: "far", name: "Moved on" }, { editor });
    await expect(call).rejects.toThrow("agentInvalidArgs: The document changed while the shapes were combined");
    expect(historyNames(editor)).toEqual(["editor.history.entry.open", "AI: Rename Layer"]);
  });

  it("refuses a move when an ancestor or a descendant is locked", async () => {
    const editor = openToolEditor(docOf([frame("outer", { locked: true }), rect("inner", { parentId: "outer" }), frame("box"), rect("stuck", { parentId: "box", lockPosition: true })]));
    expect(await executeCanvasTool("mutate_layer_layout", { layerId: "inner", patch: { y: 5 } }, { editor })).toEqual({ ok: false, layerId: "inner", reason: "locked", updated: {} });
    expect(await executeCanvasTool("mutate_layer_layout", { layerId: "box", patch: { x: 5 } }, { editor })).toMatchObject({ ok: false, reason: "locked" });
    expect(historyNames(editor)).toHaveLength(1);
  });
});
