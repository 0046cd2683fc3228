// Saving and opening a project file of three 3 334-node pages with 200 MB of
// pictures, beside the bare work it cannot avoid, in the same run:
//   save: encodeQelBinary of the composite document with its asset bytes,
//         written to a file   vs   JSON.stringify of the composite document
//         plus a write of as many bytes as the project file has;
//   open: parseQelFile of the read file (header parse, index checks, asset
//         views)   vs   a bare read of the file plus JSON.parse of its header;
//   crash draft of one page after one node moved: the autosave's serialise +
//         JSON text vs one JSON.stringify of the page.
// Prints ratios, not absolute times.
//
//   node bench/storage/project_file_bench.mjs
//

import { readFileSync, writeFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { importTypeScript } from "../support/typescript_module.mjs";

const PAGES = 3;
const NODES_PER_PAGE = 3334;
const PICTURE_BYTES = 200 * 1024 * 1024;
const PICTURES = 40;
const ROUNDS = 7;

const { encodeQelBinary, parseQelFile } = await importTypeScript("src/storage/project_file/qel_container.ts");
const { deserialiseDocument, serialiseDocument } = await importTypeScript("src/canvas/document_io.ts");

function random(seed) {
  let s = seed >>> 0;
  return () => {
    s ^= s << 13;
    s ^= s >>> 17;
    s ^= s << 5;
    return (s >>> 0) / 4294967296;
  };
}

function page(seed) {
  const next = random(seed);
  const nodes = [];
  for (let i = 0; i < NODES_PER_PAGE; i++) {
    const common = { id: `n-${seed}-${i}`, x: next() * 4000, y: next() * 4000, width: 20 + next() * 300, height: 20 + next() * 200, opacity: 1, visible: true, locked: false, rotation: 0 };
    const pick = i % 4;
    if (pick === 0) nodes.push({ ...common, kind: "rect", fill: "#3366ff", cornerRadius: 8 });
    else if (pick === 1) nodes.push({ ...common, kind: "text", text: `Label ${i}`, fill: "#111111", fontSize: 16, fontFamily: "Inter" });
    else if (pick === 2) nodes.push({ ...common, kind: "image", imageId: `img-${i % PICTURES}`, src: null, maskId: null });
    else nodes.push({ ...common, kind: "rect", fill: "#eeeeee", fills: [{ id: `f${i}`, fill: "blob:x", imageId: `img-${(i + 1) % PICTURES}`, opacity: 1, visible: true }] });
  }
  return { version: 2, canvasId: `page-${seed}`, width: 4000, height: 4000, backgroundColor: "transparent", isCanvasRoot: true, nodes };
}

const pages = Array.from({ length: PAGES }, (_, i) => ({ id: `page-${i}`, label: `Page ${i}`, canvasType: "design", sceneDoc: page(i + 1), layout: null }));
const composite = { ...pages[0].sceneDoc, pages, canvasBackgroundColor: "#525252", editorArtboardLayouts: {}, editorCamera: { panX: 0, panY: 0, zoom: 1 }, editingNodeId: "page-0" };
const assets = {};
const slice = Math.floor(PICTURE_BYTES / PICTURES);
const next = random(7);
for (let i = 0; i < PICTURES; i++) {
  const bytes = new Uint8Array(slice);
  for (let j = 0; j < bytes.length; j += 4096) bytes[j] = Math.floor(next() * 256);
  bytes.set([0x89, 0x50, 0x4e, 0x47]);
  assets[`img-${i}`] = { bytes, mime: "image/png" };
}
const file = { format: "qel-editor", version: 2, kind: "design", document: composite, assets };

const dir = mkdtempSync(join(tmpdir(), "qel-bench-storage-"));
const target = join(dir, "project.qel");
const peerTarget = join(dir, "peer.bin");

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function time(work) {
  const start = performance.now();
  work();
  return performance.now() - start;
}

const save = [];
const savePeer = [];
const open = [];
const openPeer = [];
let size = 0;
for (let round = 0; round < ROUNDS; round++) {
  save.push(time(() => {
    const bytes = encodeQelBinary(file);
    size = bytes.length;
    writeFileSync(target, bytes);
  }));
  const same = new Uint8Array(size);
  savePeer.push(time(() => {
    JSON.stringify(composite);
    writeFileSync(peerTarget, same);
  }));
  open.push(time(() => {
    const read = readFileSync(target);
    parseQelFile(new Uint8Array(read.buffer, read.byteOffset, read.length));
  }));
  openPeer.push(time(() => {
    const bytes = readFileSync(target);
    const n = bytes.readUInt32LE(8);
    JSON.parse(bytes.subarray(12, 12 + n).toString("utf8"));
  }));
}

// One page as the autosave writes it after a one-node move, beside one JSON.stringify of that page.
const loaded = deserialiseDocument(pages[0].sceneDoc, { warn: () => {} });
serialiseDocument(loaded, { warn: () => {} });
const draft = [];
const draftPeer = [];
for (let round = 0; round < ROUNDS; round++) {
  const moved = { ...loaded, nodes: loaded.nodes.map((n, i) => (i === round ? { ...n, x: n.x + 1 } : n)) };
  draft.push(time(() => JSON.stringify(serialiseDocument(moved, { warn: () => {} }))));
  draftPeer.push(time(() => JSON.stringify(moved)));
}
rmSync(dir, { recursive: true, force: true });

const ratio = (a, b) => (median(a) / median(b)).toFixed(2);
console.log(`project file: ${PAGES} pages, ${PAGES * NODES_PER_PAGE} nodes, ${(size / 1024 / 1024).toFixed(0)} MiB, median of ${ROUNDS}`);
console.log(`save  (encode + write) / (JSON.stringify + write of as many bytes): ${ratio(save, savePeer)}x`);
console.log(`open  (parse and check the container) / (read + header JSON.parse):  ${ratio(open, openPeer)}x`);
console.log(`crash draft of one page after a one-node move / JSON.stringify of it: ${ratio(draft, draftPeer)}x`);
