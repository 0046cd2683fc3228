import { describe, expect, it } from "vitest";
import { loadSessions, MAX_SESSIONS, newSession, newSessionId, saveSessions, SESSIONS_KEY, sessionTitle, withSession, withToolRow, type AgentSession } from "./agent_sessions";
import { readProviderConfig, writeProviderConfig, type KeyValueStore } from "./provider_configs";

class MemoryStore implements KeyValueStore {
  readonly entries = new Map<string, string>();
  failWrites = false;
  getItem(key: string) {
    return this.entries.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    if (this.failWrites) throw new Error("QuotaExceededError");
    this.entries.set(key, value);
  }
  removeItem(key: string) {
    this.entries.delete(key);
  }
}

const session = (id: string, patch: Partial<AgentSession> = {}): AgentSession => ({ ...newSession(1), id, ...patch });

describe("agent sessions", () => {
  it("names a session by time and six base-36 characters", () => {
    expect(newSessionId(1700000000000, () => 0.5)).toBe("session_1700000000000_iiiiii");
  });

  it.each([
    ["a given title", session("a", { title: " Poster ideas " }), "Poster ideas"],
    ["the first user message, cut to 24", session("b", { messages: [{ kind: "text", role: "assistant", content: "Hi" }, { kind: "text", role: "user", content: "Make a poster for the spring concert" }] }), "Make a poster for the sp"],
    ["nothing yet", session("c"), ""],
  ])("titles from %s", (_name, given, expected) => {
    expect(sessionTitle(given)).toBe(expected);
  });

  it("keeps the newest first and at most 30", () => {
    let list: AgentSession[] = [];
    for (let i = 0; i < 35; i++) list = withSession(list, session(`s${i}`));
    list = withSession(list, session("s10", { title: "again" }));
    expect(list).toHaveLength(MAX_SESSIONS);
    expect(list[0]).toMatchObject({ id: "s10", title: "again" });
    expect(list.filter((s) => s.id === "s10")).toHaveLength(1);
  });

  it("updates a tool row in place by call id", () => {
    const row = { id: "c1", name: "dozaze_shape", arguments: {}, status: "in_progress" as const };
    const once = withToolRow([{ kind: "text", role: "user", content: "x" }], row);
    const twice = withToolRow(once, { ...row, status: "completed" });
    expect(twice).toEqual([{ kind: "text", role: "user", content: "x" }, { kind: "tool", call: { ...row, status: "completed" } }]);
  });

  it("stores a tool row's result only when it is small", () => {
    const store = new MemoryStore();
    const row = (id: string, result: unknown) => ({ kind: "tool" as const, call: { id, name: "build_layout", arguments: {}, status: "completed" as const, result } });
    saveSessions(store, [session("s", { messages: [row("small", { ok: true }), row("big", { html: "x".repeat(5000) })] })]);
    const [stored] = loadSessions(store);
    expect(stored!.messages.map((m) => (m.kind === "tool" ? [m.call.id, m.call.result ?? null] : null))).toEqual([
      ["small", { ok: true }],
      ["big", null],
    ]);
  });

  it("reads a damaged list as empty, and ignores failing writes", () => {
    const store = new MemoryStore();
    store.setItem(SESSIONS_KEY, "{not json");
    expect(loadSessions(store)).toEqual([]);
    store.setItem(SESSIONS_KEY, JSON.stringify([{ id: "ok", messages: [], history: [] }, { id: 3 }, null]));
    expect(loadSessions(store).map((s) => s.id)).toEqual(["ok"]);
    store.failWrites = true;
    expect(() => saveSessions(store, [session("x")])).not.toThrow();
  });
});

describe("provider configurations", () => {
  it("prefers the session entry, and moving between session and remembered leaves no old copy", () => {
    const session = new MemoryStore();
    const persisted = new MemoryStore();
    const stores = { session: () => session, persisted: () => persisted };
    writeProviderConfig("deepseek", { apiKey: "k-remembered" }, true, stores);
    expect(readProviderConfig("deepseek", stores)).toEqual({ apiKey: "k-remembered" });
    writeProviderConfig("deepseek", { apiKey: "k-session", baseUrl: "https://x.example/v1" }, false, stores);
    expect(readProviderConfig("deepseek", stores)).toEqual({ apiKey: "k-session", baseUrl: "https://x.example/v1" });
    expect(persisted.entries.size).toBe(0);
    expect([...session.entries.keys()]).toEqual(["ciw.provider.deepseek.session"]);
    persisted.setItem("ciw.provider.openai.local", "{broken");
    expect(readProviderConfig("openai", stores)).toBeNull();
  });
});
