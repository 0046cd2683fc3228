// Messages in English and Simplified Chinese. Each locale has a small core
// dictionary (what the first screens draw) and a full one, both loaded on
// demand. A request counter and a generation number make sure a late answer
// never switches to a locale that is no longer wanted.

import { getSetting, setSetting } from "../settings/settings_store";
import { logError, logWarning } from "../../base/log/sanitize";

export const SUPPORTED_LOCALES = ["en", "zh"] as const;
export type Locale = (typeof SUPPORTED_LOCALES)[number];

/** The language switch's choices, in the order it shows them. */
export const LOCALE_SWITCH_OPTIONS: readonly { locale: Locale; label: string }[] = [
  { locale: "zh", label: "简体中文" },
  { locale: "en", label: "English" },
];

export const LOCALE_SETTING = "ciw.locale";
export const FALLBACK_LOCALE: Locale = "en";

export type Dictionary = Readonly<Record<string, string>>;
export type MessageValues = Readonly<Record<string, unknown>>;
export type LocaleListener = (locale: Locale) => void;

export interface DictionaryLoaders {
  loadCore(locale: Locale): Promise<Dictionary>;
  loadFull(locale: Locale): Promise<Dictionary>;
}

export interface LocalizationOptions extends DictionaryLoaders {
  readStoredLocale(): unknown;
  storeLocale(locale: Locale): void;
}

export function isSupportedLocale(value: unknown): value is Locale {
  return SUPPORTED_LOCALES.some((locale) => locale === value);
}

// CJK Unified Ideographs with Extension A, and the compatibility block.
const IDEOGRAPH = "\\u3400-\\u9FFF\\uF900-\\uFAFF";
const SPACE_BEFORE_LATIN = new RegExp(`([${IDEOGRAPH}]) +(?=\\.?[A-Za-z0-9])`, "g");
const SPACE_BEFORE_IDEOGRAPH = new RegExp(`([A-Za-z0-9%]) +(?=[${IDEOGRAPH}])`, "g");

/**
 * Chinese text does not put spaces where an ideograph meets Latin letters or
 * digits; English-style messages translated word by word often do.
 */
export function tidyChineseSpacing(text: string): string {
  if (!text.includes(" ")) return text;
  return text.replace(SPACE_BEFORE_LATIN, "$1").replace(SPACE_BEFORE_IDEOGRAPH, "$1");
}

const PLACEHOLDER = /\{([^{}\s]+)\}/g;

/** Replaces each `{name}` that `values` gives a value for; the rest stay as written. */
export function fillPlaceholders(message: string, values?: MessageValues): string {
  if (!values) return message;
  return message.replace(PLACEHOLDER, (written, name: string) => {
    if (!Object.prototype.hasOwnProperty.call(values, name)) return written;
    const value = values[name];
    return value === undefined || value === null ? written : String(value);
  });
}

/** What the page knows about who drives it and which languages its user prefers. */
export interface LocaleEnvironment {
  automated: boolean;
  languages: readonly string[];
}

export interface LocaleChoiceInputs extends LocaleEnvironment {
  stored: unknown;
}

/**
 * The stored locale if supported; else English under automation (so tests see
 * the same texts everywhere); else the first preferred language we speak.
 */
export function chooseInitialLocale({ stored, automated, languages }: LocaleChoiceInputs): Locale {
  if (isSupportedLocale(stored)) return stored;
  if (automated) return FALLBACK_LOCALE;
  for (const language of languages) {
    if (typeof language !== "string") continue;
    const primary = language.toLowerCase().split(/[-_]/, 1)[0];
    if (isSupportedLocale(primary)) return primary;
  }
  return FALLBACK_LOCALE;
}

interface LocaleDictionaries {
  messages: Map<string, string>;
  fullLoaded: boolean;
  pendingCore: Promise<void> | null;
  pendingFull: Promise<void> | null;
}

export class Localization {
  private active: Locale = FALLBACK_LOCALE;
  private requested: Locale = FALLBACK_LOCALE;
  private requestCount = 0;
  private generation = 0;
  /** Counts notifications, so a screen can tell whether what it drew is still current. */
  private revision = 0;
  private readonly locales = new Map<Locale, LocaleDictionaries>();
  private readonly listeners = new Set<LocaleListener>();

  constructor(private readonly options: LocalizationOptions) {}

  getLocale(): Locale {
    return this.active;
  }

  getRequestedLocale(): Locale {
    return this.requested;
  }

  getRevision(): number {
    return this.revision;
  }

  /** The active locale's message, else the English one, else the key itself. */
  t(key: string, values?: MessageValues): string {
    const message = this.entry(this.active).messages.get(key) ?? this.entry(FALLBACK_LOCALE).messages.get(key) ?? key;
    const filled = fillPlaceholders(message, values);
    return this.active === "zh" ? tidyChineseSpacing(filled) : filled;
  }

  subscribe(listener: LocaleListener): () => void {
    // Wrapped, so the same function subscribed twice is called twice and removed once each.
    const entry: LocaleListener = (locale) => listener(locale);
    this.listeners.add(entry);
    return () => this.listeners.delete(entry);
  }

  /** Stores the locale, loads its full dictionary and switches once it is in. */
  async setLocale(locale: unknown): Promise<void> {
    if (!isSupportedLocale(locale)) {
      logWarning("[i18n] Ignoring unsupported locale:", locale);
      return;
    }
    this.options.storeLocale(locale);
    const request = this.request(locale);
    this.loadEnglishFallback(locale);
    try {
      await this.ensureFull(locale);
    } catch (error) {
      if (this.requested === locale) {
        this.requested = this.active;
        this.options.storeLocale(this.active);
        logError("[i18n] Failed to load locale", locale, error);
      }
      return;
    }
    this.activate(locale, request);
  }

  toggleLocale(): Promise<void> {
    // The latest request, not the active locale, so two quick toggles come back where they began.
    return this.setLocale(this.requested === "zh" ? "en" : "zh");
  }

  /**
   * Start-up: chooses the locale, waits for its core dictionary (a failure
   * there still renders, in English where messages are missing), then loads
   * the full dictionary in the background.
   */
  async initLocale(readEnvironment: () => LocaleEnvironment): Promise<Locale> {
    let locale: Locale = FALLBACK_LOCALE;
    try {
      locale = chooseInitialLocale({ stored: this.options.readStoredLocale(), ...readEnvironment() });
    } catch (error) {
      logWarning("[bootstrap] Locale initialization fallback:", error);
    }
    const request = this.request(locale);
    this.loadEnglishFallback(locale);
    try {
      await this.ensureCore(locale);
    } catch {
      // The full dictionary below is the second chance; English fills any gap.
    }
    this.activate(locale, request);
    this.ensureFull(locale).catch((error: unknown) => {
      logWarning(`[bootstrap] Full locale dictionary failed to load for "${locale}".`, error);
    });
    return locale;
  }

  /** Screens that show messages ask for the requested locale's full dictionary when they appear. */
  loadDeferredDictionary(): Promise<void> {
    return this.ensureFull(this.requested).catch(() => {
      logWarning("[i18n] Deferred dictionary is unavailable; keeping current translations.");
    });
  }

  /** Forgets every dictionary; answers to loads started before are dropped. */
  reset(): void {
    this.generation += 1;
    this.locales.clear();
    this.active = FALLBACK_LOCALE;
    this.requested = FALLBACK_LOCALE;
    this.notify();
  }

  /** Stage one: the core dictionary, or the full one if the core cannot be had. */
  ensureCore(locale: Locale): Promise<void> {
    const entry = this.entry(locale);
    if (entry.messages.size > 0) return Promise.resolve();
    if (entry.pendingCore) return entry.pendingCore;
    const generation = this.generation;
    const pending = this.options.loadCore(locale).then(
      (dictionary) => {
        if (generation !== this.generation || entry.fullLoaded) return;
        this.merge(locale, entry, dictionary);
      },
      (error: unknown) => {
        logWarning(`[i18n] Critical dictionary failed for "${locale}"; loading the full dictionary.`, error);
        return this.ensureFull(locale);
      },
    );
    entry.pendingCore = pending.finally(() => {
      if (entry.pendingCore === tracked) entry.pendingCore = null;
    });
    const tracked = entry.pendingCore;
    return tracked;
  }

  /** Stage two: the full dictionary. */
  ensureFull(locale: Locale): Promise<void> {
    const entry = this.entry(locale);
    if (entry.fullLoaded) return Promise.resolve();
    if (entry.pendingFull) return entry.pendingFull;
    const generation = this.generation;
    const pending = this.options.loadFull(locale).then((dictionary) => {
      if (generation !== this.generation) return;
      entry.fullLoaded = true;
      this.merge(locale, entry, dictionary);
    });
    entry.pendingFull = pending.finally(() => {
      if (entry.pendingFull === tracked) entry.pendingFull = null;
    });
    const tracked = entry.pendingFull;
    return tracked;
  }

  private request(locale: Locale): number {
    this.requested = locale;
    this.requestCount += 1;
    return this.requestCount;
  }

  private activate(locale: Locale, request: number): void {
    if (request !== this.requestCount || this.active === locale) return;
    this.active = locale;
    this.notify();
  }

  /** Messages missing from another locale fall back to English, so keep its core at hand. */
  private loadEnglishFallback(locale: Locale): void {
    if (locale !== FALLBACK_LOCALE) this.ensureCore(FALLBACK_LOCALE).catch(() => undefined);
  }

  private entry(locale: Locale): LocaleDictionaries {
    let entry = this.locales.get(locale);
    if (!entry) {
      entry = { messages: new Map(), fullLoaded: false, pendingCore: null, pendingFull: null };
      this.locales.set(locale, entry);
    }
    return entry;
  }

  private merge(locale: Locale, entry: LocaleDictionaries, dictionary: Dictionary): void {
    for (const [key, message] of Object.entries(dictionary)) {
      if (typeof message === "string") entry.messages.set(key, message);
    }
    // English also fills the gaps of the active locale, so its growth can change what screens show.
    if (locale === this.active || locale === FALLBACK_LOCALE) this.notify();
  }

  private notify(): void {
    this.revision += 1;
    for (const listener of [...this.listeners]) {
      try {
        listener(this.active);
      } catch (error) {
        logError("[i18n] Locale listener failed.", error);
      }
    }
  }
}

const CORE_DICTIONARIES: Record<Locale, () => Promise<{ default: Dictionary }>> = {
  en: () => import("./dictionaries/core-en"),
  zh: () => import("./dictionaries/core-zh"),
};

const FULL_DICTIONARIES: Record<Locale, () => Promise<{ default: Dictionary }>> = {
  en: () => import("./dictionaries/en"),
  zh: () => import("./dictionaries/zh"),
};

const localization = new Localization({
  loadCore: async (locale) => (await CORE_DICTIONARIES[locale]()).default,
  loadFull: async (locale) => (await FULL_DICTIONARIES[locale]()).default,
  readStoredLocale: () => getSetting(LOCALE_SETTING),
  storeLocale: (locale) => {
    setSetting(LOCALE_SETTING, locale);
  },
});

/** The page's `lang` follows the locale, so the browser picks Chinese glyph forms and hyphenation. */
export function documentLanguage(locale: Locale): string {
  return locale === "zh" ? "zh-CN" : "en";
}

localization.subscribe((locale) => {
  if (typeof document !== "undefined") document.documentElement.lang = documentLanguage(locale);
});

/** Whether a test driver controls the page (the browser's flag or the project's own marker). */
function isAutomated(): boolean {
  if (typeof navigator !== "undefined" && navigator.webdriver === true) return true;
  return typeof window !== "undefined" && (window as { __QEL_AUTOMATION__?: boolean }).__QEL_AUTOMATION__ === true;
}

function preferredLanguages(): readonly string[] {
  if (typeof navigator === "undefined") return [];
  if (Array.isArray(navigator.languages) && navigator.languages.length > 0) return navigator.languages;
  return navigator.language ? [navigator.language] : [];
}

export function t(key: string, values?: MessageValues): string {
  return localization.t(key, values);
}

export function getLocale(): Locale {
  return localization.getLocale();
}

export function setLocale(locale: unknown): Promise<void> {
  return localization.setLocale(locale);
}

export function toggleLocale(): Promise<void> {
  return localization.toggleLocale();
}

export function subscribe(listener: LocaleListener): () => void {
  return localization.subscribe(listener);
}

/** Changes whenever the active locale changes or its messages grow. */
export function getMessagesRevision(): number {
  return localization.getRevision();
}

export function loadDeferredDictionary(): Promise<void> {
  return localization.loadDeferredDictionary();
}

/** Start-up step: choose the locale from the stored setting, automation and the browser's languages. */
export function initLocale(): Promise<Locale> {
  return localization.initLocale(() => ({ automated: isAutomated(), languages: preferredLanguages() }));
}
