import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startFakeModelServer, type FakeModelServer } from "../../../e2e/support/fake_model_server.mjs";
import { historyNames, openToolEditor, preloadGeometryKernel } from "../../agent/canvas_tools/canvas_tool_fixture";
import { AGENT_SETTING } from "../../agent/routing/agent_settings";
import { registerEditorEngine } from "../../canvas/editor/engine_registry";
import { AgentController } from "./agent_controller";
import { SESSIONS_KEY, type SessionStorage } from "./agent_sessions";

class MemoryStorage implements SessionStorage {
  readonly entries = new Map<string, string>();
  getItem(key: string) {
    return this.entries.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.entries.set(key, value);
  }
}

const controllerWith = (storage: MemoryStorage, settings: Record<string, unknown> = {}) =>
  new AgentController({ readSetting: (key) => settings[key] ?? null, storage: () => storage, now: () => 1000 });

describe("the agent panel's sessions", () => {
  it("creates, renames, deletes and keeps sessions across a reload", () => {
    const storage = new MemoryStorage();
    const first = controllerWith(storage);
    const firstId = first.getState().activeId;
    first.startNewSession();
    const secondId = first.getState().activeId;
    expect(secondId).not.toBe(firstId);
    first.renameSession(secondId, "  Spring poster  ");
    const reloaded = controllerWith(storage);
    expect(reloaded.getState().sessions.map((s) => [s.id, s.title])).toEqual([
      [secondId, "Spring poster"],
      [firstId, ""],
    ]);
    reloaded.deleteSession(secondId);
    expect(reloaded.getState().activeId).toBe(firstId);
    expect(JSON.parse(storage.getItem(SESSIONS_KEY)!)).toHaveLength(1);
  });

  it("a turn that cannot be routed fails with agentNotConfigured and leaves the history as it was", async () => {
    const storage = new MemoryStorage();
    const controller = controllerWith(storage, { "agent.model": "some-model", "agent.baseUrl": "https://models.example/v1" });
    await controller.send("Make a poster");
    const state = controller.getState();
    expect(state.running).toBe(false);
    expect(state.error?.code).toBe("agentNotConfigured");
    const session = controller.activeSession();
    expect(session.messages).toEqual([{ kind: "text", role: "user", content: "Make a poster" }]);
    expect(session.history).toEqual([]);
  });

  it("ignores an empty request and a second one while a turn runs", async () => {
    const controller = controllerWith(new MemoryStorage(), { "agent.model": "some-model" });
    await controller.send("   ");
    expect(controller.activeSession().messages).toEqual([]);
    const first = controller.send("one");
    const second = controller.send("two");
    await Promise.all([first, second]);
    expect(controller.activeSession().messages.map((m) => (m.kind === "text" ? m.content : m.kind))).toEqual(["one"]);
  });
});

describe("a turn on a provider of the content-generation protocol", () => {
  let server: FakeModelServer;
  beforeAll(async () => {
    await preloadGeometryKernel();
    server = await startFakeModelServer();
  });
  afterAll(() => server.stop());

  it("runs through that step with the provider's own key and builds on the current editor", async () => {
    const box = { kind: "rect", x: 4000, y: 20, width: 60, height: 60, fill: "#3366ff" };
    server.script([{ toolCalls: [{ name: "dozaze_shape", arguments: box }] }, { text: "A blue box." }]);
    const editor = openToolEditor();
    const unregister = registerEditorEngine("page-gem", editor);
    const settings: Record<string, unknown> = {
      [AGENT_SETTING.model]: "custom:gem::gem-pro",
      [AGENT_SETTING.customProviders]: [{ id: "custom:gem", name: "Gem", defaultBaseUrl: server.baseUrl, protocol: "gemini", models: [{ id: "gem-pro" }] }],
    };
    const controller = new AgentController({
      readSetting: (key) => settings[key] ?? null,
      storage: () => new MemoryStorage(),
      routeSources: { providerConfig: (id) => (id === "custom:gem" ? { apiKey: "gem-controller-key" } : null) },
      now: () => 1000,
    });
    try {
      await controller.send("Add a blue box");
    } finally {
      unregister();
    }
    expect(controller.getState().error).toBeNull();
    expect(server.requests.map((request) => request.url)).toEqual(Array(2).fill("/v1/models/gem-pro:streamGenerateContent?alt=sse"));
    expect(server.requests[0]!.headers["x-goog-api-key"]).toBe("gem-controller-key");
    expect(editor.getDocument().nodes.filter((node) => node.x === 4000)).toHaveLength(1);
    expect(historyNames(editor)).toEqual(["editor.history.entry.open", "AI: Agent turn"]);
    await editor.undo();
    expect(editor.getDocument().nodes.some((node) => node.x === 4000)).toBe(false);
  });
});
