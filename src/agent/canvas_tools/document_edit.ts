import { freezeDeep } from "../../canvas/immutability";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { committingEditor, type CanvasToolEditor } from "./canvas_editor";

// How a mutating tool lands its change: the whole new document in one
// `setDoc` under the tool's fixed label, so one undo takes it back.

export function commitDocument(editor: CanvasToolEditor, doc: CanvasDocument, label: string): void {
  committingEditor(editor).setDoc(doc, { name: label });
}

export function withNodes(doc: CanvasDocument, nodes: readonly CanvasNode[]): CanvasDocument {
  return freezeDeep({ ...doc, nodes: [...nodes] });
}

/** The document with each listed node merged with its patch (the id never changes). */
export function patchNodes(doc: CanvasDocument, patches: ReadonlyMap<string, Record<string, unknown>>): CanvasDocument {
  return withNodes(
    doc,
    doc.nodes.map((node) => {
      const patch = patches.get(node.id);
      return patch ? freezeDeep({ ...node, ...patch, id: node.id } as CanvasNode) : node;
    }),
  );
}
