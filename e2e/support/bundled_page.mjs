// A test page made of one TypeScript entry bundled by esbuild and served on
// loopback, with the engine's WebAssembly files beside it for pages that load
// the engine: the fixture pages that drive painters and overlays directly.

import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";

const engineDir = fileURLToPath(new URL("../../public/engine/", import.meta.url));

/** Bundles `entry` (a file URL) and serves it at "/" on 127.0.0.1; returns the page address and a stop. */
export async function serveBundledPage(entry) {
  const bundled = await build({
    entryPoints: [fileURLToPath(entry)],
    define: { "import.meta.env.DEV": "false" },
    bundle: true,
    format: "esm",
    platform: "browser",
    target: "es2022",
    write: false,
    logLevel: "error",
  });
  const files = {
    "/": ["text/html", '<!doctype html><meta charset="utf-8"><script type="module" src="/page.js"></script>'],
    "/page.js": ["text/javascript", bundled.outputFiles[0].text],
  };
  const server = createServer((request, response) => {
    const path = new URL(request.url, "http://127.0.0.1").pathname;
    if (path.startsWith("/engine/") && path.endsWith(".wasm")) {
      return void response.writeHead(200, { "Content-Type": "application/wasm" }).end(readFileSync(engineDir + basename(path)));
    }
    if (path === "/favicon.ico") return void response.writeHead(204).end();
    const file = files[path];
    if (!file) return void response.writeHead(404).end();
    response.writeHead(200, { "Content-Type": file[0] }).end(file[1]);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, stop: () => server.close() };
}
