import type { Point } from "../../cubic_bounds";
import { freezeDeep } from "../../immutability";
import { normalizeNodeTransform } from "../../node_geometry";
import type { CanvasNode } from "../../nodes";
import { isFiniteNumber } from "../../records";
import type { GestureHost, PointerInput, ToolGesture } from "./gesture";
import { TransformSession } from "./transform_session";

// Turning the selection from the rotation zone: one node about its centre,
// or every node of a multi-selection about the group's centre (each centre
// turned about it, and the same angle added to each node's own turn).

export const ROTATION_STEP_WITH_SHIFT = 15;
export const ROTATION_MAGNET = 4;
const MAGNET_ANGLES = [0, 90, 180, 270, 360];

/** An angle in (−180, 180]. */
export const normalizedAngle = (degrees: number): number => normalizeNodeTransform({ rotation: degrees }).rotation;

/**
 * The turn a drag gives: the start turn plus the pointer's sweep about the
 * centre, rounded to 15° with Shift, else pulled to a right angle within 4°.
 */
export function rotationAfter(startRotation: number, sweep: number, shift: boolean): number {
  const angle = (((startRotation + sweep) % 360) + 360) % 360;
  if (shift) return normalizedAngle(Math.round(angle / ROTATION_STEP_WITH_SHIFT) * ROTATION_STEP_WITH_SHIFT);
  const magnet = MAGNET_ANGLES.find((m) => Math.abs(angle - m) <= ROTATION_MAGNET);
  return normalizedAngle(magnet ?? angle);
}

const degreesOf = (centre: Point, p: Point) => (Math.atan2(p.y - centre.y, p.x - centre.x) * 180) / Math.PI;

/** A node turned by `angle` degrees about a page point: its centre moves round it and its own turn grows by the angle. */
export function turnedAbout(node: CanvasNode, centre: Point, angle: number): CanvasNode {
  const radians = (angle * Math.PI) / 180;
  const cos = Math.cos(radians);
  const sin = Math.sin(radians);
  const dx = node.x + node.width / 2 - centre.x;
  const dy = node.y + node.height / 2 - centre.y;
  const cx = centre.x + dx * cos - dy * sin;
  const cy = centre.y + dx * sin + dy * cos;
  const rotation = normalizedAngle((isFiniteNumber(node.rotation) ? node.rotation : 0) + angle);
  // Regions never turn; they only travel with the rest. Written as literals: thousands turn per pointer move.
  if (node.kind === "region") return freezeDeep({ ...node, x: cx - node.width / 2, y: cy - node.height / 2 });
  return freezeDeep({ ...node, x: cx - node.width / 2, y: cy - node.height / 2, rotation });
}

export class RotateGesture implements ToolGesture {
  readonly kind = "rotate";
  private readonly session: TransformSession;
  private readonly startAngle: number;

  constructor(
    private readonly host: GestureHost,
    start: PointerInput,
    /** The nodes that turn: one node, or a multi-selection with every descendant. */
    private readonly ids: ReadonlySet<string>,
    /** The node turned on its own (its turn is what snaps), or null for a group turn (the added angle snaps). */
    private readonly single: CanvasNode | null,
    private readonly centre: Point,
  ) {
    this.session = new TransformSession(host);
    this.startAngle = degreesOf(centre, host.toDocPoint(start.clientX, start.clientY));
  }

  /** The angle the current pointer adds to every node. */
  private addedAngle(input: PointerInput): number {
    const sweep = degreesOf(this.centre, this.host.toDocPoint(input.clientX, input.clientY)) - this.startAngle;
    const start = this.single && isFiniteNumber(this.single.rotation) ? this.single.rotation : 0;
    return rotationAfter(start, sweep, input.shiftKey) - start;
  }

  move(input: PointerInput): void {
    const angle = this.addedAngle(input);
    const base = this.session.base;
    const nodes = base.nodes.map((n) => (this.ids.has(n.id) ? turnedAbout(n, this.centre, angle) : n));
    this.session.preview(freezeDeep({ ...base, nodes }));
  }

  end(): void {
    this.session.finish();
  }

  cancel(): void {
    this.session.cancel();
  }
}
