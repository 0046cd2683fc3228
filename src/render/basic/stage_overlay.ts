import type { Grid } from "../../canvas/editor/viewport/grid";
import { isometricColumnSpacing, isometricRowSpacing } from "../../canvas/editor/viewport/grid";
import type { Guide } from "../../canvas/editor/viewport/guides";
import { RULER_THICKNESS, rulerTicks } from "../../canvas/editor/viewport/rulers";
import type { SnapGuide } from "../../canvas/editor/viewport/snapping";
import {
  boxFrame,
  CORNERS,
  cornerRadiusHandlePoint,
  handlePoint,
  hasCornerRadiusHandles,
  nodeFrame,
  RESIZE_HANDLES,
  rotationGripPoint,
} from "../../canvas/editor/tools/transform_handles";
import { isFrameNode } from "../../canvas/queries";
import { lineEndsOnPage } from "../../canvas/editor/tools/endpoint_gesture";
import type { Point, Rect } from "../../canvas/cubic_bounds";
import { isTransformed, localToPage, nodesPageBounds } from "../../canvas/node_geometry";
import type { CanvasNode } from "../../canvas/nodes";
import type { Camera } from "../../canvas/pages";
import type { PaintTarget } from "./basic_painter";

// What the stage draws over the page: the layout grid, guides, snap lines,
// the selection with its handles, the marquee, and the rulers along the top
// and left edges.

export interface OverlayOptions {
  camera: Camera;
  grid: Grid | null;
  guides: readonly Guide[];
  snapGuides: readonly SnapGuide[];
  rulersShown: boolean;
  /** The guide being dragged, shown with a badge of its position. */
  draggedGuide?: Guide | null;
  /** The selected nodes, outlined as drawn (turned, sheared), with handles on their union box. */
  selection?: readonly CanvasNode[];
  /** The marquee being dragged, in document units. */
  marquee?: Rect | null;
  /** Ruler and grid colours of the interface's theme; the dark ones by default. */
  palette?: OverlayPalette;
}

export interface OverlayPalette {
  rulerBackground: string;
  rulerInk: string;
  grid: string;
}

const GUIDE_COLOR = "#ff3b6b";
const SNAP_COLOR = "#ff4fd8";
const DARK_PALETTE: OverlayPalette = { rulerBackground: "#1f1f1f", rulerInk: "rgba(255, 255, 255, 0.55)", grid: "rgba(255, 255, 255, 0.08)" };
// Every selection line is drawn twice, a wide dark halo under a narrow light
// core, so it stands out on white, black and the accent colour alike.
const SELECTION_HALO = "rgba(0, 0, 0, 0.75)";
const SELECTION_CORE = "#ffffff";
const SELECTION_ACCENT = "#0a84ff";
const HANDLE_SIZE = 8;
/** Above this many selected nodes, each outline is one thin line. */
const MANY_SELECTED = 200;
const OUTLINES_PER_PATH = 64;
const MARQUEE_FILL = "rgba(10, 132, 255, 0.12)";
/** Grid lines closer than this on screen are not drawn. */
const MIN_GRID_SPACING = 4;

const screenX = (camera: Camera, x: number) => x * camera.zoom + camera.panX;
const screenY = (camera: Camera, y: number) => y * camera.zoom + camera.panY;

function paintGrid(ctx: CanvasRenderingContext2D, grid: Grid, camera: Camera, width: number, height: number, palette: OverlayPalette): void {
  ctx.strokeStyle = palette.grid;
  ctx.lineWidth = 1;
  ctx.beginPath();
  if (grid.type === "isometric") {
    const dx = isometricColumnSpacing(grid.size) * camera.zoom;
    const dy = isometricRowSpacing(grid.size) * camera.zoom;
    if (dx < MIN_GRID_SPACING || dy < MIN_GRID_SPACING) return;
    const firstRow = Math.floor(-camera.panY / dy);
    for (let row = firstRow; row * dy + camera.panY <= height; row++) {
      const y = row * dy + camera.panY;
      const shift = row % 2 === 0 ? 0 : dx / 2;
      for (let x = ((camera.panX + shift) % dx) - dx; x <= width; x += dx) ctx.rect(x - 0.75, y - 0.75, 1.5, 1.5);
    }
    ctx.stroke();
    return;
  }
  const step = grid.size * camera.zoom;
  if (step < MIN_GRID_SPACING) return;
  for (let x = (camera.panX % step) - step; x <= width; x += step) {
    ctx.moveTo(Math.round(x) + 0.5, 0);
    ctx.lineTo(Math.round(x) + 0.5, height);
  }
  for (let y = (camera.panY % step) - step; y <= height; y += step) {
    ctx.moveTo(0, Math.round(y) + 0.5);
    ctx.lineTo(width, Math.round(y) + 0.5);
  }
  ctx.stroke();
}

function paintGuides(ctx: CanvasRenderingContext2D, guides: readonly Guide[], camera: Camera, width: number, height: number): void {
  ctx.strokeStyle = GUIDE_COLOR;
  ctx.lineWidth = 1;
  ctx.beginPath();
  for (const guide of guides) {
    if (guide.type === "v") {
      const x = Math.round(screenX(camera, guide.pos)) + 0.5;
      ctx.moveTo(x, 0);
      ctx.lineTo(x, height);
    } else {
      const y = Math.round(screenY(camera, guide.pos)) + 0.5;
      ctx.moveTo(0, y);
      ctx.lineTo(width, y);
    }
  }
  ctx.stroke();
}

function paintSnapGuides(ctx: CanvasRenderingContext2D, guides: readonly SnapGuide[], camera: Camera, width: number, height: number): void {
  ctx.strokeStyle = SNAP_COLOR;
  ctx.fillStyle = SNAP_COLOR;
  ctx.lineWidth = 1;
  ctx.font = "10px sans-serif";
  ctx.textBaseline = "bottom";
  for (const guide of guides) {
    ctx.beginPath();
    if (guide.type === "v") {
      const x = Math.round(screenX(camera, guide.pos)) + 0.5;
      ctx.moveTo(x, guide.startY === undefined ? 0 : screenY(camera, guide.startY));
      ctx.lineTo(x, guide.endY === undefined ? height : screenY(camera, guide.endY));
    } else if (guide.type === "h") {
      const y = Math.round(screenY(camera, guide.pos)) + 0.5;
      ctx.moveTo(guide.startX === undefined ? 0 : screenX(camera, guide.startX), y);
      ctx.lineTo(guide.endX === undefined ? width : screenX(camera, guide.endX), y);
    } else if (guide.type === "gap_h") {
      const y = screenY(camera, guide.y);
      ctx.moveTo(screenX(camera, guide.x1), y);
      ctx.lineTo(screenX(camera, guide.x2), y);
      ctx.fillText(guide.label, screenX(camera, guide.pos) - ctx.measureText(guide.label).width / 2, y - 2);
    } else if (guide.type === "gap_v") {
      const x = screenX(camera, guide.x);
      ctx.moveTo(x, screenY(camera, guide.y1));
      ctx.lineTo(x, screenY(camera, guide.y2));
      ctx.fillText(guide.label, x + 3, screenY(camera, guide.pos));
    }
    ctx.stroke();
  }
}

const toScreen = (camera: Camera, p: Point): Point => ({ x: screenX(camera, p.x), y: screenY(camera, p.y) });

/** Strokes the current path as a dark halo, then a light core with an accent dash. */
function strokeTwoTone(ctx: CanvasRenderingContext2D): void {
  ctx.setLineDash([]);
  ctx.strokeStyle = SELECTION_HALO;
  ctx.lineWidth = 4;
  ctx.stroke();
  ctx.strokeStyle = SELECTION_CORE;
  ctx.lineWidth = 2;
  ctx.stroke();
  ctx.strokeStyle = SELECTION_ACCENT;
  ctx.setLineDash([4, 4]);
  ctx.stroke();
  ctx.setLineDash([]);
}

function paintHandle(ctx: CanvasRenderingContext2D, x: number, y: number): void {
  const half = HANDLE_SIZE / 2;
  ctx.lineWidth = 1.5;
  ctx.fillStyle = SELECTION_HALO;
  ctx.fillRect(x - half - 1, y - half - 1, HANDLE_SIZE + 2, HANDLE_SIZE + 2);
  ctx.fillStyle = SELECTION_CORE;
  ctx.fillRect(x - half, y - half, HANDLE_SIZE, HANDLE_SIZE);
  ctx.strokeStyle = SELECTION_ACCENT;
  ctx.strokeRect(x - half + 1.5, y - half + 1.5, HANDLE_SIZE - 3, HANDLE_SIZE - 3);
}

function paintRadiusHandle(ctx: CanvasRenderingContext2D, x: number, y: number): void {
  ctx.beginPath();
  ctx.arc(x, y, 4, 0, Math.PI * 2);
  ctx.fillStyle = SELECTION_CORE;
  ctx.fill();
  ctx.lineWidth = 1.5;
  ctx.strokeStyle = SELECTION_ACCENT;
  ctx.stroke();
}

/** How far past the stage an outline may lie and still touch it: half the widest selection line, with room to spare. */
const OUTLINE_REACH = 4;

/**
 * Traces the outlines of some nodes that reach the stage: a plain rectangle
 * for an unturned box (far cheaper for the rasteriser), else its four
 * corners. An outline wholly off the stage would colour no pixel; a large
 * selection seen up close is mostly such outlines.
 */
function traceOutlines(ctx: CanvasRenderingContext2D, nodes: readonly CanvasNode[], from: number, to: number, camera: Camera, stageWidth: number, stageHeight: number): void {
  const minX = -OUTLINE_REACH;
  const minY = -OUTLINE_REACH;
  const maxX = stageWidth + OUTLINE_REACH;
  const maxY = stageHeight + OUTLINE_REACH;
  ctx.beginPath();
  for (let i = from; i < to; i++) {
    const node = nodes[i]!;
    const { width: w, height: h } = node;
    if (!isTransformed(node)) {
      const x = screenX(camera, node.x);
      const y = screenY(camera, node.y);
      const sw = w * camera.zoom;
      const sh = h * camera.zoom;
      if (Math.max(x, x + sw) < minX || Math.min(x, x + sw) > maxX || Math.max(y, y + sh) < minY || Math.min(y, y + sh) > maxY) continue;
      ctx.rect(x, y, sw, sh);
      continue;
    }
    const a = localToPage(node, 0, 0);
    const b = localToPage(node, w, 0);
    const c = localToPage(node, w, h);
    const d = localToPage(node, 0, h);
    const ax = screenX(camera, a.x);
    const ay = screenY(camera, a.y);
    const bx = screenX(camera, b.x);
    const by = screenY(camera, b.y);
    const cx = screenX(camera, c.x);
    const cy = screenY(camera, c.y);
    const dx = screenX(camera, d.x);
    const dy = screenY(camera, d.y);
    if (Math.max(ax, bx, cx, dx) < minX || Math.min(ax, bx, cx, dx) > maxX || Math.max(ay, by, cy, dy) < minY || Math.min(ay, by, cy, dy) > maxY) continue;
    ctx.moveTo(ax, ay);
    ctx.lineTo(bx, by);
    ctx.lineTo(cx, cy);
    ctx.lineTo(dx, dy);
    ctx.closePath();
  }
}

function paintSelection(ctx: CanvasRenderingContext2D, nodes: readonly CanvasNode[], camera: Camera, stageWidth: number, stageHeight: number): void {
  if (nodes.length === 0) return;
  // Paths of a few dozen outlines each: one path of thousands of contours costs the rasteriser hundreds of times more.
  for (let at = 0; at < nodes.length; at += OUTLINES_PER_PATH) {
    traceOutlines(ctx, nodes, at, Math.min(nodes.length, at + OUTLINES_PER_PATH), camera, stageWidth, stageHeight);
    if (nodes.length > MANY_SELECTED) {
      // Hundreds of outlines: one thin line each; the shared box below keeps the two tones.
      ctx.setLineDash([]);
      ctx.strokeStyle = SELECTION_ACCENT;
      ctx.lineWidth = 1;
      ctx.stroke();
    } else strokeTwoTone(ctx);
  }
  // One node carries its handles on its own turned box; several share their union box, found once.
  const single = nodes.length === 1 ? nodes[0]! : null;
  const box = single ? null : nodesPageBounds(nodes);
  if (box && nodes.length > MANY_SELECTED) {
    ctx.beginPath();
    ctx.rect(screenX(camera, box.x), screenY(camera, box.y), box.width * camera.zoom, box.height * camera.zoom);
    strokeTwoTone(ctx);
  }
  const frame = single ? nodeFrame(single) : boxFrame(box!);
  const ends = single ? lineEndsOnPage(single) : null;
  if (ends) {
    for (const end of ends) {
      const p = toScreen(camera, end);
      paintHandle(ctx, p.x, p.y);
    }
    return;
  }
  if (!(single && isFrameNode(single))) {
    // The rotation grip, joined to the middle of the top edge.
    const top = toScreen(camera, handlePoint(frame, "n"));
    const grip = toScreen(camera, rotationGripPoint(frame, camera.zoom));
    ctx.beginPath();
    ctx.moveTo(top.x, top.y);
    ctx.lineTo(grip.x, grip.y);
    strokeTwoTone(ctx);
    paintRadiusHandle(ctx, grip.x, grip.y);
  }
  for (const handle of RESIZE_HANDLES) {
    const p = toScreen(camera, handlePoint(frame, handle));
    paintHandle(ctx, p.x, p.y);
  }
  if (single && hasCornerRadiusHandles(single, camera.zoom)) {
    for (const corner of CORNERS) {
      const p = toScreen(camera, cornerRadiusHandlePoint(single, corner, camera.zoom));
      paintRadiusHandle(ctx, p.x, p.y);
    }
  }
}

function paintMarquee(ctx: CanvasRenderingContext2D, rect: Rect, camera: Camera): void {
  const x = screenX(camera, rect.x);
  const y = screenY(camera, rect.y);
  const w = rect.width * camera.zoom;
  const h = rect.height * camera.zoom;
  ctx.fillStyle = MARQUEE_FILL;
  ctx.fillRect(x, y, w, h);
  ctx.beginPath();
  ctx.rect(x, y, w, h);
  strokeTwoTone(ctx);
}

function paintRulers(ctx: CanvasRenderingContext2D, camera: Camera, width: number, height: number, palette: OverlayPalette): void {
  ctx.fillStyle = palette.rulerBackground;
  ctx.fillRect(0, 0, width, RULER_THICKNESS);
  ctx.fillRect(0, 0, RULER_THICKNESS, height);
  ctx.strokeStyle = palette.rulerInk;
  ctx.fillStyle = palette.rulerInk;
  ctx.lineWidth = 1;
  ctx.font = "9px sans-serif";
  ctx.textBaseline = "top";
  ctx.beginPath();
  for (const tick of rulerTicks(camera.zoom, camera.panX, width)) {
    if (tick.offset < RULER_THICKNESS) continue;
    const x = Math.round(tick.offset) + 0.5;
    ctx.moveTo(x, RULER_THICKNESS);
    ctx.lineTo(x, RULER_THICKNESS - tick.length);
    if (tick.label) ctx.fillText(tick.label, x + 2, 2);
  }
  for (const tick of rulerTicks(camera.zoom, camera.panY, height)) {
    if (tick.offset < RULER_THICKNESS) continue;
    const y = Math.round(tick.offset) + 0.5;
    ctx.moveTo(RULER_THICKNESS, y);
    ctx.lineTo(RULER_THICKNESS - tick.length, y);
    if (tick.label) {
      ctx.save();
      ctx.translate(2, y - 2);
      ctx.rotate(-Math.PI / 2);
      ctx.fillText(tick.label, 0, 0);
      ctx.restore();
    }
  }
  ctx.stroke();
  ctx.fillStyle = palette.rulerBackground;
  ctx.fillRect(0, 0, RULER_THICKNESS, RULER_THICKNESS);
}

function paintBadge(ctx: CanvasRenderingContext2D, guide: Guide, camera: Camera): void {
  const text = String(Math.round(guide.pos));
  ctx.font = "11px sans-serif";
  ctx.textBaseline = "middle";
  const w = ctx.measureText(text).width + 8;
  const x = guide.type === "v" ? screenX(camera, guide.pos) + 6 : RULER_THICKNESS + 6;
  const y = guide.type === "h" ? screenY(camera, guide.pos) - 16 : RULER_THICKNESS + 6;
  ctx.fillStyle = GUIDE_COLOR;
  ctx.fillRect(x, y, w, 16);
  ctx.fillStyle = "#ffffff";
  ctx.fillText(text, x + 4, y + 8);
}

export function paintOverlay(target: PaintTarget, options: OverlayOptions): void {
  const { context: ctx, cssWidth: width, cssHeight: height, devicePixelRatio: dpr } = target;
  const { camera } = options;
  ctx.save();
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.globalAlpha = 1;
  const palette = options.palette ?? DARK_PALETTE;
  // The grid, the selection, the marquee, then guides and snap lines over them; the rulers frame it all.
  if (options.grid?.visible) paintGrid(ctx, options.grid, camera, width, height, palette);
  paintSelection(ctx, options.selection ?? [], camera, width, height);
  if (options.marquee) paintMarquee(ctx, options.marquee, camera);
  paintGuides(ctx, options.guides, camera, width, height);
  paintSnapGuides(ctx, options.snapGuides, camera, width, height);
  if (options.rulersShown) paintRulers(ctx, camera, width, height, palette);
  if (options.draggedGuide) paintBadge(ctx, options.draggedGuide, camera);
  ctx.restore();
}
