// Which agent command-line tools are installed, and their versions. The
// tools are looked up by their known executable names only, on the PATH the
// host handed over, and run with an argument array, never through a shell.
// The table of known tools (agent_clis.json) is the one the host embeds.
import { execFile } from "node:child_process";
import { readFileSync, statSync } from "node:fs";
import { delimiter, join } from "node:path";

/** A plain command name: no path, no option, nothing a shell would read. */
const PLAIN_NAME = /^[a-z0-9][a-z0-9._-]{0,63}$/;

/**
 * The agent CLI table as [id, executables] pairs in reporting order. Throws
 * on anything but an array of unique plain ids, each with plain executable
 * names, so a damaged table stops the bridge rather than running something else.
 * @param {string} text
 * @returns {Array<[string, string[]]>}
 */
export function parseCliTable(text) {
  const table = JSON.parse(text);
  if (!Array.isArray(table)) throw new Error("the agent CLI table is not a JSON array");
  const seen = new Set();
  return table.map((/** @type {any} */ entry) => {
    const { id, executables } = entry && typeof entry === "object" ? entry : {};
    if (typeof id !== "string" || !Array.isArray(executables) || executables.length === 0) {
      throw new Error("each agent CLI needs an id and a list of executables");
    }
    if (!PLAIN_NAME.test(id)) throw new Error(`agent CLI id \`${id}\` is not a plain name`);
    if (seen.has(id)) throw new Error(`agent CLI id \`${id}\` appears twice`);
    seen.add(id);
    for (const name of executables) {
      if (typeof name !== "string" || !PLAIN_NAME.test(name)) throw new Error(`an executable of \`${id}\` is not a plain name`);
    }
    return /** @type {[string, string[]]} */ ([id, [...executables]]);
  });
}

/** Tool ids in reporting order, with the executable names tried for each. */
export const KNOWN_CLIS = parseCliTable(readFileSync(new URL("./agent_clis.json", import.meta.url), "utf8"));

const VERSION_TIMEOUT_MS = 5000;

/**
 * The executable names for an id or executable name, or null when it is not a known tool.
 * @param {string} id
 */
export function executableNames(id) {
  for (const [known, names] of KNOWN_CLIS) {
    if (id === known) return names;
    if (names.includes(id)) return [id];
  }
  return null;
}

/**
 * @param {string} name
 * @param {string[]} dirs
 */
function findExecutable(name, dirs) {
  for (const dir of dirs) {
    const candidate = join(dir, name);
    try {
      if (statSync(candidate).isFile()) return candidate;
    } catch {
      // not in this folder
    }
  }
  return null;
}

/**
 * The first line of a tool's "--version" output, trimmed; null when it fails, hangs or prints nothing.
 * @param {string} file
 * @returns {Promise<string | null>}
 */
function versionOf(file) {
  return new Promise((resolve) => {
    execFile(file, ["--version"], { timeout: VERSION_TIMEOUT_MS, killSignal: "SIGKILL", maxBuffer: 64 * 1024, windowsHide: true }, (error, stdout) => {
      if (error) return resolve(null);
      const line = String(stdout).split(/\r?\n/, 1)[0].trim();
      resolve(line || null);
    });
  });
}

/**
 * The status record of one tool; throws for an id that is not a known tool.
 * @param {unknown} id what the caller asked for
 * @param {string} [pathVariable]
 */
export async function detectCli(id, pathVariable = process.env.PATH ?? "") {
  const names = typeof id === "string" ? executableNames(id) : null;
  if (!names) throw new Error(`unknown agent CLI id: ${JSON.stringify(id)}`);
  const dirs = pathVariable.split(delimiter).filter(Boolean);
  let found = null;
  for (const name of names) {
    found = findExecutable(name, dirs);
    if (found) break;
  }
  const installed = found !== null;
  return {
    id,
    status: installed ? "ready" : "not_installed",
    installed,
    authenticated: installed,
    ready: installed,
    available: installed,
    binPath: found,
    path: found,
    version: found ? await versionOf(found) : null,
  };
}

/** @param {string} [pathVariable] */
export async function checkAllClis(pathVariable) {
  /** @type {Record<string, Awaited<ReturnType<typeof detectCli>>>} */
  const results = {};
  for (const [id] of KNOWN_CLIS) results[id] = await detectCli(id, pathVariable);
  return { ok: true, results };
}
