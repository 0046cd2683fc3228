// Loading and writing a 10 000-node page document (deserialiseDocument +
// serialiseDocument) beside plain JSON.parse + JSON.stringify of the same
// stored text, in the same run. Prints ratios, not absolute times.
//
//   node bench/canvas/document_io_bench.mjs
//

import { importTypeScript } from "../support/typescript_module.mjs";

const NODE_COUNT = 10_000;
const ROUNDS = 15;

const { deserialiseDocument, serialiseDocument } = await importTypeScript("src/canvas/document_io.ts");
run(deserialiseDocument, serialiseDocument);

// A seeded generator so every run measures the same document.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s ^= s << 13;
    s ^= s >>> 17;
    s ^= s << 5;
    return (s >>> 0) / 4294967296;
  };
}

/** A stored page like a busy design: frames holding shapes, text, paths and images, a few regions. */
function storedDocument() {
  const next = random(42);
  const nodes = [];
  let frameId = null;
  for (let i = 0; i < NODE_COUNT; i++) {
    const id = `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`;
    const common = {
      id, x: next() * 4000, y: next() * 4000, width: 20 + next() * 300, height: 20 + next() * 200,
      opacity: 1, visible: true, locked: false, blendMode: "source-over", rotation: next() < 0.2 ? next() * 90 : 0, shear: 0,
      clipTo: null, effects: null, prompt: "", ...(frameId ? { parentId: frameId } : {}),
    };
    const pick = i % 10;
    if (i % 200 === 0) {
      frameId = id;
      nodes.push({ ...common, kind: "group", frame: true, isFrame: true, containerType: "frame", fill: "#ffffff", clipContent: true, name: `Frame ${i}`, parentId: undefined });
    } else if (pick < 3) {
      nodes.push({ ...common, kind: "rect", fill: "#3366ff", stroke: "#ffffff", strokeWidth: 1, cornerRadius: 8, ...(next() < 0.1 ? { effects: { shadow: { blur: 12 } } } : {}) });
    } else if (pick < 5) {
      nodes.push({ ...common, kind: "text", text: `Label ${i}`, fill: "#111111", fontSize: 16, fontFamily: "Inter", fontWeight: "600", lineHeight: 1.4, align: "left" });
    } else if (pick < 7) {
      const points = Array.from({ length: 12 }, () => [next() * 100, next() * 100, 0.5]);
      nodes.push({ ...common, kind: "path", points, baseWidth: 100, baseHeight: 100, stroke: "#000000", strokeWidth: 3, hardness: 1 });
    } else if (pick < 8) {
      nodes.push({ ...common, kind: "ellipse", fill: "linear-gradient(90deg, #000000 0%, #FFFFFF 100%)", stroke: "#ffffff", strokeWidth: 0 });
    } else if (pick < 9) {
      nodes.push({ ...common, kind: "image", imageId: `img-${i}`, src: null, maskId: null, ...(next() < 0.2 ? { adjustments: { brightness: { enabled: true, value: 12 } } } : {}) });
    } else {
      nodes.push({ ...common, kind: "boolean", operation: "union", sources: [{ type: "rect", x: 0, y: 0, w: 10, h: 10 }, { type: "ellipse", x: 5, y: 5, w: 10, h: 10 }], fill: "#ff0000" });
    }
  }
  for (let i = 0; i < 20; i++) nodes.push({ id: `region-${i}`, kind: "region", x: i * 10, y: 0, width: 50, height: 50, label: "Sky", intent: "keep" });
  return { version: 2, canvasId: "page-bench", width: 4000, height: 4000, backgroundColor: "transparent", isCanvasRoot: true, nodes };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function time(fn) {
  const start = process.hrtime.bigint();
  fn();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

function run(deserialiseDocument, serialiseDocument) {
  const quiet = { warn: () => {} };
  // Stored text as the application writes it, so both sides handle the same bytes.
  const text = JSON.stringify(serialiseDocument(deserialiseDocument(storedDocument(), quiet), quiet));
  let sink = 0;
  const json = [];
  const model = [];
  const pipeline = [];
  for (let round = 0; round < ROUNDS + 3; round++) {
    const parsed = JSON.parse(text);
    const tJson = time(() => {
      sink += JSON.stringify(JSON.parse(text)).length;
    });
    const tModel = time(() => {
      sink += serialiseDocument(deserialiseDocument(parsed, quiet), quiet).nodes.length;
    });
    const tPipeline = time(() => {
      sink += JSON.stringify(serialiseDocument(deserialiseDocument(JSON.parse(text), quiet), quiet)).length;
    });
    // The first rounds warm the JIT up and are not counted.
    if (round < 3) continue;
    json.push(tJson);
    model.push(tModel);
    pipeline.push(tPipeline);
  }
  const base = median(json);
  console.log(`document: ${NODE_COUNT} nodes + 20 regions, ${(text.length / 1e6).toFixed(1)} MB of stored JSON; median of ${ROUNDS} rounds`);
  console.log(`deserialise + serialise        vs JSON.parse + JSON.stringify: ${(median(model) / base).toFixed(2)}x`);
  console.log(`parse + load + save + stringify vs JSON.parse + JSON.stringify: ${(median(pipeline) / base).toFixed(2)}x`);
  if (sink === 0) console.log("");
}
