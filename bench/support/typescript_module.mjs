// Benchmarks run the UI's TypeScript modules in Node: esbuild (installed with
// Vite) bundles one entry point to a temporary module, which is imported.

import { build } from "esbuild";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = fileURLToPath(new URL("../../", import.meta.url));

/** Imports `src/...` (a path from the repository root) as a bundled module. */
export async function importTypeScript(entry) {
  const dir = mkdtempSync(join(tmpdir(), "qel-bench-"));
  const bundle = join(dir, "module.mjs");
  try {
    await build({ entryPoints: [join(root, entry)], bundle: true, format: "esm", platform: "node", target: "node20", outfile: bundle, logLevel: "error" });
    return await import(pathToFileURL(bundle).href);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
