import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { serialiseDocument } from "../../canvas/document_io";
import { loadGeometryKernel } from "../../canvas/geometry_kernel/geometry_kernel";
import { EditorEngine } from "../../canvas/editor/editor_engine";
import { docOf, ellipse, frame, group, rect } from "../../canvas/editor/selection/selection_fixture";
import { dozazePenNode, dozazeTextNode, type CanvasDocument, type CanvasNode } from "../../canvas/nodes";

// A small page for the canvas tool tests, opened in a real editor engine:
// a frame holding a rectangle, a group holding an ellipse, two loose
// rectangles (one locked); and that page with more for the other tool families.

export function toolTestDocument(): CanvasDocument {
  return docOf([
    frame("hero", { x: 0, y: 0, width: 400, height: 400, name: "Hero" }),
    rect("button", { x: 20, y: 30, width: 120, height: 40, parentId: "hero", name: "Button", fill: "#336699" }),
    group("cluster", { x: 500, y: 0, width: 100, height: 100, name: "Cluster" }),
    ellipse("dot", { x: 510, y: 10, width: 30, height: 30, parentId: "cluster" }),
    rect("badge", { x: 700, y: 700, width: 20, height: 20, name: "Badge" }),
    rect("pinned", { x: 800, y: 0, width: 20, height: 20, name: "Pinned", locked: true }),
  ]);
}

/** The test page with what the other families of tools act on: a text layer in the frame, a pen path, a paint style and an open comment thread. */
export function textToolTestDocument(): CanvasDocument {
  const doc = toolTestDocument();
  const caption = { ...dozazeTextNode(20, 100, "Caption"), id: "caption", parentId: "hero", width: 120, height: 40, name: "Caption" } as CanvasNode;
  const curve = { ...dozazePenNode([{ x: 900, y: 0, in: null, out: null }, { x: 1000, y: 0, in: null, out: null }, { x: 1000, y: 100, in: null, out: null }], "#000000", 0), id: "curve" } as CanvasNode;
  return {
    ...doc,
    nodes: [...doc.nodes, caption, curve],
    styles: { paint: [{ id: "paint:brand", name: "Brand", value: { fill: "#ff0000" } }] },
    comments: [{ id: "thread", x: 10, y: 20, resolved: false, createdAt: 2000, author: "Ana", messages: [{ id: "m1", author: "Ana", body: "Tighter?", createdAt: 2000 }] }],
  } as CanvasDocument;
}

export function openToolEditor(doc: CanvasDocument = toolTestDocument()): EditorEngine {
  const engine = new EditorEngine({ scheduleFrame: () => () => {} });
  engine.open(serialiseDocument(doc));
  return engine;
}

export const historyNames = (engine: EditorEngine): string[] => engine.getHistoryEntries().map((entry) => entry.name);

export const nodeOf = (engine: EditorEngine, id: string) => engine.getDocument().nodes.find((node) => node.id === id);

const ENGINE_DIR = fileURLToPath(new URL("../../../public/engine/", import.meta.url));

/** Loads the built engine from disk under the address the tools ask for, so their own load finds it. */
export async function preloadGeometryKernel(): Promise<void> {
  await loadGeometryKernel({ fetchBytes: async (url) => new Uint8Array(await readFile(ENGINE_DIR + basename(url))).buffer });
}
