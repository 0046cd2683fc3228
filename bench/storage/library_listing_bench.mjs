// Listing the project library: the virtual workspace's scan of 300 projects
// of 1 MB each (sorting, filtering, categories) beside a bare read of their
// metadata records alone, and beside the same records holding their bytes,
// as the workspace kept them before bytes moved to a store of their own.
// Runs on fake-indexeddb in Node (the browser's database is not reachable
// from here); prints ratios.
//
//   node bench/storage/library_listing_bench.mjs

import { IDBFactory } from "fake-indexeddb";
import { importTypeScript } from "../support/typescript_module.mjs";

const PROJECTS = 300;
const PROJECT_BYTES = 1024 * 1024;
const ROUNDS = 31;

const { VirtualWorkspace } = await importTypeScript("src/storage/workspace/virtual_workspace.ts");

function request(req) {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** Medians of the jobs' times, their rounds interleaved so that a busy machine weighs on each alike. */
async function timeTogether(jobs) {
  const samples = jobs.map(() => []);
  for (let round = 0; round < ROUNDS; round += 1) {
    for (const [index, work] of jobs.entries()) {
      const started = performance.now();
      await work();
      samples[index].push(performance.now() - started);
    }
  }
  return samples.map(median);
}

const factory = new IDBFactory();
const workspace = new VirtualWorkspace({ indexedDB: factory });
const bytes = new Uint8Array(PROJECT_BYTES).fill(7);
for (let n = 0; n < PROJECTS; n += 1) await workspace.writeFileBytes(`Project ${n}`, bytes, { preview: null });
const database = await request(factory.open("qel_virtual_workspace_db", 3));

// The peer layout: one store whose records hold their bytes.
const oldFactory = new IDBFactory();
const oldOpen = oldFactory.open("old_layout", 1);
oldOpen.onupgradeneeded = () => oldOpen.result.createObjectStore("workspace_files", { keyPath: "id" });
const oldDatabase = await request(oldOpen);
{
  const records = await request(database.transaction("workspace_files").objectStore("workspace_files").getAll());
  const transaction = oldDatabase.transaction("workspace_files", "readwrite");
  for (const record of records) transaction.objectStore("workspace_files").put({ ...record, bytes });
  await new Promise((resolve) => (transaction.oncomplete = resolve));
}

const [scan, metadata] = await timeTogether([
  () => workspace.scanFiles(),
  () => request(database.transaction("workspace_files").objectStore("workspace_files").getAll()),
]);
const [withBytes] = await timeTogether([() => request(oldDatabase.transaction("workspace_files").objectStore("workspace_files").getAll())]);

console.log(`library listing of ${PROJECTS} projects of ${PROJECT_BYTES / 1024 / 1024} MB (median of ${ROUNDS}):`);
console.log(`  scanFiles: ${scan.toFixed(2)} ms; metadata records alone: ${metadata.toFixed(2)} ms; records holding their bytes: ${withBytes.toFixed(2)} ms`);
console.log(`  ratio scanFiles / metadata alone: ${(scan / metadata).toFixed(2)}x (goal 1.5x)`);
console.log(`  ratio records with bytes / scanFiles: ${(withBytes / scan).toFixed(2)}x`);
