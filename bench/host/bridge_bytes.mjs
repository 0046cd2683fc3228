// Moves 50 MiB through the host's bridge both ways, over the binary file path
// (three rounds, median) and as JSON arrays of numbers, in the real host under
// Xvfb, and prints the times and their ratio. Also reports start-up to first
// paint and the executable's size.
// Run after a build: node bench/host/bridge_bytes.mjs [MiB]
import { mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startXvfb } from "../../e2e/support/xvfb.mjs";
import { makeUserDirs, runHost } from "../../e2e/support/host.mjs";
import { hostExecutable } from "../../e2e/support/paths.mjs";

const mebibytes = Number(process.argv[2] ?? 50);
const dir = mkdtempSync(join(tmpdir(), "qel-bench-bytes-"));

const script = `
  const host = window.__QEL_HOST__;
  const size = ${mebibytes} * 1024 * 1024;
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 4096) bytes[i] = (i / 4096) & 255;
  const time = async (fn) => { const t0 = performance.now(); const r = await fn(); return [performance.now() - t0, r]; };
  const check = (back) => back.length === size && back[4096 * 7] === 7;

  // The fast path three times (the median counts), the JSON form once: it is slow.
  const rounds = [];
  let fastBack;
  for (let round = 0; round < 3; round++) {
    const [write] = await time(() => host.writeFileBytes(${JSON.stringify(dir)} + "/fast.bin", bytes));
    const [read, back] = await time(() => host.readFileBytes(${JSON.stringify(dir)} + "/fast.bin"));
    rounds.push({ write, read, total: write + read });
    fastBack = back;
  }
  rounds.sort((a, b) => a.total - b.total);
  const { write: fastWrite, read: fastRead } = rounds[1];
  const [jsonWrite] = await time(() => host.invoke("write_file_bytes", { filePath: ${JSON.stringify(dir)} + "/json.bin", bytes: Array.from(bytes) }));
  const [jsonRead, jsonBack] = await time(() => host.invoke("read_file_bytes", { filePath: ${JSON.stringify(dir)} + "/json.bin" }));
  const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
  return {
    fastWrite, fastRead, fastOk: check(fastBack), fastTotals: rounds.map((r) => Math.round(r.total)),
    jsonWrite, jsonRead, jsonOk: check(jsonBack),
    firstPaintEpochMs: paint ? performance.timeOrigin + paint.startTime : null,
  };
`;

const xvfb = await startXvfb();
try {
  const { value, spawnedAt } = await runHost({ display: xvfb.display, script, userDirs: makeUserDirs(), timeoutMs: 300000 });
  if (!value.fastOk || !value.jsonOk) throw new Error("a round trip returned the wrong bytes");
  const fast = value.fastWrite + value.fastRead;
  const json = value.jsonWrite + value.jsonRead;
  const ms = (x) => `${Math.round(x)} ms`;
  console.log(`bridge bytes, ${mebibytes} MiB write + read:`);
  console.log(`  binary path : ${ms(fast)} median of 3 (write ${ms(value.fastWrite)}, read ${ms(value.fastRead)}; all ${value.fastTotals.join(", ")} ms)`);
  console.log(`  JSON arrays : ${ms(json)} (write ${ms(value.jsonWrite)}, read ${ms(value.jsonRead)})`);
  console.log(`  ratio JSON / binary: ${(json / fast).toFixed(1)}x`);
  if (value.firstPaintEpochMs) console.log(`start-up: process start to first paint ${Math.round(value.firstPaintEpochMs - spawnedAt)} ms`);
  console.log(`executable: ${(statSync(hostExecutable).size / 1048576).toFixed(1)} MiB (${hostExecutable})`);
} finally {
  await xvfb.stop();
  rmSync(dir, { recursive: true, force: true });
}
