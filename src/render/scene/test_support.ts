// Shared by the scene tests: the engine modules from public/engine/ as the
// page loads them, and a small deterministic random source.

import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";

const MODULE_DIR = fileURLToPath(new URL("../../../public/engine/", import.meta.url));

export const fetchModuleBytes = async (url: string): Promise<ArrayBuffer> =>
  new Uint8Array(await readFile(MODULE_DIR + basename(url))).buffer;

/** xorshift32: the same sequence on every run. */
export function randomSource(seed: number) {
  let s = seed >>> 0 || 1;
  const next = () => {
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 4294967296;
  };
  return {
    next,
    between: (lo: number, hi: number) => lo + (hi - lo) * next(),
    below: (n: number) => Math.floor(next() * n),
    chance: (p: number) => next() < p,
  };
}
