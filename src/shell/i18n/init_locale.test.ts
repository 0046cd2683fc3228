import { afterEach, describe, expect, it, vi } from "vitest";
import { setSetting } from "../settings/settings_store";
import { getLocale, initLocale, t } from "./i18n";

afterEach(() => {
  vi.unstubAllGlobals();
  setSetting("ciw.locale", null);
});

describe("the page's start-up locale", () => {
  it.each<[string, unknown, Record<string, unknown>, Record<string, unknown> | undefined, string]>([
    ["preferences zh-CN, en-US choose zh", null, { webdriver: false, languages: ["zh-CN", "en-US"] }, undefined, "zh"],
    ["a driven browser gets en whatever it prefers", null, { webdriver: true, languages: ["zh-CN"] }, undefined, "en"],
    ["the project's automation marker also means en", null, { languages: ["zh-CN"] }, { __QEL_AUTOMATION__: true }, "en"],
    ["a single navigator.language is read too", null, { language: "zh-TW", languages: [] }, undefined, "zh"],
    ["a stored locale wins over automation", "zh", { webdriver: true, languages: ["en-US"] }, undefined, "zh"],
    ["no navigator at all gives en", null, undefined as unknown as Record<string, unknown>, undefined, "en"],
  ])("%s", async (_case, stored, navigatorValue, windowValue, expected) => {
    setSetting("ciw.locale", stored);
    vi.stubGlobal("navigator", navigatorValue);
    vi.stubGlobal("window", windowValue);
    await expect(initLocale()).resolves.toBe(expected);
    expect(getLocale()).toBe(expected);
    expect(t("app.error.title")).toBe(expected === "zh" ? "出现了问题" : "Something went wrong");
  });
});
