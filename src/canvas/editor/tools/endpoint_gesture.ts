import type { Point } from "../../cubic_bounds";
import { freezeDeep } from "../../immutability";
import { localToPage, pathScale } from "../../node_geometry";
import { dozazePathNode, type CanvasNode } from "../../nodes";
import { isFiniteNumber } from "../../records";
import { drawnLine } from "./draw_gesture";
import type { GestureHost, PointerInput, ToolGesture } from "./gesture";
import { TransformSession } from "./transform_session";

// Dragging one end of a selected line: the other end stays; Shift keeps the
// line on 45° steps from it. The line is rebuilt from its two page points,
// so its box always fits its ends.

export const ENDPOINT_HIT_PX = 8;

/** A line's two ends on the page, or null for a node that is not a two-point line. */
export function lineEndsOnPage(node: CanvasNode): [Point, Point] | null {
  if (node.kind !== "path" || node.line !== true || !Array.isArray(node.points) || node.points.length !== 2) return null;
  const { sx, sy } = pathScale(node);
  const ends = (node.points as unknown[]).map((p) => (Array.isArray(p) && isFiniteNumber(p[0]) && isFiniteNumber(p[1]) ? localToPage(node, p[0] * sx, p[1] * sy) : null));
  return ends[0] && ends[1] ? [ends[0], ends[1]] : null;
}

/** Which end of a line lies within 8 px of a page point (0 or 1), or null. */
export function lineEndAt(node: CanvasNode, point: Point, zoom: number): 0 | 1 | null {
  const ends = lineEndsOnPage(node);
  if (!ends) return null;
  const d = ends.map((e) => Math.hypot(e.x - point.x, e.y - point.y) * zoom);
  if (Math.min(d[0]!, d[1]!) > ENDPOINT_HIT_PX) return null;
  return d[0]! <= d[1]! ? 0 : 1;
}

/** The line with its ends at `a` and `b`, keeping every other field. */
export function lineThrough(node: CanvasNode, a: Point, b: Point): CanvasNode {
  const strokeWidth = isFiniteNumber(node.strokeWidth) ? node.strokeWidth : 1;
  const made = dozazePathNode([[a.x, a.y], [b.x, b.y]], typeof node.stroke === "string" ? node.stroke : "#000000", strokeWidth, 1, { line: true });
  const { x, y, width, height, points, baseWidth, baseHeight } = made;
  return freezeDeep({ ...node, x, y, width, height, points, baseWidth, baseHeight, rotation: 0, shear: 0, flipH: false, flipV: false });
}

export class EndpointGesture implements ToolGesture {
  readonly kind = "endpoint";
  private readonly session: TransformSession;
  private readonly fixed: Point;

  constructor(
    private readonly host: GestureHost,
    private readonly node: CanvasNode,
    end: 0 | 1,
  ) {
    this.session = new TransformSession(host);
    this.fixed = lineEndsOnPage(node)![end === 0 ? 1 : 0];
  }

  move(input: PointerInput): void {
    const p = this.host.toDocPoint(input.clientX, input.clientY);
    const [, moved] = drawnLine(this.fixed, p, { constrain: input.shiftKey, fromCentre: false });
    const base = this.session.base;
    const nodes = base.nodes.map((n) => (n.id === this.node.id ? lineThrough(n, this.fixed, moved) : n));
    this.session.preview(freezeDeep({ ...base, nodes }));
  }

  end(): void {
    this.session.finish();
  }

  cancel(): void {
    this.session.cancel();
  }
}
