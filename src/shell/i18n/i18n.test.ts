import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  LOCALE_SWITCH_OPTIONS,
  Localization,
  SUPPORTED_LOCALES,
  chooseInitialLocale,
  fillPlaceholders,
  tidyChineseSpacing,
  type Dictionary,
  type Locale,
} from "./i18n";

interface Deferred {
  resolve(dictionary: Dictionary): void;
  reject(error: unknown): void;
}

/**
 * Dictionary loaders that answer only when the test says so, recording each
 * request as "core:zh" or "full:en".
 */
function controlledLoaders() {
  const pending = new Map<string, Deferred[]>();
  const requests: string[] = [];
  const load = (stage: string) => (locale: Locale) => {
    const name = `${stage}:${locale}`;
    requests.push(name);
    return new Promise<Dictionary>((resolve, reject) => {
      pending.set(name, [...(pending.get(name) ?? []), { resolve, reject }]);
    });
  };
  const settle = async (name: string, outcome: Dictionary | Error) => {
    const waiting = pending.get(name) ?? [];
    pending.delete(name);
    if (waiting.length === 0) throw new Error(`nothing is loading ${name}`);
    for (const deferred of waiting) {
      if (outcome instanceof Error) deferred.reject(outcome);
      else deferred.resolve(outcome);
    }
    // Let every continuation of the answer run.
    for (let i = 0; i < 10; i++) await Promise.resolve();
  };
  return { loadCore: load("core"), loadFull: load("full"), settle, requests };
}

function makeLocalization(stored: unknown = null) {
  const loaders = controlledLoaders();
  const storedLocales: Locale[] = [];
  let current = stored;
  const localization = new Localization({
    loadCore: loaders.loadCore,
    loadFull: loaders.loadFull,
    readStoredLocale: () => current,
    storeLocale: (locale) => {
      storedLocales.push(locale);
      current = locale;
    },
  });
  const changes: Locale[] = [];
  localization.subscribe((locale) => changes.push(locale));
  return { localization, ...loaders, storedLocales, changes, stored: () => current };
}

const EN = { greeting: "Hello", "only.en": "English only" };
const ZH = { greeting: "你好" };

let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
  error = vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe("placeholders", () => {
  it.each<[string, string, Record<string, unknown> | undefined, string]>([
    ["a value given for n, none for m", "{n} of {m}", { n: 3 }, "3 of {m}"],
    ["both given", "{n} of {m}", { n: 3, m: 7 }, "3 of 7"],
    ["no values at all", "{n} files", undefined, "{n} files"],
    ["a repeated name", "{x}+{x}", { x: "a" }, "a+a"],
    ["zero and false are values", "{n}/{b}", { n: 0, b: false }, "0/false"],
    ["undefined and null are not", "{a}-{b}", { a: undefined, b: null }, "{a}-{b}"],
    ["names the object inherits are not values", "{toString}", {}, "{toString}"],
    ["a value holding braces is not filled again", "{a} {b}", { a: "{b}", b: "B" }, "{b} B"],
    ["dotted names", "{file.name}", { "file.name": "a.qel" }, "a.qel"],
    ["braces around spaces are text", "{ n }", { n: 1 }, "{ n }"],
  ])("%s", (_case, message, values, expected) => {
    expect(fillPlaceholders(message, values)).toBe(expected);
  });

  it("t fills the active locale's message", async () => {
    const { localization, settle } = makeLocalization();
    void localization.setLocale("en");
    await settle("full:en", { count: "{n} of {m} layers" });
    expect(localization.t("count", { n: 2 })).toBe("2 of {m} layers");
  });
});

describe("Chinese spacing tidy-up", () => {
  it.each<[string, string, string]>([
    ["ideograph then Latin word", "打开 Vector 文件", "打开Vector文件"],
    ["ideograph then digit", "共 3 个图层", "共3个图层"],
    ["ideograph then a full stop and Latin", "仅支持 .qel 文件", "仅支持.qel文件"],
    ["percent then ideograph", "缩放 100% 完成", "缩放100%完成"],
    ["several spaces", "文件   PNG", "文件PNG"],
    ["two ideographs keep their space", "图层 面板", "图层 面板"],
    ["two Latin words keep their space", "Open File 中", "Open File中"],
    ["Latin words alone", "Open the file", "Open the file"],
    ["ideograph then punctuation", "完成 (2)", "完成 (2)"],
    ["compatibility ideographs", "\uF900 A", "\uF900A"],
    ["extension A ideographs", "\u3400 9", "\u34009"],
    ["kana is not an ideograph", "\u30A2 A", "\u30A2 A"],
  ])("%s", (_case, text, expected) => {
    expect(tidyChineseSpacing(text)).toBe(expected);
  });

  it("returns a text without spaces as it is", () => {
    const text = "无空格文本ABC";
    expect(tidyChineseSpacing(text)).toBe(text);
  });

  it("applies only while Chinese is active", async () => {
    const { localization, settle } = makeLocalization();
    void localization.setLocale("en");
    await settle("full:en", { mixed: "共 {n} 个" });
    expect(localization.t("mixed", { n: 3 })).toBe("共 3 个");
    void localization.setLocale("zh");
    await settle("full:zh", { mixed: "共 {n} 个" });
    expect(localization.t("mixed", { n: 3 })).toBe("共3个");
  });
});

describe("translation fallbacks", () => {
  it("uses the active locale, then English, then the key", async () => {
    const { localization, settle } = makeLocalization();
    void localization.setLocale("zh");
    await settle("core:en", EN);
    await settle("full:zh", ZH);
    expect(localization.getLocale()).toBe("zh");
    expect(localization.t("greeting")).toBe("你好");
    expect(localization.t("only.en")).toBe("English only");
    expect(localization.t("missing.key")).toBe("missing.key");
    expect(localization.t("constructor")).toBe("constructor");
  });
});

describe("switching locales", () => {
  it("requesting zh then en before zh loads leaves en active", async () => {
    const { localization, settle, changes } = makeLocalization();
    const zh = localization.setLocale("zh");
    const en = localization.setLocale("en");
    await settle("full:en", EN);
    await settle("full:zh", ZH);
    await Promise.all([zh, en]);
    expect(localization.getLocale()).toBe("en");
    expect(changes).not.toContain("zh");
    expect(localization.t("greeting")).toBe("Hello");
  });

  it("a late answer for an earlier request does not switch even if it arrives last", async () => {
    const { localization, settle } = makeLocalization();
    void localization.setLocale("zh");
    void localization.setLocale("en");
    await settle("full:zh", ZH);
    expect(localization.getLocale()).toBe("en");
    await settle("full:en", EN);
    expect(localization.getLocale()).toBe("en");
  });

  it("switches once the requested dictionary arrives, stores the choice and tells listeners", async () => {
    const { localization, settle, changes, storedLocales } = makeLocalization();
    const done = localization.setLocale("zh");
    expect(storedLocales).toEqual(["zh"]);
    expect(localization.getLocale()).toBe("en");
    await settle("full:zh", ZH);
    await done;
    expect(localization.getLocale()).toBe("zh");
    expect(changes.at(-1)).toBe("zh");
  });

  it.each([["fr"], ["zh-CN"], [""], [null]])("ignores the unsupported locale %j", async (locale) => {
    const { localization, storedLocales, requests } = makeLocalization();
    await localization.setLocale(locale);
    expect(storedLocales).toEqual([]);
    expect(requests).toEqual([]);
    expect(warn).toHaveBeenCalledWith("[i18n] Ignoring unsupported locale:", locale);
  });

  it("keeps the current locale and sets the stored key back when loading fails", async () => {
    const { localization, settle, stored } = makeLocalization();
    const done = localization.setLocale("zh");
    await settle("full:zh", new Error("chunk missing"));
    await done;
    expect(localization.getLocale()).toBe("en");
    expect(stored()).toBe("en");
    expect(localization.getRequestedLocale()).toBe("en");
    expect(error).toHaveBeenCalledWith("[i18n] Failed to load locale", "zh", expect.stringMatching(/^Error: /));
  });

  it("does not undo a newer request when an older one fails", async () => {
    const { localization, settle, stored } = makeLocalization();
    void localization.setLocale("zh");
    void localization.setLocale("en");
    await settle("full:en", EN);
    await settle("full:zh", new Error("chunk missing"));
    expect(stored()).toBe("en");
    expect(error).not.toHaveBeenCalledWith("[i18n] Failed to load locale", "zh", expect.anything());
  });

  it("toggles zh to en and anything else to zh, following the latest request", async () => {
    const { localization, settle } = makeLocalization();
    void localization.toggleLocale();
    expect(localization.getRequestedLocale()).toBe("zh");
    void localization.toggleLocale();
    expect(localization.getRequestedLocale()).toBe("en");
    await settle("full:zh", ZH);
    await settle("full:en", EN);
    expect(localization.getLocale()).toBe("en");
    // zh's full dictionary is already in, so this switch needs no load.
    await localization.toggleLocale();
    expect(localization.getLocale()).toBe("zh");
  });

  it("shares one pending full load between requests", async () => {
    const { localization, settle, requests } = makeLocalization();
    const first = localization.setLocale("zh");
    const second = localization.setLocale("zh");
    await settle("full:zh", ZH);
    await Promise.all([first, second]);
    expect(requests.filter((request) => request === "full:zh")).toHaveLength(1);
    await localization.setLocale("zh");
    expect(requests.filter((request) => request === "full:zh")).toHaveLength(1);
  });
});

describe("two-stage loading", () => {
  it("merges the core dictionary, then the full one over it, notifying the active locale's listeners", async () => {
    const { localization, settle, changes } = makeLocalization();
    const core = localization.ensureCore("en");
    await settle("core:en", { a: "core a", b: "core b" });
    await core;
    expect(changes).toEqual(["en"]);
    const full = localization.ensureFull("en");
    await settle("full:en", { b: "full b", c: "full c" });
    await full;
    expect(changes).toEqual(["en", "en"]);
    expect([localization.t("a"), localization.t("b"), localization.t("c")]).toEqual(["core a", "full b", "full c"]);
  });

  it("drops a core dictionary that arrives after the full one", async () => {
    const { localization, settle } = makeLocalization();
    void localization.ensureCore("en");
    void localization.ensureFull("en");
    await settle("full:en", { a: "full" });
    await settle("core:en", { a: "core" });
    expect(localization.t("a")).toBe("full");
  });

  it("does not load a core dictionary again once the locale has messages", async () => {
    const { localization, settle, requests } = makeLocalization();
    void localization.ensureCore("en");
    void localization.ensureCore("en");
    await settle("core:en", EN);
    await localization.ensureCore("en");
    expect(requests).toEqual(["core:en"]);
  });

  it("falls back to the full dictionary when the core one fails, with the logged reason", async () => {
    const { localization, settle } = makeLocalization();
    const core = localization.ensureCore("zh");
    await settle("core:zh", new Error("offline"));
    await settle("full:zh", ZH);
    await core;
    expect(warn).toHaveBeenCalledWith(
      '[i18n] Critical dictionary failed for "zh"; loading the full dictionary.',
      expect.stringMatching(/^Error: /),
    );
  });

  it("drops answers to loads started before a reset", async () => {
    const { localization, settle } = makeLocalization();
    void localization.ensureCore("en");
    void localization.ensureFull("en");
    localization.reset();
    await settle("core:en", { a: "stale" });
    await settle("full:en", { a: "stale" });
    expect(localization.t("a")).toBe("a");
  });

  it("contains a failing listener and still calls the others", async () => {
    const { localization, settle, changes } = makeLocalization();
    localization.subscribe(() => {
      throw new Error("listener broke");
    });
    const later: Locale[] = [];
    localization.subscribe((locale) => later.push(locale));
    void localization.setLocale("zh");
    await settle("full:zh", ZH);
    expect(changes.at(-1)).toBe("zh");
    expect(later).toEqual(["zh"]);
    expect(error).toHaveBeenCalledWith("[i18n] Locale listener failed.", expect.stringMatching(/^Error: /));
  });

  it("stops calling a listener once unsubscribed", async () => {
    const { localization, settle } = makeLocalization();
    const seen: Locale[] = [];
    const stop = localization.subscribe((locale) => seen.push(locale));
    stop();
    void localization.setLocale("zh");
    await settle("full:zh", ZH);
    expect(seen).toEqual([]);
  });

  it("a screen's deferred load logs its failure and keeps current translations", async () => {
    const { localization, settle } = makeLocalization();
    void localization.ensureCore("en");
    await settle("core:en", EN);
    const deferred = localization.loadDeferredDictionary();
    await settle("full:en", new Error("offline"));
    await deferred;
    expect(localization.t("greeting")).toBe("Hello");
    expect(warn).toHaveBeenCalledWith("[i18n] Deferred dictionary is unavailable; keeping current translations.");
  });
});

describe("choosing the initial locale", () => {
  it.each<[string, unknown, boolean, string[], Locale]>([
    ["a supported stored locale wins", "zh", true, ["en-US"], "zh"],
    ["stored English wins over Chinese preferences", "en", false, ["zh-CN"], "en"],
    ["preferences zh-CN then en-US choose zh", null, false, ["zh-CN", "en-US"], "zh"],
    ["under automation the default is en", null, true, ["zh-CN", "en-US"], "en"],
    ["an unsupported stored value is ignored", "fr", false, ["zh-TW"], "zh"],
    ["an underscore separates the subtag", null, false, ["ZH_hans"], "zh"],
    ["the first supported preference counts", null, false, ["fr-FR", "de", "en-GB", "zh"], "en"],
    ["no supported preference gives en", null, false, ["fr", "ja"], "en"],
    ["no preferences give en", null, false, [], "en"],
  ])("%s", (_case, stored, automated, languages, expected) => {
    expect(chooseInitialLocale({ stored, automated, languages })).toBe(expected);
  });
});

describe("start-up", () => {
  it("waits for the chosen core dictionary, switches, then loads the full one in the background", async () => {
    const { localization, settle, requests } = makeLocalization();
    let finished = false;
    const started = localization
      .initLocale(() => ({ automated: false, languages: ["zh-CN", "en-US"] }))
      .then((locale) => {
        finished = true;
        return locale;
      });
    await Promise.resolve();
    expect(finished).toBe(false);
    await settle("core:en", EN);
    await settle("core:zh", ZH);
    await expect(started).resolves.toBe("zh");
    expect(localization.getLocale()).toBe("zh");
    expect(requests).toContain("full:zh");
    await settle("full:zh", { greeting: "您好" });
    expect(localization.t("greeting")).toBe("您好");
  });

  it("does not store the locale it chose from the browser", async () => {
    const { localization, settle, storedLocales } = makeLocalization();
    const started = localization.initLocale(() => ({ automated: false, languages: ["zh-CN"] }));
    await settle("core:en", EN);
    await settle("core:zh", ZH);
    await started;
    expect(storedLocales).toEqual([]);
  });

  it("renders in the chosen locale even when both its dictionaries fail, English filling the gaps", async () => {
    const { localization, settle } = makeLocalization("zh");
    const started = localization.initLocale(() => ({ automated: true, languages: [] }));
    await settle("core:en", EN);
    await settle("core:zh", new Error("offline"));
    await settle("full:zh", new Error("offline"));
    await expect(started).resolves.toBe("zh");
    expect(localization.t("greeting")).toBe("Hello");
  });

  it("logs a failed background full load with the locale quoted", async () => {
    const { localization, settle } = makeLocalization();
    const started = localization.initLocale(() => ({ automated: true, languages: [] }));
    await settle("core:en", EN);
    await started;
    await settle("full:en", new Error("offline"));
    expect(warn).toHaveBeenCalledWith('[bootstrap] Full locale dictionary failed to load for "en".', expect.stringMatching(/^Error: /));
  });

  it("keeps en when choosing fails", async () => {
    const { localization, settle } = makeLocalization("zh");
    const started = localization.initLocale(() => {
      throw new Error("navigator unavailable");
    });
    await settle("core:en", EN);
    await expect(started).resolves.toBe("en");
    expect(warn).toHaveBeenCalledWith("[bootstrap] Locale initialization fallback:", expect.stringMatching(/^Error: /));
  });
});

describe("the language switch", () => {
  it("offers 简体中文 then English, covering every supported locale", () => {
    expect(LOCALE_SWITCH_OPTIONS).toEqual([
      { locale: "zh", label: "简体中文" },
      { locale: "en", label: "English" },
    ]);
    expect([...SUPPORTED_LOCALES].sort()).toEqual(LOCALE_SWITCH_OPTIONS.map((option) => option.locale).sort());
  });
});

describe("the messages revision", () => {
  it("moves on every notification, so screens redraw when messages grow or the locale changes", async () => {
    const { localization, settle } = makeLocalization();
    const start = localization.getRevision();
    void localization.ensureCore("en");
    await settle("core:en", EN);
    const afterCore = localization.getRevision();
    expect(afterCore).toBeGreaterThan(start);
    void localization.setLocale("zh");
    await settle("full:zh", ZH);
    expect(localization.getRevision()).toBeGreaterThan(afterCore);
  });
});
