// The page tools_chromium_bench.mjs loads into Chromium. A page editor holds
// NODES rectangles (the compiled scene engine as its index, as the app runs
// it with the engine switched on); per pointer move it
// times the select tool's gestures as the stage runs them: the document
// change, snapping, the index brought up to date and the selection overlay
// drawn (not the artwork). Beside each, the floor: one immutable pass that
// writes the same fields. A marquee drag is timed beside a brute-force test
// of every node's outline.
// NODES, SELECTED and MOVES are defined by the bundler.

import { EditorEngine } from "../../src/canvas/editor/editor_engine";
import { idsWithinRect } from "../../src/canvas/editor/selection/click_units";
import type { GestureHost, PointerInput, ToolGesture } from "../../src/canvas/editor/tools/gesture";
import { MarqueeGesture } from "../../src/canvas/editor/tools/marquee_gesture";
import { descendantsClosure, MoveGesture, unionBounds } from "../../src/canvas/editor/tools/move_gesture";
import { ResizeGesture } from "../../src/canvas/editor/tools/resize_gesture";
import { RotateGesture } from "../../src/canvas/editor/tools/rotate_gesture";
import { DEFAULT_TOOL_OPTIONS } from "../../src/canvas/editor/tools/tool_options";
import { dozazeDocument, type CanvasNode } from "../../src/canvas/nodes";
import { paintOverlay } from "../../src/render/basic/stage_overlay";
import { editorSpatialIndexFactory } from "../../src/render/scene/spatial_index";
// @ts-expect-error: the shared workloads module is plain JavaScript without types.
import { random } from "../scene/workloads.mjs";

declare const NODES: number;
declare const SELECTED: number;
declare const MOVES: number;

export interface Stats {
  name: string;
  mean: number;
  p50: number;
  p95: number;
  max: number;
}

function stats(name: string, times: number[]): Stats {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))]!;
  return { name, mean: times.reduce((a, b) => a + b, 0) / times.length, p50: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1]! };
}

function makeNodes(count: number): CanvasNode[] {
  const next = random(4242);
  const side = Math.sqrt(count) * 120;
  return Array.from({ length: count }, (_, i) => ({
    id: `n${i}`, kind: "rect", x: next() * side, y: next() * side, width: 20 + next() * 100, height: 20 + next() * 100,
    fill: "#999999", stroke: "#ffffff", strokeWidth: 0, opacity: 1, visible: true, locked: false, rotation: 0, shear: 0,
    blendMode: "source-over", name: "Rectangle",
  })) as CanvasNode[];
}

const canvas = new OffscreenCanvas(1440, 900);
const context = canvas.getContext("2d") as unknown as CanvasRenderingContext2D;
const camera = { panX: 0, panY: 0, zoom: 0.1 };

async function editorWith(nodes: CanvasNode[], selected: readonly string[]): Promise<{ engine: EditorEngine; host: GestureHost }> {
  const engine = new EditorEngine({ spatialIndex: editorSpatialIndexFactory(true, { baseUrl: "/engine/" }), scheduleFrame: () => () => {} });
  engine.setDoc({ ...dozazeDocument(100000, 100000, "transparent", { canvasId: "bench" }), isCanvasRoot: true, nodes });
  engine.selectExactly(selected);
  engine.getSpatialIndex();
  await engine.spatialReady();
  if (engine.getWasmEngineStatus() !== "ready") throw new Error(`the scene engine did not load: ${engine.getWasmEngineStatus()}`);
  engine.getSpatialIndex();
  const host: GestureHost = {
    engine,
    toDocPoint: (x, y) => ({ x: x / camera.zoom, y: y / camera.zoom }),
    zoom: () => camera.zoom,
    panBy: () => {},
    snapToGuides: () => [],
    showSnapGuides: () => {},
    requestPaint: () => {},
    toolOptions: () => DEFAULT_TOOL_OPTIONS,
    pickColour: () => false,
  };
  return { engine, host };
}

const input = (x: number, y: number, fields: Partial<PointerInput> = {}): PointerInput => ({ clientX: x, clientY: y, shiftKey: false, altKey: false, ctrlKey: false, metaKey: false, ...fields });

/** Times each pointer move of a gesture: the move itself, the index update and the overlay of the selection. */
async function timeGesture(name: string, start: (host: GestureHost) => ToolGesture, path: (i: number) => PointerInput, selected: readonly string[]): Promise<Stats> {
  const nodes = makeNodes(NODES);
  const { engine, host } = await editorWith(nodes, selected);
  const gesture = start(host);
  const times: number[] = [];
  const parts = [0, 0, 0];
  for (let i = 1; i <= MOVES; i++) {
    const t0 = performance.now();
    gesture.move(path(i));
    const t1 = performance.now();
    engine.getSpatialIndex();
    const t2 = performance.now();
    paintOverlay({ context, cssWidth: 1440, cssHeight: 900, devicePixelRatio: 1 }, { camera, grid: null, guides: [], snapGuides: [], rulersShown: false, selection: engine.getSelectedNodes() });
    const t3 = performance.now();
    parts[0] += t1 - t0;
    parts[1] += t2 - t1;
    parts[2] += t3 - t2;
    times.push(t3 - t0);
  }
  const [move, index, overlay] = parts.map((p) => (p / MOVES).toFixed(2));
  console.log(`${name}: of the mean, ${move} ms the gesture's move (document and snapping), ${index} ms the index, ${overlay} ms the overlay`);
  gesture.end(path(MOVES));
  engine.dispose();
  return stats(name, times);
}

/** The floor: one immutable pass over the page writing the moved nodes' fields, as many times. */
function timeFloor(name: string, fields: (node: CanvasNode, i: number) => Partial<CanvasNode>, selected: ReadonlySet<string>): Stats {
  let nodes = makeNodes(NODES);
  const times: number[] = [];
  for (let i = 1; i <= MOVES; i++) {
    const t0 = performance.now();
    nodes = nodes.map((n) => (selected.has(n.id) ? { ...n, ...fields(n, i) } : n));
    times.push(performance.now() - t0);
  }
  return stats(name, times);
}

async function runToolsBench(): Promise<Stats[]> {
  const selectedIds = Array.from({ length: SELECTED }, (_, i) => `n${i * Math.floor(NODES / SELECTED)}`);
  const selected = new Set(selectedIds);
  const sample = makeNodes(NODES);
  const box = unionBounds({ ...dozazeDocument(10, 10), nodes: sample }, descendantsClosure({ ...dozazeDocument(10, 10), nodes: sample }, selectedIds));
  const z = camera.zoom;
  // Each gesture starts on a selected node's centre (move), the group box's corner (resize) or beside it (rotate).
  const first = sample.find((n) => selected.has(n.id))!;
  const fx = (first.x + first.width / 2) * z;
  const fy = (first.y + first.height / 2) * z;
  const sx = (box.x + box.width) * z;
  const sy = (box.y + box.height) * z;
  const cx = (box.x + box.width / 2) * z;
  const cy = (box.y + box.height / 2) * z;
  const results = [
    await timeGesture("move", (host) => new MoveGesture(host, input(fx, fy), selectedIds, first.id, false, false), (i) => input(fx + 4 + i, fy + i / 2), selectedIds),
    timeFloor("move floor", (n, i) => ({ x: n.x + i, y: n.y + i / 2 }), selected),
    await timeGesture("resize", (host) => new ResizeGesture(host, input(sx, sy), descendantsClosure(host.engine.getDocument(), selectedIds), null, "se"), (i) => input(sx + i, sy + i), selectedIds),
    timeFloor("resize floor", (n, i) => ({ x: n.x * (1 + i / 1000), y: n.y * (1 + i / 1000), width: n.width * (1 + i / 1000), height: n.height * (1 + i / 1000) }), selected),
    await timeGesture("rotate", (host) => new RotateGesture(host, input(sx + 20, sy + 20), descendantsClosure(host.engine.getDocument(), selectedIds), null, { x: cx / z, y: cy / z }), (i) => input(sx + 20 - i * 3, sy + 20 + i), selectedIds),
    timeFloor("rotate floor", (n, i) => ({ x: n.x + i / 10, y: n.y - i / 10, rotation: i % 180 }), selected),
  ];
  // A marquee growing over the page, beside the outline test of every node for the same rectangles.
  const side = Math.sqrt(NODES) * 120;
  const rectAt = (i: number) => ({ x: side * 0.2, y: side * 0.2, width: (side * 0.3 * i) / MOVES, height: (side * 0.2 * i) / MOVES });
  {
    const { engine, host } = await editorWith(makeNodes(NODES), []);
    const marquee = new MarqueeGesture(host, input(side * 0.2 * z, side * 0.2 * z));
    const times: number[] = [];
    for (let i = 1; i <= MOVES; i++) {
      const r = rectAt(i);
      const t0 = performance.now();
      marquee.move(input((r.x + r.width) * z + 5, (r.y + r.height) * z + 5));
      times.push(performance.now() - t0);
    }
    marquee.end();
    results.push(stats("marquee", times));
    const doc = engine.getDocument();
    const brute: number[] = [];
    for (let i = 1; i <= MOVES; i++) {
      const r = rectAt(i);
      const rect = { x: r.x, y: r.y, width: r.width + 5 / z, height: r.height + 5 / z };
      const t0 = performance.now();
      idsWithinRect(doc, rect);
      brute.push(performance.now() - t0);
    }
    results.push(stats("marquee brute force", brute));
    engine.dispose();
  }
  return results;
}

(window as unknown as { runToolsBench: typeof runToolsBench }).runToolsBench = runToolsBench;
