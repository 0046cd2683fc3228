import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, it } from "vitest";

import { loadGeometryKernel } from "./geometry_kernel";
import { onGeometryKernelReady, readyGeometryKernel, whenGeometryKernelReady } from "./ready_kernel";

const MODULE_DIR = fileURLToPath(new URL("../../../public/engine/", import.meta.url));
const loadFromDisk = () => loadGeometryKernel({ forceScalar: true, fetchBytes: async (url) => new Uint8Array(await readFile(MODULE_DIR + basename(url))).buffer });

// One module-wide kernel: the steps run in order in one test.
it("loads once, may be tried again after a failed load, and tells its listeners when it is ready", async () => {
  let told = 0;
  const stop = onGeometryKernelReady(() => (told += 1));
  await expect(whenGeometryKernelReady(() => Promise.reject(new Error("no engine here")))).rejects.toThrow("no engine here");
  expect(told).toBe(0);
  const kernel = await whenGeometryKernelReady(loadFromDisk);
  expect(told).toBe(1);
  expect(readyGeometryKernel()).toBe(kernel);
  // Later calls answer with the same kernel and load nothing more.
  expect(await whenGeometryKernelReady(() => Promise.reject(new Error("not called")))).toBe(kernel);
  expect(told).toBe(1);
  stop();
  // The kernel draws: a square's outline from it.
  expect(kernel.outlineFromAnchors([{ x: 0, y: 0, in: null, out: null }, { x: 4, y: 0, in: null, out: null }, { x: 4, y: 4, in: null, out: null }, { x: 0, y: 4, in: null, out: null, close: true }])).toHaveLength(1);
});
