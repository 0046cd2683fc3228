// build_layout of 200 nodes beside the floor: the same 200 layers made and
// committed through the editor engine's own batch directly. Prints the time
// ratio (median of several runs) and, for memory, the heap the history keeps
// after one build beside the heap of one document of that page, and the
// entries the build left.
//
//   node --expose-gc bench/agent/build_layout_bench.mjs
//

import { importTypeScript } from "../support/typescript_module.mjs";

const NODES = 200;
const RUNS = 15;

if (typeof globalThis.gc !== "function") {
  console.error("run with: node --expose-gc bench/agent/build_layout_bench.mjs");
  process.exit(2);
}

const bench = await importTypeScript("bench/agent/build_layout_bench_entry.ts");
const { EditorEngine, executeCanvasTool, dozazeGroupNode, dozazeRectNode, dozazeTextNode, dozazeEllipseNode, serialiseDocument, docOf } = bench;

/** A poster-like tree: 8 frames of 23 children each, plus 8 loose texts (200 nodes). */
function layoutNodes() {
  const frames = [];
  for (let f = 0; f < 8; f++) {
    const x = f * 700;
    const children = [];
    for (let c = 0; c < 23; c++) {
      const cx = x + 20 + (c % 6) * 100;
      const cy = 20 + Math.floor(c / 6) * 100;
      const type = ["rect", "ellipse", "text"][c % 3];
      children.push({ type, name: `${type} ${f}.${c}`, x: cx, y: cy, width: 80, height: 80, ...(type === "text" ? { text: `Item ${c}`, fontSize: 16, color: "#111111" } : { fill: "#88aacc" }) });
    }
    frames.push({ type: "frame", name: `Card ${f}`, x, y: 0, width: 640, height: 440, fill: "#ffffff", children });
  }
  for (let t = 0; t < 8; t++) frames.push({ type: "text", name: `Note ${t}`, x: t * 700, y: 500, width: 300, height: 40, text: `Note ${t}`, fontSize: 24, color: "#000000" });
  return frames;
}

/** The floor: the same layers as plain nodes, appended one by one inside the engine's batch, one entry. */
function floorBuild(engine) {
  engine.beginBatch();
  let doc = engine.getDocument();
  for (const raw of layoutNodes()) {
    const frame = { ...dozazeGroupNode(raw.x, raw.y, raw.width, raw.height, { parentId: null }), frame: true, fill: raw.fill, name: raw.name };
    doc = { ...doc, nodes: [...doc.nodes, frame] };
    engine.setDoc(doc, { preview: true });
    for (const child of raw.children ?? []) {
      const made =
        child.type === "rect"
          ? dozazeRectNode(child.x, child.y, child.width, child.height, child.fill)
          : child.type === "ellipse"
            ? dozazeEllipseNode(child.x, child.y, child.width, child.height, child.fill)
            : dozazeTextNode(child.x, child.y, child.text, child.color, child.fontSize);
      doc = { ...doc, nodes: [...doc.nodes, { ...made, name: child.name, parentId: frame.id }] };
      engine.setDoc(doc, { preview: true });
    }
  }
  engine.setDoc(doc, { name: "editor.history.entry.addLayer" });
  engine.endBatch();
}

const openEngine = () => {
  const engine = new EditorEngine({ scheduleFrame: () => () => {} });
  engine.open(serialiseDocument(docOf([])));
  return engine;
};

const elapsed = (start) => Number(process.hrtime.bigint() - start) / 1e6;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const toolTimes = [];
const stillTimes = [];
const floorTimes = [];
const reducedMotion = { matches: true };
for (let run = 0; run < RUNS; run++) {
  const a = openEngine();
  let start = process.hrtime.bigint();
  await executeCanvasTool("build_layout", { nodes: layoutNodes() }, { editor: a });
  toolTimes.push(elapsed(start));
  // With reduced motion asked for, no node waits for the cursor's travel.
  globalThis.matchMedia = () => reducedMotion;
  const still = openEngine();
  start = process.hrtime.bigint();
  await executeCanvasTool("build_layout", { nodes: layoutNodes() }, { editor: still });
  stillTimes.push(elapsed(start));
  delete globalThis.matchMedia;
  const b = openEngine();
  start = process.hrtime.bigint();
  floorBuild(b);
  floorTimes.push(elapsed(start));
}

// Memory: what the history holds after one build, beside one document of the built page.
const heap = () => {
  globalThis.gc();
  globalThis.gc();
  return process.memoryUsage().heapUsed;
};
const engine = openEngine();
await executeCanvasTool("build_layout", { nodes: layoutNodes() }, { editor: engine });
const built = engine.getDocument();
const entries = engine.getHistoryEntries().map((entry) => entry.name);
const copyOf = () => JSON.parse(JSON.stringify(built));
let before = heap();
const oneDocument = copyOf();
const documentBytes = heap() - before;
before = heap();
const withHistory = openEngine();
await executeCanvasTool("build_layout", { nodes: layoutNodes() }, { editor: withHistory });
const buildBytes = heap() - before;

const toolMedian = median(toolTimes);
const floorMedian = median(floorTimes);
const stillMedian = median(stillTimes);
console.log(`build_layout, ${NODES} nodes (median of ${RUNS}): ${toolMedian.toFixed(2)} ms with the first 8 nodes paced, ${stillMedian.toFixed(2)} ms under reduced motion; engine batch directly: ${floorMedian.toFixed(2)} ms`);
console.log(`ratio to the engine batch: ${(toolMedian / floorMedian).toFixed(2)}x paced, ${(stillMedian / floorMedian).toFixed(2)}x under reduced motion (goal: at most 2x)`);
console.log(`history entries after one build: ${entries.length - 1} (${entries.slice(1).join(", ")})`);
console.log(`heap kept by an engine after one build: ${(buildBytes / 1024).toFixed(0)} KiB; one copy of the built document: ${(documentBytes / 1024).toFixed(0)} KiB; ratio ${(buildBytes / documentBytes).toFixed(2)} (one document, not ${NODES})`);
void oneDocument;
