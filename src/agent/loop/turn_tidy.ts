import { ancestryOf } from "../../canvas/ancestry";
import { freezeDeep } from "../../canvas/immutability";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { isFrameNode } from "../../canvas/queries";

// What a turn leaves behind is tidied before it becomes one history entry:
// scratch frames the model made while working go, and a new frame dropped on
// top of a larger new frame goes inside it.

const SCRATCH_NAME = /^(probe|scratch|temp|tmp|debug|test frame)/i;

function subtreeOf(nodes: readonly CanvasNode[], rootId: string): Set<string> {
  const { childrenByParent } = ancestryOf(nodes);
  const out = new Set<string>([rootId]);
  const stack = [rootId];
  while (stack.length) {
    for (const child of childrenByParent.get(stack.pop()!) ?? []) {
      if (!out.has(child.id)) {
        out.add(child.id);
        stack.push(child.id);
      }
    }
  }
  return out;
}

const area = (node: CanvasNode) => Math.abs(node.width * node.height);
const holds = (outer: CanvasNode, x: number, y: number) => x >= outer.x && x <= outer.x + outer.width && y >= outer.y && y <= outer.y + outer.height;

/** The document after the turn, tidied; the same object when there was nothing to tidy. */
export function tidyTurnFrames(before: CanvasDocument, after: CanvasDocument): CanvasDocument {
  const existed = new Set(before.nodes.map((node) => node.id));
  let nodes = [...after.nodes];
  const newTopFrames = () => nodes.filter((node) => !node.parentId && isFrameNode(node) && !existed.has(node.id));
  let changed = false;

  if (newTopFrames().length > 1) {
    for (const frame of newTopFrames().filter((node) => SCRATCH_NAME.test(node.name ?? ""))) {
      if (newTopFrames().length <= 1) break;
      const gone = subtreeOf(nodes, frame.id);
      nodes = nodes.filter((node) => !gone.has(node.id));
      changed = true;
    }
  }

  // The holders are the new top-level frames as they stand before any moves.
  const remaining = newTopFrames();
  for (const frame of remaining) {
    const cx = frame.x + frame.width / 2;
    const cy = frame.y + frame.height / 2;
    const holder = remaining
      .filter((other) => other.id !== frame.id && area(other) > area(frame) && holds(other, cx, cy))
      .sort((a, b) => area(a) - area(b))[0];
    if (!holder) continue;
    const own = subtreeOf(nodes, frame.id);
    if (own.has(holder.id)) continue;
    const block = nodes.filter((node) => own.has(node.id)).map((node) => (node.id === frame.id ? freezeDeep({ ...node, parentId: holder.id }) : node));
    nodes = nodes.filter((node) => !own.has(node.id));
    const inside = subtreeOf(nodes, holder.id);
    const at = nodes.reduce((last, node, index) => (inside.has(node.id) ? index + 1 : last), 0);
    nodes.splice(at, 0, ...block);
    changed = true;
  }
  return changed ? freezeDeep({ ...after, nodes }) : after;
}
