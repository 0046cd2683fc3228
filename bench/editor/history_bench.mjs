// What the undo history costs on a 10 000-node page: 50 commits, each moving
// one node. Measures the heap the history retains beside the heap of one
// document, and the time of setDoc plus the history push per commit, beside
// a history that deep-copies each state (the peer); and the dirty check after
// each commit beside JSON.stringify of the page (what a check that turns the
// whole page into text would cost). Prints ratios.
//
//   node --expose-gc bench/editor/history_bench.mjs
//

import { importTypeScript } from "../support/typescript_module.mjs";

const NODE_COUNT = 10_000;
const COMMITS = 50;

if (typeof globalThis.gc !== "function") {
  console.error("run with: node --expose-gc bench/editor/history_bench.mjs");
  process.exit(2);
}

const { EditorEngine } = await importTypeScript("src/canvas/editor/editor_engine.ts");

function storedPage() {
  const nodes = [];
  for (let i = 0; i < NODE_COUNT; i++) {
    nodes.push({ id: `n${i}`, kind: "rect", x: (i % 100) * 12, y: Math.floor(i / 100) * 12, width: 10, height: 10, fill: "#88aacc", stroke: "#ffffff", strokeWidth: 0, opacity: 1, visible: true, locked: false, rotation: 0, name: `Rectangle ${i}` });
  }
  return { version: 2, canvasId: "bench", width: 4000, height: 4000, backgroundColor: "#ffffff", nodes };
}

function heapUsed() {
  globalThis.gc();
  globalThis.gc();
  return process.memoryUsage().heapUsed;
}

const noFrame = () => () => {};

// One document's heap: what an engine holding only its open state retains.
let baseline = heapUsed();
const single = new EditorEngine({ scheduleFrame: noFrame });
single.open(storedPage());
const oneDocument = heapUsed() - baseline;

// The same engine after 50 single-node moves.
const engine = new EditorEngine({ scheduleFrame: noFrame });
engine.open(storedPage());
baseline = heapUsed();
const times = [];
const dirtyTimes = [];
const stringifyTimes = [];
const elapsedMs = (start) => Number(process.hrtime.bigint() - start) / 1e6;
for (let i = 0; i < COMMITS; i++) {
  const id = `n${(i * 197) % NODE_COUNT}`;
  const doc = engine.getDocument();
  const nodes = doc.nodes.map((n) => (n.id === id ? { ...n, x: n.x + 5 } : n));
  const next = { ...doc, nodes };
  let start = process.hrtime.bigint();
  engine.setDoc(next, { name: "editor.history.entry.transform" });
  times.push(elapsedMs(start));
  start = process.hrtime.bigint();
  const dirty = engine.isDirty();
  dirtyTimes.push(elapsedMs(start));
  if (!dirty) throw new Error("a moved node did not make the page dirty");
  start = process.hrtime.bigint();
  JSON.stringify(engine.getDocument());
  stringifyTimes.push(elapsedMs(start));
}
const historyGrowth = heapUsed() - baseline;
if (engine.getHistoryEntries().length !== COMMITS) throw new Error("history did not record every commit");

// Peer: a history that copies the whole document on every push.
const copies = [];
const copyTimes = [];
let doc = engine.getDocument();
baseline = heapUsed();
for (let i = 0; i < COMMITS; i++) {
  const id = `n${(i * 197) % NODE_COUNT}`;
  const nodes = doc.nodes.map((n) => (n.id === id ? { ...n, x: n.x + 5 } : n));
  doc = { ...doc, nodes };
  const start = process.hrtime.bigint();
  copies.push(structuredClone(doc));
  copyTimes.push(Number(process.hrtime.bigint() - start) / 1e6);
}
const copyGrowth = heapUsed() - baseline;

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const mib = (bytes) => (bytes / 1048576).toFixed(2);
console.log(`one ${NODE_COUNT}-node document: ${mib(oneDocument)} MiB`);
console.log(`history after ${COMMITS} one-node commits retains ${mib(historyGrowth)} MiB more: ${(1 + historyGrowth / oneDocument).toFixed(2)}x one document (goal < 1.5x)`);
console.log(`deep-copy history retains ${mib(copyGrowth)} MiB more: ${(1 + copyGrowth / oneDocument).toFixed(2)}x one document`);
console.log(`setDoc + push per commit: median ${median(times).toFixed(3)} ms, max ${Math.max(...times).toFixed(3)} ms (goal < 1 ms)`);
console.log(`deep copy per commit: median ${median(copyTimes).toFixed(3)} ms; ratio copy / ours ${(median(copyTimes) / median(times)).toFixed(1)}x`);
console.log(`isDirty after a one-node commit: median ${median(dirtyTimes).toFixed(3)} ms; JSON.stringify of the page: median ${median(stringifyTimes).toFixed(3)} ms; ratio stringify / isDirty ${(median(stringifyTimes) / median(dirtyTimes)).toFixed(1)}x (goal >= 20x)`);
void copies.length;
