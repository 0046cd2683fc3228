// The page render_chromium_bench.mjs loads into Chromium. Two pages of NODES
// nodes (plain rectangles; mixed radii, strokes, ellipses, paths, text and a
// few shadows) on a 1440 × 900 stage: a scripted pan, a wheel zoom and a drag
// of DRAGGED selected nodes, each frame drawn by the stage painter as the
// stage runs it (camera motion from tiles, the settle paint after) and by the
// naive whole-page painter beside it. Each frame is flushed by reading one
// pixel back, so the time includes the rasterisation. As on the stage, the
// index is brought up to date with a frame's page only when the frame
// searches it, and that time is counted in the frame.
// NODES, DRAGGED and FRAMES are defined by the bundler.

import type { SpatialQuery } from "../../src/canvas/editor/spatial_index";
import type { CanvasDocument, CanvasNode } from "../../src/canvas/nodes";
import type { Camera } from "../../src/canvas/pages";
import { paintPage } from "../../src/render/basic/basic_painter";
import type { PaintRequest } from "../../src/render/painter";
import { RTreeSpatialIndex } from "../../src/render/scene/rtree_index";
import { StagePainter } from "../../src/render/tiles/stage_painter";

declare const NODES: number;
declare const DRAGGED: number;
declare const FRAMES: number;

const WIDTH = 1440;
const HEIGHT = 900;

export function generator(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const colour = (r: () => number) => `#${Math.floor(r() * 0xffffff).toString(16).padStart(6, "0")}`;

export function benchPage(mixed: boolean): CanvasDocument {
  const r = generator(mixed ? 2 : 1);
  const nodes: CanvasNode[] = [];
  for (let i = 0; i < NODES; i++) {
    const x = Math.floor(r() * 6000);
    const y = Math.floor(r() * 4000);
    const w = 10 + Math.floor(r() * 80);
    const h = 10 + Math.floor(r() * 60);
    const base = { id: `n${i}`, x, y, width: w, height: h };
    const kind = mixed ? i % 8 : 7;
    let node: Record<string, unknown>;
    if (kind === 0) node = { ...base, kind: "ellipse", fill: colour(r), stroke: colour(r), strokeWidth: 2 };
    else if (kind === 1) node = { ...base, kind: "text", width: 110, height: 18, text: `Label ${i}`, fontSize: 13, fill: colour(r) };
    else if (kind === 2) node = { ...base, kind: "path", points: [[0, 0], [w, h / 2], [0, h]], stroke: colour(r), strokeWidth: 2 };
    else if (kind === 3) node = { ...base, kind: "rect", fill: colour(r), cornerRadius: 6, stroke: colour(r), strokeWidth: 1 };
    else if (kind === 4 && i % 40 === 4) node = { ...base, kind: "rect", fill: colour(r), effects: { shadow: { enabled: true, color: "#000000", opacity: 0.4, blur: 6, offsetX: 3, offsetY: 3 } } };
    else node = { ...base, kind: "rect", fill: colour(r), opacity: 1 };
    nodes.push(node as CanvasNode);
  }
  return { version: 2, width: 6100, height: 4100, backgroundColor: "#ffffff", nodes };
}

interface Stats {
  name: string;
  mean: number;
  p50: number;
  p95: number;
  max: number;
  fullPaints: number;
  tilesDrawn: number;
  tilesReused: number;
}

function stats(name: string, times: number[], fullPaints = 0, tilesDrawn = 0, tilesReused = 0): Stats {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))]!;
  return { name, mean: times.reduce((a, b) => a + b, 0) / times.length, p50: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1]!, fullPaints, tilesDrawn, tilesReused };
}

function stage(): CanvasRenderingContext2D {
  const canvas = document.createElement("canvas");
  canvas.width = WIDTH;
  canvas.height = HEIGHT;
  document.body.append(canvas);
  return canvas.getContext("2d", { willReadFrequently: false })!;
}

/** Makes the frame's drawing happen now: a pixel read waits for the rasteriser. */
const flush = (ctx: CanvasRenderingContext2D) => void ctx.getImageData(0, 0, 1, 1);

type Script = Array<{ doc: CanvasDocument; camera: Camera; moving: boolean; dragged?: ReadonlySet<string> }>;

function panScript(doc: CanvasDocument): Script {
  const frames: Script = [];
  for (let i = 0; i < FRAMES; i++) frames.push({ doc, camera: { zoom: 1, panX: -800 - i * 14, panY: -600 - i * 6 }, moving: true });
  return frames;
}

function zoomScript(doc: CanvasDocument): Script {
  const frames: Script = [];
  for (let i = 0; i < FRAMES; i++) {
    const zoom = 0.8 * 1.02 ** i;
    // Zooming about the stage's centre, as the wheel does about the pointer.
    frames.push({ doc, camera: { zoom, panX: WIDTH / 2 - 2000 * zoom, panY: HEIGHT / 2 - 1500 * zoom }, moving: true });
  }
  return frames;
}

function dragScript(doc: CanvasDocument, camera: Camera): Script {
  // The selection: the DRAGGED nodes nearest the view's centre, as a marquee over the view would take them.
  const cx = (WIDTH / 2 - camera.panX) / camera.zoom;
  const cy = (HEIGHT / 2 - camera.panY) / camera.zoom;
  const order = doc.nodes.map((n, i) => ({ i, d: Math.hypot(n.x - cx, n.y - cy) })).sort((a, b) => a.d - b.d);
  const selected = new Set(order.slice(0, DRAGGED).map((e) => e.i));
  const ids = new Set([...selected].map((i) => doc.nodes[i]!.id));
  const frames: Script = [];
  let current = doc;
  for (let f = 1; f <= FRAMES; f++) {
    current = { ...current, nodes: current.nodes.map((n, i) => (selected.has(i) ? { ...n, x: n.x + 3, y: n.y + 2 } : n)) };
    frames.push({ doc: current, camera, moving: false, dragged: ids });
  }
  return frames;
}

/** The index as the stage hands it to the painter: brought up to date with the frame's nodes when a frame searches it. */
function lazily(index: RTreeSpatialIndex, nodes: CanvasDocument["nodes"]): SpatialQuery {
  return {
    search: (box) => {
      index.sync(nodes);
      return index.search(box);
    },
    pointQuery: (point, tolerance) => {
      index.sync(nodes);
      return index.pointQuery(point, tolerance);
    },
  };
}

function run(name: string, script: Script, index: RTreeSpatialIndex): Stats[] {
  const ctx = stage();
  const painter = new StagePainter();
  const request = (frame: Script[number], moving: boolean): PaintRequest => ({
    doc: frame.doc,
    viewport: frame.camera,
    dpr: 1,
    stageWidth: WIDTH,
    stageHeight: HEIGHT,
    cullOffscreen: true,
    spatialIndex: lazily(index, frame.doc.nodes),
    cameraMoving: moving,
    previewMotion: frame.dragged !== undefined,
    draggedNodeIds: frame.dragged ?? null,
    pageBackground: true,
  });
  // The stage at rest before the motion: its exact paint, and the tiles it rendered in the background.
  index.sync(script[0]!.doc.nodes);
  const rest = (frame: Script[number]): PaintRequest => ({ ...request(frame, false), previewMotion: false, draggedNodeIds: null });
  painter.paint(ctx, rest(script[0]!));
  for (let i = 0; i < 12 && painter.prefillOne(rest(script[0]!)); i++);
  flush(ctx);
  const ours: number[] = [];
  let full = 0;
  let drawn = 0;
  let reused = 0;
  for (const frame of script) {
    const t0 = performance.now();
    const report = painter.paint(ctx, request(frame, frame.moving));
    flush(ctx);
    ours.push(performance.now() - t0);
    if (report.fullDocumentPaint) full++;
    drawn += report.tilesDrawn;
    reused += report.tilesReused;
  }
  // The settle paint after motion.
  const last = script[script.length - 1]!;
  const t0 = performance.now();
  const settle = painter.paint(ctx, rest(last));
  flush(ctx);
  const settleMs = performance.now() - t0;
  const naive: number[] = [];
  const target = { context: ctx, cssWidth: WIDTH, cssHeight: HEIGHT, devicePixelRatio: 1 };
  for (const frame of script) {
    const t1 = performance.now();
    paintPage(target, frame.doc, { camera: frame.camera, boardColor: null });
    flush(ctx);
    naive.push(performance.now() - t1);
  }
  ctx.canvas.remove();
  console.log(`${name}: settle paint ${settleMs.toFixed(1)} ms (whole-document paint: ${settle.fullDocumentPaint})`);
  return [stats(name, ours, full, drawn, reused), stats(`${name} paintPage`, naive)];
}

async function runRenderBench(): Promise<Stats[]> {
  const out: Stats[] = [];
  for (const mixed of [false, true]) {
    const doc = benchPage(mixed);
    const label = mixed ? "mixed" : "rects";
    const index = new RTreeSpatialIndex();
    index.sync(doc.nodes);
    out.push(...run(`${label} pan`, panScript(doc), index));
    out.push(...run(`${label} zoom`, zoomScript(doc), index));
    out.push(...run(`${label} drag`, dragScript(doc, { zoom: 1, panX: -2000, panY: -1500 }), index));
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  return out;
}

(window as unknown as { runRenderBench: typeof runRenderBench }).runRenderBench = runRenderBench;
