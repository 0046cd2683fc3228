import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { resolveAgentProvider } from "../../agent/routing/agent_route";
import { AGENT_SETTING } from "../../agent/routing/agent_settings";
import { setSetting } from "../../shell/settings/settings_store";
import { AgentSettingsScreen } from "./agent_settings_screen";
import { forgetHeldProviderKeys, loadProviderKeys, readProviderConfig, writeProviderConfig, type KeyValueStore, type ProviderSecretHost } from "./provider_configs";
import { addCustomProvider, settingsProviderChoices } from "./settings_providers";

// Providers of the user's own on the settings screen: added to the stored
// list, offered beside the built-in ones, their keys kept where every key is.

class MemoryStore implements KeyValueStore {
  readonly entries = new Map<string, string>();
  getItem = (key: string) => this.entries.get(key) ?? null;
  setItem = (key: string, value: string) => void this.entries.set(key, value);
  removeItem = (key: string) => void this.entries.delete(key);
}

class SecretHost implements ProviderSecretHost {
  readonly secrets = new Map<string, string>();
  store = async (name: string, secret: string) => void this.secrets.set(name, secret);
  read = async (name: string) => this.secrets.get(name) ?? null;
  remove = async (name: string) => void this.secrets.delete(name);
}

const gem = { id: "gem", name: "Gem", baseUrl: "https://gem.example/v1beta/", protocol: "gemini" as const, models: "gem-pro:Gem Pro" };

beforeEach(() => forgetHeldProviderKeys());
afterEach(() => setSetting(AGENT_SETTING.customProviders, null));

describe("adding a provider of the user's own", () => {
  it.each([
    { name: "a new one is appended", stored: [], input: gem, ids: ["custom:gem"] },
    {
      name: "one of the same id is replaced",
      stored: [{ id: "custom:gem", name: "Old", defaultBaseUrl: "https://old.example", protocol: "openai", models: [] }, { id: "custom:b", name: "B", defaultBaseUrl: "https://b.example" }],
      input: gem,
      ids: ["custom:b", "custom:gem"],
    },
    { name: "a corrupt stored list starts afresh", stored: "junk", input: gem, ids: ["custom:gem"] },
  ])("$name", ({ stored, input, ids }) => {
    const added = addCustomProvider(stored, input);
    expect(added.ok && added.list.map((provider) => provider.id)).toEqual(ids);
    expect(added.ok && added.provider).toMatchObject({ name: "Gem", defaultBaseUrl: "https://gem.example/v1beta", protocol: "gemini", models: [{ id: "gem-pro", label: "Gem Pro" }] });
  });

  it.each([
    { input: { ...gem, name: "  " }, error: "providerNameRequired" },
    { input: { ...gem, baseUrl: "http://gem.example/v1" }, error: "providerInvalidBaseUrl" },
  ])("refuses $error", ({ input, error }) => {
    expect(addCustomProvider([], input)).toEqual({ ok: false, error });
  });

  it("lists the user's providers after the built-in ones on the settings screen", () => {
    const added = addCustomProvider([], gem);
    if (!added.ok) throw new Error(added.error);
    const choices = settingsProviderChoices(added.list);
    expect(choices.at(-1)).toEqual({ id: "custom:gem", label: "Gem", defaultBaseUrl: "https://gem.example/v1beta", custom: true });
    expect(choices.filter((choice) => choice.custom)).toHaveLength(1);
    setSetting(AGENT_SETTING.customProviders, added.list);
    const html = renderToStaticMarkup(<AgentSettingsScreen onClose={() => undefined} />);
    expect(html).toContain('<option value="custom:gem">Gem</option>');
    expect(html).toContain('data-testid="agent-setting-custom-protocol"');
  });
});

describe("a custom provider's key", () => {
  async function keyed(host: ProviderSecretHost | null) {
    const added = addCustomProvider([], gem);
    if (!added.ok) throw new Error(added.error);
    const session = new MemoryStore();
    const persisted = new MemoryStore();
    const stores = { session: () => session, persisted: () => persisted };
    await writeProviderConfig(added.provider.id, { apiKey: "gem-secret-key" }, true, stores, host);
    return { list: added.list, session, persisted, stores };
  }

  it("is kept by the desktop host, read back after a restart and sent by the route it belongs to", async () => {
    const host = new SecretHost();
    const { list, session, persisted, stores } = await keyed(host);
    expect(host.secrets.get("custom:gem")).toBe("gem-secret-key");
    expect([...session.entries.values(), ...persisted.entries.values()].join()).not.toContain("gem-secret-key");
    forgetHeldProviderKeys();
    await loadProviderKeys(["custom:gem"], stores, host);
    const route = await resolveAgentProvider("custom:gem::gem-pro", {
      readSetting: (key) => (key === AGENT_SETTING.customProviders ? list : null),
      providerConfig: (id) => readProviderConfig(id, stores, host),
    });
    expect(route).toMatchObject({ step: "chat", providerId: "custom:gem", apiKey: "gem-secret-key", baseUrl: "https://gem.example/v1beta", protocol: "gemini", model: "gem-pro" });
  });

  it("lasts only for the browser session without a host", async () => {
    const { session, persisted, stores } = await keyed(null);
    expect([...persisted.entries.values()].join()).not.toContain("gem-secret-key");
    expect([...session.entries.values()].join()).toContain("gem-secret-key");
    expect(readProviderConfig("custom:gem", stores, null)?.apiKey).toBe("gem-secret-key");
  });
});
