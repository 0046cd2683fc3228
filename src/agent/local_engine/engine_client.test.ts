import { createServer, type Server } from "node:http";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startEngine, startSquatter, makeSecret, type CompanionService } from "../../../e2e/support/companion.mjs";
import {
  DEFAULT_ENGINE_ENDPOINT,
  LocalEngineClient,
  currentEngineEndpoint,
  engineEndpoint,
  forgetEngineSession,
  isLoopbackUrl,
  normalizeEndpoint,
} from "./engine_client";
import { LocalBackendError } from "./local_backend_error";

const secret = makeSecret();
let engine: CompanionService;
let endpoint: string;

/** A fetch that records every request it passes on. */
function recordingFetch() {
  const seen: { method: string; path: string; authorization: string | null }[] = [];
  const impl: typeof fetch = async (input, init) => {
    const url = new URL(String(input));
    const headers = new Headers(init?.headers);
    seen.push({ method: init?.method ?? "GET", path: url.pathname, authorization: headers.get("authorization") });
    return fetch(input, init);
  };
  return { impl, seen };
}

async function rejection(promise: Promise<unknown>): Promise<LocalBackendError> {
  try {
    await promise;
  } catch (error) {
    expect(error).toBeInstanceOf(LocalBackendError);
    return error as LocalBackendError;
  }
  throw new Error("expected a LocalBackendError");
}

beforeAll(async () => {
  engine = await startEngine({ secret });
  endpoint = `http://127.0.0.1:${engine.port}`;
});
afterAll(async () => {
  await engine.stop();
  expect(engine.output()).not.toContain(secret);
});
beforeEach(() => forgetEngineSession());
afterEach(() => vi.unstubAllGlobals());

describe("endpoints and addresses", () => {
  it.each([
    [" http://127.0.0.1:1234/ ", "http://127.0.0.1:1234"],
    ["http://localhost:1234///", "http://localhost:1234"],
    ["http://127.0.0.1:1234", "http://127.0.0.1:1234"],
  ])("normalises %j to %j", (raw, expected) => {
    expect(normalizeEndpoint(raw)).toBe(expected);
  });

  it.each([
    ["http://127.0.0.1:1234/health", true],
    ["http://localhost:9/x", true],
    ["http://[::1]:1234/", true],
    ["http://0.0.0.0:1234/", true],
    ["http://127.0.0.2:1234/", false],
    ["http://attacker.example/health", false],
    ["http://127.0.0.1.attacker.example/", false],
    ["file:///etc/passwd", false],
    ["not a url", false],
  ])("%s is loopback: %s", (url, expected) => {
    expect(isLoopbackUrl(url)).toBe(expected);
  });

  it.each<[string, Record<string, unknown> | undefined, string]>([
    ["outside the host", undefined, "http://127.0.0.1:1234"],
    ["a host without an address", { __QEL_HOST__: {} }, "http://127.0.0.1:1234"],
    ["the host's address", { __QEL_HOST__: { localEngineEndpoint: "http://127.0.0.1:5001/" } }, "http://127.0.0.1:5001"],
    ["an address off loopback", { __QEL_HOST__: { localEngineEndpoint: "http://attacker.example:1234" } }, "http://127.0.0.1:1234"],
    ["not a string", { __QEL_HOST__: { localEngineEndpoint: 5001 } }, "http://127.0.0.1:1234"],
  ])("this launch's engine address %s", (_, window, expected) => {
    if (window) vi.stubGlobal("window", window);
    expect(engineEndpoint()).toBe(expected);
    expect(new LocalEngineClient().endpoint).toBe(expected);
    expect(DEFAULT_ENGINE_ENDPOINT).toBe("http://127.0.0.1:1234");
  });

  it("inside the host reaches the engine where the host says", async () => {
    vi.stubGlobal("window", { __QEL_HOST__: { localEngineEndpoint: endpoint, companionSecret: secret } });
    const client = new LocalEngineClient();
    expect((await client.health()).service).toBe("qel-local-engine");
    expect((await client.handshake()).ok).toBe(true);
    expect(currentEngineEndpoint()).toBe(endpoint);
  });

  it("refuses any other address before sending anything", async () => {
    const { impl, seen } = recordingFetch();
    const client = new LocalEngineClient({ endpoint: "http://attacker.example", fetch: impl, secret: () => secret });
    const error = await rejection(client.health());
    expect(error.code).toBe("localBackend.notLoopback");
    expect(seen).toEqual([]);
  });

  it.each([
    ["cutout.onnx", "/assets/cutout.onnx"],
    ["a b.bin", "/assets/a%20b.bin"],
    ["../x", null],
    ["sub/x", null],
    ["sub\\x", null],
    ["", null],
  ])("the asset address of %j", (name, path) => {
    const client = new LocalEngineClient({ endpoint });
    expect(client.assetUrl(name)).toBe(path === null ? null : endpoint + path);
  });
});

describe("talking to the engine", () => {
  it("reads health, capabilities and models, and remembers the engine that answered", async () => {
    const client = new LocalEngineClient({ endpoint: `${endpoint}/`, secret: () => secret });
    expect(currentEngineEndpoint()).toBeNull();
    const health = await client.health();
    expect(health).toMatchObject({ ok: true, service: "qel-local-engine" });
    expect(currentEngineEndpoint()).toBe(endpoint);
    const capabilities = await client.capabilities();
    expect(capabilities.capabilities?.image).toEqual({ ready: false, readyModels: [] });
    expect((await client.models()).models).toEqual([]);
  });

  it("proves the secret in its handshake and sends the token with authorised requests", async () => {
    const { impl, seen } = recordingFetch();
    const client = new LocalEngineClient({ endpoint, fetch: impl, secret: () => secret });
    const folder = mkdtempSync(join(tmpdir(), "qel-models-"));
    expect(await client.setModelsFolder(folder)).toEqual({ ok: true, modelsRoot: folder });
    expect(seen.map((r) => `${r.method} ${r.path}`)).toEqual(["POST /auth/handshake", "POST /auth/handshake", "POST /models/storage"]);
    expect(seen[2]!.authorization).toMatch(/^Bearer [0-9a-f]{64}$/);
    // The token is kept: the next request needs no handshake.
    await client.setModelsFolder(folder);
    expect(seen).toHaveLength(4);
    expect((await client.models()).modelsRoot).toBe(folder);
  });

  it("without the secret gets no token, and authorised requests fail with the engine's status", async () => {
    const client = new LocalEngineClient({ endpoint, secret: () => null });
    const answer = await client.handshake();
    expect(answer).toEqual({ ok: false, token: undefined, error: "handshake_proof_required" });
    const error = await rejection(client.setModelsFolder("/tmp"));
    expect(error.code).toBe("localBackend.httpError");
    expect(error.detail).toMatchObject({ status: 401, url: `${endpoint}/models/storage` });
  });

  it("renews a rejected token with one new handshake", async () => {
    const { impl, seen } = recordingFetch();
    const client = new LocalEngineClient({ endpoint, fetch: impl, secret: () => secret });
    await client.handshake();
    // A restarted engine no longer knows the old token.
    await engine.stop();
    engine = await startEngine({ secret, env: { QEL_LOCAL_ENGINE_PORT: String(engine.port) } });
    seen.length = 0;
    const folder = mkdtempSync(join(tmpdir(), "qel-models-"));
    expect(await client.setModelsFolder(folder)).toEqual({ ok: true, modelsRoot: folder });
    expect(seen.map((r) => `${r.method} ${r.path}`)).toEqual([
      "POST /models/storage",
      "POST /auth/handshake",
      "POST /auth/handshake",
      "POST /models/storage",
    ]);
  });

  it("retries a 401 once only", async () => {
    const { impl, seen } = recordingFetch();
    const client = new LocalEngineClient({ endpoint, fetch: impl, secret: () => null });
    const error = await rejection(client.deleteModel("m1"));
    expect(error.detail).toMatchObject({ status: 401 });
    expect(seen.filter((r) => r.path === "/models/m1")).toHaveLength(2);
  });

  it("refuses a program on the engine's port that cannot prove the launch secret, before proving anything to it", async () => {
    const squatter = await startSquatter();
    const otherLaunch = await startEngine({ secret: makeSecret() });
    try {
      for (const port of [squatter.port, otherLaunch.port]) {
        const { impl, seen } = recordingFetch();
        const client = new LocalEngineClient({ endpoint: `http://127.0.0.1:${port}`, fetch: impl, secret: () => secret });
        const error = await rejection(client.setModelsFolder("/tmp"));
        expect(error.code).toBe("localBackend.untrustedService");
        expect(error.message).toBe(
          `localBackend.untrustedService: http://127.0.0.1:${port}: the program on this port cannot prove the launch secret, so it is not this application's local engine`,
        );
        expect(seen.map((r) => `${r.method} ${r.path}`)).toEqual(["POST /auth/handshake"]);
      }
      expect(squatter.seen).toHaveLength(1);
      expect(squatter.seen[0]).toMatch(/^POST \/auth\/handshake \{"client":"web","clientChallenge":"[0-9a-f]{48}"\}$/);
    } finally {
      await squatter.stop();
      await otherLaunch.stop();
    }
  });

  it("reports an engine that is not there as unreachable and other statuses as HTTP errors", async () => {
    const closed = new LocalEngineClient({ endpoint: "http://127.0.0.1:1" });
    expect((await rejection(closed.health())).code).toBe("localBackend.unreachable");
    const client = new LocalEngineClient({ endpoint, secret: () => secret });
    const missing = await rejection(client.jobStatus("j1"));
    expect(missing.code).toBe("localBackend.httpError");
    expect(missing.detail).toMatchObject({ status: 404 });
    const notReady = await rejection(client.submitJob({ capability: "image", model: "m", input: {} }));
    expect(notReady.detail).toMatchObject({ status: 503 });
    expect(String((notReady.detail as { body: string }).body)).toContain("model_not_ready");
  });
});

describe("job submission answers", () => {
  let server: Server;
  let base: string;
  let answer: unknown;
  beforeAll(async () => {
    // An engine stand-in on loopback that accepts any token and answers `answer`.
    server = createServer((req, res) => {
      const body = JSON.stringify(req.url === "/auth/handshake" ? { ok: true, token: "t" } : answer);
      res.writeHead(200, { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(body) });
      res.end(body);
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    base = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
  });
  afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

  it.each([
    [{ job: { id: "   " } }],
    [{ job: {} }],
    [{}],
    [null],
  ])("a job answer %j is rejected", async (given) => {
    answer = given;
    const client = new LocalEngineClient({ endpoint: base, secret: () => null });
    expect((await rejection(client.submitJob({ capability: "3d", model: "m", input: {} }))).code).toBe("localBackend.submitRejected");
    expect((await rejection(client.generateImage({ prompt: "x" }))).code).toBe("localBackend.submitRejected");
  });

  it("a job with an id is returned", async () => {
    answer = { job: { id: "j7", status: "queued" }, id: "i7" };
    const client = new LocalEngineClient({ endpoint: base, secret: () => null });
    expect(await client.submitJob({ capability: "3d", model: "m", input: {} })).toEqual({ id: "j7", status: "queued" });
    expect(await client.generateVideo({ prompt: "x" })).toEqual({ id: "i7" });
  });
});
