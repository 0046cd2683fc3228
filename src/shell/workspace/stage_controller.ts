import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { openPageEditor, type PageEditor } from "../../canvas/editor/page_host";
import { DoneGesture, type GestureHost, type PointerInput, type ToolGesture } from "../../canvas/editor/tools/gesture";
import { DrawGesture, type DrawnLineTool, type DrawnShapeTool } from "../../canvas/editor/tools/draw_gesture";
import { MarqueeGesture } from "../../canvas/editor/tools/marquee_gesture";
import { nodeUnderPointer, unionBounds } from "../../canvas/editor/tools/move_gesture";
import { pressWithSelectTool, selectToolCursor } from "../../canvas/editor/tools/select_press";
import { PanGesture } from "../../canvas/editor/tools/pan_gesture";
import { toolRecord } from "../../canvas/editor/tools/tool_table";
import { TextEdit, type TextPlacement } from "../../canvas/editor/tools/text_edit";
import { TextGesture } from "../../canvas/editor/tools/text_gesture";
import { measureTextBox } from "../../canvas/text/text_layout";
import { TextEditorOverlay } from "./text_editor_overlay";
import { StagePen } from "./stage_pen";
import { StageBitmaps } from "./stage_bitmaps";
import { isFocusedStage, setFocusedStage, type StageSnapshot } from "./focused_stage";
import { PendingKeyEdits } from "../../canvas/editor/keymap/pending_key_edit";
import { DEFAULT_TOOL_OPTIONS, withToolOption, type ToolOptions } from "../../canvas/editor/tools/tool_options";
import { placeImageFiles, type IncomingFile } from "./image_drop";
import { noticeRefusedFiles } from "./workspace_notices";
import type { EditorSessionCache } from "../../canvas/editor/store/editor_session_cache";
import type { SpatialQuery } from "../../canvas/editor/spatial_index";
import { PageViewport, type StageBox } from "../../canvas/editor/viewport/page_viewport";
import { nodePageBounds } from "../../canvas/node_geometry";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import type { Camera, Rect } from "../../canvas/pages";
import { StagePainter } from "../../render/tiles/stage_painter";
import { plainRectangleDamage } from "../../render/document/damage";
import { fitBackingStore, RenderLoop, RenderStats, type RenderedFrame, type RenderListener, type RenderStatsSnapshot } from "../../render/document/render_loop";
import { imageNodeSource } from "../../render/basic/bitmap_sources";
import type { OverlayOptions } from "../../render/basic/stage_overlay";
import { onFontResourcesChanged } from "../../render/fonts/font_loader";
import { onBlurKernelReady } from "../../render/effects/blur_effects";
import { onGeometryKernelReady } from "../../canvas/geometry_kernel/ready_kernel";
import { onAppEvent } from "../../base/events/app_events";
import { THEME_CHANGED_EVENT, stagePalette } from "../theme";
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
import type { SnapGuide } from "../../canvas/editor/viewport/snapping";

// Drives one page on the stage: its editor engine, its viewport, painting,
// and the DOM glue of the pointer gestures, which live with the editor's
// tools: the select tool's click, move and marquee, drawing, and panning.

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

/** The camera counts as moving until this long after its last change. */
const CAMERA_SETTLE_MS = 400;

/** The middle button pans with any tool. */
const MIDDLE_BUTTON = 1;

export class StageController {
  readonly editor: PageEditor;
  readonly viewport: PageViewport;
  private canvas: HTMLCanvasElement | null = null;
  private readonly painter = new StagePainter();
  /** When the camera last changed; it counts as moving until CAMERA_SETTLE_MS after. */
  private cameraChangedAt = -Infinity;
  private shownCamera: Camera | null = null;
  private settleTimer: ReturnType<typeof setTimeout> | null = null;
  private prefillFrame = 0;
  private readonly renderLoop = new RenderLoop(() => this.paint());
  private readonly stats = new RenderStats();
  /** What the last frame showed, to repaint only the damage of the next when nothing else changed. */
  private shown: { doc: CanvasDocument; overlayKey: string; selection: string } | null = null;
  /** Something other than the document changed the picture (camera, chrome, pictures, fonts, size). */
  private wholeStageStale = true;
  private stopResolutionWatch: (() => void) | null = null;
  private gesture: { pointerId: number; gesture: ToolGesture; last: PointerInput } | null = null;
  private readonly gestureHost: GestureHost;
  private readonly unsubscribe: () => void;
  private readonly resizeObserver: ResizeObserver | null;
  private fittedOnce = false;
  private guideDrag: GuideDragState = IDLE_GUIDE_DRAG;
  private snapGuides: readonly SnapGuide[] = [];
  private textEditing: { edit: TextEdit; overlay: TextEditorOverlay | null; tool: string; fromTextTool: boolean } | null = null;
  private readonly bitmaps = new StageBitmaps(() => this.requestPaint());
  rulersShown = true;
  private toolOptionsRecord: ToolOptions = DEFAULT_TOOL_OPTIONS;
  private readonly toolOptionListeners = new Set<() => void>();
  /** A nudge or a typed opacity still open on this page. */
  readonly keyEdits: PendingKeyEdits;
  /** The pen tools and the path edit mode of this page. */
  readonly pen: StagePen;
  /**
   * The index as the painter reads it: brought up to date only when a frame
   * searches it, so a drag drawn from its cached layers does not refile
   * every moved node on each pointer move.
   */
  private readonly paintIndex: SpatialQuery = {
    search: (box) => this.engine.getSpatialIndex().search(box),
    pointQuery: (point, tolerance) => this.engine.getSpatialIndex().pointQuery(point, tolerance),
  };

  constructor(private readonly options: StageControllerOptions) {
    // The shell owns the settings: the page editor is handed its grid, its index and its layer names.
    this.editor = openPageEditor({
      ...options,
      engineOptions: {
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
    this.keyEdits = new PendingKeyEdits(this.editor.engine);
    this.pen = new StagePen(this.editor.engine, () => this.viewport.getZoom(), () => this.requestPaint());
    const stopChanges = this.engine.subscribe(() => {
      // Another tool ends the text edit; a text gone (undone, deleted) ends it too.
      const editing = this.textEditing;
      if (editing && (this.engine.getTool() !== editing.tool || !editing.edit.node())) this.endTextEdit();
      // A change of the document alone may be repainted where it happened.
      this.renderLoop.requestRender();
      options.onEngineChange();
    });
    // A new version of the page is compared with the one shown (its damage may be repainted in place); any other repaint is of the whole stage.
    const stopRepaints = this.engine.onRepaint(() => (this.engine.getDocument() !== this.shown?.doc ? this.renderLoop.requestRender() : this.requestPaint()));
    // Text first drawn in a fallback face is drawn again once its own face arrives.
    const stopFontRepaints = onFontResourcesChanged(() => this.requestPaint());
    // Blurred layers first drawn before the blur kernel loaded are drawn again once it has.
    const stopBlurRepaints = onBlurKernelReady(() => this.requestPaint());
    // Boolean layers first drawn before the geometry kernel loaded are drawn again once it has.
    const stopGeometryRepaints = onGeometryKernelReady(() => this.requestPaint());
    // The board, rulers and grid take the theme's colours.
    const stopThemeRepaints = onAppEvent(THEME_CHANGED_EVENT, () => this.requestPaint());
    this.unsubscribe = () => {
      stopChanges();
      stopRepaints();
      stopFontRepaints();
      stopBlurRepaints();
      stopGeometryRepaints();
      stopThemeRepaints();
    };
    this.gestureHost = {
      engine: this.engine,
      toDocPoint: (x, y) => this.viewport.toDocPoint(x, y),
      zoom: () => this.viewport.getZoom(),
      panBy: (dx, dy) => void this.viewport.panBy(dx, dy),
      snapToGuides: () => (areGuidesShown() ? this.engine.getDocumentGuides() : []),
      showSnapGuides: (guides) => {
        this.snapGuides = guides;
        // The snap lines are part of the chrome the next frame compares: a change of them repaints the whole stage by itself.
        this.renderLoop.requestRender();
      },
      requestPaint: () => this.requestPaint(),
      toolOptions: () => this.toolOptions,
      pickColour: (x, y) => this.pickColour(x, y),
      pictureSize: (node) => {
        const key = imageNodeSource(node);
        const bitmap = key === null ? null : this.bitmaps.lookup(key);
        return bitmap ? { width: bitmap.width, height: bitmap.height } : null;
      },
    };
    this.resizeObserver = typeof ResizeObserver === "function" ? new ResizeObserver(() => this.onResize()) : null;
  }

  get engine(): EditorEngine {
    return this.editor.engine;
  }

  attach(canvas: HTMLCanvasElement): void {
    this.canvas = canvas;
    setFocusedStage(this.readSnapshot);
    this.pen.focus();
    this.resizeObserver?.observe(canvas);
    this.watchResolution();
    this.onResize();
  }

  /** A change of the screen's resolution (a move to another screen, a browser zoom) sizes and paints the stage again. */
  private watchResolution(): void {
    this.stopResolutionWatch?.();
    if (typeof matchMedia !== "function") return;
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    const changed = () => this.onResize();
    query.addEventListener("change", changed, { once: true });
    this.stopResolutionWatch = () => query.removeEventListener("change", changed);
  }

  dispose(): void {
    // A gesture still running when the page leaves the stage ends as a release, so its change is recorded before the editor closes.
    const active = this.gesture;
    this.gesture = null;
    active?.gesture.end(active.last);
    this.endTextEdit();
    this.keyEdits.commitAll();
    this.pen.dispose();
    this.bitmaps.dispose();
    if (isFocusedStage(this.readSnapshot)) setFocusedStage(null);
    this.renderLoop.dispose();
    this.painter.dispose();
    if (this.settleTimer) clearTimeout(this.settleTimer);
    cancelAnimationFrame(this.prefillFrame);
    this.stopResolutionWatch?.();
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
    fitBackingStore(canvas, box.width, box.height, dpr);
    if (!this.fittedOnce && box.width > 0) this.fittedOnce = this.viewport.zoomToFit();
    this.watchResolution();
    this.wholeStageStale = true;
    // Resizing cleared the pixels: paint now rather than show an empty stage for a frame.
    this.renderLoop.renderNow();
  }

  /** Asks for a repaint of the whole stage on the next animation frame; requests within one frame coalesce. */
  requestPaint(): void {
    this.wholeStageStale = true;
    this.renderLoop.requestRender();
  }

  /** Runs the listener after each repaint, with the frame's pixels to read back. */
  subscribeRender(listener: RenderListener): () => void {
    return this.renderLoop.subscribeRender(listener);
  }

  /** Frames drawn, whole-stage and partial paints, tiles and frame times since the stage opened (or the last reset). */
  renderStats(reset = false): RenderStatsSnapshot {
    const snapshot = this.stats.snapshot();
    if (reset) this.stats.reset();
    return snapshot;
  }

  private overlayOptions(editing: string | null): OverlayOptions {
    return {
      camera: this.viewport.getViewport(),
      grid: this.engine.getGrid(),
      guides: areGuidesShown() ? guidesDuringDrag(this.engine.getDocumentGuides(), this.guideDrag) : [],
      snapGuides: this.snapGuides,
      rulersShown: this.rulersShown,
      draggedGuide: this.guideDrag.phase === "dragging" ? this.guideDrag.guide : null,
      // The text being edited is outlined by its field alone, the path being edited by its anchors.
      selection: this.engine.getSelectedNodes().filter((n) => n.id !== editing && n.id !== this.pen.editedNodeId),
      marquee: this.marqueeRect ?? this.textDraftRect,
      palette: stagePalette(),
    };
  }

  /**
   * The damage to repaint when only the document changed since the last
   * frame and the change is one the painter repaints in place (the chrome
   * drawn around the selection moves with it only when the whole selection
   * moved); null for a whole-stage paint.
   */
  private damageSince(doc: CanvasDocument, overlayKey: string, selection: string): Rect[] | null {
    const shown = this.shown;
    if (this.wholeStageStale || !shown || shown.overlayKey !== overlayKey || shown.selection !== selection || this.pen.showsOverlay) return null;
    const damage = plainRectangleDamage(shown.doc, doc, this.viewport.getZoom());
    if (!damage) return null;
    const ids = selection === "" ? [] : selection.split("\n");
    const moved = ids.filter((id) => damage.changedIds.has(id)).length;
    if (moved !== 0 && moved !== ids.length) return null;
    return damage.rects;
  }

  /** Whether the camera changed within the last CAMERA_SETTLE_MS (a pan or zoom in progress). */
  private cameraMoving(camera: Camera, now: number): boolean {
    const shown = this.shownCamera;
    this.shownCamera = camera;
    if (shown && (shown.zoom !== camera.zoom || shown.panX !== camera.panX || shown.panY !== camera.panY)) this.cameraChangedAt = now;
    return now - this.cameraChangedAt < CAMERA_SETTLE_MS;
  }

  /** One exact repaint once the camera has rested. */
  private settleAfterMotion(): void {
    if (this.settleTimer) clearTimeout(this.settleTimer);
    this.settleTimer = setTimeout(() => {
      this.settleTimer = null;
      this.requestPaint();
    }, CAMERA_SETTLE_MS);
  }

  /** At rest, renders one missing tile around the view per animation frame, so the next motion finds them ready. */
  private prefillTiles(request: Parameters<StagePainter["prefillOne"]>[0]): void {
    cancelAnimationFrame(this.prefillFrame);
    const step = () => {
      this.prefillFrame = 0;
      if (this.painter.prefillOne(request)) this.prefillFrame = requestAnimationFrame(step);
    };
    if (this.painter.tilesServe(request)) this.prefillFrame = requestAnimationFrame(step);
  }

  private paint(): RenderedFrame | null {
    const canvas = this.canvas;
    const context = canvas?.getContext("2d");
    if (!canvas || !context) return null;
    const started = performance.now();
    const box = canvas.getBoundingClientRect();
    const dpr = window.devicePixelRatio || 1;
    const camera = this.viewport.getViewport();
    // The board's dot grid is the element's CSS background, moved with the camera instead of painted.
    const palette = stagePalette();
    const boardColor = palette.board(this.options.boardColor());
    Object.assign(canvas.style, boardBackground(camera), { backgroundColor: boardColor, backgroundImage: palette.boardDots });
    const doc = this.engine.getDocument();
    // The text being edited is shown by its field, not painted under it.
    const editing = this.textEdit?.nodeId ?? null;
    this.bitmaps.want(doc);
    const overlay = this.overlayOptions(editing);
    const chrome = { ...overlay, selection: undefined };
    const overlayKey = JSON.stringify({ chrome, boardColor, editing, width: box.width, height: box.height, dpr });
    const selection = (overlay.selection ?? []).map((n) => n.id).join("\n");
    const dirtyRects = this.damageSince(doc, overlayKey, selection);
    this.wholeStageStale = false;
    this.shown = { doc, overlayKey, selection };
    if (dirtyRects && dirtyRects.length === 0) {
      this.stats.record({ clear: "none", nodesPainted: 0, fullDocumentPaint: false, tilesDrawn: 0, tilesReused: 0 }, performance.now() - started);
      return { readback: () => context.getImageData(0, 0, canvas.width, canvas.height) };
    }
    const request = {
      doc,
      viewport: camera,
      dpr,
      stageWidth: box.width,
      stageHeight: box.height,
      cullOffscreen: true,
      spatialIndex: this.paintIndex,
      dirtyRects,
      // A drag of the selection may be drawn from layers below and above it.
      previewMotion: this.gesture?.gesture.kind === "move",
      draggedNodeIds: this.gesture?.gesture.kind === "move" ? new Set(this.engine.getSelectedIds()) : null,
      // An open pen draft or path edit keeps the exact paint: its chrome follows every anchor.
      cameraMoving: this.cameraMoving(camera, started) && !this.pen.showsOverlay,
      hiddenNodeId: editing,
      pageBackground: true,
      bitmapOf: this.bitmaps.lookup,
      overlay,
    };
    const report = this.painter.paint(context, request);
    if (request.cameraMoving) this.settleAfterMotion();
    else this.prefillTiles(request);
    this.pen.paint({ context, cssWidth: box.width, cssHeight: box.height, devicePixelRatio: window.devicePixelRatio || 1 }, camera);
    this.placeTextEditor();
    this.stats.record(report, performance.now() - started);
    return { readback: () => context.getImageData(0, 0, canvas.width, canvas.height) };
  }

  /** The topmost selectable node whose drawn shape holds a document point. */
  hitTest(x: number, y: number): CanvasNode | null {
    const screen = this.viewport.toScreenPoint(x, y);
    return nodeUnderPointer(this.gestureHost, screen.x, screen.y);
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
    if (this.gesture || (event.button !== 0 && event.button !== MIDDLE_BUTTON)) return;
    this.keyEdits.commitAll();
    // A press beside the text being edited ends the edit, and nothing else.
    if (this.textEditing && event.button === 0) {
      this.endTextEdit();
      return;
    }
    if (event.button === 0 && this.guidePointerDown(event)) {
      this.capturePointer(event.pointerId);
      return;
    }
    const gesture = this.startGesture(event);
    if (!gesture) return;
    this.gesture = { pointerId: event.pointerId, gesture, last: event };
    if (gesture.kind === "pan") this.showCursor("grabbing");
    this.capturePointer(event.pointerId);
  }

  /** Keeps the pointer's events on the stage; a pointer the browser no longer tracks (a synthetic one) is refused, and the gesture goes on without capture. */
  private capturePointer(pointerId: number): void {
    try {
      this.canvas?.setPointerCapture?.(pointerId);
    } catch {
      // Capture is a convenience; the gesture still ends on this pointer's release.
    }
  }

  /** The gesture a press starts: by the middle button, else by the active tool. */
  private startGesture(event: PointerEvent): ToolGesture | null {
    const host = this.gestureHost;
    if (event.button === MIDDLE_BUTTON) return new PanGesture(host, event);
    const tool = toolRecord(this.engine.getTool());
    // A pen tool drafts, and while a path is edited every press but the hand's belongs to the edit.
    if (tool?.gesture !== "pan") {
      const pen = this.pen.press(host, event);
      if (pen !== undefined) return pen;
    }
    // Alt at the press of a shape tool picks the colour there instead of drawing.
    if ((tool?.gesture === "draw" || tool?.gesture === "line") && event.altKey) {
      this.pickColour(event.clientX, event.clientY);
      return new DoneGesture("dropper");
    }
    switch (tool?.gesture) {
      case "pan": return new PanGesture(host, event);
      case "dropper": {
        // The eyedropper picks, then hands back to the tool it was picked from.
        this.pickColour(event.clientX, event.clientY);
        this.engine.setTool(this.engine.getPreviousTool() ?? "select");
        return new DoneGesture("dropper");
      }
      case "draw": return new DrawGesture(host, event, tool.id as DrawnShapeTool);
      case "line": return new DrawGesture(host, event, tool.id as DrawnLineTool);
      case "text": return new TextGesture(host, event, ({ nodeId, placement }) => this.beginTextEdit(nodeId, placement));
      default: return pressWithSelectTool(host, event);
    }
  }

  onPointerMove(event: PointerEvent): void {
    if (this.guideDrag.phase !== "idle") {
      this.guideStep({ type: "move", clientX: event.clientX, clientY: event.clientY });
      return;
    }
    const active = this.gesture;
    if (!active) {
      this.pen.hover(this.gestureHost, event);
      this.showCursor(this.hoverCursor(event));
      return;
    }
    if (active.pointerId !== event.pointerId) return;
    active.last = event;
    active.gesture.move(event);
  }

  /** The cursor over a point while no gesture runs: the select tool's handles and nodes, else the tool's own. */
  private hoverCursor(input: PointerInput): string {
    const tool = toolRecord(this.engine.getTool());
    const penCursor = tool?.gesture === "pan" ? null : this.pen.cursor(this.gestureHost, input);
    if (penCursor) return penCursor;
    switch (tool?.gesture) {
      case "pan": return "grab";
      case "draw": case "line": case "pen": return "crosshair";
      case "text": return "text";
      case "dropper": return "crosshair";
      default: return selectToolCursor(this.gestureHost, input);
    }
  }

  private showCursor(cursor: string): void {
    if (this.canvas && this.canvas.style.cursor !== cursor) this.canvas.style.cursor = cursor;
  }

  /** A release, a cancelled pointer and a lost capture all end the gesture as a release. */
  onPointerUp(event: PointerEvent): void {
    if (this.guideDrag.phase !== "idle") {
      this.guideStep({ type: "up", clientX: event.clientX, clientY: event.clientY });
      return;
    }
    const active = this.gesture;
    if (active?.pointerId !== event.pointerId) return;
    this.gesture = null;
    active.gesture.end(event);
    this.requestPaint();
  }

  /** Escape during a gesture puts back what it changed (nodes, the selection before a marquee, a guide). */
  cancelDrag(): boolean {
    if (this.guideDrag.phase !== "idle") {
      this.guideStep({ type: "escape" });
      return true;
    }
    const active = this.gesture;
    if (!active) return false;
    this.gesture = null;
    active.gesture.cancel();
    this.requestPaint();
    return true;
  }

  /** The marquee being dragged, in document units, for the overlay. */
  get marqueeRect(): Rect | null {
    const gesture = this.gesture?.gesture;
    return gesture instanceof MarqueeGesture ? gesture.rect : null;
  }

  private readonly readSnapshot = () => this.snapshot();

  snapshot(): StageSnapshot {
    const engine = this.engine;
    return {
      tool: engine.getTool(),
      previousTool: engine.getPreviousTool(),
      selection: [...engine.getSelectedIds()],
      gesture: this.gesture?.gesture.kind ?? null,
      snapping: engine.getSnappingEnabled(),
      editingTextId: this.textEdit?.nodeId ?? null,
      camera: this.viewport.getViewport(),
      stage: this.stageBox(),
      history: engine.getHistoryEntries().map((entry) => ({ name: entry.name, active: entry.active })),
      render: this.stats.snapshot(),
    };
  }

  /** The fixed-width box a text drag is drawing, for the overlay. */
  private get textDraftRect(): Rect | null {
    const gesture = this.gesture?.gesture;
    return gesture instanceof TextGesture ? gesture.draftRect : null;
  }

  private measureContext(): CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null {
    return this.canvas?.getContext("2d") ?? (typeof OffscreenCanvas === "function" ? new OffscreenCanvas(1, 1).getContext("2d") : null);
  }

  /** Starts editing a text node's characters on the canvas; a placement is committed or dropped when the edit ends. */
  beginTextEdit(nodeId: string, placement: TextPlacement | null): void {
    this.endTextEdit();
    const ctx = this.measureContext();
    const measure = (node: CanvasNode) => (ctx ? measureTextBox(ctx, node) : { width: node.width, height: node.height });
    const edit = new TextEdit(this.engine, nodeId, placement, measure);
    const node = edit.node();
    if (!node) return;
    const overlay = typeof document === "undefined" ? null : new TextEditorOverlay(node, { onInput: (text) => edit.setText(text), onDone: () => this.endTextEdit() });
    this.textEditing = { edit, overlay, tool: this.engine.getTool(), fromTextTool: placement !== null || this.engine.getTool() === "text" };
    overlay?.mount();
    this.placeTextEditor();
    this.requestPaint();
  }

  /** Ends the text edit, if any: one entry for what was typed, and the text tool hands over to select. */
  endTextEdit(): void {
    const editing = this.textEditing;
    if (!editing) return;
    this.textEditing = null;
    editing.overlay?.remove();
    editing.edit.finish();
    if (editing.fromTextTool && this.engine.getTool() === "text") this.engine.setTool("select");
    this.requestPaint();
  }

  /** The text being edited on the canvas, if any. */
  get textEdit(): TextEdit | null {
    return this.textEditing?.edit ?? null;
  }

  /** Double click or Enter on one selected text edits it. */
  editSelectedText(): boolean {
    const node = this.engine.getSelected();
    if (!node || node.kind !== "text" || node.locked === true || this.engine.getSelectedIds().length !== 1) return false;
    this.beginTextEdit(node.id, null);
    return true;
  }

  onDoubleClick(event: MouseEvent): void {
    const node = nodeUnderPointer(this.gestureHost, event.clientX, event.clientY);
    if (this.pen.doubleClick(node)) return;
    if (this.engine.getTool() !== "select") return;
    if (node?.kind !== "text" || node.locked === true) return;
    this.engine.select(node.id);
    this.beginTextEdit(node.id, null);
  }

  private placeTextEditor(): void {
    const editing = this.textEditing;
    const node = editing?.edit.node();
    if (!editing?.overlay || !node) return;
    const stage = this.stageBox();
    editing.overlay.place(node, this.viewport.getViewport(), stage?.left ?? 0, stage?.top ?? 0);
  }

  get toolOptions(): ToolOptions {
    return this.toolOptionsRecord;
  }

  onToolOptions(listener: () => void): () => void {
    this.toolOptionListeners.add(listener);
    return () => this.toolOptionListeners.delete(listener);
  }

  /**
   * Sets one drawing option (clamped as the options table says). The colour
   * set while one path is selected also becomes that path's stroke, as one
   * drawing entry.
   */
  setToolOption<K extends keyof ToolOptions>(key: K, value: unknown): void {
    const next = withToolOption(this.toolOptionsRecord, key, value);
    if (next === this.toolOptionsRecord) return;
    this.toolOptionsRecord = next;
    for (const listener of [...this.toolOptionListeners]) listener();
    const selected = this.engine.getSelectedNodes();
    const path = selected.length === 1 && selected[0]!.kind === "path" && selected[0]!.locked !== true ? selected[0]! : null;
    if (path && key === "colour") {
      this.keyEdits.commitAll();
      this.engine.runAction("editor.drawing.change", () => this.engine.updateNode(path.id, { stroke: next.colour }, { commit: false }) && this.engine.commit());
    }
  }

  /** Reads the stage's pixel under a client point (page and overlay as shown) into the drawing colour. */
  pickColour(clientX: number, clientY: number): boolean {
    const canvas = this.canvas;
    const stage = this.stageBox();
    const ctx = canvas?.getContext("2d");
    if (!canvas || !stage || !ctx) return false;
    const scale = canvas.width / stage.width;
    const x = Math.floor((clientX - stage.left) * scale);
    const y = Math.floor((clientY - stage.top) * scale);
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return false;
    const [r, g, b, a] = ctx.getImageData(x, y, 1, 1).data;
    // A transparent spot shows the board behind the canvas: its colour is what the person sees.
    const hex = a === 0 ? this.options.boardColor() : `#${[r, g, b].map((v) => v!.toString(16).padStart(2, "0")).join("")}`.toUpperCase();
    this.setToolOption("colour", hex);
    return true;
  }

  /** The part of the page the stage shows, in document units. */
  visibleRect(): Rect {
    const stage = this.stageBox();
    if (!stage) return { x: 0, y: 0, width: 1000, height: 1000 };
    const a = this.viewport.toDocPoint(stage.left, stage.top);
    const b = this.viewport.toDocPoint(stage.left + stage.width, stage.top + stage.height);
    return { x: a.x, y: a.y, width: b.x - a.x, height: b.y - a.y };
  }

  /**
   * Pictures dropped on the stage or pasted: checked, stored and placed
   * centred on the client point (or the view), one entry; every refused file
   * is named in a notice.
   */
  async placeImages(files: readonly IncomingFile[], client: { x: number; y: number } | null): Promise<string[]> {
    const at = client ? this.viewport.toDocPoint(client.x, client.y) : null;
    const { placed, refused } = await placeImageFiles(this.engine, files, this.visibleRect(), at);
    noticeRefusedFiles(refused);
    return placed;
  }

  zoomToSelection(): boolean {
    const nodes = this.engine.getSelectedNodes();
    return nodes.length > 0 && this.viewport.zoomToSelection(nodes.map((n) => nodePageBounds(n)));
  }

  toggleRulers(): void {
    this.rulersShown = !this.rulersShown;
    this.requestPaint();
  }

  toggleGrid(): void {
    this.engine.setGrid(toggleGridVisible(this.engine.getGrid()));
    saveGridSettings(this.engine.getGrid());
  }

  onWheel(event: WheelEvent): void {
    event.preventDefault();
    this.viewport.wheel(event);
  }
}
