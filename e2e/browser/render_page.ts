// The page render_painter.test.mjs loads into Chromium: the document painter,
// the naive whole-page painter beside it and the damage of an edit, on
// canvases of the page's own, so the tests read real Canvas 2D pixels.

import type { CanvasDocument } from "../../src/canvas/nodes";
import type { Camera } from "../../src/canvas/pages";
import { paintPage } from "../../src/render/basic/basic_painter";
import { plainRectangleDamage } from "../../src/render/document/damage";
import { loadBlurKernel } from "../../src/render/effects/blur_effects";
import { DocumentPainter } from "../../src/render/document/document_painter";
import { renderRegion, renderThumbnail } from "../../src/render/document/region_render";
import { RenderLoop } from "../../src/render/document/render_loop";
import type { FrameReport, PaintRequest } from "../../src/render/painter";
import { RTreeSpatialIndex } from "../../src/render/scene/rtree_index";
import { StagePainter } from "../../src/render/tiles/stage_painter";

interface Stage {
  width: number;
  height: number;
  dpr?: number;
  camera?: Camera;
  cull?: boolean;
  index?: boolean;
  pageBackground?: boolean;
}

const frames = new Map<string, ImageData>();
const canvases = new Map<string, HTMLCanvasElement>();
const painters = new Map<string, DocumentPainter>();

function canvasFor(name: string, stage: Stage): HTMLCanvasElement {
  const dpr = stage.dpr ?? 1;
  let canvas = canvases.get(name);
  if (!canvas) {
    canvas = document.createElement("canvas");
    canvases.set(name, canvas);
  }
  const w = Math.round(stage.width * dpr);
  const h = Math.round(stage.height * dpr);
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  return canvas;
}

function request(doc: CanvasDocument, stage: Stage, extra: Partial<PaintRequest> = {}): PaintRequest {
  let spatialIndex = null;
  if (stage.index) {
    const index = new RTreeSpatialIndex();
    index.sync(doc.nodes);
    spatialIndex = index;
  }
  return {
    doc,
    viewport: stage.camera ?? { zoom: 1, panX: 0, panY: 0 },
    dpr: stage.dpr ?? 1,
    stageWidth: stage.width,
    stageHeight: stage.height,
    cullOffscreen: stage.cull ?? true,
    spatialIndex,
    pageBackground: stage.pageBackground ?? true,
    ...extra,
  };
}

function keep(name: string, canvas: HTMLCanvasElement): void {
  frames.set(name, canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height));
}

const kit = {
  /** Loads the engine's blur kernel, so a blurred node paints the same in the first frame as in later ones. */
  ready(): Promise<boolean> {
    return loadBlurKernel();
  },

  /** Paints a document with a fresh document painter into the named frame. */
  paint(name: string, doc: CanvasDocument, stage: Stage, extra: Partial<PaintRequest> = {}): FrameReport {
    const canvas = canvasFor(name, stage);
    const report = new DocumentPainter().paint(canvas.getContext("2d")!, request(doc, stage, extra));
    keep(name, canvas);
    return report;
  },
  /** Paints with the naive whole-page painter (every node, no culling) into the named frame. */
  paintNaive(name: string, doc: CanvasDocument, stage: Stage): void {
    const canvas = canvasFor(name, stage);
    const ctx = canvas.getContext("2d")!;
    paintPage({ context: ctx, cssWidth: stage.width, cssHeight: stage.height, devicePixelRatio: stage.dpr ?? 1 }, doc, { camera: stage.camera ?? { zoom: 1, panX: 0, panY: 0 }, boardColor: null });
    keep(name, canvas);
  },
  /** Paints `before` whole, then `after` over it on the same canvas with the damage between them; answers the second frame's report. */
  paintEdit(name: string, before: CanvasDocument, after: CanvasDocument, stage: Stage): { report: FrameReport; damaged: boolean } {
    const canvas = canvasFor(name, stage);
    const ctx = canvas.getContext("2d")!;
    let painter = painters.get(name);
    if (!painter) painters.set(name, (painter = new DocumentPainter()));
    painter.paint(ctx, request(before, stage));
    const damage = plainRectangleDamage(before, after, (stage.camera ?? { zoom: 1 }).zoom);
    const report = painter.paint(ctx, request(after, stage, { dirtyRects: damage?.rects ?? null }));
    keep(name, canvas);
    return { report, damaged: damage !== null };
  },
  /**
   * Shows each version of a page in turn through one stage painter as a
   * motion frame (from tiles, cached across versions) and compares it with a
   * fresh whole paint; answers each step's differing pixels and tile counts.
   */
  tiledScript(versions: CanvasDocument[], stage: Stage): Array<{ stale: number; differing: number; worst: number; clear: string; tilesDrawn: number; tilesReused: number }> {
    const painter = new StagePainter();
    const out = [];
    for (const version of versions) {
      const tiled = canvasFor("tiled", stage);
      const report = painter.paint(tiled.getContext("2d")!, request(version, stage, { cameraMoving: true }));
      keep("tiled", tiled);
      // The same frame from an empty cache: any difference is a tile the edits should have dropped.
      const fresh = canvasFor("fresh-tiles", stage);
      new StagePainter().paint(fresh.getContext("2d")!, request(version, stage, { cameraMoving: true }));
      keep("fresh-tiles", fresh);
      kit.paint("whole", version, stage);
      const whole = kit.compare("tiled", "whole", 40);
      out.push({ stale: kit.compare("tiled", "fresh-tiles").differing, differing: whole.differing, worst: whole.worst, clear: report.clear, tilesDrawn: report.tilesDrawn, tilesReused: report.tilesReused });
    }
    return out;
  },
  /**
   * Shows each version of a page as a frame of a preview drag of `dragged`
   * through one stage painter, and compares it with a fresh whole paint;
   * answers each step's differing pixels (by more than 40) and nodes painted.
   */
  dragScript(versions: CanvasDocument[], dragged: string[], stage: Stage): Array<{ differing: number; worst: number; nodesPainted: number; fullDocumentPaint: boolean }> {
    const painter = new StagePainter();
    const ids = new Set(dragged);
    const out = [];
    for (const version of versions) {
      const canvas = canvasFor("dragged", stage);
      const report = painter.paint(canvas.getContext("2d")!, request(version, stage, { previewMotion: true, draggedNodeIds: ids }));
      keep("dragged", canvas);
      kit.paint("whole", version, stage);
      const diff = kit.compare("dragged", "whole", 40);
      out.push({ differing: diff.differing, worst: diff.worst, nodesPainted: report.nodesPainted, fullDocumentPaint: report.fullDocumentPaint });
    }
    return out;
  },
  /** Runs camera frames (moving or at rest) through one stage painter; answers each frame's report. */
  cameraScript(doc: CanvasDocument, frames: Array<{ camera: Camera; moving: boolean }>, stage: Stage): FrameReport[] {
    const painter = new StagePainter();
    const canvas = canvasFor("camera", stage);
    return frames.map((f) => painter.paint(canvas.getContext("2d")!, request(doc, { ...stage, camera: f.camera }, { cameraMoving: f.moving })));
  },
  /**
   * Through one stage painter with the rulers and a marquee shown: `before` at rest, `after`
   * repainted by its damage, then `after` again at rest; answers how the last
   * frame differs from a fresh paint of `after` with the same chrome.
   */
  damageThenRest(before: CanvasDocument, after: CanvasDocument, stage: Stage): { differing: number; worst: number } {
    const painter = new StagePainter();
    const camera = stage.camera ?? { zoom: 1, panX: 0, panY: 0 };
    const overlay = { camera, grid: null, guides: [], snapGuides: [], rulersShown: true, marquee: { x: 200, y: 150, width: 150, height: 100 } };
    const canvas = canvasFor("rest", stage);
    const ctx = canvas.getContext("2d")!;
    painter.paint(ctx, request(before, stage, { overlay }));
    const damage = plainRectangleDamage(before, after, camera.zoom);
    painter.paint(ctx, request(after, stage, { overlay, dirtyRects: damage?.rects ?? null }));
    painter.paint(ctx, request(after, stage, { overlay }));
    keep("rest", canvas);
    kit.paint("rest-fresh", after, stage, { overlay });
    return kit.compare("rest", "rest-fresh", 0);
  },
  pixel(name: string, x: number, y: number): number[] {
    const frame = frames.get(name)!;
    const i = (y * frame.width + x) * 4;
    return Array.from(frame.data.subarray(i, i + 4));
  },
  /** How many pixels of two frames differ by more than `threshold` in some channel, and the largest difference. */
  compare(a: string, b: string, threshold = 0): { differing: number; worst: number; total: number } {
    const fa = frames.get(a)!;
    const fb = frames.get(b)!;
    if (fa.width !== fb.width || fa.height !== fb.height) return { differing: -1, worst: 255, total: 0 };
    let differing = 0;
    let worst = 0;
    for (let i = 0; i < fa.data.length; i += 4) {
      let d = 0;
      for (let c = 0; c < 4; c++) d = Math.max(d, Math.abs(fa.data[i + c]! - fb.data[i + c]!));
      worst = Math.max(worst, d);
      if (d > threshold) differing++;
    }
    return { differing, worst, total: fa.width * fa.height };
  },
  /** Renders a region and keeps its decoded pixels as a frame; answers its size and bounds. */
  async region(name: string, doc: CanvasDocument, bounds: { x: number; y: number; width: number; height: number }, scale: number, format: "png" | "jpeg") {
    const result = renderRegion(doc, bounds, scale, format);
    const image = new Image();
    image.src = result.dataUrl;
    await image.decode();
    const canvas = canvasFor(name, { width: result.width, height: result.height });
    const ctx = canvas.getContext("2d")!;
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.drawImage(image, 0, 0);
    keep(name, canvas);
    return { width: result.width, height: result.height, bounds: result.bounds, mime: result.dataUrl.slice(5, result.dataUrl.indexOf(";")) };
  },
  /** Renders a thumbnail and keeps it as a frame. */
  thumbnail(name: string, doc: CanvasDocument, width: number, height: number): void {
    const canvas = renderThumbnail(doc, width, height);
    canvases.set(name, canvas);
    keep(name, canvas);
  },
  /** A frame as a PNG data URL, to look at. */
  dataUrl(name: string): string {
    const frame = frames.get(name)!;
    const canvas = document.createElement("canvas");
    canvas.width = frame.width;
    canvas.height = frame.height;
    canvas.getContext("2d")!.putImageData(frame, 0, 0);
    return canvas.toDataURL("image/png");
  },
  /** Non-transparent pixels of a frame. */
  inked(name: string): number {
    const frame = frames.get(name)!;
    let n = 0;
    for (let i = 3; i < frame.data.length; i += 4) if (frame.data[i]! > 0) n++;
    return n;
  },
  /** Asks a render loop for `requests` repaints within one task; answers how many frames it drew and how many listener calls saw pixels. */
  async coalescing(requests: number): Promise<{ frames: number; listened: number; readbackWidth: number }> {
    const canvas = canvasFor("loop", { width: 20, height: 10 });
    let drawn = 0;
    let listened = 0;
    let readbackWidth = 0;
    const loop = new RenderLoop(() => {
      drawn++;
      return { readback: () => canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height) };
    });
    loop.subscribeRender((frame) => {
      listened++;
      readbackWidth = frame.readback()?.width ?? 0;
    });
    for (let i = 0; i < requests; i++) loop.requestRender();
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    loop.dispose();
    return { frames: drawn, listened, readbackWidth };
  },
};

(window as unknown as { renderKit: typeof kit }).renderKit = kit;
