// Puts the fake agent tool on a fresh folder under the given tool names, for
// the front of PATH. Each name is a small shell launcher for this Node.js.
import { chmodSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const script = fileURLToPath(new URL("./fake_agent_cli.mjs", import.meta.url));

/** @param {string[]} names @returns {string} the folder */
export function installFakeAgentClis(names) {
  const folder = mkdtempSync(join(tmpdir(), "qel-fake-cli-"));
  for (const name of names) {
    const file = join(folder, name);
    writeFileSync(file, `#!/bin/sh\nexec '${process.execPath}' '${script}' "$@"\n`);
    chmodSync(file, 0o755);
  }
  return folder;
}
