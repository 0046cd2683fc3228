// The real host under Xvfb with the real companion services: it starts the
// local engine and the CLI bridge (Node.js found on PATH) on the ports it is
// given, its page proves the launch secret to both, and nothing it started
// outlives it. Another copy of the application holds the product's ports
// meanwhile, so nothing here depends on them.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { BridgeClient } from "../../mcp/bridge_client.mjs";
import { startXvfb } from "../support/xvfb.mjs";
import { chooseCompanionPorts, makeUserDirs, runHost } from "../support/host.mjs";
import { makeSecret, occupyProductPorts, processAlive, startEngine } from "../support/companion.mjs";
import { connectMcpClient, pathWithNode } from "../support/mcp_stdio_client.mjs";
import { pollUntil } from "../support/poll.mjs";
import { untilInPage, waitForApp } from "../support/page_scripts.mjs";
import { hostExecutable } from "../support/paths.mjs";

function portOpen(port) {
  return new Promise((resolve) => {
    const socket = connect(port, "127.0.0.1");
    socket.once("connect", () => (socket.destroy(), resolve(true)));
    socket.once("error", () => resolve(false));
  });
}

/** Children of `pid` whose command line mentions `needle`, from /proc. */
function childrenRunning(pid, needle) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      const cmdline = readFileSync(`/proc/${entry}/cmdline`, "utf8");
      if (ppid === pid && cmdline.includes(needle)) found.push(Number(entry));
    } catch {
      // the process ended while being read
    }
  }
  return found;
}

// Node.js must be found on the PATH the host searches.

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

describe("companion services under the host", () => {
  test("the host starts the engine and the bridge, its page proves the secret, and both end with the host", async () => {
    const userDirs = makeUserDirs();
    userDirs.env.PATH = pathWithNode;
    const secretFile = join(userDirs.env.XDG_CACHE_HOME, "app.qeldozaze.desktop", "companion-secret");
    const work = mkdtempSync(join(tmpdir(), "qel-e2e-companion-"));
    const doneFile = join(work, "done");
    const modelsDir = mkdtempSync(join(tmpdir(), "qel-e2e-models-"));
    const ports = await chooseCompanionPorts();

    const running = runHost({
      display: xvfb.display,
      userDirs,
      companionPorts: ports,
      timeoutMs: 90000,
      script: `${waitForApp}
        ${untilInPage}
        const desktop = window.qelDesktop;
        const status = await until(async () => {
          const current = await desktop.localEngine.status();
          return current.serving && current;
        });
        const out = { serving: status.serving, mode: status.mode, service: status.health && status.health.service, endpoint: status.endpoint };
        out.addresses = { engine: window.__QEL_HOST__.localEngineEndpoint, cliBridge: window.__QEL_HOST__.cliBridgeUrl };
        const answer = await fetch(window.__QEL_HOST__.localEngineEndpoint + "/health", { cache: "no-store" });
        out.pageHealth = { status: answer.status, body: await answer.json() };
        out.setStorage = await desktop.localEngine.setStorageDir(${JSON.stringify(modelsDir)});
        out.modelsRoot = (await desktop.localEngine.status()).modelsRoot;
        out.hostObjectKeys = Object.keys(window.__QEL_HOST__).sort();
        out.secretInPage = typeof window.__QEL_HOST__.companionSecret === "string" && window.__QEL_HOST__.companionSecret.length === 64;
        out.secretInUrl = location.href.includes(window.__QEL_HOST__.companionSecret);
        // Keep the page open until the test has talked to the bridge.
        await until(() => window.__QEL_HOST__.invoke("read_file_text", { filePath: ${JSON.stringify(doneFile)} }).then(() => true, () => false), 60000);
        return out;`,
    });

    let mcpTools;
    let mcpCall;
    let canvases;
    let hostPid;
    let enginePid;
    let bridgePid;
    let secret;
    try {
      await pollUntil(() => existsSync(secretFile), Boolean, { timeoutMs: 20000, what: "the launch secret file" });
      const [secretLine, portLine, ...rest] = readFileSync(secretFile, "utf8").split("\n");
      secret = secretLine;
      assert.match(secret, /^[0-9a-f]{64}$/);
      assert.equal(Number(portLine), ports.cliBridge, "the file says where this launch's bridge listens");
      assert.deepEqual(rest, [""]);
      assert.equal(readdirSync(dirname(secretFile)).length, 1);

      // The page's MCP link registers its canvas with the bridge the host started.
      await pollUntil(() => portOpen(ports.cliBridge), Boolean, { timeoutMs: 20000, what: "the CLI bridge" });
      const agent = await BridgeClient.connect({ port: ports.cliBridge, secret });
      await pollUntil(async () => (canvases = (await agent.invoke("qel:mcp-status")).canvases) >= 1, Boolean, { timeoutMs: 30000, what: "the page's canvas registration" });
      await agent.close();

      // An MCP client reaches it with nothing but the command line: no port,
      // so the server finds this launch's bridge through the secret file.
      const client = await connectMcpClient(userDirs);
      mcpTools = (await client.listTools()).tools;
      mcpCall = await client.callTool({ name: "no_such_tool", arguments: {} });
      await client.close();

      const hostPids = readdirSync("/proc").filter((e) => /^\d+$/.test(e)).map(Number).filter((pid) => {
        try {
          return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0] === hostExecutable;
        } catch {
          return false;
        }
      });
      hostPid = hostPids.find((pid) => childrenRunning(pid, "qel-local-engine.mjs").length > 0);
      assert.ok(hostPid, "the host's own engine child is running");
      [enginePid] = childrenRunning(hostPid, "qel-local-engine.mjs");
      [bridgePid] = childrenRunning(hostPid, "cli-bridge.mjs");
      assert.ok(bridgePid, "the bridge runs as the host's child");
      // The secret reached both on a pipe: other programs of the user can read
      // a process's environment, so it is not there.
      for (const [name, pid] of [["engine", enginePid], ["bridge", bridgePid]]) {
        const environment = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
        assert.equal(environment.some((entry) => entry.includes(secret)), false, `the ${name}'s environment holds no secret`);
        assert.ok(environment.includes("QEL_COMPANION_SECRET_FD=3"), `the ${name} was told where its secret pipe was`);
      }
    } finally {
      writeFileSync(doneFile, "done");
    }
    const { value, output } = await running;

    assert.equal(value.serving, true);
    assert.equal(value.mode, "reused");
    assert.equal(value.service, "qel-local-engine");
    assert.equal(value.endpoint, `http://127.0.0.1:${ports.engine}`);
    assert.deepEqual(value.addresses, { engine: `http://127.0.0.1:${ports.engine}`, cliBridge: `ws://127.0.0.1:${ports.cliBridge}` });
    assert.deepEqual(value.hostObjectKeys, ["cliBridgeUrl", "companionSecret", "invoke", "localEngineEndpoint", "readFileBytes", "writeFileBytes"]);
    assert.equal(value.pageHealth.status, 200);
    assert.equal(value.pageHealth.body.service, "qel-local-engine");
    assert.deepEqual(value.setStorage, { ok: true, modelsRoot: modelsDir }, "the page's handshake got a token");
    assert.equal(value.modelsRoot, modelsDir);
    assert.equal(value.secretInPage, true);
    assert.equal(value.secretInUrl, false);
    assert.ok(canvases >= 1);
    // The page registered its canvas tools; a name no tool has is answered as an error result.
    assert.ok(mcpTools.some((tool) => tool.name === "dozaze_shape"), "the canvas tools are listed");
    assert.equal(mcpCall.isError, true);
    assert.equal(mcpCall.content[0].text, "unknown tool: no_such_tool");

    await pollUntil(() => !processAlive(enginePid), Boolean, { timeoutMs: 5000, what: "the engine the host started to end" });
    await pollUntil(() => !processAlive(bridgePid), Boolean, { timeoutMs: 5000, what: "the bridge to end after the host" });
    assert.equal(await portOpen(ports.engine), false);
    assert.equal(existsSync(secretFile), false, "the secret file is removed at exit");
    assert.equal(output.includes(secret), false, "the secret never appears in the host's output");
  });

  test("a program on the engine's port that cannot prove this launch's secret is reported as foreign, refused by the page, and left running", async () => {
    const ports = await chooseCompanionPorts();
    // Another launch's engine: a real engine, with a secret of its own.
    const engine = await startEngine({ secret: makeSecret(), env: { QEL_LOCAL_ENGINE_PORT: String(ports.engine) } });
    try {
      const userDirs = makeUserDirs();
      userDirs.env.PATH = pathWithNode;
      const { value } = await runHost({
        display: xvfb.display,
        userDirs,
        companionPorts: ports,
        script: `${waitForApp}
          const status = await window.qelDesktop.localEngine.ensureRunning();
          let handshake;
          try { await window.qelDesktop.localEngine.setStorageDir("/tmp"); handshake = "accepted"; } catch (e) { handshake = String(e && e.message || e); }
          return { serving: status.serving, mode: status.mode, error: status.error, handshake };`,
      });
      assert.deepEqual(value, {
        serving: false,
        mode: "foreign",
        error:
          `Another program holds 127.0.0.1:${ports.engine}: it answers there but cannot prove this launch's secret, ` +
          "so it is not used as the local engine. Quit that program or give the engine another port (QEL_LOCAL_ENGINE_PORT).",
        handshake:
          `localBackend.untrustedService: http://127.0.0.1:${ports.engine}: the program on this port cannot prove the launch secret, ` +
          "so it is not this application's local engine",
      });
      // The host's own child, the bridge, ends after it; the program it refused is not its to end.
      await pollUntil(async () => !(await portOpen(ports.cliBridge)), Boolean, { timeoutMs: 5000, what: "the second host's bridge to end" });
      assert.equal(processAlive(engine.child.pid), true, "the foreign engine survives the host");
      assert.equal(engine.child.exitCode, null);
      const health = await (await fetch(`http://127.0.0.1:${ports.engine}/health`)).json();
      assert.equal(health.service, "qel-local-engine");
    } finally {
      await engine.stop();
    }
  });
});
