// The user's preferences: string keys with JSON values. Reads come from an
// in-memory map; every write also goes to the page's local storage (one entry
// per key, JSON-encoded) and, when the embedding host installed one, to an
// outside store. Storage failures never reach the interface.

import { dispatchAppEvent, onAppEvent } from "../../base/events/app_events";
import { logError } from "../../base/log/sanitize";
import { SCREEN_ONLY_AGENT_SETTINGS } from "../../agent/routing/agent_settings";

/** A JSON value; null means "not set" and every reader applies its own default. */
export type SettingValue = unknown;

/** The outside store an embedding host installs (or a browser extension's storage). */
type TransportAnswer = Record<string, unknown> | null | undefined;

export interface SettingsTransport {
  get(keys: readonly string[]): Promise<TransportAnswer> | TransportAnswer;
  set(key: string, value: SettingValue): Promise<unknown> | void;
}

/** The keys this store loads at start and pulls from an outside store, grouped by area. */
export const MANAGED_SETTING_KEY_GROUPS = {
  agent: [
    "agent.apiKey",
    "agent.baseUrl",
    "agent.model",
    "agent.imageProviderId",
    "agent.imageModelId",
    "agent.text.providerId",
    "agent.text.modelId",
    "agent.llm.providerId",
    "agent.llm.modelId",
    "agent.video.providerId",
    "agent.video.modelId",
    "agent.model3d.providerId",
    "agent.model3d.modelId",
    "agent.confirmBeforeImage",
    "agent.useSelectionByDefault",
    "agent.defaultImageSize",
    "agent.maxSteps",
    "agent.styleNote",
    "agent.mcpServers",
    "agent.skills",
    "qel.agent.llmProvider",
    "qel.agent.llmModel",
    "qel.agent.codexReasoningEffort",
    "qel.agent.nameTheme",
    "qel.agent.defaultName",
    "qel.agent.customNames",
    "qel.agent.activePersonaId",
    "qel.agent.customPersonas",
    "qel.agent.enabled",
    "qel.agent.experimental.antigravity",
    "qel.modelRoutes",
    "qel.globalMemory.brands",
    "qel.globalMemory.preferences",
  ],
  browserWorkflows: [
    "ciw.currentWorkflowId",
    "ciw.providerModels",
    "ciw.selectorOverrides",
    "ciw.disabledSitePlatforms",
    "qel.webSidebarCollapsed",
    "qel.lightweight.webPlatform",
  ],
  workspace: ["qel.workspace.path", "qel.workspace.type", "qel.workspace.name", "qel.workspace.lastScannedAt"],
  startupGuides: ["qel.onboarding.completedVersion", "qel.onboarding.seen", "qel.onboarding.mode", "qel.firstRun.status"],
  editor: [
    "qel.editor.showRulers",
    "qel.editor.showGuides",
    "qel.editor.snapToGrid",
    "qel.editor.gridSize",
    "qel.editor.panelLayout",
    "qel.editor.layersWidth",
    "qel.editor.panelSections",
    "qel.editor.theme",
    "qel.editor.autoSaveDrafts",
    "qel.editor.versionHistory",
  ],
  designSystems: ["qel.designSystems.custom", "qel.designSystems.default"],
  machine: ["qel.performanceTier", "qel.performanceTierDetected", "qel.errorReporting.enabled"],
  locale: ["ciw.locale"],
} as const satisfies Record<string, readonly string[]>;

export const MANAGED_SETTING_KEYS: readonly string[] = Object.values(MANAGED_SETTING_KEY_GROUPS).flat();

/**
 * Keys that stay on this machine: a provider key, the base URL it is sent to
 * and the commands of tool servers are never written to an outside store, and
 * never taken from one (only the user's own settings screen sets them).
 */
export const DEVICE_ONLY_SETTING_KEYS: ReadonlySet<string> = SCREEN_ONLY_AGENT_SETTINGS;

/** Raised on the application event bus by writes made from the settings screens. */
export const SETTING_CHANGED_EVENT = "qel:setting-changed";

export interface SettingChangedDetail {
  key: string;
  value: SettingValue;
}

export type SettingChangeCallback = (value: SettingValue) => void;

/** The part of the Web Storage interface the store uses. */
export type KeyValueStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

interface MemoryEntry {
  value: SettingValue;
  /**
   * The JSON text the value had when it was stored. Comparing against this rather
   * than the live object means a caller that edited the object it read and writes
   * it back is still saved, even though it is the identical object.
   */
  json: string | undefined;
}

function jsonText(value: SettingValue): string | undefined {
  try {
    return JSON.stringify(value);
  } catch {
    return undefined;
  }
}

function isObject(value: SettingValue): value is object {
  return typeof value === "object" && value !== null;
}

/** Reads a stored entry: JSON when it parses, else the raw text it holds. */
export function decodeStoredSetting(raw: string): SettingValue {
  try {
    return JSON.parse(raw) as SettingValue;
  } catch {
    return raw;
  }
}

export interface SettingsStoreOptions {
  /** Where entries persist; asked on every use because access itself may throw. */
  storage: () => KeyValueStorage | null | undefined;
  managedKeys?: readonly string[];
  deviceOnlyKeys?: ReadonlySet<string>;
  /** Reports a failing change callback; the others still run. */
  reportListenerError?: (key: string, error: unknown) => void;
}

export class SettingsStore {
  private readonly memory = new Map<string, MemoryEntry>();
  /** Keys whose stored entry has been read into memory (all managed keys at load). */
  private readonly read = new Set<string>();
  private readonly callbacks = new Map<string, SettingChangeCallback[]>();
  private transport: SettingsTransport | null = null;
  private readonly storage: () => KeyValueStorage | null | undefined;
  private readonly reportListenerError: (key: string, error: unknown) => void;
  readonly managedKeys: readonly string[];
  private readonly deviceOnlyKeys: ReadonlySet<string>;

  constructor(options: SettingsStoreOptions) {
    this.storage = options.storage;
    this.managedKeys = options.managedKeys ?? MANAGED_SETTING_KEYS;
    this.deviceOnlyKeys = options.deviceOnlyKeys ?? DEVICE_ONLY_SETTING_KEYS;
    this.reportListenerError =
      options.reportListenerError ?? ((key, error) => logError(`[QEL] Setting change callback failed for ${key}:`, error));
    for (const key of this.managedKeys) this.readStoredEntry(key);
  }

  setTransport(transport: SettingsTransport | null): void {
    this.transport = transport;
  }

  get(key: string): SettingValue {
    this.readStoredEntry(key);
    return this.memory.get(key)?.value ?? null;
  }

  /** Prefers the outside store's value (keeping it locally); else the memory value. */
  async getAsync(key: string): Promise<SettingValue> {
    const transport = this.deviceOnlyKeys.has(key) ? null : this.transport;
    if (transport) {
      try {
        const answer = await transport.get([key]);
        const value = answer?.[key];
        if (value !== undefined && value !== null) {
          this.storeLocally(key, value);
          return value;
        }
      } catch {
        // The outside store is a convenience; the local value still answers.
      }
    }
    return this.get(key);
  }

  /** Stores locally, then writes to the outside store; reports whether the local value changed. */
  set(key: string, value: SettingValue): boolean {
    const changed = this.storeLocally(key, value);
    const transport = this.deviceOnlyKeys.has(key) ? null : this.transport;
    if (transport) {
      try {
        void Promise.resolve(transport.set(key, value ?? null)).catch(() => undefined);
      } catch {
        // A failing outside store must not break the interface.
      }
    }
    return changed;
  }

  onChange(key: string, callback: SettingChangeCallback): () => void {
    this.callbacks.set(key, [...(this.callbacks.get(key) ?? []), callback]);
    return () => {
      const list = this.callbacks.get(key);
      if (!list) return;
      const index = list.indexOf(callback);
      if (index < 0) return;
      const next = [...list.slice(0, index), ...list.slice(index + 1)];
      if (next.length === 0) this.callbacks.delete(key);
      else this.callbacks.set(key, next);
    };
  }

  /** Pulls every managed key from the outside store and keeps each value it has. */
  async hydrate(): Promise<void> {
    const transport = this.transport;
    if (!transport) return;
    const shared = this.managedKeys.filter((key) => !this.deviceOnlyKeys.has(key));
    let answer: TransportAnswer;
    try {
      answer = await transport.get(shared);
    } catch {
      return;
    }
    if (!answer) return;
    for (const key of shared) {
      const value = answer[key];
      if (value !== undefined && value !== null) this.storeLocally(key, value);
    }
  }

  /**
   * Equal values (identical, or objects with the same JSON text; null and missing
   * alike) change nothing. Null or missing removes the key; anything else replaces it.
   */
  storeLocally(key: string, value: SettingValue): boolean {
    this.readStoredEntry(key);
    const next = value === undefined ? null : value;
    const current = this.memory.get(key);
    const json = next === null ? undefined : jsonText(next);
    if (this.isUnchanged(current, next, json)) return false;

    if (next === null) {
      this.memory.delete(key);
      this.withStorage((storage) => storage.removeItem(key));
    } else {
      this.memory.set(key, { value: next, json });
      // A value JSON cannot encode stays in memory only.
      if (json !== undefined) this.withStorage((storage) => storage.setItem(key, json));
    }
    this.notify(key, next);
    return true;
  }

  private isUnchanged(current: MemoryEntry | undefined, next: SettingValue, json: string | undefined): boolean {
    if (!current) return next === null;
    if (next === null) return false;
    if (isObject(next) || isObject(current.value)) {
      return isObject(next) && isObject(current.value) && json !== undefined && json === current.json;
    }
    return Object.is(current.value, next) || current.value === next;
  }

  private notify(key: string, value: SettingValue): void {
    for (const callback of this.callbacks.get(key) ?? []) {
      try {
        callback(value);
      } catch (error) {
        this.reportListenerError(key, error);
      }
    }
  }

  private readStoredEntry(key: string): void {
    if (this.read.has(key)) return;
    this.read.add(key);
    let raw: string | null = null;
    this.withStorage((storage) => {
      raw = storage.getItem(key);
    });
    if (raw === null) return;
    const value = decodeStoredSetting(raw);
    if (value === null) return;
    this.memory.set(key, { value, json: jsonText(value) });
  }

  private withStorage(action: (storage: KeyValueStorage) => void): void {
    try {
      const storage = this.storage();
      if (storage) action(storage);
    } catch {
      // Full, disabled or forbidden storage: the memory value still serves this session.
    }
  }
}

function pageLocalStorage(): KeyValueStorage | null {
  return typeof globalThis.localStorage === "undefined" ? null : globalThis.localStorage;
}

interface ExtensionStorageArea {
  get(keys: string[]): Promise<Record<string, unknown>>;
  set(items: Record<string, unknown>): Promise<void>;
}

/** The storage of a browser extension the interface runs inside, if any. */
export function extensionStorageTransport(scope: unknown = globalThis): SettingsTransport | null {
  try {
    const area = (scope as { chrome?: { storage?: { local?: ExtensionStorageArea } } }).chrome?.storage?.local;
    if (!area || typeof area.get !== "function" || typeof area.set !== "function") return null;
    return {
      get: (keys) => area.get([...keys]),
      set: (key, value) => area.set({ [key]: value }),
    };
  } catch {
    return null;
  }
}

const store = new SettingsStore({ storage: pageLocalStorage });
store.setTransport(extensionStorageTransport());

export function getSetting(key: string): SettingValue {
  return store.get(key);
}

export function getSettingAsync(key: string): Promise<SettingValue> {
  return store.getAsync(key);
}

export function setSetting(key: string, value: SettingValue): boolean {
  return store.set(key, value);
}

export function onSettingChange(key: string, callback: SettingChangeCallback): () => void {
  return store.onChange(key, callback);
}

/** Installs the embedding host's outside store (null removes it). */
export function setSettingsTransport(transport: SettingsTransport | null): void {
  store.setTransport(transport);
}

export function hydrateSettings(): Promise<void> {
  return store.hydrate();
}

/**
 * The write path of the settings screens: stores the value and tells every
 * reader that watches the key through the application event bus.
 */
export function setSettingFromScreen(key: string, value: SettingValue): boolean {
  const changed = setSetting(key, value);
  const detail: SettingChangedDetail = { key, value: value ?? null };
  dispatchAppEvent(SETTING_CHANGED_EVENT, detail);
  return changed;
}

function eventKey(detail: unknown): string | undefined {
  if (typeof detail !== "object" || detail === null) return undefined;
  const key = (detail as { key?: unknown }).key;
  return typeof key === "string" ? key : undefined;
}

/**
 * Re-reads `key` whenever a settings screen reports a change to it, or a change
 * without a key (a screen that reset several settings at once).
 */
export function watchSetting(key: string, callback: SettingChangeCallback): () => void {
  return onAppEvent(SETTING_CHANGED_EVENT, (detail) => {
    const changedKey = eventKey(detail);
    if (changedKey === undefined || changedKey === key) callback(getSetting(key));
  });
}
