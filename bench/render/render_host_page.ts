// Run inside the host's web view by render_host_bench.mjs: the time between
// animation frames while something on screen changes every frame. The floor
// moves one plain full-window element by a CSS transform; the stage pans a
// page of NODES mixed nodes on a full-window canvas through the stage
// painter (cached tiles while the camera moves) and through the naive
// whole-page painter.
// NODES, DRAGGED and FRAMES are defined by the bundler.

import type { Camera } from "../../src/canvas/pages";
import { paintPage } from "../../src/render/basic/basic_painter";
import { RTreeSpatialIndex } from "../../src/render/scene/rtree_index";
import { StagePainter } from "../../src/render/tiles/stage_painter";
import { benchPage } from "./render_bench_page";

declare const FRAMES: number;

interface Intervals {
  name: string;
  frames: number;
  mean: number;
  p50: number;
  p95: number;
}

function summary(name: string, gaps: number[]): Intervals {
  const sorted = [...gaps].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))]!;
  return { name, frames: gaps.length, mean: gaps.reduce((a, b) => a + b, 0) / gaps.length, p50: at(0.5), p95: at(0.95) };
}

/** Calls `step` in each of `count` animation frames; answers the gaps between them. */
function overFrames(count: number, step: (i: number) => void): Promise<number[]> {
  return new Promise((resolve) => {
    const gaps: number[] = [];
    let last = 0;
    let i = 0;
    const tick = (now: number) => {
      if (last) gaps.push(now - last);
      last = now;
      if (i === count) return resolve(gaps);
      step(i++);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
}

async function runHostRenderBench(): Promise<Intervals[]> {
  const width = innerWidth;
  const height = innerHeight;
  const dpr = devicePixelRatio || 1;
  const layer = document.createElement("div");
  Object.assign(layer.style, { position: "fixed", inset: "0", zIndex: "100000", background: "#303030" });
  document.body.append(layer);
  const out: Intervals[] = [];

  const plain = document.createElement("div");
  Object.assign(plain.style, { position: "absolute", left: "0", top: "0", width: `${width}px`, height: `${height}px`, background: "linear-gradient(90deg, #336699, #993366)" });
  layer.append(plain);
  out.push(summary("floor: one full-window element moved", await overFrames(FRAMES, (i) => (plain.style.transform = `translateX(${(i % 40) - 20}px)`))));
  plain.remove();

  const canvas = document.createElement("canvas");
  canvas.width = Math.round(width * dpr);
  canvas.height = Math.round(height * dpr);
  Object.assign(canvas.style, { position: "absolute", left: "0", top: "0", width: `${width}px`, height: `${height}px` });
  layer.append(canvas);
  const ctx = canvas.getContext("2d")!;
  const doc = benchPage(true);
  const index = new RTreeSpatialIndex();
  index.sync(doc.nodes);
  const painter = new StagePainter();
  const camera = (i: number): Camera => ({ zoom: 1, panX: -800 - i * 10, panY: -600 - i * 4 });
  const request = (i: number, moving: boolean) => ({ doc, viewport: camera(i), dpr, stageWidth: width, stageHeight: height, cullOffscreen: true, spatialIndex: index, cameraMoving: moving, pageBackground: true });
  painter.paint(ctx, request(0, false));
  for (let i = 0; i < 16 && painter.prefillOne(request(0, false)); i++);
  out.push(summary("stage pan (tiles)", await overFrames(FRAMES, (i) => painter.paint(ctx, request(i, true)))));
  out.push(summary("stage pan (paintPage)", await overFrames(Math.min(FRAMES, 30), (i) => paintPage({ context: ctx, cssWidth: width, cssHeight: height, devicePixelRatio: dpr }, doc, { camera: camera(i), boardColor: null }))));
  layer.remove();
  return out;
}

(window as unknown as { runHostRenderBench: typeof runHostRenderBench }).runHostRenderBench = runHostRenderBench;
