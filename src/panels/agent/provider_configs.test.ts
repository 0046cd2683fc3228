import { beforeEach, describe, expect, it } from "vitest";
import { forgetHeldProviderKeys, isProviderRemembered, loadProviderKeys, readProviderConfig, writeProviderConfig, type KeyValueStore, type ProviderSecretHost } from "./provider_configs";

class MemoryStore implements KeyValueStore {
  readonly entries = new Map<string, string>();
  getItem(key: string) {
    return this.entries.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.entries.set(key, value);
  }
  removeItem(key: string) {
    this.entries.delete(key);
  }
  text(): string {
    return [...this.entries.values()].join("\n");
  }
}

// Stands in for the host's command pair; the host's own store is tested beside its code and in the window.
class SecretHost implements ProviderSecretHost {
  readonly secrets = new Map<string, string>();
  refuse = false;
  async store(name: string, secret: string) {
    if (this.refuse) throw new Error("refused");
    this.secrets.set(name, secret);
  }
  async read(name: string) {
    if (this.refuse) throw new Error("refused");
    return this.secrets.get(name) ?? null;
  }
  async remove(name: string) {
    if (this.refuse) throw new Error("refused");
    this.secrets.delete(name);
  }
}

function profile() {
  const session = new MemoryStore();
  const persisted = new MemoryStore();
  return { session, persisted, stores: { session: () => session, persisted: () => persisted } };
}

beforeEach(() => forgetHeldProviderKeys());

describe("provider keys in the desktop host", () => {
  it("a key an earlier version left in local storage moves to the host and leaves the page's storage", async () => {
    const { session, persisted, stores } = profile();
    const host = new SecretHost();
    persisted.setItem("ciw.provider.deepseek.local", JSON.stringify({ apiKey: "sk-old", baseUrl: "https://x.example/v1" }));
    await loadProviderKeys(["deepseek"], stores, host);
    expect(host.secrets.get("deepseek")).toBe("sk-old");
    expect(persisted.text() + session.text()).not.toContain("sk-old");
    expect(readProviderConfig("deepseek", stores, host)).toEqual({ apiKey: "sk-old", baseUrl: "https://x.example/v1" });
    expect(isProviderRemembered("deepseek", stores)).toBe(true);
    // A fresh page run reads it back from the host alone.
    forgetHeldProviderKeys();
    expect(readProviderConfig("deepseek", stores, host)?.apiKey).toBeUndefined();
    await loadProviderKeys(["deepseek"], stores, host);
    expect(readProviderConfig("deepseek", stores, host)?.apiKey).toBe("sk-old");
  });

  it.each([
    ["remembered", true, "sk-typed"],
    ["for this run", false, undefined],
  ])("a typed key kept %s never reaches the page's storage", async (_label, remember, inHost) => {
    const { session, persisted, stores } = profile();
    const host = new SecretHost();
    host.secrets.set("openai", "sk-earlier");
    await writeProviderConfig("openai", { apiKey: "sk-typed", baseUrl: "https://y.example/v1" }, remember, stores, host);
    expect(host.secrets.get("openai")).toBe(inHost);
    expect(persisted.text() + session.text()).not.toContain("sk-");
    expect(readProviderConfig("openai", stores, host)).toEqual({ apiKey: "sk-typed", baseUrl: "https://y.example/v1" });
    expect(isProviderRemembered("openai", stores)).toBe(remember);
  });

  // The agent panel and its settings screen both ask when they open: the second asker must get the answer too.
  it("a second load of keys still on their way from the host resolves only once they are held", async () => {
    const { stores } = profile();
    const host = new SecretHost();
    host.secrets.set("openai", "sk-first");
    host.secrets.set("deepseek", "sk-second");
    let answer: () => void = () => {};
    const answered = new Promise<void>((resolve) => (answer = resolve));
    const read = host.read.bind(host);
    host.read = async (name: string) => {
      await answered;
      return read(name);
    };
    const first = loadProviderKeys(["openai", "deepseek"], stores, host);
    let secondDone = false;
    const second = loadProviderKeys(["deepseek", "openai"], stores, host).then(() => (secondDone = true));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(secondDone).toBe(false);
    answer();
    await Promise.all([first, second]);
    expect([readProviderConfig("openai", stores, host)?.apiKey, readProviderConfig("deepseek", stores, host)?.apiKey]).toEqual(["sk-first", "sk-second"]);
  });

  it("a host that refuses leaves the key held for this run and nowhere else", async () => {
    const { session, persisted, stores } = profile();
    const host = new SecretHost();
    host.refuse = true;
    persisted.setItem("ciw.provider.moonshot.local", JSON.stringify({ apiKey: "sk-legacy" }));
    await loadProviderKeys(["moonshot"], stores, host);
    expect(persisted.text() + session.text()).not.toContain("sk-legacy");
    expect(readProviderConfig("moonshot", stores, host)?.apiKey).toBe("sk-legacy");
    await writeProviderConfig("openai", { apiKey: "sk-new" }, true, stores, host);
    expect(readProviderConfig("openai", stores, host)?.apiKey).toBe("sk-new");
    expect(persisted.text() + session.text()).not.toContain("sk-new");
  });
});

describe("provider keys in a browser", () => {
  it("a remembered provider keeps its base URL; its key lasts for the session only", async () => {
    const { session, persisted, stores } = profile();
    await writeProviderConfig("deepseek", { apiKey: "sk-b", baseUrl: "https://z.example/v1" }, true, stores, null);
    expect(persisted.text()).not.toContain("sk-b");
    expect(persisted.text()).toContain("https://z.example/v1");
    expect(session.text()).toContain("sk-b");
    expect(readProviderConfig("deepseek", stores, null)).toEqual({ apiKey: "sk-b", baseUrl: "https://z.example/v1" });
    expect(isProviderRemembered("deepseek", stores)).toBe(true);
    // A new browser session: the base URL is back, the key is not.
    session.entries.clear();
    expect(readProviderConfig("deepseek", stores, null)).toEqual({ baseUrl: "https://z.example/v1" });
  });

  it("a key an earlier version remembered in local storage moves into the session", () => {
    const { session, persisted, stores } = profile();
    persisted.setItem("ciw.provider.openai.local", JSON.stringify({ apiKey: "sk-old" }));
    expect(readProviderConfig("openai", stores, null)).toEqual({ apiKey: "sk-old" });
    expect(persisted.text()).not.toContain("sk-old");
    expect(session.text()).toContain("sk-old");
  });
});
