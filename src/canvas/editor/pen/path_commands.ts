import type { GeometryKernel } from "../../geometry_kernel/geometry_kernel";
import type { EditorEngine } from "../editor_engine";
import { PathEdit } from "./pen_edit";
import { DEFAULT_PEN_OPTIONS } from "./pen_options";
import { isPenPath } from "./pen_path";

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
