import { describe, expect, it } from "vitest";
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
