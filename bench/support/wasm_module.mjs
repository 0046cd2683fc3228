import { readFileSync } from "node:fs";

/**
 * Instantiates one of the engine's standalone WebAssembly modules with the
 * imports it needs, as the UI's loader does, and returns its exports.
 */
export async function loadWasmModule(url) {
  const imports = {
    env: { emscripten_notify_memory_growth() {} },
    wasi_snapshot_preview1: {
      proc_exit(code) {
        throw new Error(`engine aborted with exit code ${code}`);
      },
    },
  };
  const { instance } = await WebAssembly.instantiate(readFileSync(url), imports);
  instance.exports._initialize?.();
  return instance.exports;
}
