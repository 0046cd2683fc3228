import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { makeSecret, startEngine, type CompanionService } from "../../../e2e/support/companion.mjs";
import { AgentRouteError, resolveAgentProvider } from "../routing/agent_route";
import type { EngineConnection } from "./engine_connection";
import { localChatAvailability, localEngineForChat } from "./local_chat";

const connection = (patch: Partial<EngineConnection>): EngineConnection => ({
  connected: true,
  source: "web",
  endpoint: "http://127.0.0.1:1234",
  health: null,
  hardware: null,
  capabilities: null,
  runtimes: null,
  modelsRoot: null,
  models: [],
  ...patch,
});

describe("whether the local engine serves chat", () => {
  it.each([
    ["not running", connection({ connected: false }), { available: false, reason: "The local engine is not running." }],
    ["no runtimes reported", connection({}), { available: false, reason: "The local engine has no chat runtime installed." }],
    ["only image runtimes", connection({ runtimes: { node: { ready: true }, onnx: { ready: true } } }), { available: false, reason: "The local engine has no chat runtime installed." }],
    ["a chat runtime not ready", connection({ runtimes: { llama: { ready: false } } }), { available: false, reason: "The local engine has no chat runtime installed." }],
    ["a ready chat runtime", connection({ runtimes: { "llama.cpp": { ready: true } } }), { available: true, reason: null }],
    ["a ready chat capability", connection({ capabilities: { chat: { ready: true } } }), { available: true, reason: null }],
  ])("%s", (_name, given, expected) => {
    expect(localChatAvailability(given)).toEqual(expected);
  });
});

describe("the local model provider against the real local engine", () => {
  const secret = makeSecret();
  let engine: CompanionService;
  beforeAll(async () => {
    engine = await startEngine({ secret });
  });
  afterAll(() => engine?.stop());

  it("finds the engine, holds its token, and refuses the route with the reason while no chat runtime is installed", async () => {
    const endpoint = `http://127.0.0.1:${engine.port}`;
    const found = await localEngineForChat({ endpoint, desktop: null, secret: () => secret });
    expect(found).toMatchObject({ endpoint, chatRuntime: false, reason: "The local engine has no chat runtime installed." });
    expect(found?.token).toMatch(/.+/);
    const failure = await resolveAgentProvider("local::qwen4-35b-a3b-iq4xs", {
      readSetting: () => null,
      providerConfig: () => null,
      localEngine: async () => found,
    }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(AgentRouteError);
    expect((failure as AgentRouteError).message).toContain("no chat runtime");
  });
});
