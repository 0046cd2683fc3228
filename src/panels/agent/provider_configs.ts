import type { ProviderConfig } from "../../agent/routing/agent_route";

// A provider's key and base URL, kept on this machine only: for the browser
// session ("ciw.provider.<id>.session", session storage) or remembered
// ("ciw.provider.<id>.local", local storage). The session entry wins. These
// entries are never part of the settings a host or extension syncs.

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface ProviderConfigStores {
  readonly session: () => KeyValueStore | null;
  readonly persisted: () => KeyValueStore | null;
}

export const pageProviderConfigStores: ProviderConfigStores = {
  session: () => (typeof sessionStorage === "undefined" ? null : sessionStorage),
  persisted: () => (typeof localStorage === "undefined" ? null : localStorage),
};

const sessionKey = (id: string) => `ciw.provider.${id}.session`;
const persistedKey = (id: string) => `ciw.provider.${id}.local`;

function readEntry(store: KeyValueStore | null, key: string): ProviderConfig | null {
  try {
    const raw = store?.getItem(key);
    if (!raw) return null;
    const value: unknown = JSON.parse(raw);
    if (!value || typeof value !== "object") return null;
    const { apiKey, baseUrl } = value as Record<string, unknown>;
    return { ...(typeof apiKey === "string" ? { apiKey } : {}), ...(typeof baseUrl === "string" ? { baseUrl } : {}) };
  } catch {
    return null;
  }
}

export function readProviderConfig(id: string, stores: ProviderConfigStores = pageProviderConfigStores): ProviderConfig | null {
  return readEntry(stores.session(), sessionKey(id)) ?? readEntry(stores.persisted(), persistedKey(id));
}

/** Stores the configuration in one place and clears the other, so an old key never lingers. */
export function writeProviderConfig(id: string, config: ProviderConfig, remember: boolean, stores: ProviderConfigStores = pageProviderConfigStores): void {
  const [target, other] = remember ? [stores.persisted(), stores.session()] : [stores.session(), stores.persisted()];
  try {
    other?.removeItem(remember ? sessionKey(id) : persistedKey(id));
    const empty = !config.apiKey && !config.baseUrl;
    if (empty) target?.removeItem(remember ? persistedKey(id) : sessionKey(id));
    else target?.setItem(remember ? persistedKey(id) : sessionKey(id), JSON.stringify(config));
  } catch {
    // Storage refused: the configuration is simply not kept.
  }
}

export function isProviderRemembered(id: string, stores: ProviderConfigStores = pageProviderConfigStores): boolean {
  return readEntry(stores.persisted(), persistedKey(id)) !== null && readEntry(stores.session(), sessionKey(id)) === null;
}
