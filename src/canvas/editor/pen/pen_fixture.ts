import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { serialiseDocument } from "../../document_io";
import { loadGeometryKernel, type GeometryKernel } from "../../geometry_kernel/geometry_kernel";
import { docOf } from "../selection/selection_fixture";
import type { CanvasNode, PenAnchor } from "../../nodes";
import { EditorEngine } from "../editor_engine";
import { PenController } from "./pen_controller";

// A real editor engine and the built geometry kernel for the pen's tests, with
// change notices delivered on the next microtask.

const ENGINE_DIR = fileURLToPath(new URL("../../../../public/engine/", import.meta.url));

export function loadTestKernel(): Promise<GeometryKernel> {
  return loadGeometryKernel({ fetchBytes: async (url) => new Uint8Array(await readFile(ENGINE_DIR + basename(url))).buffer });
}

export function openPenEditor(nodes: CanvasNode[] = [], kernel: GeometryKernel, zoom = 1): { engine: EditorEngine; pen: PenController } {
  // Change notices come on the next microtask, as a frame would bring them.
  const engine = new EditorEngine({
    scheduleFrame: (callback) => {
      let live = true;
      queueMicrotask(() => live && callback());
      return () => void (live = false);
    },
  });
  engine.open(serialiseDocument(docOf(nodes)));
  engine.setTool("pen");
  return { engine, pen: new PenController({ engine, kernel: () => kernel, zoom: () => zoom }) };
}

/** A pen node of the given stored anchors in the box (base size = size), with any other fields. */
export function penNode(id: string, anchors: PenAnchor[], box: { x: number; y: number; width: number; height: number }, extra: Record<string, unknown> = {}): CanvasNode {
  return {
    id, kind: "path", pen: true, ...box, baseWidth: box.width, baseHeight: box.height, points: anchors,
    stroke: "#000000", strokeWidth: 0, fill: "transparent", opacity: 1, visible: true, locked: false, ...extra,
  } as unknown as CanvasNode;
}

export const corner = (x: number, y: number, extra: Partial<PenAnchor> = {}): PenAnchor => ({ x, y, in: null, out: null, ...extra });

export const historyNames = (engine: EditorEngine): string[] => engine.getHistoryEntries().map((entry) => entry.name);
export const nodeOf = (engine: EditorEngine, id: string): CanvasNode | undefined => engine.getDocument().nodes.find((n) => n.id === id);
