// The page the align benchmark drives: an editor with 20 000 rectangles on one
// page, 10 000 of them selected, aligned left and their gaps evened, each as
// the editor does it (items, moves, descendants, one history entry), beside one
// immutable pass writing the same positions.

import { ancestryOf } from "../../src/canvas/ancestry";
import { EditorEngine } from "../../src/canvas/editor/editor_engine";
import { resyncBooleanNodes } from "../../src/canvas/editor/path_operations/boolean_sync";
import { align, distributeSpacing, layoutSelection, selectionItems, type LayoutAxis } from "../../src/canvas/editor/layout_selection/layout_selection";
import { dozazeRectNode, type CanvasNode } from "../../src/canvas/nodes";

const TOTAL = 20_000;
const SELECTED = 10_000;

const nodes: CanvasNode[] = Array.from({ length: TOTAL }, (_, i) => ({
  ...dozazeRectNode((i % 200) * 12 + (i % 7), Math.floor(i / 200) * 12 + (i % 5), 8 + (i % 3), 8),
  id: `n${i}`,
}));

function openEngine(): EditorEngine {
  const engine = new EditorEngine();
  engine.open({ version: 2, width: 2400, height: 1200, backgroundColor: "#ffffff", nodes });
  engine.selectExactly(nodes.slice(0, SELECTED).map((n) => n.id));
  return engine;
}

interface Round {
  editor: number;
  peer: number;
}

async function bench(kind: "alignLeft" | "distributeGaps", rounds: number): Promise<{ editor: number[]; peer: number[]; entries: number }> {
  const engine = openEngine();
  const out: Round[] = [];
  let entries = 0;
  for (let r = 0; r < rounds; r++) {
    const before = engine.getDocument();
    const historyBefore = engine.getCurrentHistoryIndex();
    let t = performance.now();
    const moved = kind === "alignLeft" ? layoutSelection(engine, align, "left") : layoutSelection(engine, distributeSpacing, { axis: "horizontal" as LayoutAxis });
    const editor = performance.now() - t;
    if (!moved) throw new Error(`${kind} moved nothing`);
    entries = engine.getCurrentHistoryIndex() - historyBefore;
    // The peer writes the positions the editor wrote, in one immutable pass over the same page.
    const after = new Map(engine.getDocument().nodes.map((n) => [n.id, n]));
    const wanted = new Map<string, { x: number; y: number }>();
    for (const n of before.nodes) {
      const a = after.get(n.id)!;
      if (a.x !== n.x || a.y !== n.y) wanted.set(n.id, { x: a.x, y: a.y });
    }
    t = performance.now();
    const next = { ...before, nodes: before.nodes.map((n) => {
      const p = wanted.get(n.id);
      return p ? { ...n, x: p.x, y: p.y } : n;
    }) };
    const peer = performance.now() - t;
    if (next.nodes.length !== TOTAL) throw new Error("the peer lost nodes");
    out.push({ editor, peer });
    await engine.undo();
  }
  return { editor: out.map((r) => r.editor), peer: out.map((r) => r.peer), entries };
}

// Where the editor's time goes, step by step (for profiling).
async function parts(rounds: number): Promise<Record<string, number>> {
  const engine = openEngine();
  const times: Record<string, number[]> = { units: [], items: [], align: [], distributeGaps: [], updateNodes: [], setDoc: [], ancestryOfNewPage: [], booleanResync: [] };
  for (let r = 0; r < rounds; r++) {
    let t = performance.now();
    engine.selectionUnits();
    times.units!.push(performance.now() - t);
    t = performance.now();
    const items = selectionItems(engine);
    times.items!.push(performance.now() - t);
    t = performance.now();
    align(items, "left", null);
    times.align!.push(performance.now() - t);
    t = performance.now();
    distributeSpacing(items, { axis: "horizontal" });
    times.distributeGaps!.push(performance.now() - t);
    const patches = engine.getDocument().nodes.slice(0, SELECTED).map((n) => ({ id: n.id, x: n.x + 1, y: n.y }));
    t = performance.now();
    engine.updateNodes(patches);
    times.updateNodes!.push(performance.now() - t);
    await engine.undo();
    const doc = engine.getDocument();
    const next = { ...doc, nodes: doc.nodes.map((n, i) => (i < SELECTED ? { ...n, x: n.x + 1 } : n)) };
    t = performance.now();
    ancestryOf([...next.nodes]);
    times.ancestryOfNewPage!.push(performance.now() - t);
    t = performance.now();
    resyncBooleanNodes(next, doc.nodes);
    times.booleanResync!.push(performance.now() - t);
    t = performance.now();
    engine.setDoc(next);
    times.setDoc!.push(performance.now() - t);
  }
  return Object.fromEntries(Object.entries(times).map(([k, v]) => [k, Math.min(...v)]));
}

Object.assign(window, { alignBench: { bench, parts, ready: true } });
