import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { freeLoopbackPort } from "./ports.mjs";
import { hostExecutable } from "./paths.mjs";

/** A throw-away home for one or more host runs: data, cache and config dirs. */
export function makeUserDirs() {
  const root = mkdtempSync(join(tmpdir(), "qel-e2e-home-"));
  return {
    root,
    env: {
      HOME: root,
      XDG_DATA_HOME: join(root, "data"),
      XDG_CACHE_HOME: join(root, "cache"),
      XDG_CONFIG_HOME: join(root, "config"),
      XDG_RUNTIME_DIR: undefined,
    },
  };
}

/** Loopback ports for the companion services of one host run, chosen free. */
export async function chooseCompanionPorts() {
  return { engine: await freeLoopbackPort(), cliBridge: await freeLoopbackPort() };
}

/**
 * Runs the real host executable on `display` with the test automation switch:
 * `script` is the body of an async function run in the page once it has
 * loaded; its JSON-able return value comes back as `value`. The companion
 * services it starts listen on `companionPorts` (chosen free unless given,
 * and returned), never on the product's ports another copy may hold. The
 * host's file commands may touch `grantedFolders` (the system temp folder
 * unless given) besides what the host grants itself.
 */
export async function runHost({ display, script, args = [], cwd, userDirs, timeoutMs = 60000, expectResult = true, companionPorts, grantedFolders = [tmpdir()], env: extraEnv = {} }) {
  const ports = companionPorts ?? (await chooseCompanionPorts());
  const work = mkdtempSync(join(tmpdir(), "qel-e2e-run-"));
  const scriptPath = join(work, "script.js");
  const resultPath = join(work, "result.json");
  writeFileSync(scriptPath, script);
  const env = {
    ...process.env,
    ...userDirs.env,
    DISPLAY: display,
    NO_AT_BRIDGE: "1",
    QEL_LOCAL_ENGINE_PORT: String(ports.engine),
    QEL_CLI_BRIDGE_PORT: String(ports.cliBridge),
    QEL_HOST_AUTOMATION_GRANTS: grantedFolders.join(":"),
    ...extraEnv,
  };
  delete env.WAYLAND_DISPLAY;
  env.QEL_HOST_AUTOMATION_SCRIPT = scriptPath;
  env.QEL_HOST_AUTOMATION_RESULT = resultPath;
  for (const [key, value] of Object.entries(env)) if (value === undefined) delete env[key];

  const spawnedAt = Date.now();
  const child = spawn(hostExecutable, args, { cwd: cwd ?? work, env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (output += chunk));
  const exitCode = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`host did not finish within ${timeoutMs} ms; output:\n${output}`));
    }, timeoutMs);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolve(code ?? signal);
    });
  });
  if (!expectResult) {
    const wroteResult = existsSync(resultPath);
    return { value: undefined, exitCode, output, spawnedAt, companionPorts: ports, wroteResult, result: wroteResult ? JSON.parse(readFileSync(resultPath, "utf8")) : null };
  }
  if (!existsSync(resultPath)) throw new Error(`host wrote no automation result (exit ${exitCode}); output:\n${output}`);
  const result = JSON.parse(readFileSync(resultPath, "utf8"));
  if (!result.ok) throw new Error(`automation script failed in the page: ${result.error}\nhost output:\n${output}`);
  return { value: result.value, exitCode, output, spawnedAt, companionPorts: ports };
}
