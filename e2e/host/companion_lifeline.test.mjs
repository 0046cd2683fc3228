// The companion services end with the host however it ends: the host keeps
// their secret pipe open as a lifeline, and they leave when it reads
// end-of-file. Checked on the services alone (the test holds the pipe's far
// end) and on the real host under Xvfb killed with SIGKILL, which runs none
// of its own clean-up.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { connect } from "node:net";
import { startXvfb } from "../support/xvfb.mjs";
import { chooseCompanionPorts, makeUserDirs, runHost } from "../support/host.mjs";
import { bridgeScript, engineScript, makeSecret, occupyProductPorts, processAlive } from "../support/companion.mjs";
import { pathWithNode } from "../support/mcp_stdio_client.mjs";
import { pollUntil } from "../support/poll.mjs";
import { waitForApp } from "../support/page_scripts.mjs";
import { hostExecutable } from "../support/paths.mjs";

function portOpen(port) {
  return new Promise((resolve) => {
    const socket = connect(port, "127.0.0.1");
    socket.once("connect", () => (socket.destroy(), resolve(true)));
    socket.once("error", () => resolve(false));
  });
}

/** Process ids whose parent is `pid` and whose command line mentions `needle`. */
function childrenOf(pid, needle) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid && readFileSync(`/proc/${entry}/cmdline`, "utf8").includes(needle)) found.push(Number(entry));
    } catch {
      // the process ended while being read
    }
  }
  return found;
}

/**
 * Starts a service as the host does (secret and newline on descriptor 3), the
 * pipe left open by this process; `lifeline` names the pipe as the lifeline.
 */
async function startWithPipe(script, portVariable, lifeline) {
  const env = { ...process.env, [portVariable]: "0", QEL_COMPANION_SECRET_FD: "3" };
  if (lifeline) env.QEL_COMPANION_LIFELINE_FD = "3";
  const child = spawn(process.execPath, [script], { env, stdio: ["ignore", "pipe", "pipe", "pipe"] });
  child.stdio[3].write(`${makeSecret()}\n`);
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (output += chunk));
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve(code ?? signal)));
  const port = await pollUntil(() => Number(/127\.0\.0\.1:(\d+)/.exec(output)?.[1] ?? 0), Boolean, { timeoutMs: 10000, what: `${script} to listen` });
  return { child, port, exited, output: () => output };
}

let xvfb;
let foreign;
before(async () => {
  foreign = await occupyProductPorts();
  xvfb = await startXvfb();
});
after(async () => {
  await xvfb?.stop();
  await foreign?.stop();
});

describe("the companion services' lifeline", () => {
  const services = [
    ["local engine", engineScript, "QEL_LOCAL_ENGINE_PORT"],
    ["CLI bridge", bridgeScript, "QEL_CLI_BRIDGE_PORT"],
  ];

  for (const [name, script, portVariable] of services) {
    test(`the ${name} ends when its lifeline closes, and keeps running when the pipe was only its secret's`, async () => {
      const withLifeline = await startWithPipe(script, portVariable, true);
      const withoutLifeline = await startWithPipe(script, portVariable, false);
      try {
        // Both read their secret and serve while the pipe's far end is held.
        assert.equal(await portOpen(withLifeline.port), true);
        assert.equal(withLifeline.child.exitCode, null, withLifeline.output());

        withLifeline.child.stdio[3].end();
        withoutLifeline.child.stdio[3].end();
        const code = await Promise.race([withLifeline.exited, new Promise((resolve) => setTimeout(() => resolve("still running"), 3000))]);
        assert.equal(code, 0, `the ${name} left on its own: ${withLifeline.output()}`);
        assert.equal(await portOpen(withLifeline.port), false);

        // Long after the lifeline's service left, the other one still serves.
        await new Promise((resolve) => setTimeout(resolve, 1000));
        assert.equal(withoutLifeline.child.exitCode, null, "a pipe that only carried the secret ends nothing");
        assert.equal(await portOpen(withoutLifeline.port), true);
      } finally {
        withLifeline.child.kill("SIGKILL");
        withoutLifeline.child.kill("SIGKILL");
      }
    });
  }

  test("the real host killed with SIGKILL takes both companions with it within a few seconds", async () => {
    const userDirs = makeUserDirs();
    userDirs.env.PATH = pathWithNode;
    const ports = await chooseCompanionPorts();
    const running = runHost({
      display: xvfb.display,
      userDirs,
      companionPorts: ports,
      timeoutMs: 90000,
      expectResult: false,
      // The page only waits: the host is killed long before this script returns.
      script: `${waitForApp}
        await new Promise((resolve) => setTimeout(resolve, 85000));
        return true;`,
    });
    let enginePid;
    let bridgePid;
    try {
      await pollUntil(() => portOpen(ports.cliBridge), Boolean, { timeoutMs: 30000, what: "the CLI bridge" });
      await pollUntil(() => portOpen(ports.engine), Boolean, { timeoutMs: 30000, what: "the local engine" });
      const hostPid = await pollUntil(
        () =>
          childrenOf(process.pid, hostExecutable).find((pid) => {
            try {
              return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0] === hostExecutable;
            } catch {
              return false;
            }
          }),
        Boolean,
        { timeoutMs: 5000, what: "the host's process" },
      );
      [enginePid] = childrenOf(hostPid, "qel-local-engine.mjs");
      [bridgePid] = childrenOf(hostPid, "cli-bridge.mjs");
      assert.ok(enginePid && bridgePid, "both companions run as the host's children");
      for (const pid of [enginePid, bridgePid]) {
        const environment = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
        assert.ok(environment.includes("QEL_COMPANION_LIFELINE_FD=3"), "the host named the lifeline");
      }

      process.kill(hostPid, "SIGKILL");
      await pollUntil(() => !processAlive(enginePid) && !processAlive(bridgePid), Boolean, { timeoutMs: 4000, what: "both companions to end after the host's SIGKILL" });
      assert.equal(await portOpen(ports.engine), false);
      assert.equal(await portOpen(ports.cliBridge), false);
    } finally {
      for (const pid of [enginePid, bridgePid]) if (pid && processAlive(pid)) process.kill(pid, "SIGKILL");
      await running.catch(() => undefined);
    }
    const { exitCode } = await running;
    assert.equal(exitCode, "SIGKILL");
  });
});
