// A minute of seeded fuzzing of the project file readers under a 256 MB
// heap: mutations of a sound project container and of a snapshot package,
// plus ZIP bombs (one declaring more than the reader's budget, one inflating
// far past the size it declares, one inflating past a small budget). Every input must end in a result or one
// of the readers' named errors, each within a bound; anything else (another
// exception, a crash for want of memory, a slow input) fails the run.
//
//   node bench/storage/container_fuzz.mjs [seconds=60] [seed=1]
//
// The script re-runs itself under --max-old-space-size=256 when it is not
// already limited. It is not part of the test run: it takes a minute.

import { spawnSync } from "node:child_process";
import { getHeapStatistics } from "v8";
import { fileURLToPath } from "node:url";
import { importTypeScript } from "../support/typescript_module.mjs";

const HEAP_MB = 256;
if (getHeapStatistics().heap_size_limit > (HEAP_MB + 64) * 1024 * 1024) {
  const run = spawnSync(process.execPath, [`--max-old-space-size=${HEAP_MB}`, fileURLToPath(import.meta.url), ...process.argv.slice(2)], { stdio: "inherit" });
  process.exit(run.status ?? 1);
}

const seconds = Number(process.argv[2] ?? 60);
const seed = Number(process.argv[3] ?? 1);
/** The longest any single input may take, in milliseconds. */
const INPUT_BOUND_MS = 2000;

const { encodeQelBinary, parseQelFile, readQelContainer } = await importTypeScript("src/storage/project_file/qel_container.ts");
const { INVALID_SNAPSHOT, readSnapshotPackage, writeSnapshotPackage } = await importTypeScript("src/storage/project_file/snapshot_package.ts");
const { zipSync } = await import("fflate");

const CONTAINER_ERRORS = /^(qel-binary-magic-missing|qel-binary-header-invalid|qel-asset-out-of-range:.*|Invalid \.qel file format)$/;

function rng(start) {
  let state = start >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const picture = (n, size) => Uint8Array.from({ length: size }, (_, i) => (i < 4 ? [0x89, 0x50, 0x4e, 0x47][i] : (i * n) & 255));
const golden = encodeQelBinary({
  format: "qel-editor",
  version: 2,
  kind: "design",
  document: {
    version: 2,
    width: 640,
    height: 480,
    nodes: Array.from({ length: 40 }, (_, i) => ({ id: `n${i}`, kind: i % 3 ? "rect" : "image", imageId: i % 3 ? undefined : `img-${i % 4}`, x: i, y: i * 2, width: 10, height: 10 })),
  },
  assets: Object.fromEntries(Array.from({ length: 4 }, (_, i) => [`img-${i}`, picture(i + 1, 512)])),
  preview: `data:image/png;base64,${Buffer.from(picture(9, 64)).toString("base64")}`,
});
const snapshot = writeSnapshotPackage(golden, { format: "qel-snapshot", version: 1, name: "Fuzz", createdAt: "2026-01-01T00:00:00.000Z" }, picture(7, 128));

/**
 * A package whose project entry inflates to `size` bytes of zeros from a few
 * kilobytes, its headers claiming `declared` bytes (the truth when omitted).
 */
function bomb(size, declared = size) {
  const zip = zipSync({ "document.qel": [new Uint8Array(size), { level: 9 }] });
  const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  view.setUint32(22, declared, true);
  const central = zip.findLastIndex((_, i) => i + 46 <= zip.length && view.getUint32(i, true) === 0x02014b50);
  if (central >= 0) view.setUint32(central + 24, declared, true);
  return zip;
}

function mutate(bytes, random) {
  const out = Uint8Array.from(bytes);
  const edits = 1 + Math.floor(random() * 4);
  for (let e = 0; e < edits; e += 1) {
    const kind = Math.floor(random() * 5);
    const at = Math.floor(random() * out.length);
    if (kind === 0) out[at] = Math.floor(random() * 256);
    else if (kind === 1) return out.subarray(0, at);
    else if (kind === 2) new DataView(out.buffer).setUint32(Math.floor(random() * Math.max(1, out.length - 4)), Math.floor(random() * 2 ** 32), true);
    else if (kind === 3) {
      const digits = [];
      for (let i = 12; i < Math.min(out.length, 4000); i += 1) if (out[i] >= 0x30 && out[i] <= 0x39) digits.push(i);
      if (digits.length > 0) out[digits[Math.floor(random() * digits.length)]] = 0x30 + Math.floor(random() * 10);
    } else out[at] ^= 1 << Math.floor(random() * 8);
  }
  return out;
}

const stats = { container: { read: 0, refused: 0 }, snapshot: { read: 0, refused: 0 }, bombs: 0, slowest: 0, faults: [] };

function timed(label, work) {
  const started = performance.now();
  work();
  const took = performance.now() - started;
  stats.slowest = Math.max(stats.slowest, took);
  if (took > INPUT_BOUND_MS) stats.faults.push(`${label}: took ${took.toFixed(0)} ms`);
}

function tryContainer(bytes, label) {
  timed(label, () => {
    try {
      parseQelFile(bytes);
      readQelContainer(bytes);
      stats.container.read += 1;
    } catch (error) {
      if (CONTAINER_ERRORS.test(error?.message ?? "")) stats.container.refused += 1;
      else stats.faults.push(`${label}: ${error?.stack ?? error}`);
    }
  });
}

function trySnapshot(bytes, label, options) {
  timed(label, () => {
    try {
      readSnapshotPackage(bytes, options);
      stats.snapshot.read += 1;
    } catch (error) {
      if (error?.message === INVALID_SNAPSHOT) stats.snapshot.refused += 1;
      else stats.faults.push(`${label}: ${error?.stack ?? error}`);
    }
  });
}

// The bombs first: one declaring more than the default budget (1 GiB, more
// than the heap holds), one understating its size, one inflating past a
// small budget while declaring its size truly.
for (const [label, bytes, options] of [
  ["bomb declaring 1.1 GiB", bomb(8 * 1024 * 1024, 1100 * 1024 * 1024), undefined],
  ["bomb of 300 MiB declaring 16 bytes", bomb(300 * 1024 * 1024, 16), undefined],
  ["bomb of 8 MiB under a 1 MiB budget", bomb(8 * 1024 * 1024), { maxInflated: 1024 * 1024 }],
]) {
  trySnapshot(bytes, label, options);
  stats.bombs += 1;
}

const random = rng(seed);
const deadline = Date.now() + seconds * 1000;
let inputs = 0;
while (Date.now() < deadline && stats.faults.length < 20) {
  for (let i = 0; i < 200; i += 1, inputs += 1) {
    if (random() < 0.5) tryContainer(mutate(golden, random), `container #${inputs}`);
    else trySnapshot(mutate(snapshot, random), `snapshot #${inputs}`);
  }
}

const heapMb = (getHeapStatistics().heap_size_limit / 1024 / 1024).toFixed(0);
console.log(`fuzz: ${inputs} mutated inputs and ${stats.bombs} bombs in ${seconds} s, seed ${seed}, heap limit ${heapMb} MB`);
console.log(`  container: ${stats.container.read} read, ${stats.container.refused} refused with a named error`);
console.log(`  snapshot:  ${stats.snapshot.read} read, ${stats.snapshot.refused} refused as "${INVALID_SNAPSHOT}"`);
console.log(`  slowest input: ${stats.slowest.toFixed(1)} ms (bound ${INPUT_BOUND_MS} ms)`);
if (stats.faults.length > 0) {
  console.log(`FAULTS (${stats.faults.length}):`);
  for (const fault of stats.faults) console.log(`  ${fault}`);
  process.exit(1);
}
console.log("every input ended in a result or a named error");
