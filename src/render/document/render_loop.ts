// Frame scheduling of one stage: any number of render requests within one
// animation frame make one repaint; listeners run after each repaint with a
// way to read the frame's pixels back. The statistics of the frames drawn are
// kept for the automation hooks and the benchmarks.

import type { FrameReport } from "../painter";

export interface RenderedFrame {
  /** The pixels of the frame just drawn, read on demand (null when the surface has none). */
  readback(): ImageData | null;
}

export type RenderListener = (frame: RenderedFrame) => void;

/** How many frame times are kept for the percentiles. */
const FRAME_TIMES_KEPT = 240;

export interface RenderStatsSnapshot {
  frames: number;
  fullDocumentPaints: number;
  partialPaints: number;
  skippedFrames: number;
  tilesDrawn: number;
  tilesReused: number;
  nodesPainted: number;
  /** Milliseconds per frame drawn (the most recent ones). */
  frameTimes: { count: number; mean: number; p50: number; p95: number; max: number };
}

export class RenderStats {
  private frames = 0;
  private fullDocumentPaints = 0;
  private partialPaints = 0;
  private skippedFrames = 0;
  private tilesDrawn = 0;
  private tilesReused = 0;
  private nodesPainted = 0;
  private readonly times: number[] = [];

  record(report: FrameReport, milliseconds: number): void {
    this.frames++;
    if (report.fullDocumentPaint) this.fullDocumentPaints++;
    if (report.clear === "partial") this.partialPaints++;
    if (report.clear === "none") this.skippedFrames++;
    this.tilesDrawn += report.tilesDrawn;
    this.tilesReused += report.tilesReused;
    this.nodesPainted += report.nodesPainted;
    this.times.push(milliseconds);
    if (this.times.length > FRAME_TIMES_KEPT) this.times.shift();
  }

  reset(): void {
    this.frames = this.fullDocumentPaints = this.partialPaints = this.skippedFrames = 0;
    this.tilesDrawn = this.tilesReused = this.nodesPainted = 0;
    this.times.length = 0;
  }

  snapshot(): RenderStatsSnapshot {
    const sorted = [...this.times].sort((a, b) => a - b);
    const at = (q: number) => (sorted.length === 0 ? 0 : sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!);
    const mean = sorted.length === 0 ? 0 : sorted.reduce((a, b) => a + b, 0) / sorted.length;
    return {
      frames: this.frames,
      fullDocumentPaints: this.fullDocumentPaints,
      partialPaints: this.partialPaints,
      skippedFrames: this.skippedFrames,
      tilesDrawn: this.tilesDrawn,
      tilesReused: this.tilesReused,
      nodesPainted: this.nodesPainted,
      frameTimes: { count: sorted.length, mean, p50: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] ?? 0 },
    };
  }
}

export class RenderLoop {
  private frame = 0;
  private readonly listeners = new Set<RenderListener>();
  private disposed = false;

  /** `draw` repaints and answers the frame's readback (null when nothing could be drawn). */
  constructor(private readonly draw: () => RenderedFrame | null) {}

  /** Asks for one repaint on the next animation frame; requests made before it coalesce. */
  requestRender(): void {
    if (this.frame || this.disposed) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.renderNow();
    });
  }

  /** Repaints at once (a resize must not show a cleared canvas until the next frame). */
  renderNow(): void {
    if (this.disposed) return;
    if (this.frame) {
      cancelAnimationFrame(this.frame);
      this.frame = 0;
    }
    const rendered = this.draw();
    if (!rendered) return;
    for (const listener of [...this.listeners]) listener(rendered);
  }

  /** Runs the listener after every repaint until the returned function is called. */
  subscribeRender(listener: RenderListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  dispose(): void {
    this.disposed = true;
    cancelAnimationFrame(this.frame);
    this.frame = 0;
    this.listeners.clear();
  }
}

/**
 * Sizes a canvas's pixels to max(1, round(css × dpr)) on each axis, only
 * when that changed (resizing clears the pixels); true when it did.
 */
export function fitBackingStore(canvas: { width: number; height: number }, cssWidth: number, cssHeight: number, dpr: number): boolean {
  const width = Math.max(1, Math.round(cssWidth * dpr));
  const height = Math.max(1, Math.round(cssHeight * dpr));
  if (canvas.width === width && canvas.height === height) return false;
  canvas.width = width;
  canvas.height = height;
  return true;
}
