import type { Point, Rect } from "../../cubic_bounds";
import { freezeDeep } from "../../immutability";
import { dozazeTextNode, type CanvasNode } from "../../nodes";
import { fillKind, paintList } from "../../paint";
import { frameAt } from "./draw_gesture";
import type { GestureHost, PointerInput, ToolGesture } from "./gesture";
import { nodeUnderPointer } from "./move_gesture";
import type { TextPlacement } from "./text_edit";

// A press with the text tool: on a text node it selects that node and edits
// it; elsewhere it places an empty text (inside the frame under the press),
// which a horizontal drag of 4 / zoom or more turns into a fixed-width box.
// The release hands the node to the on-canvas editor.

/** How far (screen px) a drag goes before the new text gets a fixed width. */
export const FIXED_WIDTH_DRAG_PX = 4;
const LIGHT_TEXT = "#FFFFFF";
const DARK_TEXT = "#111111";

function relativeLuminance(hex: string): number | null {
  const m = /^#([0-9a-f]{6})$/i.exec(hex.trim());
  if (!m) return null;
  const v = parseInt(m[1]!, 16);
  return (0.2126 * ((v >> 16) & 255) + 0.7152 * ((v >> 8) & 255) + 0.0722 * (v & 255)) / 255;
}

/** New text reads on what it is placed on: dark on a light frame, light on the board and on dark frames. */
export function newTextColour(frame: CanvasNode | null): string {
  const fill = frame ? paintList(frame).find((p) => p.visible !== false)?.fill : null;
  const luminance = typeof fill === "string" && fillKind(fill) === "solid" ? relativeLuminance(fill) : null;
  return luminance !== null && luminance > 0.6 ? DARK_TEXT : LIGHT_TEXT;
}

export interface TextEditRequest {
  readonly nodeId: string;
  readonly placement: TextPlacement | null;
}

export class TextGesture implements ToolGesture {
  readonly kind = "text";
  private readonly placement: TextPlacement | null;
  private readonly nodeId: string;
  private readonly start: Point;
  /** The fixed-width box being dragged, for the overlay. */
  draftRect: Rect | null = null;

  constructor(
    private readonly host: GestureHost,
    input: PointerInput,
    private readonly onRelease: (request: TextEditRequest) => void,
  ) {
    const engine = host.engine;
    this.start = host.toDocPoint(input.clientX, input.clientY);
    const hit = nodeUnderPointer(host, input.clientX, input.clientY);
    if (hit?.kind === "text" && hit.locked !== true) {
      engine.select(hit.id);
      this.nodeId = hit.id;
      this.placement = null;
      return;
    }
    const doc = engine.getDocument();
    this.placement = { baseDoc: doc, baseSelection: [...engine.getSelectedIds()], baseGroup: engine.getSelectedGroupId() };
    const frame = frameAt(doc, this.start);
    const node = freezeDeep({ ...dozazeTextNode(this.start.x, this.start.y, "", newTextColour(frame)), parentId: frame?.id ?? null });
    this.nodeId = node.id;
    engine.setDoc(freezeDeep({ ...doc, nodes: [...doc.nodes, node] }), { preview: true });
    engine.mute(() => engine.selectExactly([node.id]));
  }

  move(input: PointerInput): void {
    if (!this.placement) return;
    const p = this.host.toDocPoint(input.clientX, input.clientY);
    const width = Math.abs(p.x - this.start.x);
    const fixed = width >= FIXED_WIDTH_DRAG_PX / this.host.zoom();
    const x = fixed ? Math.min(p.x, this.start.x) : this.start.x;
    const doc = this.host.engine.getDocument();
    const nodes = doc.nodes.map((n) => (n.id === this.nodeId ? freezeDeep({ ...n, x, boxWidth: fixed ? width : 0, width: fixed ? width : 0 }) : n));
    this.host.engine.setDoc(freezeDeep({ ...doc, nodes }), { preview: true });
    const size = Math.max(1, Number(doc.nodes.find((n) => n.id === this.nodeId)?.fontSize) || 32);
    this.draftRect = fixed ? { x, y: this.start.y, width, height: size * 1.25 } : null;
    this.host.requestPaint();
  }

  end(input: PointerInput): void {
    this.move(input);
    this.draftRect = null;
    this.onRelease({ nodeId: this.nodeId, placement: this.placement });
  }

  cancel(): void {
    this.draftRect = null;
    if (!this.placement) return;
    const engine = this.host.engine;
    const { baseDoc, baseSelection, baseGroup } = this.placement;
    engine.setDoc(baseDoc, { commit: false });
    engine.mute(() => {
      if (baseGroup) engine.selectGroup(baseGroup);
      else engine.selectExactly(baseSelection);
    });
    this.host.requestPaint();
  }
}
