// The CLI bridge script and its stdio MCP server on free loopback ports: who
// may connect, how tool calls travel between an MCP client and the page, and
// the agent CLI checks.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import WebSocket from "ws";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { ToolListChangedNotificationSchema } from "@modelcontextprotocol/sdk/types.js";
import { BridgeClient } from "../../mcp/bridge_client.mjs";
import { newClientChallenge, proofFor, serviceProofFor } from "../../scripts/companion/loopback_service.mjs";
import { KNOWN_CLIS, parseCliTable } from "../../mcp/cli_tools.mjs";
import { bridgeScript, holdSlowConnections, makeSecret, occupyProductPorts, processAlive, startBridge, startSquatter } from "../support/companion.mjs";
import { pollUntil } from "../support/poll.mjs";

const secret = makeSecret();
const runtimeDir = mkdtempSync(join(tmpdir(), "qel-runtime-"));
const toolsDir = mkdtempSync(join(tmpdir(), "qel-cli-bin-"));
let bridge;
let foreign;
let stdioOutput = "";

function writeTool(name, body) {
  const file = join(toolsDir, name);
  writeFileSync(file, `#!/bin/sh\n${body}\n`);
  chmodSync(file, 0o755);
}

function writeSecretFile(folder, value, mode = 0o600) {
  mkdirSync(join(folder, "app.qeldozaze.desktop"), { recursive: true, mode: 0o700 });
  const file = join(folder, "app.qeldozaze.desktop", "companion-secret");
  writeFileSync(file, value, { mode });
  chmodSync(file, mode);
}

before(async () => {
  // Another copy of the application on the product's ports: nothing here may reach it.
  foreign = await occupyProductPorts();
  writeTool("agy", 'echo "  agy 1.4.2  "; echo "second line"');
  writeTool("kimi", `echo "kimi sees \${QEL_COMPANION_SECRET:-nothing}"`);
  writeTool("codex", "exit 1");
  mkdirSync(join(toolsDir, "claude"));
  bridge = await startBridge({ secret, env: { PATH: `${toolsDir}:/usr/bin:/bin` } });
  writeSecretFile(runtimeDir, secret);
});
after(async () => {
  await foreign?.stop();
  await bridge?.stop();
  assert.equal(bridge.output().includes(secret), false, "the secret never appears in the bridge's output");
  assert.equal(stdioOutput.includes(secret), false, "the secret never appears in the MCP server's output");
});

const page = (options = {}) => BridgeClient.connect({ port: bridge.port, secret, origin: "qel://app", ...options });

/** An MCP client that starts `node mcp/cli-bridge.mjs --stdio`, as an agent tool would. */
async function mcpClient(env = {}) {
  const transport = new StdioClientTransport({
    command: process.execPath,
    args: [bridgeScript, "--stdio"],
    env: { PATH: process.env.PATH, HOME: runtimeDir, XDG_RUNTIME_DIR: runtimeDir, QEL_CLI_BRIDGE_PORT: String(bridge.port), QEL_MCP_PROGRESS_INTERVAL_MS: "100", ...env },
    stderr: "pipe",
  });
  transport.stderr?.on("data", (chunk) => (stdioOutput += chunk));
  const client = new Client({ name: "e2e", version: "1.0.0" });
  await client.connect(transport);
  return client;
}

const schema = (name, description = `${name} tool`) => ({
  type: "function",
  function: { name, description, parameters: { type: "object", properties: { text: { type: "string" } } } },
});

/** A page that registers a canvas and executes calls with `tools[name](args)`. */
async function testPage(tools, documentId = "doc-1") {
  const client = await page();
  client.on("qel:mcp-tool-call", async ({ id, name, args }) => {
    try {
      const value = await tools[name](args);
      await client.invoke("qel:mcp-tool-result", [{ id, ok: true, value }]);
    } catch (error) {
      await client.invoke("qel:mcp-tool-result", [{ id, ok: false, error: error.message }]);
    }
  });
  await client.invoke("qel:mcp-register-canvas", [{ documentId, tools: Object.keys(tools).map((name) => schema(name)) }]);
  return client;
}

const text = (result) => result.content.map((c) => c.text).join("");

describe("the agent CLI table", () => {
  test("is the shared file, in reporting order", () => {
    assert.deepEqual(KNOWN_CLIS.map(([id]) => id), ["codex", "claude", "antigravity", "deepseek-harness", "gemini", "kimi"]);
    assert.deepEqual(KNOWN_CLIS[2], ["antigravity", ["agy", "antigravity"]]);
  });

  for (const [name, table, error] of [
    ["a path as an executable", [{ id: "a", executables: ["/bin/sh"] }], "an executable of `a` is not a plain name"],
    ["a parent folder", [{ id: "a", executables: ["../a"] }], "an executable of `a` is not a plain name"],
    ["an option", [{ id: "a", executables: ["-rf"] }], "an executable of `a` is not a plain name"],
    ["shell text", [{ id: "a", executables: ["a;rm"] }], "an executable of `a` is not a plain name"],
    ["an upper case id", [{ id: "A", executables: ["a"] }], "agent CLI id `A` is not a plain name"],
    ["an id that starts with _", [{ id: "_a", executables: ["a"] }], "agent CLI id `_a` is not a plain name"],
    ["no executables", [{ id: "a", executables: [] }], "each agent CLI needs an id and a list of executables"],
    ["an id twice", [{ id: "a", executables: ["a"] }, { id: "a", executables: ["b"] }], "agent CLI id `a` appears twice"],
    ["an object", { id: "a" }, "the agent CLI table is not a JSON array"],
  ]) {
    test(`refuses ${name}`, () => {
      assert.throws(() => parseCliTable(JSON.stringify(table)), { message: error });
    });
  }
});

describe("CLI bridge", () => {
  test("answers its health probe", async () => {
    const answer = await fetch(`http://127.0.0.1:${bridge.port}/health`);
    assert.equal(answer.headers.get("connection"), "close");
    assert.ok(answer.headers.get("content-length"));
    assert.deepEqual(await answer.json(), { ok: true, service: "qel-cli-bridge", version: "1.0.0" });
  });

  test("refuses sockets that do not prove the secret or come from elsewhere", async () => {
    const attempts = [
      ["no secret", { secret: null }, 401],
      ["a foreign page", { origin: "https://attacker.example" }, 403],
      ["a loopback page of another port", { origin: "http://127.0.0.1:4174" }, 403],
      ["a browser-mode page without the secret", { origin: "http://127.0.0.1:4173", secret: null }, 401],
    ];
    for (const [name, options, status] of attempts) {
      await assert.rejects(page(options), (error) => error.status === status, name);
    }
    // The interface served in browser mode opens a socket once it proves the secret, as the application's page does.
    await (await page({ origin: "http://127.0.0.1:4173" })).close();
    // A caller with another secret does not even offer a proof: the bridge cannot prove that secret.
    await assert.rejects(page({ secret: makeSecret() }), { name: "UnprovenServiceError" });

    const client = newClientChallenge();
    const challengeFor = async (nonce) => (await (await fetch(`http://127.0.0.1:${bridge.port}/auth/challenge?client=${nonce}`)).json()).challenge;
    const challenge = await challengeFor(client);
    const open = (protocols, headers = {}) =>
      new Promise((resolve) => {
        const ws = new WebSocket(`ws://127.0.0.1:${bridge.port}/`, protocols, { headers });
        ws.on("open", () => (ws.close(), resolve(101)));
        ws.on("unexpected-response", (_, response) => (ws.terminate(), resolve(response.statusCode)));
        ws.on("error", () => resolve("error"));
      });
    const offer = (nonce, key = secret, asked = challenge) => ["qel-cli-bridge", `qel-proof.${nonce}.${asked}.${proofFor(key, "qel-cli-bridge", asked)}`];
    assert.equal(await open(offer(client, makeSecret())), 401, "a proof made with another secret");
    assert.equal(await open(offer(newClientChallenge())), 401, "a challenge answered for a caller it was not issued to");
    assert.equal(await open(offer(client)), 101);
    assert.equal(await open(offer(client)), 401, "the same proof again");
    assert.equal(await open(offer(client, secret, await challengeFor(client)), { Host: `attacker.example:${bridge.port}` }), 403, "another host name");
    const unbound = await fetch(`http://127.0.0.1:${bridge.port}/auth/challenge`);
    assert.deepEqual([unbound.status, await unbound.json()], [400, { ok: false, error: "client_challenge_required" }]);
    const programs = await BridgeClient.connect({ port: bridge.port, secret });
    await programs.close();
  });

  test("proves the launch secret back with each challenge, for the caller's own challenge only", async () => {
    const client = newClientChallenge();
    const answer = await (await fetch(`http://127.0.0.1:${bridge.port}/auth/challenge?client=${client}`)).json();
    assert.equal(answer.serviceProof, serviceProofFor(secret, "qel-cli-bridge", client));
    assert.notEqual(answer.serviceProof, serviceProofFor(makeSecret(), "qel-cli-bridge", client));
    assert.notEqual(answer.serviceProof, proofFor(secret, "qel-cli-bridge", client), "no caller's proof passes for the bridge's");
  });

  test("a program on the bridge's port that cannot prove the secret gets no canvas, from the page's client or the MCP server", async () => {
    const squatter = await startSquatter({ service: "qel-cli-bridge" });
    const otherLaunch = await startBridge({ secret: makeSecret() });
    try {
      for (const port of [squatter.port, otherLaunch.port]) {
        await assert.rejects(
          BridgeClient.connect({ port, secret, origin: "qel://app" }),
          { name: "UnprovenServiceError", message: `The program on 127.0.0.1:${port} is not this application's CLI bridge (it cannot prove the launch secret).` },
        );
        const client = await mcpClient({ QEL_CLI_BRIDGE_PORT: String(port) });
        try {
          assert.deepEqual((await client.listTools()).tools, []);
          const result = await client.callTool({ name: "echo", arguments: {} });
          assert.equal(result.isError, true);
          assert.match(text(result), /is not this application's CLI bridge/);
        } finally {
          await client.close();
        }
      }
      assert.equal(squatter.seen.includes("upgrade"), false, "no socket was ever offered to the squatter");
      assert.ok(squatter.seen.length >= 2 && squatter.seen.every((line) => line.startsWith("GET /auth/challenge?client=")), squatter.seen.join("\n"));
    } finally {
      await squatter.stop();
      await otherLaunch.stop();
    }
  });

  test("a flood of challenge requests does not push out a caller's challenge or keep it from connecting", async () => {
    const client = newClientChallenge();
    const { challenge } = await (await fetch(`http://127.0.0.1:${bridge.port}/auth/challenge?client=${client}`)).json();
    const flood = 2000;
    for (let sent = 0; sent < flood; sent += 50) {
      await Promise.all(
        Array.from({ length: 50 }, () => fetch(`http://127.0.0.1:${bridge.port}/auth/challenge?client=${newClientChallenge()}`).then((r) => r.arrayBuffer())),
      );
    }
    const protocols = ["qel-cli-bridge", `qel-proof.${client}.${challenge}.${proofFor(secret, "qel-cli-bridge", challenge)}`];
    const status = await new Promise((resolve) => {
      const ws = new WebSocket(`ws://127.0.0.1:${bridge.port}/`, protocols);
      ws.on("open", () => (ws.close(), resolve(101)));
      ws.on("unexpected-response", (_, response) => (ws.terminate(), resolve(response.statusCode)));
      ws.on("error", () => resolve("error"));
    });
    assert.equal(status, 101, "the challenge taken before the flood still opens a socket");
    const programs = await BridgeClient.connect({ port: bridge.port, secret });
    await programs.close();
  });

  test("reports the agent CLIs it finds on its PATH", async () => {
    const client = await page();
    try {
      const all = await client.invoke("qel:cli-check-all");
      assert.deepEqual(Object.keys(all.results), ["codex", "claude", "antigravity", "deepseek-harness", "gemini", "kimi"]);
      assert.deepEqual(all.results.antigravity, {
        id: "antigravity", status: "ready", installed: true, authenticated: true, ready: true, available: true,
        binPath: join(toolsDir, "agy"), path: join(toolsDir, "agy"), version: "agy 1.4.2",
      });
      assert.equal(all.results.codex.installed, true);
      assert.equal(all.results.codex.version, null, "a failing --version gives no version");
      assert.equal(all.results.claude.installed, false, "a folder is not a tool");
      assert.equal(all.results.kimi.version, "kimi sees nothing", "tools the bridge runs never get the launch secret");
      const status = await client.invoke("qel:cli-status", ["agy"]);
      assert.equal(status.id, "agy");
      assert.equal(status.ok, true);
      for (const bad of ["../agy", "/bin/sh", "sh", 7]) {
        await assert.rejects(client.invoke("qel:cli-status", [bad]), /unknown agent CLI id/, String(bad));
      }
      // A channel the bridge does not serve is refused by name.
      await assert.rejects(client.invoke("qel:teleport", []), /unsupported channel: qel:teleport/);
    } finally {
      await client.close();
    }
  });

  test("an MCP client lists and calls the tools the page registered", async () => {
    const seen = [];
    const progress = [];
    const canvas = await testPage({
      echo: async (args) => (seen.push(args), { ok: true, echoed: args.text }),
      fail: async () => {
        throw new Error("agentNodeNotFound: layer n9 does not exist");
      },
      // Busy until the client has heard that it is still at work.
      slow: async () => {
        await pollUntil(() => progress.length >= 2, Boolean, { timeoutMs: 10000, what: "two progress notifications" });
        return { ok: true, slow: true };
      },
    });
    const client = await mcpClient();
    try {
      const { tools } = await client.listTools();
      assert.deepEqual(tools.map((t) => t.name), ["echo", "fail", "slow"]);
      assert.equal(tools[0].description, "echo tool");
      assert.deepEqual(tools[0].inputSchema, { type: "object", properties: { text: { type: "string" } } });

      const echoed = await client.callTool({ name: "echo", arguments: { text: "héllo" } });
      assert.equal(echoed.isError, undefined);
      assert.deepEqual(JSON.parse(text(echoed)), { ok: true, echoed: "héllo" });
      assert.deepEqual(seen, [{ text: "héllo" }]);

      const failed = await client.callTool({ name: "fail", arguments: {} });
      assert.equal(failed.isError, true);
      assert.equal(text(failed), "agentNodeNotFound: layer n9 does not exist");

      const unknown = await client.callTool({ name: "nope", arguments: {} });
      assert.equal(unknown.isError, true);
      assert.equal(text(unknown), "unknown tool: nope");

      const slow = await client.callTool({ name: "slow", arguments: {} }, undefined, { onprogress: (p) => progress.push(p) });
      assert.deepEqual(JSON.parse(text(slow)), { ok: true, slow: true });
      assert.ok(progress.length >= 2, `a long call reports progress (${progress.length})`);
    } finally {
      await client.close();
      await canvas.close();
    }
  });

  test("a call fails as a tool result when the page goes away or no canvas is open", async () => {
    const client = await mcpClient();
    let canvas;
    try {
      const none = await client.callTool({ name: "echo", arguments: {} });
      assert.equal(none.isError, true);
      assert.match(text(none), /No canvas is open/);
      assert.deepEqual((await client.listTools()).tools, []);

      let called;
      const reached = new Promise((resolve) => (called = resolve));
      canvas = await testPage({ hang: () => (called(), new Promise(() => {})) });
      const pending = client.callTool({ name: "hang", arguments: {} });
      await reached;
      await canvas.close();
      const result = await pending;
      assert.equal(result.isError, true);
      assert.equal(text(result), "The canvas disconnected before answering.");
    } finally {
      await client.close();
    }
  });

  test("the newest canvas serves calls and the list follows it", async () => {
    const first = await testPage({ alpha: async () => "from first" }, "doc-a");
    const second = await testPage({ beta: async () => "from second" }, "doc-b");
    const client = await mcpClient();
    try {
      assert.deepEqual((await client.listTools()).tools.map((t) => t.name), ["beta"]);
      assert.equal(text(await client.callTool({ name: "beta", arguments: {} })), '"from second"');
      const changed = new Promise((resolve) => client.setNotificationHandler(ToolListChangedNotificationSchema, resolve));
      await second.close();
      await changed;
      assert.deepEqual((await client.listTools()).tools.map((t) => t.name), ["alpha"]);
    } finally {
      await client.close();
      await first.close();
    }
  });

  test("without a port of its own the MCP server finds the bridge the running application wrote down", async () => {
    const canvas = await testPage({ alpha: async () => "here" }, "doc-found");
    const written = mkdtempSync(join(tmpdir(), "qel-runtime-port-"));
    writeSecretFile(written, `${secret}\n${bridge.port}\n`);
    const client = await mcpClient({ XDG_RUNTIME_DIR: written, HOME: written, QEL_CLI_BRIDGE_PORT: "" });
    try {
      assert.deepEqual((await client.listTools()).tools.map((t) => t.name), ["alpha"]);
      assert.equal(text(await client.callTool({ name: "alpha", arguments: {} })), '"here"');
    } finally {
      await client.close();
      await canvas.close();
    }
  });

  test("without the application the MCP server lists nothing and explains calls", async () => {
    const elsewhere = mkdtempSync(join(tmpdir(), "qel-runtime-none-"));
    const client = await mcpClient({ XDG_RUNTIME_DIR: elsewhere, HOME: elsewhere });
    try {
      assert.deepEqual((await client.listTools()).tools, []);
      const result = await client.callTool({ name: "echo", arguments: {} });
      assert.equal(result.isError, true);
      assert.match(text(result), /The application is not running/);
    } finally {
      await client.close();
    }
    const exposed = mkdtempSync(join(tmpdir(), "qel-runtime-open-"));
    writeSecretFile(exposed, secret, 0o644);
    const loose = await mcpClient({ XDG_RUNTIME_DIR: exposed, HOME: exposed });
    try {
      assert.match(text(await loose.callTool({ name: "echo", arguments: {} })), /not private/);
    } finally {
      await loose.close();
    }
  });

  test("the MCP server ends when its client closes its input, even while connected to the bridge", async () => {
    const server = spawn(process.execPath, [bridgeScript, "--stdio"], {
      env: { PATH: process.env.PATH, HOME: runtimeDir, XDG_RUNTIME_DIR: runtimeDir, QEL_CLI_BRIDGE_PORT: String(bridge.port) },
      stdio: ["pipe", "pipe", "pipe"],
    });
    let out = "";
    server.stdout.on("data", (chunk) => (out += chunk));
    const send = (message) => server.stdin.write(`${JSON.stringify({ jsonrpc: "2.0", ...message })}\n`);
    send({ id: 1, method: "initialize", params: { protocolVersion: "2025-06-18", capabilities: {}, clientInfo: { name: "e2e", version: "1" } } });
    send({ method: "notifications/initialized" });
    send({ id: 2, method: "tools/list", params: {} });
    await pollUntil(() => out.includes('"id":2'), Boolean, { timeoutMs: 5000, what: "the tool list" });
    server.stdin.end();
    await pollUntil(() => server.exitCode !== null, Boolean, { timeoutMs: 5000, what: "the MCP server to end" });
    assert.equal(server.exitCode, 0);
  });

  test("holds a bounded number of connections, cuts off callers that never finish their headers, and still answers afterwards", async () => {
    const tally = await holdSlowConnections(bridge.port, 300);
    assert.equal(tally.other, 0);
    assert.ok(tally.dropped >= 300 - 256, `at most 256 held at once: ${JSON.stringify(tally)}`);
    assert.ok(tally.timedOut > 0, `the held ones were timed out: ${JSON.stringify(tally)}`);
    const answer = await fetch(`http://127.0.0.1:${bridge.port}/health`);
    assert.equal(answer.status, 200);
  });

  test("a second bridge on a taken port exits, and a bridge ends with its parent", async () => {
    const second = spawn(process.execPath, [bridgeScript], {
      env: { ...process.env, QEL_CLI_BRIDGE_PORT: String(bridge.port), QEL_COMPANION_SECRET: secret },
      stdio: ["ignore", "ignore", "pipe"],
    });
    let stderr = "";
    second.stderr.on("data", (chunk) => (stderr += chunk));
    assert.equal(await new Promise((resolve) => second.on("exit", resolve)), 1);
    assert.match(stderr, /is already in use/);

    const parent = spawn("sleep", ["30"]);
    const child = await startBridge({ secret, env: { QEL_CLI_BRIDGE_PARENT_PID: String(parent.pid) } });
    assert.ok(processAlive(child.child.pid));
    parent.kill("SIGKILL");
    await pollUntil(() => child.child.exitCode !== null, Boolean, { timeoutMs: 5000, what: "the bridge to end after its parent" });
  });
});
