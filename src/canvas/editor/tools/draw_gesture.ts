import type { Point, Rect } from "../../cubic_bounds";
import { freezeDeep } from "../../immutability";
import { nodePageBounds } from "../../node_geometry";
import { dozazeEllipseNode, dozazeGroupNode, dozazePathNode, dozazeRectNode, type CanvasDocument, type CanvasNode } from "../../nodes";
import { isFrameNode, isSectionNode } from "../../queries";
import { DEFAULT_POLYGON_SIDES, DEFAULT_STAR_INNER_RATIO, DEFAULT_STAR_SPIKES, fitPointsToBox, unitPolygonPoints } from "../../shape_outlines";
import { isCanvasSelectable } from "../selection/click_units";
import { nodeHitsPoint } from "../selection/point_hit";
import { snapBox } from "../viewport/snapping";
import type { GestureHost, PointerInput, ToolGesture } from "./gesture";
import { DEFAULT_TOOL_OPTIONS, lineStyleOf, shapeStyleOf, type ToolOptions } from "./tool_options";

// Drawing a frame, rectangle, ellipse or line: the press places the node, the
// drag sizes it (Shift square or 45° steps, Alt from the centre), and the
// release either discards a node too small to see, putting the document and
// the selection back, or selects it, commits one "draw" entry and returns to
// the select tool.

export type DrawnShapeTool = "frame" | "section" | "rect" | "ellipse" | "polygon" | "star";
export type DrawnLineTool = "line" | "arrow";

/** Shapes smaller than this on either side, and lines shorter, are discarded. */
export const MIN_DRAWN_SIZE = 4;
/** The fill a shape made outside a drawing gesture starts with: the tool options' first colour. */
export const DRAWING_COLOUR = DEFAULT_TOOL_OPTIONS.colour;
export const FRAME_FILL = "#FFFFFF";
const SECTION_FILL = "#3A3A3A";
const DRAW_ACTION = "editor.pointer.draw";

export interface DrawModifiers {
  /** Shift: a square box, or a line in 45° steps. */
  readonly constrain: boolean;
  /** Alt: the press point is the centre. */
  readonly fromCentre: boolean;
}

const modifiersOf = (input: PointerInput): DrawModifiers => ({ constrain: input.shiftKey, fromCentre: input.altKey });

/** The box dragged from `start` to `current`. */
export function drawnBox(start: Point, current: Point, { constrain, fromCentre }: DrawModifiers): Rect {
  let dx = current.x - start.x;
  let dy = current.y - start.y;
  if (constrain) {
    const side = Math.max(Math.abs(dx), Math.abs(dy));
    dx = (dx < 0 ? -1 : 1) * side;
    dy = (dy < 0 ? -1 : 1) * side;
  }
  if (fromCentre) return { x: start.x - Math.abs(dx), y: start.y - Math.abs(dy), width: 2 * Math.abs(dx), height: 2 * Math.abs(dy) };
  return { x: Math.min(start.x, start.x + dx), y: Math.min(start.y, start.y + dy), width: Math.abs(dx), height: Math.abs(dy) };
}

/** The ends of the line dragged from `start` to `current`. */
export function drawnLine(start: Point, current: Point, { constrain, fromCentre }: DrawModifiers): [Point, Point] {
  let dx = current.x - start.x;
  let dy = current.y - start.y;
  if (constrain) {
    const length = Math.hypot(dx, dy);
    const angle = Math.round(Math.atan2(dy, dx) / (Math.PI / 4)) * (Math.PI / 4);
    dx = Math.round(length * Math.cos(angle) * 1e9) / 1e9;
    dy = Math.round(length * Math.sin(angle) * 1e9) / 1e9;
  }
  return fromCentre ? [{ x: start.x - dx, y: start.y - dy }, { x: start.x + dx, y: start.y + dy }] : [start, { x: start.x + dx, y: start.y + dy }];
}

/** A polygon or star path whose points fill the box (at least 1 × 1 while the drag starts). */
function drawnPolygon(kind: "polygon" | "star", box: Rect): CanvasNode {
  const sized = { ...box, width: Math.max(1, box.width), height: Math.max(1, box.height) };
  const unit = unitPolygonPoints({ polyKind: kind });
  const points = fitPointsToBox(unit, sized).map((p) => [p.x, p.y]);
  const node = dozazePathNode(points, DRAWING_COLOUR, 0, 1, { poly: true, polyKind: kind, closed: true, fill: DRAWING_COLOUR, ...(kind === "star" ? { spikes: DEFAULT_STAR_SPIKES, innerRatio: DEFAULT_STAR_INNER_RATIO } : { sides: DEFAULT_POLYGON_SIDES }) });
  return freezeDeep({ ...node, ...box, baseWidth: sized.width, baseHeight: sized.height });
}

/** A new node of the tool filling the box. */
export function drawnShape(tool: DrawnShapeTool, box: Rect): CanvasNode {
  switch (tool) {
    case "ellipse": return dozazeEllipseNode(box.x, box.y, box.width, box.height, DRAWING_COLOUR);
    case "rect": return dozazeRectNode(box.x, box.y, box.width, box.height, DRAWING_COLOUR);
    case "polygon": case "star": return drawnPolygon(tool, box);
    case "section": return { ...dozazeGroupNode(box.x, box.y, box.width, box.height), name: "Section", section: true, isSection: true, containerType: "section", fill: SECTION_FILL };
    case "frame": return { ...dozazeGroupNode(box.x, box.y, box.width, box.height), frame: true, isFrame: true, containerType: "frame", fill: FRAME_FILL };
  }
}

/** The topmost visible, unlocked frame whose shape holds a page point. */
export function frameAt(doc: CanvasDocument, point: Point): CanvasNode | null {
  for (let i = doc.nodes.length - 1; i >= 0; i--) {
    const node = doc.nodes[i]!;
    if (isFrameNode(node) && isCanvasSelectable(doc, node) && nodeHitsPoint(node, point)) return node;
  }
  return null;
}

const centreOf = (node: CanvasNode): Point => {
  const b = nodePageBounds(node);
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
};

/**
 * The document with a new frame placed: inside the frame under the press,
 * adopting its new siblings that are visible, unlocked, not regions, no
 * larger than it and centred inside it. The frame goes just below the first
 * node it adopts, so it is painted under its contents.
 */
export function withPlacedFrame(doc: CanvasDocument, frame: CanvasNode, press: Point): CanvasDocument {
  const parentId = frameAt(doc, press)?.id ?? null;
  const placed = freezeDeep({ ...frame, parentId });
  const area = frame.width * frame.height;
  const box = nodePageBounds(placed);
  const adopted = new Set(
    doc.nodes
      .filter((n) => (n.parentId ?? null) === parentId && n.kind !== "region" && n.locked !== true && isCanvasSelectable(doc, n) && n.width * n.height <= area)
      .filter((n) => {
        const c = centreOf(n);
        return c.x >= box.x && c.x <= box.x + box.width && c.y >= box.y && c.y <= box.y + box.height;
      })
      .map((n) => n.id),
  );
  const nodes: CanvasNode[] = [];
  for (const node of doc.nodes) {
    if (adopted.has(node.id)) {
      if (!nodes.includes(placed)) nodes.push(placed);
      nodes.push(freezeDeep({ ...node, parentId: placed.id }));
    } else nodes.push(node);
  }
  if (!nodes.includes(placed)) nodes.push(placed);
  return freezeDeep({ ...doc, nodes });
}

/** The document with a new shape or line on top, inside the frame under the press. */
export function withShapeInFrame(doc: CanvasDocument, node: CanvasNode, press: Point): CanvasDocument {
  const parentId = frameAt(doc, press)?.id ?? null;
  return freezeDeep({ ...doc, nodes: [...doc.nodes, freezeDeep({ ...node, parentId })] });
}

/** What a drawing tool makes from the drag so far, and when it is too small to keep. */
interface DrawnKind {
  nodeFor(start: Point, current: Point, modifiers: DrawModifiers): CanvasNode;
  isTooSmall(node: CanvasNode, start: Point, current: Point, modifiers: DrawModifiers): boolean;
}

const shapeKind = (tool: DrawnShapeTool, options: ToolOptions): DrawnKind => ({
  nodeFor: (start, current, modifiers) => {
    const node = drawnShape(tool, drawnBox(start, current, modifiers));
    // Frames and sections keep their own look; shapes take the tool options'.
    return tool === "frame" || tool === "section" ? node : freezeDeep({ ...node, ...shapeStyleOf(options) });
  },
  isTooSmall: (node) => node.width < MIN_DRAWN_SIZE || node.height < MIN_DRAWN_SIZE,
});

const lineKind = (tool: DrawnLineTool, options: ToolOptions): DrawnKind => ({
  nodeFor: (start, current, modifiers) => {
    const [a, b] = drawnLine(start, current, modifiers);
    const node = dozazePathNode([[a.x, a.y], [b.x, b.y]], options.colour, options.penStrokeWidth, 1, { line: true });
    return freezeDeep({ ...node, ...lineStyleOf(options, tool === "arrow") });
  },
  isTooSmall: (_node, start, current, modifiers) => {
    const [a, b] = drawnLine(start, current, modifiers);
    return Math.hypot(b.x - a.x, b.y - a.y) < MIN_DRAWN_SIZE;
  },
});

export class DrawGesture implements ToolGesture {
  readonly kind: "draw" | "line";
  private readonly drawn: DrawnKind;
  private readonly snapsCorner: boolean;
  private readonly baseDoc: CanvasDocument;
  private readonly baseSelection: readonly string[];
  private readonly baseGroup: string | null;
  private readonly start: Point;
  private current: Point;
  private placed: CanvasNode | null = null;

  constructor(
    private readonly host: GestureHost,
    input: PointerInput,
    tool: DrawnShapeTool | DrawnLineTool,
  ) {
    this.kind = tool === "line" || tool === "arrow" ? "line" : "draw";
    const options = host.toolOptions();
    this.snapsCorner = tool === "frame" || tool === "section";
    this.drawn = tool === "line" || tool === "arrow" ? lineKind(tool, options) : shapeKind(tool, options);
    const engine = host.engine;
    this.baseDoc = engine.getDocument();
    this.baseSelection = [...engine.getSelectedIds()];
    this.baseGroup = engine.getSelectedGroupId();
    this.start = this.gridPoint(host.toDocPoint(input.clientX, input.clientY));
    this.current = this.start;
    this.place(modifiersOf(input));
  }

  /** A point on the grid when snap to grid is on. */
  private gridPoint(point: Point): Point {
    const grid = this.host.engine.getGrid();
    if (!grid.enabled || !(grid.size > 0)) return point;
    return { x: Math.round(point.x / grid.size) * grid.size, y: Math.round(point.y / grid.size) * grid.size };
  }

  /** Shows the node for the drag so far, under the id the press gave it. */
  private place(modifiers: DrawModifiers): void {
    const made = this.drawn.nodeFor(this.start, this.current, modifiers);
    const node = freezeDeep({ ...made, id: this.placed?.id ?? made.id });
    this.placed = node;
    this.host.engine.setDoc(freezeDeep({ ...this.baseDoc, nodes: [...this.baseDoc.nodes, node] }), { preview: true });
  }

  move(input: PointerInput): void {
    this.current = this.gridPoint(this.host.toDocPoint(input.clientX, input.clientY));
    if (this.snapsCorner) this.current = this.snappedCorner(input);
    this.place(modifiersOf(input));
  }

  /** Frames and sections snap the corner being dragged to neighbours and guides (not from the centre, nor with Ctrl/⌘). */
  private snappedCorner(input: PointerInput): Point {
    if (input.altKey) return this.current;
    const box = drawnBox(this.start, this.current, modifiersOf(input));
    const handle = `${this.current.y >= this.start.y ? "s" : "n"}${this.current.x >= this.start.x ? "e" : "w"}`;
    const engine = this.host.engine;
    const snap = snapBox({
      rect: box,
      zoom: this.host.zoom(),
      doc: this.baseDoc,
      movingIds: new Set<string>(),
      guides: this.host.snapToGuides(),
      grid: engine.getGrid(),
      options: { grid: engine.getGrid().enabled },
      modifiers: { ctrlKey: input.ctrlKey, metaKey: input.metaKey },
      snappingEnabled: engine.getSnappingEnabled(),
      handle,
      findNeighbours: (r) => engine.getSpatialIndex().search({ minX: r.x, minY: r.y, maxX: r.x + r.width, maxY: r.y + r.height }).map((item) => item.node),
    });
    this.host.showSnapGuides(snap.guides);
    return { x: handle.endsWith("e") ? snap.x + snap.width : snap.x, y: handle.startsWith("s") ? snap.y + snap.height : snap.y };
  }

  end(input: PointerInput): void {
    this.move(input);
    this.host.showSnapGuides([]);
    const engine = this.host.engine;
    const placed = this.placed!;
    if (this.drawn.isTooSmall(placed, this.start, this.current, modifiersOf(input))) {
      this.cancel();
      return;
    }
    // A frame takes its place among its new siblings; any other shape goes into the frame under the press.
    const doc = this.kind === "draw" && (isFrameNode(placed) || isSectionNode(placed)) ? withPlacedFrame(this.baseDoc, placed, this.start) : withShapeInFrame(this.baseDoc, placed, this.start);
    engine.runAction(DRAW_ACTION, () => {
      engine.setDoc(doc, { commit: false });
      // The new node's selection belongs to the draw entry; the entry before keeps what was selected.
      engine.mute(() => engine.selectExactly([placed.id]));
      engine.commit();
    });
    engine.setTool("select");
  }

  cancel(): void {
    this.host.showSnapGuides([]);
    const engine = this.host.engine;
    engine.setDoc(this.baseDoc, { commit: false });
    engine.mute(() => {
      if (this.baseGroup) engine.selectGroup(this.baseGroup);
      else engine.selectExactly(this.baseSelection);
    });
    this.host.requestPaint();
  }
}
