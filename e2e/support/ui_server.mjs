import { spawn } from "node:child_process";
import { join } from "node:path";
import { repoRoot } from "./paths.mjs";
import { pollUntil } from "./poll.mjs";
import { freeLoopbackPort } from "./ports.mjs";

/** Serves the built UI (dist/) on 127.0.0.1 as browser mode does. */
export async function startUiServer() {
  const port = await freeLoopbackPort();
  // QEL_E2E_DIST serves another build folder, so a developer can test a build of their own beside the shared dist/.
  const outDir = process.env.QEL_E2E_DIST ? ["--outDir", process.env.QEL_E2E_DIST] : [];
  const server = spawn(join(repoRoot, "node_modules/.bin/vite"), ["preview", ...outDir, "--host", "127.0.0.1", "--port", String(port), "--strictPort"], {
    cwd: repoRoot,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  server.stdout.on("data", (chunk) => (output += chunk));
  server.stderr.on("data", (chunk) => (output += chunk));
  const url = `http://127.0.0.1:${port}/`;
  const state = async () => {
    if (server.exitCode !== null) return "exited";
    try {
      return (await fetch(url)).ok ? "serving" : "starting";
    } catch {
      return "starting"; // not listening yet
    }
  };
  const started = await pollUntil(state, (s) => s !== "starting", { what: "the UI server", timeoutMs: 20000, intervalMs: 100 }).catch(() => "timed out");
  if (started !== "serving") {
    server.kill("SIGKILL");
    throw new Error(`UI server did not start (${started}):\n${output}`);
  }
  return {
    url,
    stop: () =>
      new Promise((resolve) => {
        if (server.exitCode !== null) return resolve();
        server.once("exit", resolve);
        server.kill("SIGTERM");
      }),
  };
}
