import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { EngineStatusRecord } from "../../base/host/local_engine_status";
import { makeSecret, startEngine, type CompanionService } from "../../../e2e/support/companion.mjs";
import { currentEngineEndpoint, forgetEngineSession, hasEngineToken } from "./engine_client";
import { connectLocalEngine } from "./engine_connection";

const secret = makeSecret();
let engine: CompanionService;
let endpoint: string;

beforeAll(async () => {
  engine = await startEngine({ secret, env: { QEL_LOCAL_ENGINE_MODELS_ROOT: "/models" } });
  endpoint = `http://127.0.0.1:${engine.port}`;
});
afterAll(() => engine.stop());
beforeEach(() => forgetEngineSession());

const stopped: EngineStatusRecord = { serving: false, mode: "stopped", endpoint: "http://127.0.0.1:1234", models: [], modelsRoot: null };

describe("connecting inside the host", () => {
  it("while the engine is down and no start is asked for is not connected", async () => {
    const desktop = { status: vi.fn(async () => stopped), ensureRunning: vi.fn(async () => stopped) };
    expect(await connectLocalEngine({ desktop })).toEqual({
      connected: false, source: "desktop", endpoint: "http://127.0.0.1:1234",
      health: null, hardware: null, capabilities: null, runtimes: null, modelsRoot: null, models: [],
    });
    expect(desktop.ensureRunning).not.toHaveBeenCalled();
  });

  it("with a serving engine takes the host's record and remembers the endpoint", async () => {
    const serving: EngineStatusRecord = {
      serving: true, mode: "reused", endpoint: "http://127.0.0.1:1234/",
      health: { ok: true, service: "qel-local-engine", hardware: { cpus: 8 } },
      capabilities: { image: { ready: false, readyModels: [] } }, runtimes: { onnx: {} }, modelsRoot: "/m", models: [{ id: "a" }],
    };
    const desktop = { status: vi.fn(async () => stopped), ensureRunning: vi.fn(async () => serving) };
    const connection = await connectLocalEngine({ desktop, ensureRunning: true });
    expect(connection).toEqual({
      connected: true, source: "reused", endpoint: "http://127.0.0.1:1234", health: serving.health, hardware: { cpus: 8 },
      capabilities: serving.capabilities, runtimes: serving.runtimes, modelsRoot: "/m", models: [{ id: "a" }],
    });
    expect(desktop.status).not.toHaveBeenCalled();
    expect(currentEngineEndpoint()).toBe("http://127.0.0.1:1234");
  });
});

describe("connecting from a browser", () => {
  it("reads the engine, handshakes when it holds the secret, and remembers the engine", async () => {
    const connection = await connectLocalEngine({ endpoint, desktop: null, secret: () => secret });
    expect(connection).toMatchObject({ connected: true, source: "web", endpoint, modelsRoot: "/models", models: [] });
    expect(connection.capabilities).toHaveProperty("image");
    expect(connection.hardware).toHaveProperty("cpus");
    expect(hasEngineToken(endpoint)).toBe(true);
    expect(currentEngineEndpoint()).toBe(endpoint);
  });

  it("without the secret still reads public status", async () => {
    const connection = await connectLocalEngine({ endpoint, desktop: null, secret: () => null });
    expect(connection.connected).toBe(true);
    expect(hasEngineToken(endpoint)).toBe(false);
  });

  it("forgets the engine when it does not answer", async () => {
    await connectLocalEngine({ endpoint, desktop: null, secret: () => null });
    const connection = await connectLocalEngine({ endpoint: "http://127.0.0.1:1", desktop: null });
    expect(connection).toMatchObject({ connected: false, source: "web", models: [], health: null });
    expect(currentEngineEndpoint()).toBeNull();
  });
});
