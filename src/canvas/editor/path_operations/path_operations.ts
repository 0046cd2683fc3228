// The editor's path operations: convert to path, outset and inset, expand
// stroke, combine (the boolean node), destructive booleans, path to shape and
// text on a path. Each works on the page's selection, changes the document in
// one history entry under its own action and returns true; an unsuitable
// selection, a locked operand or an empty result returns false and leaves no
// entry. All outline work is the geometry kernel's (through its wrapper).

import { ancestryOf } from "../../ancestry";
import { booleanNodeOutline, type BooleanSourceRecord } from "../../geometry_kernel/boolean_outline";
import type { BooleanOperation, GeometryContour, GeometryKernel, OffsetFailure } from "../../geometry_kernel/geometry_kernel";
import { contoursToPathNode, convertToPathNode, expandStrokeNode, nodeAnchors, nodeOutline, offsetPathNode, type ShapeNodeRecord } from "../../geometry_kernel/path_operations";
import { freezeDeep } from "../../immutability";
import { canCombine, dozazeBooleanNode, dozazeTextNode, type CanvasDocument, type CanvasNode } from "../../nodes";
import { isBooleanNode, isFrameNode, isGroupNode, isLockedByGroup } from "../../queries";
import { textOnPath } from "../../text/text_path";
import type { EditorEngine } from "../editor_engine";

/** The outset and inset amount the menus use. */
export const OFFSET_STEP = 4;

const PATH_TEXT_NAME = "Path Text";
const PATH_TEXT_PLACEHOLDER = "Type along path...";

const record = (node: CanvasNode) => node as unknown as ShapeNodeRecord;
const asNode = (shape: ShapeNodeRecord) => freezeDeep(shape as unknown as CanvasNode);
const withNodes = (doc: CanvasDocument, nodes: readonly CanvasNode[]): CanvasDocument => freezeDeep({ ...doc, nodes: [...nodes] });

/** Neither locked itself nor inside a locked group. */
function editable(doc: CanvasDocument, node: CanvasNode): boolean {
  return node.locked !== true && !isLockedByGroup(doc, node);
}

/** The selected nodes in the order they were selected. */
function selectedInOrder(engine: EditorEngine): CanvasNode[] {
  const byId = ancestryOf(engine.getDocument().nodes).byId;
  return engine.getSelectedIds().flatMap((id) => byId.get(id) ?? []);
}

/** The ids of a node's ancestors, nearest first (a cycle ends the walk). */
function ancestorIds(doc: CanvasDocument, node: CanvasNode): string[] {
  const { byId } = ancestryOf(doc.nodes);
  const out: string[] = [];
  let parentId = node.parentId;
  while (typeof parentId === "string" && !out.includes(parentId)) {
    const parent = byId.get(parentId);
    if (!parent) break;
    out.push(parentId);
    parentId = parent.parentId;
  }
  return out;
}

/** The nearest node that holds every operand, or null when only the page does. */
export function nearestCommonAncestor(doc: CanvasDocument, operands: readonly CanvasNode[]): string | null {
  if (operands.length === 0) return null;
  const chains = operands.map((node) => new Set(ancestorIds(doc, node)));
  return ancestorIds(doc, operands[0]!).find((id) => chains.every((chain) => chain.has(id))) ?? null;
}

/** The ids of the nodes and all their descendants. */
function withDescendants(doc: CanvasDocument, ids: ReadonlySet<string>): Set<string> {
  const { childrenByParent } = ancestryOf(doc.nodes);
  const out = new Set(ids);
  const stack = [...ids];
  while (stack.length > 0) {
    for (const child of childrenByParent.get(stack.pop()!) ?? []) {
      if (out.has(child.id)) continue;
      out.add(child.id);
      stack.push(child.id);
    }
  }
  return out;
}

/** Operands whose ancestor is an operand too are carried by that ancestor. */
function outermost(doc: CanvasDocument, nodes: readonly CanvasNode[]): CanvasNode[] {
  const ids = new Set(nodes.map((n) => n.id));
  return nodes.filter((n) => !ancestorIds(doc, n).some((id) => ids.has(id)));
}

/** The document with the given nodes put in place of those with their ids, in one pass. */
function replaced(doc: CanvasDocument, next: ReadonlyMap<string, CanvasNode>): CanvasDocument {
  return withNodes(doc, doc.nodes.map((n) => next.get(n.id) ?? n));
}

function commitAs(engine: EditorEngine, actionId: string, doc: CanvasDocument, select?: readonly string[]): true {
  engine.runAction(actionId, () => engine.setDoc(doc));
  if (select) engine.selectExactly(select);
  return true;
}

// ---- convert to path ---------------------------------------------------------

/** Rectangles, ellipses, polygons, stars, lines and arrows become pen paths. */
export function convertSelectedToPath(engine: EditorEngine, kernel: GeometryKernel, id?: string): boolean {
  const doc = engine.getDocument();
  const byId = ancestryOf(doc.nodes).byId;
  const targets = id !== undefined ? [byId.get(id)].filter((n): n is CanvasNode => n !== undefined) : engine.getSelectedNodes();
  const next = new Map<string, CanvasNode>();
  for (const node of targets) {
    if (!editable(doc, node)) continue;
    const converted = convertToPathNode(kernel, record(node));
    if (converted) next.set(node.id, asNode(converted));
  }
  if (next.size === 0) return false;
  return commitAs(engine, "editor.layer.convertToPath", replaced(doc, next));
}

// ---- outset and inset --------------------------------------------------------

/**
 * Outset (positive) or inset (negative) of the one selected closed pen path:
 * true when it changed, the kernel's reason when the offset was refused, false
 * for a selection it does not apply to.
 */
export function offsetSelectedPath(engine: EditorEngine, kernel: GeometryKernel, distance: number): true | false | OffsetFailure {
  const doc = engine.getDocument();
  const selected = engine.getSelectedNodes();
  if (selected.length !== 1) return false;
  const node = selected[0]!;
  if (!editable(doc, node)) return false;
  if (node.kind !== "path" || node.pen !== true) return "NOT_PATH";
  const shape = record(node);
  if ((shape.rotation ?? 0) !== 0 || (shape.shear ?? 0) !== 0 || shape.flipH === true || shape.flipV === true) return "TRANSFORMED";
  const result = offsetPathNode(kernel, shape, distance);
  if (!result.ok) return result.error;
  return commitAs(engine, "editor.pen.change", replaced(doc, new Map([[node.id, asNode(result.node)]])));
}

// ---- expand stroke -----------------------------------------------------------

/** The one selected node's stroke becomes its filled outline (same id, now a pen path). */
export function expandSelectedStroke(engine: EditorEngine, kernel: GeometryKernel): boolean {
  const doc = engine.getDocument();
  const selected = engine.getSelectedNodes();
  if (selected.length !== 1 || !editable(doc, selected[0]!)) return false;
  const expanded = expandStrokeNode(kernel, record(selected[0]!));
  if (!expanded) return false;
  return commitAs(engine, "editor.expand_stroke", replaced(doc, new Map([[expanded.id, asNode(expanded)]])));
}

// ---- the boolean node --------------------------------------------------------

function booleanOutlineOf(kernel: GeometryKernel, node: CanvasNode): GeometryContour[] {
  return booleanNodeOutline(kernel, { x: node.x, y: node.y, operation: String(node.operation), sources: (node.sources ?? []) as readonly BooleanSourceRecord[] });
}

/** The document with a boolean over the operands, placed where the lowest of them was; clips across its edge are cut. */
export function combinedDocument(doc: CanvasDocument, operands: readonly CanvasNode[], boolean: CanvasNode): CanvasDocument {
  const members = new Set(operands.map((node) => node.id));
  const lowest = Math.min(...operands.map((node) => doc.nodes.indexOf(node)));
  const nodes: CanvasNode[] = [];
  doc.nodes.forEach((node, index) => {
    if (index === lowest) nodes.push(boolean);
    const clip = typeof node.clipTo === "string" ? node.clipTo : null;
    const crossing = clip !== null && members.has(node.id) !== members.has(clip);
    if (!members.has(node.id) && !crossing) {
      nodes.push(node);
      return;
    }
    nodes.push(freezeDeep({ ...node, ...(members.has(node.id) ? { parentId: boolean.id } : {}), ...(crossing ? { clipTo: null } : {}) }));
  });
  return withNodes(doc, nodes);
}

/**
 * Combines the selection into a boolean node (its operands become its
 * children), or changes the operation of the one selected boolean.
 */
export function combineSelected(engine: EditorEngine, kernel: GeometryKernel, operation: BooleanOperation): boolean {
  const doc = engine.getDocument();
  const selected = engine.getSelectedNodes();
  if (selected.length === 1 && isBooleanNode(selected[0])) {
    const only = selected[0]!;
    if (only.operation === operation || !editable(doc, only)) return false;
    return commitAs(engine, "editor.boolean.combine", replaced(doc, new Map([[only.id, freezeDeep({ ...only, operation })]])), [only.id]);
  }
  const operands = outermost(doc, selected);
  if (!canCombine(operands) || operands.some((n) => !editable(doc, n))) return false;
  const boolean = dozazeBooleanNode(operands, operation, nearestCommonAncestor(doc, operands));
  // A boolean with nothing to draw is no change.
  if (!booleanOutlineOf(kernel, boolean).some((c) => c.length >= 3)) return false;
  return commitAs(engine, "editor.boolean.combine", combinedDocument(doc, operands, boolean), [boolean.id]);
}

// ---- destructive booleans ----------------------------------------------------

/** The page-space contours of any node; kinds without an outline give none. */
export function outlineOf(kernel: GeometryKernel, node: CanvasNode): GeometryContour[] {
  return isBooleanNode(node) ? booleanOutlineOf(kernel, node) : nodeOutline(kernel, record(node));
}

/**
 * Removes the nodes (with their descendants); nodes clipped to a removed node
 * lose the clip, and containers left empty (groups that are not frames, and
 * booleans) go too, repeatedly.
 */
function removedWithEmptiedContainers(doc: CanvasDocument, removeIds: ReadonlySet<string>, keep: ReadonlySet<string> = new Set()): CanvasDocument {
  const gone = withDescendants(doc, removeIds);
  for (const id of keep) gone.delete(id);
  let nodes = doc.nodes.filter((n) => !gone.has(n.id));
  for (;;) {
    const parents = new Set(nodes.map((n) => n.parentId).filter((p): p is string => typeof p === "string"));
    const emptied = nodes.filter((n) => !parents.has(n.id) && ((isGroupNode(n) && !isFrameNode(n)) || isBooleanNode(n)) && !keep.has(n.id));
    if (emptied.length === 0) break;
    // Only containers that just lost their last child count: one that was empty before stays.
    const wereParents = new Set(doc.nodes.map((n) => n.parentId).filter((p): p is string => typeof p === "string"));
    const lost = emptied.filter((n) => wereParents.has(n.id));
    if (lost.length === 0) break;
    for (const n of lost) gone.add(n.id);
    nodes = nodes.filter((n) => !gone.has(n.id));
  }
  nodes = nodes.map((n) => (typeof n.clipTo === "string" && gone.has(n.clipTo) ? freezeDeep({ ...n, clipTo: null }) : n));
  return withNodes(doc, nodes);
}

/**
 * Folds the selection, in selection order, into one pen path with the
 * operation; the path takes the place of the first operand in the node list
 * and the other operands are removed.
 */
export function destructiveBoolean(engine: EditorEngine, kernel: GeometryKernel, operation: BooleanOperation, now = Date.now(), random = Math.random): boolean {
  const doc = engine.getDocument();
  const operands = outermost(doc, selectedInOrder(engine));
  if (operands.length < 2 || operands.some((n) => !editable(doc, n))) return false;
  let contours = outlineOf(kernel, operands[0]!);
  for (const next of operands.slice(1)) {
    contours = kernel.polygonBoolean(contours, outlineOf(kernel, next), operation);
    if (contours.length === 0 && (operation === "subtract" || operation === "intersect")) return false;
  }
  if (contours.length === 0) return false;
  const first = operands[0]!;
  const made = contoursToPathNode(kernel, contours, record(first), now, random);
  if (!made) return false;
  const ids = new Set(operands.map((n) => n.id));
  const parentId = nearestCommonAncestor(doc, operands);
  const clip = typeof first.clipTo === "string" && !ids.has(first.clipTo) ? first.clipTo : null;
  const result = freezeDeep({ ...(made as unknown as CanvasNode), parentId, clipTo: clip }) as CanvasNode;
  // The result stands where the operand that comes first in the node list stood.
  const place = doc.nodes.find((n) => ids.has(n.id))!;
  const placed = withNodes(doc, doc.nodes.map((n) => (n.id === place.id ? result : n)));
  const cleaned = removedWithEmptiedContainers(placed, ids, new Set([result.id]));
  return commitAs(engine, `editor.boolean.${operation}`, cleaned, [result.id]);
}

// ---- path to shape -----------------------------------------------------------

/** The selected pen path filled with the colour given (the current colour), fully opaque. */
export function pathToShape(engine: EditorEngine, colour: string): boolean {
  const doc = engine.getDocument();
  const node = engine.getSelectedNodes().find((n) => n.kind === "path" && n.pen === true);
  if (!node || !editable(doc, node)) return false;
  return commitAs(engine, "editor.drawing.change", replaced(doc, new Map([[node.id, freezeDeep({ ...node, fill: colour, fillOpacity: 1 })]])));
}

// ---- text on a path ----------------------------------------------------------

/** A path's anchors on the page as a text path record (the text keeps its own alignment). */
function textPathFor(kernel: GeometryKernel, path: CanvasNode, align: unknown): Record<string, unknown> {
  const shape = record(path);
  const anchors = nodeAnchors(kernel, shape);
  const frame = {
    x: shape.x, y: shape.y, width: shape.width, height: shape.height,
    baseWidth: shape.baseWidth ?? 0, baseHeight: shape.baseHeight ?? 0,
    rotation: shape.rotation ?? 0, shear: shape.shear ?? 0, flipH: shape.flipH === true, flipV: shape.flipV === true,
  };
  return {
    points: kernel.anchorsToPage(anchors, frame),
    closed: shape.closed === true || anchors[anchors.length - 1]?.close === true,
    startOffset: 0,
    align: typeof align === "string" ? align : "left",
    side: "top",
    reverse: false,
    baselineOffset: 0,
  };
}

/** The text's box from the text-on-path layout (at least 20 × 20), else the path's box. */
function textOnPathBox(text: CanvasNode, path: CanvasNode): { x: number; y: number; width: number; height: number } {
  const bounds = textOnPath(text)?.bounds;
  if (!bounds) return { x: path.x, y: path.y, width: path.width, height: path.height };
  return { x: bounds.x, y: bounds.y, width: Math.max(20, bounds.width), height: Math.max(20, bounds.height) };
}

function pathWithAnchors(kernel: GeometryKernel, node: CanvasNode): boolean {
  return node.kind === "path" && nodeAnchors(kernel, record(node)).length >= 2;
}

/** A new text along the first selected path, right above it, selected. */
export function typeOnSelectedPath(engine: EditorEngine, kernel: GeometryKernel): boolean {
  const doc = engine.getDocument();
  const path = engine.getSelectedNodes().find((n) => pathWithAnchors(kernel, n));
  if (!path) return false;
  const base = dozazeTextNode(path.x, path.y, PATH_TEXT_PLACEHOLDER, "#ffffff", 22);
  const drafted: CanvasNode = {
    ...base,
    name: PATH_TEXT_NAME,
    fontFamily: "Inter, sans-serif",
    fontWeight: "normal",
    parentId: typeof path.parentId === "string" ? path.parentId : null,
    textPath: textPathFor(kernel, path, "left"),
  };
  const text = freezeDeep({ ...drafted, ...textOnPathBox(drafted, path) });
  const index = doc.nodes.indexOf(path);
  const nodes = [...doc.nodes.slice(0, index + 1), text, ...doc.nodes.slice(index + 1)];
  return commitAs(engine, "editor.textOnPath.dozaze", withNodes(doc, nodes), [text.id]);
}

/** Exactly a text and a path selected: the text runs along the path. */
export function attachTextToPath(engine: EditorEngine, kernel: GeometryKernel): boolean {
  const doc = engine.getDocument();
  const selected = engine.getSelectedNodes();
  if (selected.length !== 2) return false;
  const text = selected.find((n) => n.kind === "text");
  const path = selected.find((n) => n !== text && pathWithAnchors(kernel, n));
  if (!text || !path || !editable(doc, text)) return false;
  const own = (text.textPath as { align?: unknown } | null | undefined)?.align;
  const drafted: CanvasNode = { ...text, textPath: textPathFor(kernel, path, own) };
  const attached = freezeDeep({ ...drafted, ...textOnPathBox(drafted, path) });
  return commitAs(engine, "editor.textOnPath.attach", replaced(doc, new Map([[text.id, attached]])));
}

/** The first selected text with a text path runs straight again. */
export function detachTextFromPath(engine: EditorEngine): boolean {
  const doc = engine.getDocument();
  const text = engine.getSelectedNodes().find((n) => n.kind === "text" && n.textPath != null);
  if (!text || !editable(doc, text)) return false;
  const detached: Record<string, unknown> = { ...text };
  delete detached.textPath;
  return commitAs(engine, "editor.textOnPath.detach", replaced(doc, new Map([[text.id, freezeDeep(detached as CanvasNode)]])));
}

/** Whether each operation applies to the current selection, for menus and toolbars. */
export function pathOperationsAvailable(engine: EditorEngine): { combine: boolean; destructive: boolean } {
  const doc = engine.getDocument();
  const operands = outermost(doc, engine.getSelectedNodes());
  return {
    combine: (operands.length === 1 && isBooleanNode(operands[0])) || (canCombine(operands) && operands.every((n) => editable(doc, n))),
    destructive: operands.length >= 2 && operands.every((n) => editable(doc, n)),
  };
}
