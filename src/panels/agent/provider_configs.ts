import type { ProviderConfig } from "../../agent/routing/agent_route";
import { invoke, isDesktopHost } from "../../base/host/host_bridge";
import { AGENT_SETTING } from "../../agent/routing/agent_settings";
import { readCustomProviders } from "../../agent/routing/custom_providers";
import { PROVIDERS } from "../../agent/routing/providers";
import { getSetting, setSettingFromScreen } from "../../shell/settings/settings_store";

// A provider's key and base URL, kept on this machine only and never part of
// the settings a host or extension syncs. The page never writes a key where
// it stays: in the desktop host a remembered key lives in the host's keyring
// or private file and the page holds it in memory once read; in a browser a
// key lasts for the browser session ("ciw.provider.<id>.session", session
// storage). A base URL is remembered in local storage ("ciw.provider.<id>.local")
// or kept for the session. Keys found in the page's storage from earlier
// versions are moved out on first read.

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface ProviderConfigStores {
  readonly session: () => KeyValueStore | null;
  readonly persisted: () => KeyValueStore | null;
}

/** Where the desktop host keeps remembered keys. */
export interface ProviderSecretHost {
  store(name: string, secret: string): Promise<unknown>;
  read(name: string): Promise<unknown>;
  remove(name: string): Promise<unknown>;
}

export const pageProviderConfigStores: ProviderConfigStores = {
  session: () => (typeof sessionStorage === "undefined" ? null : sessionStorage),
  persisted: () => (typeof localStorage === "undefined" ? null : localStorage),
};

const desktopSecretHost: ProviderSecretHost = {
  store: (name, secret) => invoke("store_provider_secret", { name, secret }),
  read: (name) => invoke("read_provider_secret", { name }),
  remove: (name) => invoke("delete_provider_secret", { name }),
};

/** The host's secret store in the desktop window; none in a browser. */
export function pageSecretHost(): ProviderSecretHost | null {
  return isDesktopHost() ? desktopSecretHost : null;
}

/** The name under which the key of the bare `agent.apiKey` setting is kept. */
export const BARE_AGENT_KEY_ID = "agent.apiKey";

const sessionKey = (id: string) => `ciw.provider.${id}.session`;
const persistedKey = (id: string) => `ciw.provider.${id}.local`;

// In the desktop host: the keys the host answered for or that were typed in
// the window, by provider, and the providers asked for, each with the answer
// still to come or settled, so a second caller waits for the same answer.
const heldKeys = new Map<string, string>();
const loaded = new Map<string, Promise<void>>();

/** Forgets every key held in memory, as a new run of the page starts. */
export function forgetHeldProviderKeys(): void {
  heldKeys.clear();
  loaded.clear();
}

function readEntry(store: KeyValueStore | null, key: string): ProviderConfig | null {
  try {
    const raw = store?.getItem(key);
    if (!raw) return null;
    const value: unknown = JSON.parse(raw);
    if (!value || typeof value !== "object") return null;
    const { apiKey, baseUrl } = value as Record<string, unknown>;
    return { ...(typeof apiKey === "string" && apiKey ? { apiKey } : {}), ...(typeof baseUrl === "string" && baseUrl ? { baseUrl } : {}) };
  } catch {
    return null;
  }
}

// A remembered entry is kept even when empty ("{}"): it is what says the
// provider is remembered. Other empty entries are removed.
function writeEntry(store: KeyValueStore | null, key: string, config: ProviderConfig, keepEmpty = false): void {
  try {
    if (!config.apiKey && !config.baseUrl && !keepEmpty) store?.removeItem(key);
    else store?.setItem(key, JSON.stringify(config));
  } catch {
    // Storage refused: the configuration is simply not kept.
  }
}

/**
 * Moves a key an earlier version left in local storage out of it: into the
 * session in a browser; in the desktop host the caller hands it to the host.
 * Returns the key it moved.
 */
function takeStoredKey(id: string, stores: ProviderConfigStores, toSession: boolean): string | null {
  const persisted = stores.persisted();
  const entry = readEntry(persisted, persistedKey(id));
  if (!entry?.apiKey) return null;
  writeEntry(persisted, persistedKey(id), entry.baseUrl ? { baseUrl: entry.baseUrl } : {}, true);
  if (toSession) {
    const session = readEntry(stores.session(), sessionKey(id));
    if (!session?.apiKey) writeEntry(stores.session(), sessionKey(id), { ...session, apiKey: entry.apiKey });
  }
  return entry.apiKey;
}

export function readProviderConfig(id: string, stores: ProviderConfigStores = pageProviderConfigStores, host: ProviderSecretHost | null = pageSecretHost()): ProviderConfig | null {
  if (!host) takeStoredKey(id, stores, true);
  const session = readEntry(stores.session(), sessionKey(id));
  const persisted = readEntry(stores.persisted(), persistedKey(id));
  const baseUrl = session?.baseUrl ?? persisted?.baseUrl;
  const apiKey = host ? heldKeys.get(id) : session?.apiKey;
  if (!apiKey && !baseUrl && !session && !persisted) return null;
  return { ...(apiKey ? { apiKey } : {}), ...(baseUrl ? { baseUrl } : {}) };
}

/**
 * In the desktop host, reads the remembered keys of these providers from the
 * host once, first moving any key the page's storage still holds into the
 * host. Resolves when they are in memory; a host that does not answer leaves
 * those providers without a key.
 */
export async function loadProviderKeys(ids: readonly string[], stores: ProviderConfigStores = pageProviderConfigStores, host: ProviderSecretHost | null = pageSecretHost()): Promise<void> {
  if (!host) return;
  for (const id of ids) if (!loaded.has(id)) loaded.set(id, loadProviderKey(id, stores, host));
  await Promise.all(ids.map((id) => loaded.get(id)));
}

async function loadProviderKey(id: string, stores: ProviderConfigStores, host: ProviderSecretHost): Promise<void> {
  const sessionEntry = readEntry(stores.session(), sessionKey(id));
  if (sessionEntry?.apiKey) {
    // A session key of an earlier version stays in memory only.
    writeEntry(stores.session(), sessionKey(id), sessionEntry.baseUrl ? { baseUrl: sessionEntry.baseUrl } : {});
    if (!heldKeys.has(id)) heldKeys.set(id, sessionEntry.apiKey);
  }
  const legacy = takeStoredKey(id, stores, false);
  try {
    if (legacy) {
      await host.store(id, legacy);
      if (!heldKeys.has(id)) heldKeys.set(id, legacy);
      return;
    }
    const secret = await host.read(id);
    if (typeof secret === "string" && secret && !heldKeys.has(id)) heldKeys.set(id, secret);
  } catch {
    // The host refused or is gone: a moved key is still held for this run.
    if (legacy && !heldKeys.has(id)) heldKeys.set(id, legacy);
  }
}

/**
 * Keeps a provider's configuration: the base URL remembered or for the
 * session, the key remembered by the host (desktop) or held for the session.
 * The other place is cleared, so an old key never lingers.
 */
export async function writeProviderConfig(id: string, config: ProviderConfig, remember: boolean, stores: ProviderConfigStores = pageProviderConfigStores, host: ProviderSecretHost | null = pageSecretHost()): Promise<void> {
  const baseUrl = config.baseUrl ? { baseUrl: config.baseUrl } : {};
  if (remember) writeEntry(stores.persisted(), persistedKey(id), baseUrl, true);
  else writeEntry(stores.persisted(), persistedKey(id), {});
  if (!host) {
    // No keyring in a browser: the key stays with the session whatever is remembered.
    writeEntry(stores.session(), sessionKey(id), { ...(config.apiKey ? { apiKey: config.apiKey } : {}), ...(remember ? {} : baseUrl) });
    return;
  }
  writeEntry(stores.session(), sessionKey(id), remember ? {} : baseUrl);
  loaded.set(id, loaded.get(id) ?? Promise.resolve());
  if (config.apiKey) heldKeys.set(id, config.apiKey);
  else heldKeys.delete(id);
  try {
    if (remember && config.apiKey) await host.store(id, config.apiKey);
    else await host.remove(id);
  } catch {
    // The host refused: the key is held for this run only.
  }
}

/** Whether the provider's configuration outlives the session (in a browser, its base URL only). */
export function isProviderRemembered(id: string, stores: ProviderConfigStores = pageProviderConfigStores): boolean {
  try {
    return stores.persisted()?.getItem(persistedKey(id)) != null;
  } catch {
    return false;
  }
}

/** The key of the bare `agent.apiKey` model route, wherever it is kept now. */
export function bareAgentKey(): string {
  return readProviderConfig(BARE_AGENT_KEY_ID)?.apiKey ?? "";
}

/**
 * Makes every provider's key readable at once: a key an earlier version kept
 * in the `agent.apiKey` setting is moved to where keys live now, then, in the
 * desktop host, the remembered keys are read from the host.
 */
export async function prepareProviderKeys(): Promise<void> {
  const bare = getSetting(AGENT_SETTING.apiKey);
  if (typeof bare === "string" && bare.trim()) {
    await writeProviderConfig(BARE_AGENT_KEY_ID, { apiKey: bare.trim() }, true);
    setSettingFromScreen(AGENT_SETTING.apiKey, null);
  }
  const custom = readCustomProviders(getSetting(AGENT_SETTING.customProviders)).map((provider) => provider.id);
  await loadProviderKeys([BARE_AGENT_KEY_ID, ...PROVIDERS.map((provider) => provider.id), ...custom]);
}
