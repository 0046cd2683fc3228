import type { GeometryKernel } from "../../geometry_kernel/geometry_kernel";
import { freezeDeep } from "../../immutability";
import type { EditorEngine } from "../editor_engine";
import { PEN_ACTION } from "./pen_draft";
import { PathEdit } from "./pen_edit";
import { DEFAULT_PEN_OPTIONS } from "./pen_options";
import { frameOfNode, isPenPath, penAnchorsOf } from "./pen_path";

// The anchor-list operations on the one selected pen path, for callers
// outside edit mode (commands, menus): each opens a short edit of the path,
// runs the operation as one "editor.pen.change" entry and closes it. They
// return false, changing nothing, unless exactly one unlocked pen path is
// selected and the operation applies.

export type PathOperation = (edit: PathEdit) => boolean;

export function runOnSelectedPath(engine: EditorEngine, kernel: GeometryKernel, operation: PathOperation): boolean {
  const nodes = engine.getSelectedNodes();
  const node = nodes.length === 1 ? nodes[0] : null;
  if (!isPenPath(node) || node.locked === true) return false;
  const edit = new PathEdit({ engine, kernel: () => kernel, zoom: () => 1, options: () => DEFAULT_PEN_OPTIONS });
  return edit.beginEdit(node.id) && operation(edit);
}

export const reverseSelectedPath = (engine: EditorEngine, kernel: GeometryKernel) => runOnSelectedPath(engine, kernel, (edit) => edit.reverseActivePath());
export const toggleCloseSelectedPath = (engine: EditorEngine, kernel: GeometryKernel) => runOnSelectedPath(engine, kernel, (edit) => edit.toggleCloseActivePath());
export const smoothSelectedPath = (engine: EditorEngine, kernel: GeometryKernel, indices: readonly number[] = []) => runOnSelectedPath(engine, kernel, (edit) => edit.smoothActivePath(indices));
export const simplifySelectedPath = (engine: EditorEngine, kernel: GeometryKernel, tolerance = 1) => runOnSelectedPath(engine, kernel, (edit) => edit.simplifyActivePath(tolerance));
/** Outside edit mode the first anchor is the active one, so a closed path opens there and an open one does not break. */
export const breakSelectedPathAtAnchor = (engine: EditorEngine, kernel: GeometryKernel) => runOnSelectedPath(engine, kernel, (edit) => edit.breakActiveCurve());

/**
 * Joins two or more selected pen paths, and nothing else, into the first
 * one's node (its rotation, shear and flips kept, every anchor where it was),
 * placed at the top of the paint order and selected, in one entry.
 */
export function joinSelectedPaths(engine: EditorEngine, kernel: GeometryKernel): boolean {
  const paths = engine.getSelectedNodes().filter((n) => isPenPath(n));
  if (paths.length < 2 || paths.length !== engine.getSelectedIds().length || paths.some((n) => n.locked === true)) return false;
  const first = paths[0]!;
  // The joined box takes the stroke width, 1 when the width is 0.
  const grow = (typeof first.strokeWidth === "number" && first.strokeWidth > 0 ? first.strokeWidth : 1) / 2;
  const joined = kernel.joinFramedPaths(paths.map((n) => ({ anchors: penAnchorsOf(n), frame: frameOfNode(n) })), grow);
  if (!joined) return false;
  const { x, y, width, height } = joined.frame;
  const node = freezeDeep({ ...first, x, y, width, height, baseWidth: width, baseHeight: height, points: joined.anchors });
  const gone = new Set(paths.map((n) => n.id));
  const doc = engine.getDocument();
  const nodes = [...doc.nodes.filter((n) => !gone.has(n.id)), node];
  engine.runAction(PEN_ACTION, () => {
    engine.setDoc(freezeDeep({ ...doc, nodes }), { commit: false });
    engine.mute(() => engine.selectExactly([node.id]));
    engine.commit();
  });
  return true;
}
