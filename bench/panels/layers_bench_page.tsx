// The page panels_bench.mjs loads into Chromium: the layers and properties
// panels on one editor holding NODE_COUNT layers, with the measurements the
// benchmark asks for exposed on window.

import { createRoot } from "react-dom/client";
import { EditorEngine } from "../../src/canvas/editor/editor_engine";
import { dozazeRectNode, type CanvasNode } from "../../src/canvas/nodes";
import { LAYER_ROW_HEIGHT, LayersPanel, layerRowStats } from "../../src/panels/layers/layers_panel";
import { PropertiesPanel } from "../../src/panels/properties/properties_panel";
import { fillEdits, fillPatches } from "../../src/panels/properties/selection_fields";
import "../../src/shell/theme.css";

const NODE_COUNT = 20_000;
const FILLED = 5_000;

const nodes: CanvasNode[] = Array.from({ length: NODE_COUNT }, (_, i) => ({ ...dozazeRectNode((i % 200) * 12, Math.floor(i / 200) * 12, 10, 10), id: `n${i}`, name: `Layer ${i}` }));
const engine = new EditorEngine();
engine.open({ version: 2, width: 2400, height: 1200, backgroundColor: "#ffffff", nodes });

createRoot(document.getElementById("root")!).render(
  <div style={{ display: "flex", height: "800px", width: "560px" }}>
    <div style={{ display: "flex", flexDirection: "column", width: "260px", height: "800px" }}>
      <LayersPanel engine={engine} />
    </div>
    <div style={{ width: "300px", height: "800px", overflow: "auto" }}>
      <PropertiesPanel engine={engine} />
    </div>
  </div>,
);

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));
const quantile = (values: number[], q: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
};

/** Resolves in a task queued now, which runs once the current frame has been styled, laid out and painted. */
const afterRendering = () =>
  new Promise<number>((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve(performance.now());
    };
    channel.port2.postMessage(null);
  });

/**
 * Frame intervals while the list scrolls by `step` pixels every frame, and each frame's own work:
 * from the frame's start (scroll handlers, the list's re-render, animation callbacks) through its
 * style, layout and paint, up to the first task after it. Intervals follow the display (16.7 ms at
 * 60 Hz at best); the work says how much of a frame the list itself takes.
 */
async function scrollFrames(list: HTMLElement, frames: number, step: number): Promise<{ intervals: number[]; work: number[] }> {
  const intervals: number[] = [];
  const work: number[] = [];
  let last = await nextFrame();
  for (let i = 0; i < frames; i++) {
    list.scrollTop = (list.scrollTop + step) % Math.max(1, list.scrollHeight - list.clientHeight);
    const start = await nextFrame();
    const rendered = await afterRendering();
    intervals.push(start - last);
    work.push(rendered - start);
    last = start;
  }
  return { intervals, work };
}

/** The same rows as plain DOM, every one of them present: what a list without virtual rows costs to scroll. */
function plainList(): HTMLElement {
  const list = document.createElement("div");
  Object.assign(list.style, { position: "fixed", left: "600px", top: "0", width: "260px", height: "800px", overflowY: "auto" });
  const fragment = document.createDocumentFragment();
  for (const node of nodes) {
    const row = document.createElement("div");
    row.style.height = `${LAYER_ROW_HEIGHT}px`;
    row.textContent = String(node.name);
    fragment.append(row);
  }
  list.append(fragment);
  document.body.append(list);
  return list;
}

const summary = ({ intervals, work }: { intervals: number[]; work: number[] }) => ({
  p50: quantile(intervals, 0.5),
  p95: quantile(intervals, 0.95),
  max: Math.max(...intervals),
  over16: intervals.filter((v) => v > 16.7 + 1).length,
  work: { p50: quantile(work, 0.5), p95: quantile(work, 0.95), max: Math.max(...work), over16: work.filter((v) => v >= 16).length },
});

async function scrollBench(frames: number) {
  const list = document.querySelector<HTMLElement>('[data-testid="layers-list"]')!;
  await scrollFrames(list, 30, 97);
  const panel = summary(await scrollFrames(list, frames, 97));
  const plain = plainList();
  await scrollFrames(plain, 30, 97);
  const peer = summary(await scrollFrames(plain, frames, 97));
  plain.remove();
  return { panel, peer, renderedRows: document.querySelectorAll('[data-testid="layer-row"]').length };
}

/** Selects layers as the stage does and counts frames until each one's row is in the list, highlighted. */
async function revealBench(count: number) {
  const frames: number[] = [];
  const renders: number[] = [];
  let seed = 7;
  const random = () => ((seed = (seed * 1_103_515_245 + 12_345) % 2 ** 31) / 2 ** 31);
  for (let i = 0; i < count; i++) {
    const id = `n${Math.floor(random() * NODE_COUNT)}`;
    await nextFrame();
    const before = layerRowStats.renders;
    engine.selectExactly([id]);
    let waited = 0;
    for (;;) {
      await nextFrame();
      waited += 1;
      if (document.querySelector(`[data-layer-id="${id}"][aria-selected="true"]`) || waited > 20) break;
    }
    frames.push(waited);
    renders.push(layerRowStats.renders - before);
  }
  const visible = document.querySelectorAll('[data-testid="layer-row"]').length;
  return { frames, renders, visible };
}

/** Rows rendered per selection change between layers whose rows are already in view. */
async function inViewBench(count: number) {
  const ids = [...document.querySelectorAll<HTMLElement>('[data-testid="layer-row"]')].map((row) => row.dataset.layerId!).slice(10, 20);
  const renders: number[] = [];
  for (let i = 0; i < count; i++) {
    await nextFrame();
    const before = layerRowStats.renders;
    engine.selectExactly([ids[i % ids.length]!]);
    await nextFrame();
    await nextFrame();
    renders.push(layerRowStats.renders - before);
  }
  return { renders, visible: document.querySelectorAll('[data-testid="layer-row"]').length };
}

/** One fill change over FILLED selected layers, as the panel writes it, beside one immutable pass writing the same field. */
function fillBench(rounds: number) {
  const ids = nodes.slice(0, FILLED).map((n) => n.id);
  engine.selectExactly(ids);
  const panel: number[] = [];
  const patching: number[] = [];
  const plain: number[] = [];
  const peer: number[] = [];
  for (let r = 0; r < rounds; r++) {
    const colour = `#${(0x100000 + r * 7919).toString(16).slice(-6)}`;
    let t = performance.now();
    const patches = fillPatches(engine.getSelectedNodes(), fillEdits.change(0, { fill: colour }));
    patching.push(performance.now() - t);
    engine.updateNodes(patches, { name: "editor.history.entry.fill" });
    panel.push(performance.now() - t);
    t = performance.now();
    engine.updateNodes(ids.map((id) => ({ id, fill: colour })), { name: "editor.history.entry.fill" });
    plain.push(performance.now() - t);
    const doc = engine.getDocument();
    const wanted = new Set(ids);
    t = performance.now();
    // The same fields the panel writes: the fill list with its first paint changed, mirrored into fill.
    const next = { ...doc, nodes: doc.nodes.map((n) => (wanted.has(n.id) ? { ...n, fill: colour, fills: [{ ...(n.fills as object[])[0], fill: colour }] } : n)) };
    peer.push(performance.now() - t);
    if (next.nodes.length !== doc.nodes.length) throw new Error("the peer lost nodes");
  }
  // The machine is shared: the fastest round of each is the steadiest figure, the median is shown beside it.
  const best = (values: number[]) => Math.min(...values);
  return {
    panel: best(panel),
    panelMedian: quantile(panel, 0.5),
    patching: best(patching),
    plainEngine: best(plain),
    peer: best(peer),
    peerMedian: quantile(peer, 0.5),
    historyEntries: engine.getHistoryEntries().length,
  };
}

Object.assign(window, {
  panelsBench: { scrollBench, revealBench, inViewBench, fillBench, historyLength: () => engine.getHistoryEntries().length, fillOf: (id: string) => engine.getDocument().nodes.find((n) => n.id === id)?.fill, selectFirst: (count: number) => engine.selectExactly(nodes.slice(0, count).map((n) => n.id)) },
});
