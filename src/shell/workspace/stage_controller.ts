import { ancestryOf } from "../../canvas/ancestry";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { openPageEditor, type PageEditor } from "../../canvas/editor/page_host";
import { nodeAtPoint, HIT_SLOP_PX } from "../../canvas/editor/selection/point_hit";
import type { EditorSessionCache } from "../../canvas/editor/store/editor_session_cache";
import { PageViewport, type StageBox } from "../../canvas/editor/viewport/page_viewport";
import { nodePageBounds } from "../../canvas/node_geometry";
import { freezeDeep } from "../../canvas/immutability";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import type { Camera, Rect } from "../../canvas/pages";
import { paintPage } from "../../render/basic/basic_painter";
import { paintOverlay } from "../../render/basic/stage_overlay";
import { editorSpatialIndexFactory } from "../../render/scene/spatial_index";
import { t } from "../i18n/i18n";
import { gridFromSettings, saveGridSettings } from "../settings/editor_settings";
import { areGuidesShown, isWasmEngineEnabled } from "../settings/shared_defaults";
import { boardBackground } from "../../canvas/editor/viewport/camera";
import { toggleGridVisible } from "../../canvas/editor/viewport/grid";
import {
  applyGuideReport,
  guideAt,
  guidesDuringDrag,
  IDLE_GUIDE_DRAG,
  reduceGuidePointer,
  type GuideDragState,
  type GuidePointerEvent,
} from "../../canvas/editor/viewport/guides";
import { RULER_THICKNESS } from "../../canvas/editor/viewport/rulers";
import { snapBox, type SnapGuide } from "../../canvas/editor/viewport/snapping";

// Drives one page on the stage: its editor engine, its viewport, painting,
// and the pointer and keyboard gestures of the select tool (click, shift-click,
// drag to move, drag on the empty board for a marquee, wheel to pan and zoom).

export const MOVE_GESTURE_KEY = "stage-move";
/** A press becomes a drag once the pointer has gone this far (screen pixels). */
export const DRAG_THRESHOLD = 4;

export interface StageControllerOptions {
  documentId: string;
  pageId: string;
  editorPageSession: number;
  doc: CanvasDocument | null;
  sessions: EditorSessionCache;
  isDocumentOpen: (documentId: string) => boolean;
  /** The camera remembered for the page, used when no session viewport is restored. */
  rememberedCamera: Camera | null;
  boardColor: () => string;
  onEngineChange: () => void;
}

interface Drag {
  kind: "move";
  pointerId: number;
  startX: number;
  startY: number;
  moved: boolean;
  ids: string[];
  base: CanvasDocument;
  /** The moving nodes' union box at the start. */
  bounds: Rect;
  movingIds: Set<string>;
  snapped: boolean;
  /** The node pressed, which a click without movement leaves as the only selection. */
  pressedId: string;
  /** Whether the press changed the selection (a shift-click, or a node not yet selected). */
  pressSelected: boolean;
}

interface Marquee {
  kind: "marquee";
  pointerId: number;
  startX: number;
  startY: number;
  moved: boolean;
  /** The selection kept under a Shift marquee. */
  base: readonly string[];
  rect: Rect | null;
}

/** The union of the page boxes of the listed nodes (every node for null). */
function unionBounds(doc: CanvasDocument, ids: ReadonlySet<string> | null): Rect {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const node of doc.nodes) {
    if (ids && !ids.has(node.id)) continue;
    const b = nodePageBounds(node);
    minX = Math.min(minX, b.x);
    minY = Math.min(minY, b.y);
    maxX = Math.max(maxX, b.x + b.width);
    maxY = Math.max(maxY, b.y + b.height);
  }
  return Number.isFinite(minX) ? { x: minX, y: minY, width: maxX - minX, height: maxY - minY } : { x: 0, y: 0, width: 0, height: 0 };
}

function descendantsClosure(doc: CanvasDocument, ids: readonly string[]): Set<string> {
  const { childrenByParent } = ancestryOf(doc.nodes);
  const out = new Set<string>();
  const stack = [...ids];
  while (stack.length > 0) {
    const id = stack.pop()!;
    if (out.has(id)) continue;
    out.add(id);
    for (const child of childrenByParent.get(id) ?? []) stack.push(child.id);
  }
  return out;
}

function translated(doc: CanvasDocument, ids: ReadonlySet<string>, dx: number, dy: number): CanvasDocument {
  const nodes = doc.nodes.map((n) => (ids.has(n.id) ? freezeDeep({ ...n, x: n.x + dx, y: n.y + dy }) : n));
  return freezeDeep({ ...doc, nodes });
}

export class StageController {
  readonly editor: PageEditor;
  readonly viewport: PageViewport;
  private canvas: HTMLCanvasElement | null = null;
  private frame = 0;
  private drag: Drag | Marquee | null = null;
  private readonly unsubscribe: () => void;
  private readonly resizeObserver: ResizeObserver | null;
  private fittedOnce = false;
  private guideDrag: GuideDragState = IDLE_GUIDE_DRAG;
  private snapGuides: readonly SnapGuide[] = [];
  readonly rulersShown = true;

  constructor(private readonly options: StageControllerOptions) {
    // The shell owns the settings: the page editor is handed its grid, its index and its layer names.
    this.editor = openPageEditor({
      ...options,
      engineOptions: {
        activeTool: () => "select",
        grid: gridFromSettings(),
        spatialIndex: editorSpatialIndexFactory(isWasmEngineEnabled()),
        clipboard: { labels: t },
      },
    });
    this.viewport = new PageViewport(
      {
        getStage: () => this.stageBox(),
        getDocumentBounds: () => this.documentBounds(),
        requestRender: () => this.requestPaint(),
        notify: () => options.onEngineChange(),
      },
      this.editor.restoredViewport ?? options.rememberedCamera ?? undefined,
    );
    this.fittedOnce = this.editor.restoredViewport !== null || options.rememberedCamera !== null;
    const stopChanges = this.engine.subscribe(() => {
      this.requestPaint();
      options.onEngineChange();
    });
    const stopRepaints = this.engine.onRepaint(() => this.requestPaint());
    this.unsubscribe = () => {
      stopChanges();
      stopRepaints();
    };
    this.resizeObserver = typeof ResizeObserver === "function" ? new ResizeObserver(() => this.onResize()) : null;
  }

  get engine(): EditorEngine {
    return this.editor.engine;
  }

  attach(canvas: HTMLCanvasElement): void {
    this.canvas = canvas;
    this.resizeObserver?.observe(canvas);
    this.onResize();
  }

  dispose(): void {
    cancelAnimationFrame(this.frame);
    this.resizeObserver?.disconnect();
    this.unsubscribe();
    const camera = this.viewport.getViewport();
    this.viewport.dispose();
    this.editor.close(camera);
    this.canvas = null;
  }

  private stageBox(): StageBox | null {
    const rect = this.canvas?.getBoundingClientRect();
    return rect && rect.width > 0 && rect.height > 0 ? { left: rect.left, top: rect.top, width: rect.width, height: rect.height } : null;
  }

  private documentBounds(): Rect {
    const doc = this.engine.getDocument();
    if (doc.isCanvasRoot !== true || doc.nodes.length === 0) return { x: 0, y: 0, width: doc.width, height: doc.height };
    const bounds = unionBounds(doc, null);
    return { ...bounds, width: Math.max(1, bounds.width), height: Math.max(1, bounds.height) };
  }

  private onResize(): void {
    const canvas = this.canvas;
    if (!canvas) return;
    const dpr = window.devicePixelRatio || 1;
    const box = canvas.getBoundingClientRect();
    canvas.width = Math.max(1, Math.round(box.width * dpr));
    canvas.height = Math.max(1, Math.round(box.height * dpr));
    if (!this.fittedOnce && box.width > 0) this.fittedOnce = this.viewport.zoomToFit();
    this.paint();
  }

  requestPaint(): void {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.paint();
    });
  }

  private paint(): void {
    const canvas = this.canvas;
    const context = canvas?.getContext("2d");
    if (!canvas || !context) return;
    const box = canvas.getBoundingClientRect();
    const target = { context, cssWidth: box.width, cssHeight: box.height, devicePixelRatio: window.devicePixelRatio || 1 };
    const camera = this.viewport.getViewport();
    // The board's dot grid is the element's CSS background, moved with the camera instead of painted.
    Object.assign(canvas.style, boardBackground(camera), { backgroundColor: this.options.boardColor() });
    // The overlay draws the selection, over every node, in colours that stand out on any fill.
    paintPage(target, this.engine.getDocument(), { camera, boardColor: null });
    paintOverlay(target, {
      camera,
      grid: this.engine.getGrid(),
      guides: areGuidesShown() ? guidesDuringDrag(this.engine.getDocumentGuides(), this.guideDrag) : [],
      snapGuides: this.snapGuides,
      rulersShown: this.rulersShown,
      draggedGuide: this.guideDrag.phase === "dragging" ? this.guideDrag.guide : null,
      selection: this.engine.getSelectedNodes(),
      marquee: this.marqueeRect,
    });
  }

  /** The topmost selectable node whose drawn shape holds a document point. */
  hitTest(x: number, y: number): CanvasNode | null {
    return nodeAtPoint(this.engine.getDocument(), this.engine.getSpatialIndex(), { x, y }, HIT_SLOP_PX / this.viewport.getZoom());
  }

  private docPoint(event: { clientX: number; clientY: number }) {
    return this.viewport.toDocPoint(event.clientX, event.clientY);
  }

  private guideStep(event: GuidePointerEvent): void {
    const stage = this.stageBox();
    if (!stage) return;
    const guides = this.engine.getDocumentGuides();
    const step = reduceGuidePointer(this.guideDrag, event, { camera: this.viewport.getViewport(), stage, rulersShown: this.rulersShown, guides });
    this.guideDrag = step.state;
    if (step.report?.stage === "commit") this.engine.setDocumentGuides(applyGuideReport(guides, step.report));
    this.requestPaint();
  }

  /** A press on a ruler starts a new guide; on a guide it starts moving it. */
  private guidePointerDown(event: PointerEvent): boolean {
    const stage = this.stageBox();
    if (!stage) return false;
    const x = event.clientX - stage.left;
    const y = event.clientY - stage.top;
    if (this.rulersShown && (x < RULER_THICKNESS || y < RULER_THICKNESS)) {
      if (x < RULER_THICKNESS && y < RULER_THICKNESS) return true;
      this.guideStep({ type: "rulerDown", ruler: y < RULER_THICKNESS ? "horizontal" : "vertical", clientX: event.clientX, clientY: event.clientY });
      return true;
    }
    if (!areGuidesShown()) return false;
    const guide = guideAt(this.engine.getDocumentGuides(), this.viewport.getViewport(), stage, event.clientX, event.clientY);
    if (!guide) return false;
    this.guideStep({ type: "guideDown", guideId: guide.id, clientX: event.clientX, clientY: event.clientY });
    return true;
  }

  onPointerDown(event: PointerEvent): void {
    if (event.button !== 0 || this.drag) return;
    if (this.guidePointerDown(event)) {
      this.canvas?.setPointerCapture?.(event.pointerId);
      return;
    }
    const point = this.docPoint(event);
    const node = this.hitTest(point.x, point.y);
    this.canvas?.setPointerCapture?.(event.pointerId);
    if (!node) {
      const base = event.shiftKey ? [...this.engine.getSelectedIds()] : [];
      if (!event.shiftKey) this.engine.select(null);
      this.drag = { kind: "marquee", pointerId: event.pointerId, startX: event.clientX, startY: event.clientY, moved: false, base, rect: null };
      return;
    }
    const pressSelected = event.shiftKey || !this.engine.isSelected(node.id);
    if (event.shiftKey) this.engine.toggleSelect(node.id);
    else if (!this.engine.isSelected(node.id)) this.engine.select(node.id);
    // A group selected as a unit moves with its artwork, so its box stays around it.
    const group = this.engine.getSelectedGroupId();
    const ids = group ? [group, ...this.engine.getSelectedIds()] : [...this.engine.getSelectedIds()];
    if (ids.length === 0) {
      this.canvas?.releasePointerCapture?.(event.pointerId);
      return;
    }
    const base = this.engine.getDocument();
    const movingIds = descendantsClosure(base, ids);
    this.drag = {
      kind: "move",
      pointerId: event.pointerId,
      startX: event.clientX,
      startY: event.clientY,
      moved: false,
      ids,
      base,
      movingIds,
      bounds: unionBounds(base, movingIds),
      snapped: false,
      pressedId: node.id,
      pressSelected,
    };
  }

  onPointerMove(event: PointerEvent): void {
    if (this.guideDrag.phase !== "idle") {
      this.guideStep({ type: "move", clientX: event.clientX, clientY: event.clientY });
      return;
    }
    const drag = this.drag;
    if (!drag || drag.pointerId !== event.pointerId) return;
    const sx = event.clientX - drag.startX;
    const sy = event.clientY - drag.startY;
    if (!drag.moved) {
      if (Math.hypot(sx, sy) < DRAG_THRESHOLD) return;
      drag.moved = true;
      if (drag.kind === "move") this.engine.beginGesture(MOVE_GESTURE_KEY, { name: "editor.history.entry.transform" });
    }
    if (drag.kind === "marquee") this.marqueeTo(drag, event);
    else this.moveTo(drag, event, sx, sy);
  }

  /** Selects what the rectangle from the press to the pointer touches, added to the kept selection under Shift. */
  private marqueeTo(marquee: Marquee, event: PointerEvent): void {
    const a = this.viewport.toDocPoint(marquee.startX, marquee.startY);
    const b = this.docPoint(event);
    marquee.rect = { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(b.x - a.x), height: Math.abs(b.y - a.y) };
    // Selection changes during the drag stay out of the history; the release records the result.
    this.engine.mute(() => this.engine.selectWithin(marquee.rect!, { add: marquee.base }));
    this.requestPaint();
  }

  private moveTo(drag: Drag, event: PointerEvent, sx: number, sy: number): void {
    const zoom = this.viewport.getZoom();
    const rect = { ...drag.bounds, x: drag.bounds.x + sx / zoom, y: drag.bounds.y + sy / zoom };
    const snap = snapBox({
      rect,
      zoom,
      doc: drag.base,
      movingIds: drag.movingIds,
      activeSnap: drag.snapped,
      guides: areGuidesShown() ? this.engine.getDocumentGuides() : [],
      grid: this.engine.getGrid(),
      // Snap to grid is the grid's own switch, which the settings carry.
      options: { grid: this.engine.getGrid().enabled },
      modifiers: { ctrlKey: event.ctrlKey, metaKey: event.metaKey },
      snappingEnabled: this.engine.getSnappingEnabled(),
      findNeighbours: (r) => this.engine.getSpatialIndex().search({ minX: r.x, minY: r.y, maxX: r.x + r.width, maxY: r.y + r.height }).map((item) => item.node),
    });
    drag.snapped = snap.snapped;
    this.snapGuides = snap.guides;
    const moved = translated(drag.base, drag.movingIds, snap.x - drag.bounds.x, snap.y - drag.bounds.y);
    this.engine.setDoc(moved, { preview: true });
    this.engine.markGestureChanged(MOVE_GESTURE_KEY);
  }

  /**
   * Ends the gesture of this pointer. A release, a cancelled pointer and a
   * lost capture all end here, so a moved document always lands as one entry.
   */
  onPointerUp(event: PointerEvent): void {
    if (this.guideDrag.phase !== "idle") {
      this.guideStep({ type: "up", clientX: event.clientX, clientY: event.clientY });
      return;
    }
    const drag = this.drag;
    if (!drag || drag.pointerId !== event.pointerId) return;
    this.drag = null;
    this.snapGuides = [];
    this.requestPaint();
    if (drag.kind === "marquee") {
      // The marquee's result becomes the selection recorded in the current entry.
      if (drag.moved) this.engine.selectExactly(this.engine.getSelectedIds());
      return;
    }
    if (!drag.moved) {
      // A click on a node of a multi-selection, without moving, narrows the selection to it.
      if (!drag.pressSelected) this.engine.select(drag.pressedId);
      return;
    }
    this.engine.setDoc(this.engine.getDocument(), { commit: false });
    this.engine.commitGesture(MOVE_GESTURE_KEY);
  }

  /** Escape during a drag puts the nodes (or the guide, or the selection before a marquee) back. */
  cancelDrag(): boolean {
    if (this.guideDrag.phase !== "idle") {
      this.guideStep({ type: "escape" });
      return true;
    }
    const drag = this.drag;
    if (!drag) return false;
    this.drag = null;
    this.snapGuides = [];
    this.requestPaint();
    if (drag.kind === "marquee") {
      if (drag.moved) this.engine.mute(() => this.engine.selectExactly(drag.base));
    } else if (drag.moved) {
      this.engine.cancelGesture(MOVE_GESTURE_KEY);
      this.engine.setDoc(drag.base, { commit: false });
    }
    return true;
  }

  /** The marquee being dragged, in document units, for the overlay. */
  get marqueeRect(): Rect | null {
    return this.drag?.kind === "marquee" ? this.drag.rect : null;
  }

  zoomToSelection(): boolean {
    const nodes = this.engine.getSelectedNodes();
    return nodes.length > 0 && this.viewport.zoomToSelection(nodes.map((n) => nodePageBounds(n)));
  }

  toggleGrid(): void {
    this.engine.setGrid(toggleGridVisible(this.engine.getGrid()));
    saveGridSettings(this.engine.getGrid());
  }

  onWheel(event: WheelEvent): void {
    event.preventDefault();
    this.viewport.wheel(event);
  }

  /** Adds a node at the centre of the view, as one step, and selects it. */
  addNode(node: CanvasNode): void {
    const stage = this.stageBox();
    const centre = stage ? this.viewport.toDocPoint(stage.left + stage.width / 2, stage.top + stage.height / 2) : { x: 0, y: 0 };
    const placed = freezeDeep({ ...node, x: Math.round(centre.x - node.width / 2), y: Math.round(centre.y - node.height / 2) });
    const doc = this.engine.getDocument();
    this.engine.runAction("editor.layer.add", () => {
      this.engine.setDoc(freezeDeep({ ...doc, nodes: [...doc.nodes, placed] }));
      this.engine.selectExactly([placed.id]);
    });
  }
}
