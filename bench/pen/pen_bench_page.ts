// The page pen_chromium_bench.mjs loads into Chromium. A page editor holds
// one pen path of ANCHORS anchors (the compiled scene engine as its index);
// per pointer move it times the pen as the stage runs it: dragging an anchor
// and a handle in edit mode (the edit, the rebase through the geometry
// kernel, the document change and index update, the pen overlay drawn) and
// dragging the handles of a new last anchor of a draft of as many anchors.
// Beside each, paper.js making the same edit in the same page: the segment
// or handle moved, `hitTest` with segments and handles, `bounds`, the path
// selected and the view drawn. ANCHORS and MOVES are defined by the bundler.

import paper from "paper/dist/paper-core";
import { EditorEngine } from "../../src/canvas/editor/editor_engine";
import { PenController } from "../../src/canvas/editor/pen/pen_controller";
import { pressInEditMode } from "../../src/canvas/editor/pen/pen_gesture";
import { pageAnchorsOf } from "../../src/canvas/editor/pen/pen_path";
import type { GestureHost, PointerInput, ToolGesture } from "../../src/canvas/editor/tools/gesture";
import { DEFAULT_TOOL_OPTIONS } from "../../src/canvas/editor/tools/tool_options";
import { loadGeometryKernel } from "../../src/canvas/geometry_kernel/geometry_kernel";
import { dozazeDocument, type CanvasNode, type PenAnchor } from "../../src/canvas/nodes";
import { paintPenOverlay } from "../../src/render/basic/pen_overlay";
import { editorSpatialIndexFactory } from "../../src/render/scene/spatial_index";

declare const ANCHORS: number;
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

const WIDTH = 1440;
const HEIGHT = 900;
const SPACING = 4;

/** A wave of smooth anchors SPACING apart along x, each with handles a third of the way to its neighbours. */
function waveAnchors(count: number): PenAnchor[] {
  return Array.from({ length: count }, (_, i) => ({ x: i * SPACING, y: 200 + 80 * Math.sin(i / 25), in: i === 0 ? null : [-SPACING / 3, 0], out: i === count - 1 ? null : [SPACING / 3, 0] }));
}

const camera = { panX: 0, panY: 0, zoom: 1 };
const canvas = document.createElement("canvas");
canvas.width = WIDTH;
canvas.height = HEIGHT;
document.body.append(canvas);
const context = canvas.getContext("2d")!;

const input = (x: number, y: number, fields: Partial<PointerInput> = {}): PointerInput => ({ clientX: x, clientY: y, shiftKey: false, altKey: false, ctrlKey: false, metaKey: false, ...fields });

/** One dragged edit: set up by `begin`, one pointer move per `step`, the release at `end`. */
interface Scenario {
  readonly name: string;
  begin(): void;
  step(i: number): void;
  end(): void;
}

const pointerAt = (start: { x: number; y: number }, i: number) => ({ x: start.x + i * 0.5, y: start.y + (i % 7) });

async function ourScenarios(): Promise<Scenario[]> {
  const kernel = await loadGeometryKernel({ baseUrl: "/engine/" });
  const engine = new EditorEngine({ spatialIndex: editorSpatialIndexFactory(true, { baseUrl: "/engine/" }), scheduleFrame: () => () => {} });
  const anchors = waveAnchors(ANCHORS);
  const width = (ANCHORS - 1) * SPACING;
  const node = { id: "wave", kind: "path", pen: true, x: 0, y: 0, width, height: 400, baseWidth: width, baseHeight: 400, points: anchors, stroke: "#ffffff", strokeWidth: 1, fill: "transparent", opacity: 1, visible: true, locked: false } as unknown as CanvasNode;
  engine.setDoc({ ...dozazeDocument(100000, 100000, "transparent", { canvasId: "bench" }), isCanvasRoot: true, nodes: [node] });
  engine.getSpatialIndex();
  await engine.spatialReady();
  if (engine.getWasmEngineStatus() !== "ready") throw new Error(`the scene engine did not load: ${engine.getWasmEngineStatus()}`);
  const pen = new PenController({ engine, kernel: () => kernel, zoom: () => camera.zoom });
  const host: GestureHost = {
    engine,
    toDocPoint: (x, y) => ({ x: (x - camera.panX) / camera.zoom, y: (y - camera.panY) / camera.zoom }),
    zoom: () => camera.zoom,
    panBy: () => {},
    snapToGuides: () => [],
    showSnapGuides: () => {},
    requestPaint: () => {},
    toolOptions: () => DEFAULT_TOOL_OPTIONS,
    pickColour: () => false,
  };
  // The overlay as the stage draws it.
  const overlay = () => {
    context.clearRect(0, 0, WIDTH, HEIGHT);
    paintPenOverlay({ context, cssWidth: WIDTH, cssHeight: HEIGHT, devicePixelRatio: 1 }, { camera, draft: pen.drafting.draftView(), edit: pen.edit.overlay() });
  };
  const drag = (name: string, start: () => { x: number; y: number }, press: (at: { x: number; y: number }) => ToolGesture | null, before = () => {}, after = () => {}): Scenario => {
    let gesture: ToolGesture | null = null;
    let at = { x: 0, y: 0 };
    return {
      name,
      begin: () => {
        before();
        at = start();
        gesture = press(at);
        if (!gesture) throw new Error(`${name}: the press started nothing`);
      },
      step: (i) => {
        const p = pointerAt(at, i);
        gesture!.move(input(p.x, p.y));
        overlay();
      },
      end: () => {
        gesture!.end(input(at.x + MOVES * 0.5, at.y));
        after();
      },
    };
  };
  const index = Math.floor(ANCHORS / 8);
  const handleAt = () => {
    const b = pageAnchorsOf(kernel, pen.edit.node()!)[index + 40]!;
    return { x: b.x + b.out![0], y: b.y + b.out![1] };
  };
  const next = { x: ANCHORS * SPACING, y: 200 };
  return [
    drag("anchor drag", () => anchors[index]!, (p) => pressInEditMode(host, pen, input(p.x, p.y)), () => void pen.beginEdit("wave")),
    // Long handles so the press lands on the handle's end, away from the neighbouring anchors.
    drag("handle drag", handleAt, (p) => pressInEditMode(host, pen, input(p.x, p.y)), () => void engine.updateNode("wave", { points: penAnchorsWithLongHandle(pen.edit.node()!, index + 40) }, { commit: false }), () => pen.endEdit()),
    // A draft of ANCHORS anchors, then the 5 001st pressed and its handles dragged.
    drag(
      "drafting",
      () => next,
      (p) => {
        pen.drafting.penDown(p, "#ffffff", 1, "pen");
        return { kind: "pen", move: (m: PointerInput) => pen.drafting.penMove({ x: m.clientX, y: m.clientY }), end: () => pen.drafting.penUp(), cancel: () => {} } as ToolGesture;
      },
      () => {
        for (const a of anchors) {
          pen.drafting.penDown(a, "#ffffff", 1, "pen");
          pen.drafting.penUp();
        }
      },
      () => pen.drafting.cancelPen(),
    ),
  ];
}

function penAnchorsWithLongHandle(node: CanvasNode, index: number): unknown[] {
  return (node.points as PenAnchor[]).map((p, i) => (i === index ? { ...p, out: [p.out![0] * 12, p.out![1] * 12], in: [p.in![0] * 12, p.in![1] * 12] } : p));
}

function peerScenarios(): Scenario[] {
  const peerCanvas = document.createElement("canvas");
  peerCanvas.width = WIDTH;
  peerCanvas.height = HEIGHT;
  document.body.append(peerCanvas);
  paper.setup(peerCanvas);
  paper.view.autoUpdate = false;
  const anchors = waveAnchors(ANCHORS);
  const path = new paper.Path(anchors.map((a) => new paper.Segment(new paper.Point(a.x, a.y), a.in ? new paper.Point(a.in[0], a.in[1]) : null, a.out ? new paper.Point(a.out[0], a.out[1]) : null)));
  path.strokeColor = new paper.Color("white");
  path.selected = true;
  const hitOptions = { segments: true, handles: true, stroke: false, fill: false, tolerance: 10 };
  const drag = (name: string, start: () => paper.Point, apply: (hit: paper.HitResult | null, point: paper.Point) => void, before = () => {}): Scenario => {
    let at = new paper.Point(0, 0);
    let previous = at;
    return {
      name,
      begin: () => {
        before();
        at = start();
        previous = at;
      },
      step: (i) => {
        const p = pointerAt(at, i);
        const point = new paper.Point(p.x, p.y);
        // The hit test at the pointer, where the dragged point was left by the move before.
        const hit = path.hitTest(previous, hitOptions);
        previous = point;
        apply(hit, point);
        void path.bounds;
        path.selected = true;
        paper.view.update();
      },
      end: () => {},
    };
  };
  const index = Math.floor(ANCHORS / 8);
  const segment = path.segments[index + 40]!;
  let last: paper.Segment | null = null;
  return [
    drag("anchor drag", () => new paper.Point(anchors[index]!.x, anchors[index]!.y), (hit, point) => {
      if (hit?.segment) hit.segment.point = point;
    }),
    drag(
      "handle drag",
      () => segment.point.add(segment.handleOut),
      (hit, point) => {
        if (hit?.segment) {
          hit.segment.handleOut = point.subtract(hit.segment.point);
          hit.segment.handleIn = hit.segment.handleOut.multiply(-1);
        }
      },
      () => {
        segment.handleOut = segment.handleOut.multiply(12);
        segment.handleIn = segment.handleIn.multiply(12);
      },
    ),
    drag(
      "drafting",
      () => new paper.Point(ANCHORS * SPACING, 200),
      (_hit, point) => {
        last!.handleOut = point.subtract(last!.point);
        last!.handleIn = last!.handleOut.multiply(-1);
      },
      () => {
        path.add(new paper.Segment(new paper.Point(ANCHORS * SPACING, 200)));
        last = path.lastSegment;
      },
    ),
  ];
}

/** Runs each scenario of both sides with their moves interleaved, so the machine's load falls on both alike. */
async function measure(): Promise<{ ours: Stats[]; peer: Stats[] }> {
  const mine = await ourScenarios();
  const theirs = peerScenarios();
  const ours: Stats[] = [];
  const peer: Stats[] = [];
  mine.forEach((scenario, k) => {
    const other = theirs[k]!;
    scenario.begin();
    other.begin();
    const a: number[] = [];
    const b: number[] = [];
    for (let i = 1; i <= MOVES; i++) {
      // Alternate who goes first, so neither always follows the other's garbage.
      const order: Array<[Scenario, number[]]> = i % 2 ? [[scenario, a], [other, b]] : [[other, b], [scenario, a]];
      for (const [s, times] of order) {
        const t0 = performance.now();
        s.step(i);
        times.push(performance.now() - t0);
      }
    }
    scenario.end();
    other.end();
    ours.push(stats(scenario.name, a));
    peer.push(stats(other.name, b));
  });
  return { ours, peer };
}

declare global {
  interface Window {
    runPenBench(): Promise<{ ours: Stats[]; peer: Stats[] }>;
  }
}

window.runPenBench = async () => {
  // One warm-up round, then the measured one.
  await measure();
  paper.project.remove();
  return measure();
};
