import type { Camera, Rect } from "../../pages";
import { clampZoom } from "../store/workspace_camera";

// The camera that maps document units to stage pixels, and the pure rules
// built on it: zooming about a point, fitting a box into what the panels
// leave free, wheel handling, the board's dot grid and the automatic
// arrangement of artboards. A document point (x, y) appears at stage pixel
// (x·zoom + panX, y·zoom + panY), measured from the stage's top-left corner.

export { MAX_ZOOM, MIN_ZOOM, clampZoom, isStorableCamera } from "../store/workspace_camera";

export type { Camera, Rect };

export interface Point {
  x: number;
  y: number;
}

/** The stage's size in CSS pixels. */
export interface StageSize {
  width: number;
  height: number;
}

/** The stage's top-left corner in client coordinates. */
export interface StageOrigin {
  left: number;
  top: number;
}

/** Space kept free on each side of the stage, in CSS pixels. */
export interface Insets {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

export const NO_INSETS: Readonly<Insets> = Object.freeze({ left: 0, right: 0, top: 0, bottom: 0 });

export const ZOOM_STEP_FACTOR = 1.25;
export const WHEEL_ZOOM_BASE = 0.999;
export const FIT_MARGIN_MAX = 96;
export const FIT_MARGIN_FRACTION = 0.2;
export const FIT_ZOOM_CAP = 1;
export const SELECTION_MARGIN = 48;
export const MIN_FIT_AREA = 160;
export const MIN_ARTBOARD_FIT_AREA = 120;
export const SETTLE_DELAY_MS = 400;
export const BOARD_GAP = 64;
export const BOARD_MARGIN = 48;
export const BOARD_COLUMNS = 3;

export const SIDE_PANEL_WIDTH = 284;
export const AGENT_RAIL_WIDTH = 72;
export const WORKSPACE_TOP_INSET = 72 + 20;
export const WORKSPACE_BOTTOM_INSET = 64;
export const NARROW_LEFT_INSET = 16;
/** The free width a stage needs beside both side panels and the rail to count as wide. */
export const WIDE_STAGE_FREE_WIDTH = 480;

/** Panels smaller than this on either side never push the fit area aside. */
export const MIN_PANEL_SIDE = 40;
export const PANEL_CLEARANCE = 16;
export const FOCUS_PANEL_CLEARANCE = 20;
export const FOCUS_SIDE_INSET = 24;
export const FOCUS_VERTICAL_INSET = 76;

/** Asks the shared board to frame `{x, y, width, height}`, given in the focused page's coordinates. */
export const FOCUS_CANVAS_RECT_EVENT = "qel:focus-canvas-rect";

export const BOARD_DOT_GRID_IMAGE = "radial-gradient(circle, rgba(255, 255, 255, 0.16) 0.75px, transparent 0.75px)";
export const BOARD_DOT_CELL = 20;
export const BOARD_DOT_MIN_CELL = 14;
export const BOARD_DOT_MAX_CELL = 48;

const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

export function hasStageSize(stage: StageSize | null | undefined): stage is StageSize {
  return !!stage && isFiniteNumber(stage.width) && isFiniteNumber(stage.height) && stage.width > 0 && stage.height > 0;
}

function isUsableRect(rect: Rect | null | undefined): rect is Rect {
  return !!rect && isFiniteNumber(rect.x) && isFiniteNumber(rect.y) && isFiniteNumber(rect.width) && isFiniteNumber(rect.height) && rect.width >= 0 && rect.height >= 0;
}

/**
 * Zooms by `factor` about `point` (stage pixels): the document point under
 * `point` stays there. A factor that is not a positive finite number changes nothing.
 */
export function zoomAt(camera: Camera, factor: number, point: Point): Camera {
  if (!isFiniteNumber(factor) || factor <= 0 || !isFiniteNumber(point.x) || !isFiniteNumber(point.y)) return { ...camera };
  const zoom = clampZoom(camera.zoom * factor);
  const ratio = zoom / camera.zoom;
  return {
    zoom,
    panX: point.x - (point.x - camera.panX) * ratio,
    panY: point.y - (point.y - camera.panY) * ratio,
  };
}

export function stageCentre(stage: StageSize): Point {
  return { x: stage.width / 2, y: stage.height / 2 };
}

/** Zooms about the stage centre by 1.25ⁿ. */
export function zoomStep(camera: Camera, steps: number, stage: StageSize): Camera {
  return zoomAt(camera, ZOOM_STEP_FACTOR ** steps, stageCentre(stage));
}

/** Zoom 100 % about the stage centre. */
export function zoomToHundred(camera: Camera, stage: StageSize): Camera {
  return zoomAt(camera, 1 / camera.zoom, stageCentre(stage));
}

export function toDocPoint(camera: Camera, origin: StageOrigin, clientX: number, clientY: number): Point {
  return { x: (clientX - origin.left - camera.panX) / camera.zoom, y: (clientY - origin.top - camera.panY) / camera.zoom };
}

export function toScreenPoint(camera: Camera, origin: StageOrigin, x: number, y: number): Point {
  return { x: origin.left + camera.panX + x * camera.zoom, y: origin.top + camera.panY + y * camera.zoom };
}

/** The device pixel a document point falls on, as hit tiles and pixel snapping count them. */
export function devicePixelPosition(camera: Camera, x: number, y: number, devicePixelRatio: number): Point {
  return {
    x: Math.round((x * camera.zoom + camera.panX) * devicePixelRatio),
    y: Math.round((y * camera.zoom + camera.panY) * devicePixelRatio),
  };
}

/**
 * Keeps the content where it is on screen after the document's origin moved:
 * resizing from the left or top edge (or from the centre) shifts every node by
 * (dx, dy) document units, and the pan takes the opposite shift.
 */
export function cameraAfterContentShift(camera: Camera, dx: number, dy: number): Camera {
  return { zoom: camera.zoom, panX: camera.panX - dx * camera.zoom, panY: camera.panY - dy * camera.zoom };
}

/** The camera a page's editor draws with on the shared board: the board camera shifted by its artboard origin. */
export function artboardCamera(camera: Camera, layout: Pick<Rect, "x" | "y">): Camera {
  return { zoom: camera.zoom, panX: camera.panX + layout.x * camera.zoom, panY: camera.panY + layout.y * camera.zoom };
}

export interface WorkspaceInsetOptions {
  /** Keep room for both side panels even on a narrow stage. */
  reserveBothPanels?: boolean;
  /** The layers panel sits on the right beside the agent rail, leaving only a narrow strip on the left. */
  panelsSwapped?: boolean;
}

export function isWideStage(stageWidth: number): boolean {
  return stageWidth - 2 * SIDE_PANEL_WIDTH - AGENT_RAIL_WIDTH >= WIDE_STAGE_FREE_WIDTH;
}

/** The space the shared board keeps free for the side panels, the agent rail and the bars. */
export function workspaceInsets(stageWidth: number, options: WorkspaceInsetOptions = {}): Insets {
  const vertical = { top: WORKSPACE_TOP_INSET, bottom: WORKSPACE_BOTTOM_INSET };
  if (isWideStage(stageWidth) || options.reserveBothPanels) {
    return { left: SIDE_PANEL_WIDTH, right: SIDE_PANEL_WIDTH + AGENT_RAIL_WIDTH, ...vertical };
  }
  if (options.panelsSwapped) return { left: NARROW_LEFT_INSET, right: SIDE_PANEL_WIDTH + AGENT_RAIL_WIDTH, ...vertical };
  return { left: SIDE_PANEL_WIDTH, right: AGENT_RAIL_WIDTH, ...vertical };
}

/**
 * Raises the side insets to clear panels (client rectangles) that overlap the
 * stage (a client rectangle): a panel centred left of the stage centre pushes
 * the left inset to its right edge + `clearance`, one centred right of it the
 * right inset likewise. Panels of 40 px or less on a side are ignored.
 */
export function insetsClearingPanels(insets: Insets, stage: Rect, panels: readonly Rect[], clearance = PANEL_CLEARANCE): Insets {
  const result = { ...insets };
  const stageRight = stage.x + stage.width;
  const stageBottom = stage.y + stage.height;
  const centre = stage.x + stage.width / 2;
  for (const panel of panels) {
    if (!isUsableRect(panel) || panel.width <= MIN_PANEL_SIDE || panel.height <= MIN_PANEL_SIDE) continue;
    const right = panel.x + panel.width;
    const overlaps = panel.x < stageRight && right > stage.x && panel.y < stageBottom && panel.y + panel.height > stage.y;
    if (!overlaps) continue;
    const panelCentre = panel.x + panel.width / 2;
    if (panelCentre < centre) result.left = Math.max(result.left, right - stage.x + clearance);
    else if (panelCentre > centre) result.right = Math.max(result.right, stageRight - panel.x + clearance);
  }
  return result;
}

/** The area left free by the insets; an axis on which less than `minimum` would remain keeps the whole stage. */
export function availableArea(stage: StageSize, insets: Insets, minimum = MIN_FIT_AREA): Rect {
  const horizontal = stage.width - insets.left - insets.right >= minimum;
  const vertical = stage.height - insets.top - insets.bottom >= minimum;
  const x = horizontal ? insets.left : 0;
  const y = vertical ? insets.top : 0;
  return {
    x,
    y,
    width: horizontal ? stage.width - insets.left - insets.right : stage.width,
    height: vertical ? stage.height - insets.top - insets.bottom : stage.height,
  };
}

/** The camera that shows `bounds` centred in `area` at `zoom`. */
export function centredCamera(area: Rect, bounds: Rect, zoom: number): Camera {
  return {
    zoom,
    panX: area.x + (area.width - bounds.width * zoom) / 2 - bounds.x * zoom,
    panY: area.y + (area.height - bounds.height * zoom) / 2 - bounds.y * zoom,
  };
}

function fitInArea(area: Rect, bounds: Rect): Camera {
  const margin = Math.min(FIT_MARGIN_MAX, FIT_MARGIN_FRACTION * Math.min(area.width, area.height));
  const zoom = clampZoom(Math.min((area.width - margin) / bounds.width, (area.height - margin) / bounds.height, FIT_ZOOM_CAP));
  return centredCamera(area, bounds, zoom);
}

/**
 * Zoom to fit: `bounds` centred in the stage minus the insets, with a margin,
 * never above 100 %. Null when the stage has no size or the bounds are unusable.
 */
export function fitCamera(stage: StageSize | null, bounds: Rect | null, insets: Insets = NO_INSETS): Camera | null {
  if (!hasStageSize(stage) || !isUsableRect(bounds)) return null;
  return fitInArea(availableArea(stage, insets), bounds);
}

/** Fits an artboard layout (or the union of several) on the shared board; an inset pair is ignored below 120 px. */
export function fitArtboardCamera(stage: StageSize | null, layout: Rect | null, insets: Insets = NO_INSETS): Camera | null {
  if (!hasStageSize(stage) || !isUsableRect(layout)) return null;
  return fitInArea(availableArea(stage, insets, MIN_ARTBOARD_FIT_AREA), layout);
}

/** The union of the usable rectangles, each side at least 1; null when there is none. */
export function unionRect(rects: readonly Rect[]): Rect | null {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const rect of rects) {
    if (!isUsableRect(rect)) continue;
    minX = Math.min(minX, rect.x);
    minY = Math.min(minY, rect.y);
    maxX = Math.max(maxX, rect.x + rect.width);
    maxY = Math.max(maxY, rect.y + rect.height);
  }
  if (minX === Infinity) return null;
  return { x: minX, y: minY, width: Math.max(1, maxX - minX), height: Math.max(1, maxY - minY) };
}

/**
 * Zoom to selection: the union of `rects` centred in the free area less 48 px
 * on every side (at least 160 px each way), with no cap at 100 %.
 */
export function zoomToSelectionCamera(stage: StageSize | null, rects: readonly Rect[] | null, insets: Insets = NO_INSETS): Camera | null {
  if (!hasStageSize(stage) || !rects) return null;
  const union = unionRect(rects);
  if (!union) return null;
  const area = availableArea(stage, insets);
  const width = Math.max(MIN_FIT_AREA, area.width - 2 * SELECTION_MARGIN);
  const height = Math.max(MIN_FIT_AREA, area.height - 2 * SELECTION_MARGIN);
  return centredCamera(area, union, clampZoom(Math.min(width / union.width, height / union.height)));
}

/** A rectangle the focus event may carry: finite, with a positive size. */
export function isFocusRect(value: unknown): value is Rect {
  if (value === null || typeof value !== "object") return false;
  const { x, y, width, height } = value as Record<string, unknown>;
  return isFiniteNumber(x) && isFiniteNumber(y) && isFiniteNumber(width) && isFiniteNumber(height) && width > 0 && height > 0;
}

/**
 * The board camera that frames a rectangle of a page (page coordinates, shifted
 * by the page's artboard origin): side insets of at least 24 px raised to clear
 * the side panels by 20 px, 76 px above and below. Null for an unusable rectangle.
 */
export function focusRectCamera(stage: Rect | null, rect: unknown, artboardOrigin: Pick<Rect, "x" | "y">, panels: readonly Rect[] = []): Camera | null {
  if (!stage || !hasStageSize(stage) || !isFocusRect(rect)) return null;
  const base: Insets = { left: FOCUS_SIDE_INSET, right: FOCUS_SIDE_INSET, top: FOCUS_VERTICAL_INSET, bottom: FOCUS_VERTICAL_INSET };
  const area = availableArea(stage, insetsClearingPanels(base, stage, panels, FOCUS_PANEL_CLEARANCE));
  const board = { x: rect.x + artboardOrigin.x, y: rect.y + artboardOrigin.y, width: rect.width, height: rect.height };
  return centredCamera(area, board, clampZoom(Math.min(area.width / board.width, area.height / board.height)));
}

/** The shared board's 100 %: the focused artboard centred at zoom 1 in the free area. */
export function centreArtboardCamera(stage: StageSize | null, layout: Rect | null, insets: Insets = NO_INSETS): Camera | null {
  if (!hasStageSize(stage) || !isUsableRect(layout)) return null;
  return centredCamera(availableArea(stage, insets, MIN_ARTBOARD_FIT_AREA), layout, 1);
}

export interface WheelInput {
  deltaX: number;
  deltaY: number;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  shiftKey?: boolean;
}

export type WheelAction = { kind: "zoom"; factor: number } | { kind: "pan"; dx: number; dy: number };

/**
 * What a wheel event does to the camera. The caller always prevents the
 * event's default action, whatever this returns.
 */
export function wheelAction(input: WheelInput): WheelAction {
  const deltaX = isFiniteNumber(input.deltaX) ? input.deltaX : 0;
  const deltaY = isFiniteNumber(input.deltaY) ? input.deltaY : 0;
  if (input.ctrlKey || input.metaKey || input.altKey) return { kind: "zoom", factor: WHEEL_ZOOM_BASE ** deltaY };
  if (input.shiftKey && deltaX === 0) return { kind: "pan", dx: -deltaY, dy: 0 };
  return { kind: "pan", dx: -deltaX, dy: -deltaY };
}

/** The board's dot spacing: 20 px at 100 %, doubled or halved to stay between 14 and 48 px. */
export function boardDotCellSize(zoom: number): number {
  if (!isFiniteNumber(zoom) || zoom <= 0) return BOARD_DOT_CELL;
  let size = BOARD_DOT_CELL * zoom;
  while (size < BOARD_DOT_MIN_CELL) size *= 2;
  while (size > BOARD_DOT_MAX_CELL) size /= 2;
  return size;
}

/** CSS background values of the board: the dot grid whose origin follows the pan. */
export function boardBackground(camera: Camera): { backgroundImage: string; backgroundSize: string; backgroundPosition: string } {
  const size = boardDotCellSize(camera.zoom);
  return {
    backgroundImage: BOARD_DOT_GRID_IMAGE,
    backgroundSize: `${size}px ${size}px`,
    backgroundPosition: `${camera.panX}px ${camera.panY}px`,
  };
}

export interface ArtboardSize {
  id: string;
  width: number;
  height: number;
}

/**
 * Arranges artboards placed as a group: rows of 3 cells as wide as the widest
 * and as tall as the tallest, 64 apart inside a 48 margin from `origin`, each
 * artboard centred in its cell at whole-pixel positions.
 */
export function layoutArtboards(boards: readonly ArtboardSize[], origin: Point = { x: 0, y: 0 }): Record<string, Rect> {
  const size = (value: number) => (isFiniteNumber(value) && value > 0 ? value : 0);
  const cellWidth = Math.max(0, ...boards.map((b) => size(b.width)));
  const cellHeight = Math.max(0, ...boards.map((b) => size(b.height)));
  const layouts: Record<string, Rect> = {};
  boards.forEach((board, index) => {
    const column = index % BOARD_COLUMNS;
    const row = Math.floor(index / BOARD_COLUMNS);
    const width = size(board.width);
    const height = size(board.height);
    layouts[board.id] = {
      x: Math.round(origin.x + BOARD_MARGIN + column * (cellWidth + BOARD_GAP) + (cellWidth - width) / 2),
      y: Math.round(origin.y + BOARD_MARGIN + row * (cellHeight + BOARD_GAP) + (cellHeight - height) / 2),
      width,
      height,
    };
  });
  return layouts;
}
