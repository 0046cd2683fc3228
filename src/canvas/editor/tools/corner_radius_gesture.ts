import { freezeDeep } from "../../immutability";
import { pageToLocal } from "../../node_geometry";
import type { CanvasNode } from "../../nodes";
import type { GestureHost, PointerInput, ToolGesture } from "./gesture";
import { CORNER_RADIUS_FIELD, HANDLE_FRACTION, type Corner } from "./transform_handles";
import { TransformSession } from "./transform_session";

// Dragging a rectangle's corner-radius handle along the corner's diagonal:
// the handle stays under the pointer, so the radius is the pointer's inward
// distance less the handle's 14 px lead. Alt rounds only the dragged corner.

const HANDLE_LEAD_PX = 14;

/** The radius for a pointer at (lx, ly) in the node's own frame, dragging `corner`. */
export function radiusForPointer(node: CanvasNode, corner: Corner, lx: number, ly: number, zoom: number): number {
  const [fx, fy] = HANDLE_FRACTION[corner];
  const inX = fx === 0 ? lx : node.width - lx;
  const inY = fy === 0 ? ly : node.height - ly;
  const inward = (inX + inY) / 2;
  const radius = inward - HANDLE_LEAD_PX / zoom;
  return Math.round(Math.max(0, Math.min(radius, Math.min(node.width, node.height) / 2)) * 100) / 100;
}

export class CornerRadiusGesture implements ToolGesture {
  readonly kind = "cornerRadius";
  private readonly session: TransformSession;

  constructor(
    private readonly host: GestureHost,
    private readonly node: CanvasNode,
    private readonly corner: Corner,
  ) {
    this.session = new TransformSession(host);
  }

  move(input: PointerInput): void {
    const p = this.host.toDocPoint(input.clientX, input.clientY);
    const local = pageToLocal(this.node, p.x, p.y);
    const radius = radiusForPointer(this.node, this.corner, local.x, local.y, this.host.zoom());
    let cornerRadius: unknown = radius;
    if (input.altKey) {
      const own = this.node.cornerRadius;
      const r = typeof own === "number" ? own : 0;
      const radii = own !== null && typeof own === "object" ? { ...(own as Record<string, number>) } : { tl: r, tr: r, br: r, bl: r };
      radii[CORNER_RADIUS_FIELD[this.corner]] = radius;
      cornerRadius = radii;
    }
    const base = this.session.base;
    const nodes = base.nodes.map((n) => (n.id === this.node.id ? freezeDeep({ ...n, cornerRadius }) : n));
    this.session.preview(freezeDeep({ ...base, nodes }));
  }

  end(): void {
    this.session.finish();
  }

  cancel(): void {
    this.session.cancel();
  }
}
