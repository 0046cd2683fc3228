import { DEFAULT_CAMERA, type Camera, type Rect } from "../../pages";
import {
  NO_INSETS,
  SETTLE_DELAY_MS,
  clampZoom,
  fitCamera,
  hasStageSize,
  insetsClearingPanels,
  isStorableCamera,
  toDocPoint,
  toScreenPoint,
  wheelAction,
  zoomAt,
  zoomStep,
  zoomToHundred,
  zoomToSelectionCamera,
  type Insets,
  type Point,
  type WheelInput,
} from "./camera";

// The camera of one page editor in page mode. Every change requests a render
// at once and marks the camera as moving; 400 ms after the last change, on the
// next animation frame, it settles: the renderer's caches stop reusing tiles
// drawn at another scale, a full-quality render is requested and listeners
// hear about the camera.

/** The stage element's box in client coordinates. */
export interface StageBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Runs a callback on the next animation frame; returns a function that cancels it. */
export type FrameScheduler = (callback: () => void) => () => void;

export interface PageViewportHost {
  /** The stage's box, or null before it is laid out. */
  getStage(): StageBox | null;
  /** The page host's own insets, before panels overlapping the stage raise them. */
  getInsets?(): Insets;
  /** Client boxes of the layers, properties and agent panels that may cover the stage. */
  getPanelBoxes?(): readonly Rect[];
  /** The document bounds that zoom to fit shows. */
  getDocumentBounds(): Rect | null;
  /** Draws the next frame; the renderer reads `isMoving()` to choose its quality. */
  requestRender(): void;
  /** Tells listeners the camera changed. */
  notify(): void;
  /**
   * Whether listeners must hear about each change at once rather than when the
   * camera settles: a DOM overlay (text or region editor) sits on the canvas, or
   * the camera is not published elsewhere and the document is not simple.
   */
  notifiesAtOnce?(): boolean;
  /** Clears the moving flags of the renderer's tile and image caches. */
  settleCaches?(): void;
  scheduleFrame?: FrameScheduler;
  /** Timer facility for the settle delay (defaults to setTimeout). */
  setTimer?: (callback: () => void, ms: number) => () => void;
}

function defaultTimer(callback: () => void, ms: number): () => void {
  const handle = setTimeout(callback, ms);
  return () => clearTimeout(handle);
}

function defaultScheduleFrame(callback: () => void): () => void {
  if (typeof requestAnimationFrame === "function") {
    const handle = requestAnimationFrame(() => callback());
    return () => cancelAnimationFrame(handle);
  }
  callback();
  return () => undefined;
}

export class PageViewport {
  private camera: Camera;
  private moving = false;
  private disposed = false;
  /** Counts changes, so a settle that a newer change overtook does nothing. */
  private changeCount = 0;
  private cancelTimer: (() => void) | null = null;
  private cancelFrame: (() => void) | null = null;

  constructor(
    private readonly host: PageViewportHost,
    initial: Camera = DEFAULT_CAMERA,
  ) {
    this.camera = isStorableCamera(initial) ? { panX: initial.panX, panY: initial.panY, zoom: clampZoom(initial.zoom) } : { ...DEFAULT_CAMERA };
  }

  getViewport(): Camera {
    return { ...this.camera };
  }

  getZoom(): number {
    return this.camera.zoom;
  }

  isMoving(): boolean {
    return this.moving;
  }

  /** Replaces the camera; a camera with non-finite values or a zoom of 0 or below is refused. */
  setViewport(camera: Camera): boolean {
    if (this.disposed || !isStorableCamera(camera)) return false;
    this.camera = { panX: camera.panX, panY: camera.panY, zoom: clampZoom(camera.zoom) };
    this.moving = true;
    this.changeCount += 1;
    this.host.requestRender();
    if (this.host.notifiesAtOnce?.()) this.host.notify();
    this.restartSettleTimer();
    return true;
  }

  /** The insets from the page host, raised to clear panels that overlap the stage. */
  effectiveInsets(): Insets {
    const insets = this.host.getInsets?.() ?? NO_INSETS;
    const stage = this.host.getStage();
    const panels = this.host.getPanelBoxes?.() ?? [];
    if (!stage || panels.length === 0) return { ...insets };
    return insetsClearingPanels(insets, { x: stage.left, y: stage.top, width: stage.width, height: stage.height }, panels);
  }

  /** Does nothing while the stage has no size. */
  zoomToFit(): boolean {
    const camera = fitCamera(this.stageSize(), this.host.getDocumentBounds(), this.effectiveInsets());
    return camera !== null && this.setViewport(camera);
  }

  /** Does nothing while the stage has no size or without rectangles. */
  zoomToSelection(rects: readonly Rect[] | null): boolean {
    const camera = zoomToSelectionCamera(this.stageSize(), rects, this.effectiveInsets());
    return camera !== null && this.setViewport(camera);
  }

  /** Zooms by `factor` about a client point; the document point under it stays put. */
  zoomAt(factor: number, clientPoint: Point): boolean {
    const origin = this.host.getStage() ?? { left: 0, top: 0 };
    return this.setViewport(zoomAt(this.camera, factor, { x: clientPoint.x - origin.left, y: clientPoint.y - origin.top }));
  }

  zoomStep(steps: number): boolean {
    const stage = this.stageSize();
    return stage !== null && this.setViewport(zoomStep(this.camera, steps, stage));
  }

  zoomIn(): boolean {
    return this.zoomStep(1);
  }

  zoomOut(): boolean {
    return this.zoomStep(-1);
  }

  zoomToHundred(): boolean {
    const stage = this.stageSize();
    return stage !== null && this.setViewport(zoomToHundred(this.camera, stage));
  }

  panBy(dx: number, dy: number): boolean {
    return this.setViewport({ ...this.camera, panX: this.camera.panX + dx, panY: this.camera.panY + dy });
  }

  /** Applies a wheel event at a client point; the caller prevents the event's default action. */
  wheel(input: WheelInput & { clientX: number; clientY: number }): boolean {
    const action = wheelAction(input);
    if (action.kind === "zoom") return this.zoomAt(action.factor, { x: input.clientX, y: input.clientY });
    return this.panBy(action.dx, action.dy);
  }

  toDocPoint(clientX: number, clientY: number): Point {
    return toDocPoint(this.camera, this.host.getStage() ?? { left: 0, top: 0 }, clientX, clientY);
  }

  toScreenPoint(x: number, y: number): Point {
    return toScreenPoint(this.camera, this.host.getStage() ?? { left: 0, top: 0 }, x, y);
  }

  /** Cancels the settle timer and any pending frame and clears the caches' moving flags; later calls do nothing. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.cancelTimer?.();
    this.cancelFrame?.();
    this.cancelTimer = null;
    this.cancelFrame = null;
    this.moving = false;
    this.host.settleCaches?.();
  }

  private stageSize(): { width: number; height: number } | null {
    const stage = this.host.getStage();
    return hasStageSize(stage) ? { width: stage.width, height: stage.height } : null;
  }

  private restartSettleTimer(): void {
    this.cancelTimer?.();
    const setTimer = this.host.setTimer ?? defaultTimer;
    const change = this.changeCount;
    this.cancelTimer = setTimer(() => {
      this.cancelTimer = null;
      this.cancelFrame?.();
      this.cancelFrame = null;
      const schedule = this.host.scheduleFrame ?? defaultScheduleFrame;
      let ran = false;
      const cancel = schedule(() => {
        ran = true;
        this.cancelFrame = null;
        // A newer change keeps the camera moving; its own timer settles it.
        if (this.disposed || change !== this.changeCount) return;
        this.moving = false;
        this.host.settleCaches?.();
        this.host.requestRender();
        this.host.notify();
      });
      // A scheduler that ran the callback at once has nothing left to cancel.
      if (!ran) this.cancelFrame = cancel;
    }, SETTLE_DELAY_MS);
  }
}
