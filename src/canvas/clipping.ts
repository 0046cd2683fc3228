import { ancestryOf } from "./ancestry";
import type { CanvasDocument, CanvasNode } from "./nodes";
import { isFrameNode, isSectionNode } from "./queries";

// The order in which a page's nodes are painted once clipping is taken into
// account: clipped nodes are gathered into runs drawn through their base.

export type PaintStep =
  | { type: "node"; node: CanvasNode }
  | { type: "clipRun"; base: CanvasNode; members: CanvasNode[]; luminance: boolean };

/** True for a node that serves only as a clip base and is never painted itself. */
export const isMaskBase = (node: CanvasNode): boolean => node.maskBase === true;

function isPlainGroup(node: CanvasNode): boolean {
  return node.kind === "group" && !isFrameNode(node) && !isSectionNode(node);
}

/**
 * Paint steps in paint order. A run starts at a node whose `clipTo` names an
 * existing base and takes every following node naming the same base; hidden
 * nodes, mask bases and plain groups inside a run are skipped.
 */
export function paintSteps(doc: CanvasDocument): PaintStep[] {
  const ancestry = ancestryOf(doc.nodes);
  const hidden = (n: CanvasNode) => n.visible === false || ancestry.flags(n).hidden;
  const steps: PaintStep[] = [];
  const nodes = doc.nodes;
  for (let i = 0; i < nodes.length; i++) {
    const node = nodes[i]!;
    const base = typeof node.clipTo === "string" ? ancestry.byId.get(node.clipTo) : undefined;
    if (!base) {
      if (!isMaskBase(node)) steps.push({ type: "node", node });
      continue;
    }
    const run: CanvasNode[] = [];
    let j = i;
    while (j < nodes.length && nodes[j]!.clipTo === base.id) {
      const member = nodes[j]!;
      if (!hidden(member) && !isMaskBase(member) && !isPlainGroup(member)) run.push(member);
      j++;
    }
    steps.push({ type: "clipRun", base, members: run, luminance: base.maskType === "luminance" });
    i = j - 1;
  }
  return steps;
}

/** Where a layer mask lies, relative to the node's box; outside it the layer is kept. */
export function maskRect(node: CanvasNode): { x: number; y: number; width: number; height: number } {
  const box = node.maskBox as Record<string, unknown> | undefined;
  const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
  if (box && finite(box.dx) && finite(box.dy) && finite(box.width) && finite(box.height) && box.width > 0 && box.height > 0) {
    return { x: box.dx, y: box.dy, width: box.width, height: box.height };
  }
  return { x: 0, y: 0, width: node.width, height: node.height };
}
