// The local engine script on a free loopback port: what it answers, to whom,
// and what it refuses.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createHmac } from "node:crypto";
import { mkdirSync, mkdtempSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { engineScript, holdSlowConnections, makeSecret, occupyProductPorts, processAlive, startEngine } from "../support/companion.mjs";
import { pollUntil } from "../support/poll.mjs";
import { newClientChallenge, serviceProofFor } from "../../scripts/companion/loopback_service.mjs";

const secret = makeSecret();
const root = mkdtempSync(join(tmpdir(), "qel-engine-"));
const assets = join(root, "assets");
mkdirSync(assets);
writeFileSync(join(assets, "cutout.onnx"), Buffer.from([0, 1, 2, 250]));
writeFileSync(join(root, "outside.txt"), "private");
writeFileSync(join(assets, ".hidden"), "hidden");
symlinkSync(join(root, "outside.txt"), join(assets, "link-out"));

let engine;
let base;
let foreign;
before(async () => {
  // Another copy of the application on the product's ports: nothing here may reach it.
  foreign = await occupyProductPorts();
  engine = await startEngine({ secret, env: { QEL_LOCAL_ENGINE_ASSETS_DIR: assets, XDG_DATA_HOME: join(root, "data") } });
  base = `http://127.0.0.1:${engine.port}`;
});
after(async () => {
  await foreign?.stop();
  await engine?.stop();
  assert.equal(engine.output().includes(secret), false, "the secret never appears in the engine's output");
});

/** Sends raw request lines and reads until the engine closes, as the host's probe does. */
function rawExchange(port, lines) {
  return new Promise((resolve, reject) => {
    const socket = connect(port, "127.0.0.1", () => socket.write(lines.map((l) => `${l}\r\n`).join("") + "\r\n"));
    let text = "";
    socket.setEncoding("utf8");
    socket.on("data", (chunk) => (text += chunk));
    socket.on("end", () => resolve(text));
    socket.on("error", reject);
    socket.setTimeout(3000, () => reject(new Error("the engine did not close the connection")));
  });
}

const proof = (key, challenge) => createHmac("sha256", key).update(`qel-local-engine:${challenge}`).digest("hex");
const post = (path, body, headers = {}) =>
  fetch(base + path, { method: "POST", headers: { "Content-Type": "application/json", ...headers }, body: JSON.stringify(body) });

async function handshake(key = secret) {
  const first = await post("/auth/handshake", { client: "web" });
  const { challenge } = await first.json();
  return post("/auth/handshake", { client: "web", challenge, proof: proof(key, challenge) });
}

describe("local engine", () => {
  test("answers the host's probe with a length and closes the connection", async () => {
    for (const path of ["/health", "/capabilities/models", "/models"]) {
      const answer = await rawExchange(engine.port, [
        `GET ${path} HTTP/1.1`,
        `Host: 127.0.0.1:${engine.port}`,
        "Origin: http://localhost:5173",
        "Connection: close",
      ]);
      const [head, body] = answer.split("\r\n\r\n");
      assert.match(head, /^HTTP\/1\.1 200/);
      assert.match(head, /content-length: \d+/i);
      assert.doesNotMatch(head, /transfer-encoding/i);
      JSON.parse(body);
    }
  });

  test("reports its identity, capabilities and models", async () => {
    const health = await (await fetch(`${base}/health`)).json();
    assert.equal(health.ok, true);
    assert.equal(health.service, "qel-local-engine");
    assert.equal(health.platform, process.platform);
    assert.equal(health.modelsRoot, join(root, "data", "app.qeldozaze.desktop", "models"));
    const capabilities = await (await fetch(`${base}/capabilities`)).json();
    assert.deepEqual(Object.keys(capabilities.capabilities).sort(), ["3d", "image", "llm", "matting", "repair", "upscale", "vectorize", "video"]);
    assert.deepEqual(capabilities.capabilities.image, { ready: false, readyModels: [] });
    const forHost = await (await fetch(`${base}/capabilities/models`)).json();
    assert.deepEqual(forHost.capabilities, capabilities.capabilities);
    assert.ok(forHost.runtimes);
    assert.deepEqual(await (await fetch(`${base}/models`)).json(), { modelsRoot: health.modelsRoot, models: [] });
  });

  for (const [name, host, status] of [
    ["its loopback address", (port) => `127.0.0.1:${port}`, 200],
    ["localhost", (port) => `localhost:${port}`, 200],
    ["another name (DNS rebinding)", (port) => `attacker.example:${port}`, 403],
    ["another port", () => "127.0.0.1:1", 403],
  ]) {
    test(`a request addressed to ${name} gets ${status}`, async () => {
      const answer = await rawExchange(engine.port, ["GET /health HTTP/1.1", `Host: ${host(engine.port)}`, "Connection: close"]);
      assert.match(answer, new RegExp(`^HTTP/1\\.1 ${status}`));
    });
  }

  for (const [origin, allowed] of [
    ["qel://app", true],
    ["http://127.0.0.1:4173", true],
    ["http://localhost:5173", true],
    ["https://attacker.example", false],
    ["null", false],
    ["http://127.0.0.1:8080", false],
  ]) {
    test(`pages of ${origin} are ${allowed ? "allowed" : "refused"}`, async () => {
      const read = await fetch(`${base}/health`, { headers: { Origin: origin } });
      const preflight = await fetch(`${base}/auth/handshake`, {
        method: "OPTIONS",
        headers: { Origin: origin, "Access-Control-Request-Method": "POST", "Access-Control-Request-Headers": "content-type" },
      });
      if (allowed) {
        assert.equal(read.status, 200);
        assert.equal(read.headers.get("access-control-allow-origin"), origin);
        assert.equal(preflight.status, 204);
        assert.equal(preflight.headers.get("access-control-allow-origin"), origin);
        assert.match(preflight.headers.get("access-control-allow-headers"), /Authorization/);
      } else {
        assert.equal(read.status, 403);
        assert.equal(read.headers.get("access-control-allow-origin"), null);
        assert.equal(preflight.status, 403);
      }
    });
  }

  test("issues a token only for a proof of the launch secret, once per challenge", async () => {
    const first = await post("/auth/handshake", { client: "web" });
    assert.equal(first.status, 401);
    const { challenge, error } = await first.json();
    assert.equal(error, "handshake_proof_required");
    assert.match(challenge, /^[0-9a-f]{76}$/);

    const wrong = await post("/auth/handshake", { client: "web", challenge, proof: proof(makeSecret(), challenge) });
    assert.deepEqual([wrong.status, await wrong.json()], [401, { ok: false, error: "handshake_refused" }]);
    const right = await post("/auth/handshake", { client: "web", challenge, proof: proof(secret, challenge) });
    assert.equal(right.status, 200, "a wrong answer teaches nothing, so it does not use the challenge up");
    const reused = await post("/auth/handshake", { client: "web", challenge, proof: proof(secret, challenge) });
    assert.equal(reused.status, 401, "a challenge opens one door once");
    const invented = await post("/auth/handshake", { client: "web", challenge: "00", proof: proof(secret, "00") });
    assert.equal(invented.status, 401, "only challenges the engine issued count");

    const good = await handshake();
    const body = await good.json();
    assert.equal(good.status, 200);
    assert.equal(body.ok, true);
    assert.match(body.token, /^[0-9a-f]{64}$/);
  });

  test("proves the launch secret back to a caller's challenge, and binds its own challenge to it", async () => {
    const client = newClientChallenge();
    const first = await post("/auth/handshake", { client: "web", clientChallenge: client });
    const { challenge, serviceProof } = await first.json();
    assert.equal(serviceProof, serviceProofFor(secret, "qel-local-engine", client));
    assert.notEqual(serviceProof, proof(secret, client), "no caller's proof passes for the engine's");
    const elsewhere = await post("/auth/handshake", { client: "web", clientChallenge: newClientChallenge(), challenge, proof: proof(secret, challenge) });
    assert.equal(elsewhere.status, 401, "a challenge answered by a caller it was not issued to");
    const unbound = await post("/auth/handshake", { client: "web", challenge, proof: proof(secret, challenge) });
    assert.equal(unbound.status, 401, "a bound challenge answered without its caller's challenge");
    const bound = await post("/auth/handshake", { client: "web", clientChallenge: client, challenge, proof: proof(secret, challenge) });
    assert.equal(bound.status, 200);
    const malformed = await post("/auth/handshake", { client: "web", clientChallenge: "not hex" });
    assert.deepEqual([malformed.status, await malformed.json()], [400, { ok: false, error: "bad_client_challenge" }]);
  });

  test("a flood of handshake requests does not push out a caller's challenge or keep it from its token", async () => {
    const client = newClientChallenge();
    const { challenge } = await (await post("/auth/handshake", { client: "web", clientChallenge: client })).json();
    const flood = 2000;
    for (let sent = 0; sent < flood; sent += 50) {
      await Promise.all(Array.from({ length: 50 }, () => post("/auth/handshake", { client: "flood" }).then((r) => r.arrayBuffer())));
    }
    const answer = await post("/auth/handshake", { client: "web", clientChallenge: client, challenge, proof: proof(secret, challenge) });
    assert.equal(answer.status, 200, "the challenge taken before the flood still earns a token");
    assert.equal((await handshake()).status, 200);
  });

  test("work and settings need a token", async () => {
    const token = (await (await handshake()).json()).token;
    const auth = { Authorization: `Bearer ${token}` };
    for (const [method, path, body] of [
      ["POST", "/jobs", { capability: "image", model: "m", input: {} }],
      ["POST", "/sdcpp/v1/img_gen", { prompt: "x" }],
      ["POST", "/v1/chat/completions", { messages: [] }],
      ["POST", "/models/storage", { modelsRoot: root }],
      ["POST", "/models/m1/install", {}],
      ["DELETE", "/models/m1", undefined],
      ["GET", "/jobs/j1", undefined],
    ]) {
      const init = { method, headers: { "Content-Type": "application/json" }, body: body ? JSON.stringify(body) : undefined };
      const refused = await fetch(base + path, init);
      assert.equal(refused.status, 401, `${method} ${path} without a token`);
      const forged = await fetch(base + path, { ...init, headers: { ...init.headers, Authorization: "Bearer 1234" } });
      assert.equal(forged.status, 401, `${method} ${path} with an invented token`);
      const allowed = await fetch(base + path, { ...init, headers: { ...init.headers, ...auth } });
      assert.notEqual(allowed.status, 401, `${method} ${path} with a token`);
    }
    const jobs = await post("/jobs", { capability: "image" }, auth);
    assert.deepEqual([jobs.status, (await jobs.json()).error.code], [503, "model_not_ready"]);
  });

  test("the models folder can be set to an existing folder only", async () => {
    const auth = { Authorization: `Bearer ${(await (await handshake()).json()).token}` };
    const folder = mkdtempSync(join(tmpdir(), "qel-models-"));
    for (const bad of ["relative/path", join(root, "outside.txt"), join(root, "missing"), 42]) {
      const answer = await post("/models/storage", { modelsRoot: bad }, auth);
      assert.equal(answer.status, 400, String(bad));
    }
    const set = await post("/models/storage", { modelsRoot: folder }, auth);
    assert.deepEqual(await set.json(), { ok: true, modelsRoot: folder });
    assert.equal((await (await fetch(`${base}/models`)).json()).modelsRoot, folder);
  });

  test("serves bundled model files and nothing outside their folder", async () => {
    const good = await fetch(`${base}/assets/cutout.onnx`);
    assert.equal(good.status, 200);
    assert.equal(good.headers.get("content-length"), "4");
    assert.deepEqual([...new Uint8Array(await good.arrayBuffer())], [0, 1, 2, 250]);
    for (const name of ["..%2foutside.txt", "%2e%2e%2foutside.txt", "%2fetc%2fpasswd", "sub%5cx", ".hidden", "link-out", "missing.onnx", "%00"]) {
      const answer = await fetch(`${base}/assets/${name}`);
      assert.equal(answer.status, 404, name);
      assert.doesNotMatch(await answer.text(), /private|hidden/);
    }
    const raw = await rawExchange(engine.port, [`GET /assets/../../etc/passwd HTTP/1.1`, `Host: 127.0.0.1:${engine.port}`, "Connection: close"]);
    assert.match(raw, /^HTTP\/1\.1 404/);
  });

  test("takes the secret from the pipe it inherits, and keeps it out of its environment", async () => {
    assert.equal((await handshake()).status, 200);
    const environment = readFileSync(`/proc/${engine.child.pid}/environ`, "utf8");
    assert.equal(environment.includes(secret), false);
    assert.match(environment, /(^|\0)QEL_COMPANION_SECRET_FD=3\0/);
  });

  test("holds a bounded number of connections, cuts off callers that never finish their headers, and still answers afterwards", async () => {
    const tally = await holdSlowConnections(engine.port, 300);
    assert.equal(tally.other, 0);
    assert.ok(tally.dropped >= 300 - 256, `at most 256 held at once: ${JSON.stringify(tally)}`);
    assert.ok(tally.timedOut > 0, `the held ones were timed out: ${JSON.stringify(tally)}`);
    const answer = await fetch(`${base}/health`);
    assert.equal(answer.status, 200);
  });

  test("without a launch secret no token is ever issued", async () => {
    const bare = await startEngine({ env: { QEL_COMPANION_SECRET: "" } });
    try {
      const answer = await fetch(`http://127.0.0.1:${bare.port}/auth/handshake`, { method: "POST", body: "{}" });
      assert.deepEqual([answer.status, await answer.json()], [401, { ok: false, error: "handshake_unavailable" }]);
    } finally {
      await bare.stop();
    }
  });

  test("a second engine on a taken port exits with a message", async () => {
    const second = spawn(process.execPath, [engineScript], { env: { ...process.env, QEL_LOCAL_ENGINE_PORT: String(engine.port) }, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    second.stderr.on("data", (chunk) => (stderr += chunk));
    const code = await new Promise((resolve) => second.on("exit", resolve));
    assert.equal(code, 1);
    assert.match(stderr, new RegExp(`port ${engine.port} is already in use`));
  });

  test("an engine started for a host ends when that host is gone", async () => {
    const parent = spawn("sleep", ["30"]);
    const child = await startEngine({ env: { QEL_LOCAL_ENGINE_PARENT_PID: String(parent.pid) } });
    assert.ok(processAlive(child.child.pid));
    parent.kill("SIGKILL");
    await pollUntil(() => child.child.exitCode !== null, Boolean, { timeoutMs: 5000, what: "the engine to end after its host" });
    assert.equal(child.child.exitCode, 0);
  });
});
