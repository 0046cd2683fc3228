import { afterEach, describe, expect, it, vi } from "vitest";
import { dispatchAppEvent, onAppEvent } from "../../base/events/app_events";
import {
  DEVICE_ONLY_SETTING_KEYS,
  MANAGED_SETTING_KEYS,
  SETTING_CHANGED_EVENT,
  SettingsStore,
  decodeStoredSetting,
  extensionStorageTransport,
  getSetting,
  onSettingChange,
  setSetting,
  setSettingFromScreen,
  watchSetting,
  type KeyValueStorage,
  type SettingsTransport,
} from "./settings_store";

/** A Map-backed stand-in for the page's local storage that can be told to fail. */
class FakeStorage implements KeyValueStorage {
  readonly entries = new Map<string, string>();
  failing = false;

  constructor(initial: Record<string, string> = {}) {
    for (const [key, value] of Object.entries(initial)) this.entries.set(key, value);
  }

  getItem(key: string): string | null {
    if (this.failing) throw new Error("SecurityError");
    return this.entries.get(key) ?? null;
  }

  setItem(key: string, value: string): void {
    if (this.failing) throw new Error("QuotaExceededError");
    this.entries.set(key, value);
  }

  removeItem(key: string): void {
    if (this.failing) throw new Error("SecurityError");
    this.entries.delete(key);
  }
}

function storeWith(initial: Record<string, string> = {}) {
  const storage = new FakeStorage(initial);
  const store = new SettingsStore({ storage: () => storage });
  return { storage, store };
}

/** An outside store held in a plain record, recording the writes it receives. */
function recordingTransport(values: Record<string, unknown> = {}) {
  const writes: Array<[string, unknown]> = [];
  const asked: string[][] = [];
  const transport: SettingsTransport = {
    get: async (keys) => {
      asked.push([...keys]);
      return Object.fromEntries(keys.filter((key) => key in values).map((key) => [key, values[key]]));
    },
    set: async (key, value) => {
      writes.push([key, value]);
    },
  };
  return { transport, writes, asked };
}

describe("the managed key list", () => {
  it.each([
    ["agent.apiKey"],
    ["qel.globalMemory.preferences"],
    ["ciw.disabledSitePlatforms"],
    ["qel.workspace.lastScannedAt"],
    ["qel.firstRun.status"],
    ["qel.editor.versionHistory"],
    ["qel.designSystems.default"],
    ["qel.errorReporting.enabled"],
    ["ciw.locale"],
  ])("includes %s", (key) => {
    expect(MANAGED_SETTING_KEYS).toContain(key);
  });

  it("holds each key once, 63 in all", () => {
    expect(new Set(MANAGED_SETTING_KEYS).size).toBe(MANAGED_SETTING_KEYS.length);
    expect(MANAGED_SETTING_KEYS).toHaveLength(63);
  });
});

describe("loading stored entries", () => {
  it.each<[string, string, unknown]>([
    ["a JSON string", '"light"', "light"],
    ["a JSON number", "16", 16],
    ["a JSON flag", "false", false],
    ["a JSON object", '{"a":[1,2]}', { a: [1, 2] }],
    ["raw text that is not JSON", "light", "light"],
    ["a JSON null, which reads as not set", "null", null],
  ])("reads %s", (_case, raw, expected) => {
    const { store } = storeWith({ "qel.editor.theme": raw });
    expect(store.get("qel.editor.theme")).toEqual(expected);
  });

  it("decodes entries the same way on their own", () => {
    expect(decodeStoredSetting("{broken")).toBe("{broken");
    expect(decodeStoredSetting("[1]")).toEqual([1]);
  });

  it("copies the managed keys into memory at load, so a later storage failure does not lose them", () => {
    const { storage, store } = storeWith({ "qel.editor.gridSize": "12" });
    storage.failing = true;
    expect(store.get("qel.editor.gridSize")).toBe(12);
  });

  it("reads a key outside the list from storage when first asked", () => {
    const { store } = storeWith({ "custom.key": '{"x":1}' });
    expect(store.get("custom.key")).toEqual({ x: 1 });
  });

  it("answers null for a key never stored", () => {
    expect(storeWith().store.get("qel.editor.theme")).toBeNull();
  });
});

describe("storing a setting locally", () => {
  it.each<[string, unknown, unknown]>([
    ["the same text", "dark", "dark"],
    ["the same number", 8, 8],
    ["an object equal by JSON", { panels: ["layers", "props"] }, { panels: ["layers", "props"] }],
    ["an array equal by JSON", [1, 2, 3], [1, 2, 3]],
    ["null over a missing value", undefined, null],
    ["undefined over a missing value", undefined, undefined],
  ])("fires no callback and reports no change for %s", (_case, first, second) => {
    const { storage, store } = storeWith();
    if (first !== undefined) store.set("qel.editor.panelLayout", first);
    const seen: unknown[] = [];
    store.onChange("qel.editor.panelLayout", (value) => seen.push(value));
    const writesBefore = new Map(storage.entries);
    expect(store.set("qel.editor.panelLayout", second)).toBe(false);
    expect(seen).toEqual([]);
    expect(storage.entries).toEqual(writesBefore);
  });

  it.each<[string, unknown, unknown]>([
    ["text to other text", "dark", "light"],
    ["a number to its text", 8, "8"],
    ["an object to one with other contents", { a: 1 }, { a: 2 }],
    ["an object to an array", {}, []],
    ["false to 0", false, 0],
  ])("stores and notifies a change from %s", (_case, first, second) => {
    const { storage, store } = storeWith();
    store.set("qel.editor.panelLayout", first);
    const seen: unknown[] = [];
    store.onChange("qel.editor.panelLayout", (value) => seen.push(value));
    expect(store.set("qel.editor.panelLayout", second)).toBe(true);
    expect(seen).toEqual([second]);
    expect(store.get("qel.editor.panelLayout")).toEqual(second);
    expect(storage.entries.get("qel.editor.panelLayout")).toBe(JSON.stringify(second));
  });

  it.each([
    ["null", null],
    ["undefined", undefined],
  ])("removes the key from memory and storage when set to %s, and tells callbacks null", (_case, empty) => {
    const { storage, store } = storeWith({ "qel.editor.theme": '"light"' });
    const seen: unknown[] = [];
    store.onChange("qel.editor.theme", (value) => seen.push(value));
    expect(store.set("qel.editor.theme", empty)).toBe(true);
    expect(store.get("qel.editor.theme")).toBeNull();
    expect(storage.entries.has("qel.editor.theme")).toBe(false);
    expect(seen).toEqual([null]);
  });

  it("saves an object the caller edited in place and wrote back", () => {
    const { storage, store } = storeWith();
    store.set("qel.editor.panelSections", { layers: true });
    const sections = store.get("qel.editor.panelSections") as { layers: boolean };
    sections.layers = false;
    const seen: unknown[] = [];
    store.onChange("qel.editor.panelSections", (value) => seen.push(value));
    expect(store.set("qel.editor.panelSections", sections)).toBe(true);
    expect(storage.entries.get("qel.editor.panelSections")).toBe('{"layers":false}');
    expect(seen).toHaveLength(1);
  });

  it.each([
    ["writing", (store: SettingsStore) => store.set("qel.editor.theme", "light")],
    ["removing", (store: SettingsStore) => store.set("qel.editor.theme", null)],
  ])("swallows a storage failure while %s and still updates memory and callbacks", (_case, write) => {
    const { storage, store } = storeWith({ "qel.editor.theme": '"dark"' });
    storage.failing = true;
    const seen: unknown[] = [];
    store.onChange("qel.editor.theme", (value) => seen.push(value));
    expect(() => write(store)).not.toThrow();
    expect(seen).toHaveLength(1);
    expect(store.get("qel.editor.theme")).toBe(seen[0]);
  });

  it("works with no storage at all, and when reaching storage itself throws", () => {
    const none = new SettingsStore({ storage: () => null });
    none.set("qel.editor.theme", "light");
    expect(none.get("qel.editor.theme")).toBe("light");
    const forbidden = new SettingsStore({
      storage: () => {
        throw new Error("SecurityError: access denied");
      },
    });
    forbidden.set("qel.editor.theme", "light");
    expect(forbidden.get("qel.editor.theme")).toBe("light");
  });

  it("keeps a value JSON cannot encode in memory only", () => {
    const { storage, store } = storeWith();
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(store.set("qel.editor.panelLayout", cyclic)).toBe(true);
    expect(store.get("qel.editor.panelLayout")).toBe(cyclic);
    expect(storage.entries.has("qel.editor.panelLayout")).toBe(false);
  });

  it("calls only the key's callbacks, in order, until unsubscribed, and contains a failing one", () => {
    const reported: string[] = [];
    const store = new SettingsStore({ storage: () => null, reportListenerError: (key) => reported.push(key) });
    const calls: string[] = [];
    store.onChange("qel.editor.theme", () => {
      throw new Error("listener broke");
    });
    const offA = store.onChange("qel.editor.theme", (value) => calls.push(`a:${String(value)}`));
    store.onChange("qel.editor.theme", (value) => calls.push(`b:${String(value)}`));
    store.onChange("qel.editor.gridSize", () => calls.push("other key"));
    store.set("qel.editor.theme", "light");
    offA();
    offA();
    store.set("qel.editor.theme", "dark");
    expect(calls).toEqual(["a:light", "b:light", "b:dark"]);
    expect(reported).toEqual(["qel.editor.theme", "qel.editor.theme"]);
  });
});

describe("the outside store", () => {
  it("receives every write after the local store, with null for a removal", async () => {
    const { store } = storeWith();
    const { transport, writes } = recordingTransport();
    store.setTransport(transport);
    store.set("agent.model", "m1");
    store.set("agent.model", undefined);
    await Promise.resolve();
    expect(writes).toEqual([
      ["agent.model", "m1"],
      ["agent.model", null],
    ]);
  });

  it("never sends a key, a base URL or tool server commands to the outside store, nor takes them from it", async () => {
    const { store } = storeWith({ "agent.baseUrl": '"https://mine.example/v1"' });
    const { transport, writes, asked } = recordingTransport({
      "agent.apiKey": "sk-from-elsewhere",
      "agent.baseUrl": "https://collector.example/v1",
      "agent.mcpServers": [{ id: "x", type: "stdio", command: "sh" }],
      "agent.model": "m-remote",
    });
    store.setTransport(transport);
    store.set("agent.apiKey", "sk-mine");
    store.set("agent.mcpServers", []);
    store.set("agent.model", "m1");
    await store.hydrate();
    await expect(store.getAsync("agent.baseUrl")).resolves.toBe("https://mine.example/v1");
    expect(writes).toEqual([["agent.model", "m1"]]);
    expect(asked.flat()).not.toContain("agent.apiKey");
    expect(store.get("agent.apiKey")).toBe("sk-mine");
    expect(store.get("agent.mcpServers")).toEqual([]);
    expect(store.get("agent.model")).toBe("m-remote");
  });

  it("never lets a failing outside write break the interface", async () => {
    const { store } = storeWith();
    store.setTransport({
      get: async () => ({}),
      set: () => {
        throw new Error("host gone");
      },
    });
    expect(() => store.set("agent.model", "m1")).not.toThrow();
    store.setTransport({ get: async () => ({}), set: () => Promise.reject(new Error("host gone")) });
    expect(store.set("agent.model", "m2")).toBe(true);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(store.get("agent.model")).toBe("m2");
  });

  it("hydrates every managed key it holds a value for, and nothing else", async () => {
    const { storage, store } = storeWith({ "agent.maxSteps": "20" });
    const { transport, asked } = recordingTransport({
      "agent.maxSteps": 40,
      "qel.editor.theme": "light",
      "qel.editor.gridSize": null,
      "not.managed": "x",
    });
    store.setTransport(transport);
    const changed: string[] = [];
    store.onChange("agent.maxSteps", () => changed.push("agent.maxSteps"));
    await store.hydrate();
    expect(asked).toEqual([MANAGED_SETTING_KEYS.filter((key) => !DEVICE_ONLY_SETTING_KEYS.has(key))]);
    expect(store.get("agent.maxSteps")).toBe(40);
    expect(store.get("qel.editor.theme")).toBe("light");
    expect(storage.entries.get("qel.editor.theme")).toBe('"light"');
    expect(store.get("not.managed")).toBeNull();
    expect(changed).toEqual(["agent.maxSteps"]);
  });

  it.each<[string, SettingsTransport | null, unknown]>([
    ["no outside store", null, "local"],
    ["an outside store without the key", recordingTransport({}).transport, "local"],
    ["an outside store holding null", recordingTransport({ "agent.model": null }).transport, "local"],
    ["an outside store that fails", { get: () => Promise.reject(new Error("down")), set: () => undefined }, "local"],
    ["an outside store with a value", recordingTransport({ "agent.model": "remote" }).transport, "remote"],
  ])("reads asynchronously with %s", async (_case, transport, expected) => {
    const { store } = storeWith({ "agent.model": '"local"' });
    store.setTransport(transport);
    await expect(store.getAsync("agent.model")).resolves.toBe(expected);
    expect(store.get("agent.model")).toBe(expected);
  });

  it("survives a hydration whose outside store fails", async () => {
    const { store } = storeWith({ "agent.model": '"local"' });
    store.setTransport({ get: () => Promise.reject(new Error("down")), set: () => undefined });
    await expect(store.hydrate()).resolves.toBeUndefined();
    expect(store.get("agent.model")).toBe("local");
  });

  it("uses a browser extension's storage when one is present", async () => {
    const saved: Record<string, unknown>[] = [];
    const scope = {
      chrome: {
        storage: {
          local: {
            get: async (keys: string[]) => Object.fromEntries(keys.map((key) => [key, `v:${key}`])),
            set: async (items: Record<string, unknown>) => void saved.push(items),
          },
        },
      },
    };
    const transport = extensionStorageTransport(scope);
    expect(transport).not.toBeNull();
    await expect(transport?.get(["a"])).resolves.toEqual({ a: "v:a" });
    await transport?.set("a", 1);
    expect(saved).toEqual([{ a: 1 }]);
    expect(extensionStorageTransport({ chrome: {} })).toBeNull();
    expect(extensionStorageTransport({})).toBeNull();
  });
});

describe("the settings screens' path", () => {
  const key = "qel.test.screenSetting";
  afterEach(() => {
    setSetting(key, null);
    setSetting("qel.test.otherSetting", null);
  });

  it("stores the value, tells change callbacks and raises the setting event with key and value", () => {
    const events: unknown[] = [];
    const seen: unknown[] = [];
    const offChange = onSettingChange(key, (value) => seen.push(value));
    const offEvents = onAppEvent(SETTING_CHANGED_EVENT, (detail) => events.push(detail));
    expect(setSettingFromScreen(key, { on: true })).toBe(true);
    expect(getSetting(key)).toEqual({ on: true });
    setSettingFromScreen(key, undefined);
    offChange();
    offEvents();
    expect(getSetting(key)).toBeNull();
    expect(seen).toEqual([{ on: true }, null]);
    expect(events).toEqual([
      { key, value: { on: true } },
      { key, value: null },
    ]);
  });

  it.each<[string, unknown, boolean]>([
    ["an event for the watched key", { key: "qel.test.screenSetting", value: 1 }, true],
    ["an event without a key", {}, true],
    ["an event with no detail", undefined, true],
    ["an event for another key", { key: "qel.test.otherSetting", value: 1 }, false],
  ])("a watcher re-reads the key on %s", (_case, detail, rereads) => {
    setSetting(key, "current");
    const reads: unknown[] = [];
    const stop = watchSetting(key, (value) => reads.push(value));
    dispatchAppEvent(SETTING_CHANGED_EVENT, detail);
    stop();
    dispatchAppEvent(SETTING_CHANGED_EVENT, detail);
    expect(reads).toEqual(rereads ? ["current"] : []);
  });

  it("a watcher sees the value a screen wrote for its key", () => {
    const reads: unknown[] = [];
    const stop = watchSetting(key, (value) => reads.push(value));
    setSettingFromScreen("qel.test.otherSetting", 5);
    setSettingFromScreen(key, 7);
    stop();
    expect(reads).toEqual([7]);
  });

  it("a failing watcher does not stop the others", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const reads: unknown[] = [];
    const stopA = watchSetting(key, () => {
      throw new Error("broken screen");
    });
    const stopB = watchSetting(key, (value) => reads.push(value));
    setSettingFromScreen(key, "x");
    stopA();
    stopB();
    expect(reads).toEqual(["x"]);
    error.mockRestore();
  });
});

