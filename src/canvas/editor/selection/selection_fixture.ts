import { freezeDeep } from "../../immutability";
import {
  dozazeDocument,
  dozazeEllipseNode,
  dozazeGroupNode,
  dozazeRectNode,
  type CanvasDocument,
  type CanvasNode,
} from "../../nodes";

// Small documents for the selection and clipboard tests: nodes made by the
// model's own creation functions, with readable ids and the fields a case
// needs laid over them.

type Fields = Record<string, unknown>;

export const rect = (id: string, fields: Fields = {}): CanvasNode => ({ ...dozazeRectNode(0, 0, 10, 10), id, ...fields }) as CanvasNode;

export const ellipse = (id: string, fields: Fields = {}): CanvasNode => ({ ...dozazeEllipseNode(0, 0, 10, 10), id, ...fields }) as CanvasNode;

export const group = (id: string, fields: Fields = {}): CanvasNode => ({ ...dozazeGroupNode(0, 0, 100, 100), id, ...fields }) as CanvasNode;

export const frame = (id: string, fields: Fields = {}): CanvasNode =>
  group(id, { frame: true, isFrame: true, containerType: "frame", ...fields });

/** A frozen document, as the editor holds them, so that any in-place change throws. */
export function docOf(nodes: readonly CanvasNode[], canvasId = "canvas-a"): CanvasDocument {
  return freezeDeep({ ...dozazeDocument(1000, 1000, "transparent", { canvasId }), nodes: [...nodes] });
}

export const idsOf = (nodes: readonly CanvasNode[]) => nodes.map((n) => n.id);

/**
 * A chain of `depth` groups, each inside the next, with a rectangle at the
 * bottom, plus two groups that name each other as parent: the hierarchy a
 * damaged file can hold.
 */
export function deepAndCyclicDocument(depth: number): CanvasDocument {
  const nodes: CanvasNode[] = [];
  // Bare records keep a long chain cheap to build; the model reads no other field here.
  for (let i = 0; i < depth; i++) {
    nodes.push({ id: `g${i}`, kind: "group", x: 0, y: 0, width: 100, height: 100, parentId: i + 1 < depth ? `g${i + 1}` : null });
  }
  nodes.push(rect("leaf", { parentId: "g0" }));
  nodes.push(group("loopA", { parentId: "loopB" }), group("loopB", { parentId: "loopA" }), rect("inLoop", { parentId: "loopA", clipTo: "leaf" }));
  return docOf(nodes);
}
