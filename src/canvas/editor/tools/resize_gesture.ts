import { resizeContainerPatches } from "../../constraint_resize";
import type { Point, Rect } from "../../cubic_bounds";
import { freezeDeep } from "../../immutability";
import type { CanvasNode } from "../../nodes";
import { isFrameNode } from "../../queries";
import { imageSourceRect } from "../../node_geometry";
import { isFiniteNumber } from "../../records";
import { snapBox } from "../viewport/snapping";
import { SnapNeighbours, unionBounds } from "./move_gesture";
import { type GestureHost, type PointerInput, type ToolGesture } from "./gesture";
import { boxFrame, nodeFrame, type HandleFrame, type ResizeHandle } from "./transform_handles";
import { TransformSession } from "./transform_session";

// Resizing by a handle. The pointer's travel is taken in the box's own frame
// (turn and shear removed); the opposite handle, or the centre with Alt,
// stays where it is on the page. One selected node resizes itself (a frame
// places its contents by their constraints; an image with Ctrl/⌘ changes the
// part of its picture it shows instead); a multi-selection (or a group)
// scales every node's place and size within the group's box.

/** No side shrinks below this while resizing, and a box never turns inside out. */
export const MIN_RESIZE_SIZE = 4;
/** A multi-resize keeps each node at least this large. */
const MIN_SCALED_SIZE = 1;
/** Text scaled by height keeps at least this font size. */
const MIN_SCALED_FONT = 4;

export interface ResizeModifiers {
  /** Alt: the centre stays fixed and the dragged edges move twice as far. */
  readonly fromCentre: boolean;
  /** Shift or the node's `lockRatio`. */
  readonly keepRatio: boolean;
}

const handleSigns = (handle: ResizeHandle): [number, number] => [
  handle.includes("e") ? 1 : handle.includes("w") ? -1 : 0,
  handle.includes("s") ? 1 : handle.includes("n") ? -1 : 0,
];

/**
 * The resized box in the old box's own frame (its top-left is 0, 0), from
 * the handle's travel (dx, dy) in that frame.
 */
export function resizedLocalBox(width: number, height: number, handle: ResizeHandle, dx: number, dy: number, { fromCentre, keepRatio }: ResizeModifiers): Rect {
  const [hx, hy] = handleSigns(handle);
  const factor = fromCentre ? 2 : 1;
  let w = width + hx * dx * factor;
  let h = height + hy * dy * factor;
  if (keepRatio && width > 0 && height > 0) {
    let scale: number;
    if (hx !== 0 && hy !== 0) {
      // A corner: the axis that moved more relative to its side drives the other.
      scale = Math.abs(w / width - 1) >= Math.abs(h / height - 1) ? w / width : h / height;
    } else scale = hx !== 0 ? w / width : h / height;
    scale = Math.max(scale, MIN_RESIZE_SIZE / width, MIN_RESIZE_SIZE / height);
    w = width * scale;
    h = height * scale;
  } else {
    w = Math.max(MIN_RESIZE_SIZE, w);
    h = Math.max(MIN_RESIZE_SIZE, h);
  }
  // The side that stays: the opposite edge, or the middle for Alt and for an edge's following side.
  const place = (sign: number, old: number, size: number) => (fromCentre || sign === 0 ? (old - size) / 2 : sign > 0 ? 0 : old - size);
  return { x: place(hx, width, w), y: place(hy, height, h), width: w, height: h };
}

/** Scales a path's own points when it has no base size to scale from. */
function scaledPoints(node: CanvasNode, sx: number, sy: number): Partial<CanvasNode> {
  if (node.kind !== "path" || !Array.isArray(node.points)) return {};
  if (isFiniteNumber(node.baseWidth) && node.baseWidth !== 0 && isFiniteNumber(node.baseHeight) && node.baseHeight !== 0) return {};
  return { points: node.points.map((p: unknown) => (Array.isArray(p) ? p.map((v, i) => (i < 2 && isFiniteNumber(v) ? v * (i === 0 ? sx : sy) : v)) : p)) };
}

/** One node resized into `box` (in its own frame), keeping its turn: its new centre is where the box's centre lies on the page. */
export function resizedNode(node: CanvasNode, frame: HandleFrame, box: Rect): CanvasNode {
  const centre = frame.toPage(box.x + box.width / 2, box.y + box.height / 2);
  const sx = node.width > 0 ? box.width / node.width : 1;
  const sy = node.height > 0 ? box.height / node.height : 1;
  const fields: Record<string, unknown> = { x: centre.x - box.width / 2, y: centre.y - box.height / 2, width: box.width, height: box.height, ...scaledPoints(node, sx, sy) };
  // Text keeps its height from its lines; the handle sets its fixed width.
  if (node.kind === "text") fields.boxWidth = box.width;
  return freezeDeep({ ...node, ...fields } as CanvasNode);
}

/** The size in pixels of a picture. */
export interface PictureSize {
  readonly width: number;
  readonly height: number;
}

/**
 * An image resized with Ctrl/⌘: its box takes `box` (in its own frame) while the picture keeps its
 * place and scale on the page, so what changes is the part of the picture shown (`crop`, in the
 * picture's pixels). The box is held within the picture; showing all of it leaves no crop.
 */
export function croppedImage(node: CanvasNode, frame: HandleFrame, box: Rect, picture: PictureSize): CanvasNode {
  const source = imageSourceRect(node, picture.width, picture.height);
  if (!(node.width > 0 && node.height > 0 && source.width > 0 && source.height > 0)) return node;
  // Picture pixels per document unit on each axis, which the crop keeps.
  const sx = source.width / node.width;
  const sy = source.height / node.height;
  const x0 = Math.max(0, source.x + box.x * sx);
  const y0 = Math.max(0, source.y + box.y * sy);
  const x1 = Math.min(picture.width, source.x + (box.x + box.width) * sx);
  const y1 = Math.min(picture.height, source.y + (box.y + box.height) * sy);
  if (!(x1 > x0 && y1 > y0)) return node;
  const held = { x: (x0 - source.x) / sx, y: (y0 - source.y) / sy, width: (x1 - x0) / sx, height: (y1 - y0) / sy };
  const { crop: _earlier, ...placed } = resizedNode(node, frame, held);
  const whole = x0 === 0 && y0 === 0 && x1 === picture.width && y1 === picture.height;
  return freezeDeep((whole ? placed : { ...placed, crop: { x: x0, y: y0, width: x1 - x0, height: y1 - y0 } }) as CanvasNode);
}

/** A node of a multi-resize: its centre keeps its place within the group box, its size scales with the box (at least 1). */
export function scaledIntoBox(node: CanvasNode, from: Rect, to: Rect): CanvasNode {
  const sx = from.width > 0 ? to.width / from.width : 1;
  const sy = from.height > 0 ? to.height / from.height : 1;
  const cx = to.x + (node.x + node.width / 2 - from.x) * sx;
  const cy = to.y + (node.y + node.height / 2 - from.y) * sy;
  const width = Math.max(MIN_SCALED_SIZE, node.width * sx);
  const height = Math.max(MIN_SCALED_SIZE, node.height * sy);
  // Most kinds change only their box, written as a literal: thousands scale per pointer move.
  if (node.kind !== "path" && node.kind !== "text") return freezeDeep({ ...node, x: cx - width / 2, y: cy - height / 2, width, height });
  const fields: Record<string, unknown> = { x: cx - width / 2, y: cy - height / 2, width, height, ...scaledPoints(node, width / (node.width || 1), height / (node.height || 1)) };
  if (node.kind === "text") {
    if (isFiniteNumber(node.boxWidth) && node.boxWidth > 0) fields.boxWidth = width;
    else if (isFiniteNumber(node.fontSize)) fields.fontSize = Math.max(MIN_SCALED_FONT, node.fontSize * sy);
  }
  return freezeDeep({ ...node, ...fields } as CanvasNode);
}

export class ResizeGesture implements ToolGesture {
  readonly kind = "resize";
  private readonly session: TransformSession;
  private readonly frame: HandleFrame;
  private readonly startLocal: Point;
  private readonly single: CanvasNode | null;
  private readonly groupBox: Rect;
  private snapped = false;
  /** The nodes snapped to, read from the index as the press found it (they do not move; the resized ones are left out). */
  private readonly neighbours: SnapNeighbours;

  constructor(
    private readonly host: GestureHost,
    start: PointerInput,
    /** The nodes that change: one node, or a multi-selection with every descendant. */
    private readonly ids: ReadonlySet<string>,
    /** The node resized on its own, or null for a multi-resize over the group box. */
    single: CanvasNode | null,
    private readonly handle: ResizeHandle,
  ) {
    this.session = new TransformSession(host);
    this.single = single;
    this.groupBox = unionBounds(this.session.base, ids);
    this.frame = single && !isPlainGroup(single) ? nodeFrame(single) : boxFrame(this.groupBox);
    const p = host.toDocPoint(start.clientX, start.clientY);
    this.startLocal = this.frame.toLocal(p.x, p.y);
    this.neighbours = new SnapNeighbours(host.engine.getSpatialIndex(), ids);
  }

  move(input: PointerInput): void {
    const p = this.host.toDocPoint(input.clientX, input.clientY);
    const local = this.frame.toLocal(p.x, p.y);
    const lockRatio = this.single?.lockRatio === true;
    const modifiers = { fromCentre: input.altKey, keepRatio: input.shiftKey || lockRatio };
    let box = resizedLocalBox(this.frame.width, this.frame.height, this.handle, local.x - this.startLocal.x, local.y - this.startLocal.y, modifiers);
    box = this.snappedBox(box, input, modifiers.keepRatio);
    const base = this.session.base;
    let nodes: CanvasNode[];
    if (this.single && !isPlainGroup(this.single)) {
      const single = this.single;
      const picture = single.kind === "image" && (input.ctrlKey || input.metaKey) ? (this.host.pictureSize?.(single) ?? null) : null;
      const resized = picture ? croppedImage(single, this.frame, box, picture) : resizedNode(single, this.frame, box);
      // A frame places what it holds by their constraints, as every resize of a container does.
      const inside = isFrameNode(single) ? resizeContainerPatches(base, single.id, single, resized) : null;
      nodes = base.nodes.map((n) => {
        if (n.id === single.id) return resized;
        const patch = inside?.get(n.id);
        return patch ? freezeDeep({ ...n, ...patch }) : n;
      });
    } else {
      const to = { x: this.groupBox.x + box.x, y: this.groupBox.y + box.y, width: box.width, height: box.height };
      nodes = base.nodes.map((n) => (this.ids.has(n.id) ? scaledIntoBox(n, this.groupBox, to) : n));
    }
    this.session.preview(freezeDeep({ ...base, nodes }));
  }

  /** The moving edges snap to neighbours and guides, unless the box is turned or Ctrl/⌘ is held; a ratio-kept box is left as it is. */
  private snappedBox(box: Rect, input: PointerInput, keepRatio: boolean): Rect {
    if (keepRatio || !isAxisAligned(this.frame)) return box;
    const origin = this.frame.toPage(0, 0);
    const engine = this.host.engine;
    const snap = snapBox({
      rect: { x: origin.x + box.x, y: origin.y + box.y, width: box.width, height: box.height },
      zoom: this.host.zoom(),
      doc: this.session.base,
      movingIds: this.ids,
      activeSnap: this.snapped,
      guides: this.host.snapToGuides(),
      grid: engine.getGrid(),
      options: { grid: engine.getGrid().enabled },
      modifiers: { ctrlKey: input.ctrlKey, metaKey: input.metaKey },
      snappingEnabled: engine.getSnappingEnabled(),
      handle: this.handle,
      findNeighbours: (r) => this.neighbours.near(r, { x: origin.x + box.x, y: origin.y + box.y, width: box.width, height: box.height }),
    });
    this.snapped = snap.snapped;
    this.host.showSnapGuides(snap.guides);
    if (!(snap.width >= MIN_RESIZE_SIZE && snap.height >= MIN_RESIZE_SIZE)) return box;
    return { x: snap.x - origin.x, y: snap.y - origin.y, width: snap.width, height: snap.height };
  }

  end(): void {
    this.host.showSnapGuides([]);
    this.session.finish();
  }

  cancel(): void {
    this.host.showSnapGuides([]);
    this.session.cancel();
  }
}

const isPlainGroup = (node: CanvasNode) => node.kind === "group" && !isFrameNode(node);

/** Whether the frame maps its axes onto the page's unchanged (no turn, shear or mirror). */
function isAxisAligned(frame: HandleFrame): boolean {
  const o = frame.toPage(0, 0);
  const x = frame.toPage(1, 0);
  const y = frame.toPage(0, 1);
  return Math.abs(x.x - o.x - 1) < 1e-9 && Math.abs(x.y - o.y) < 1e-9 && Math.abs(y.x - o.x) < 1e-9 && Math.abs(y.y - o.y - 1) < 1e-9;
}
