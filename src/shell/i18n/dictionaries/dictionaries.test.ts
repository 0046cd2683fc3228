import { readdirSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { getLocale, setLocale, t } from "../i18n";
import coreEn from "./core-en";
import coreZh from "./core-zh";
import { FULL_DICTIONARY_PARTS, mergeFullDictionary, partOfModulePath } from "./dictionary_parts";
import en from "./en";
import zh from "./zh";

const PLACEHOLDER = /\{[^{}\s]+\}/g;

function placeholders(message: string | undefined): string[] {
  return [...(message ?? "").matchAll(PLACEHOLDER)].map((match) => match[0]).sort();
}

describe("merging a full dictionary", () => {
  it("merges the parts in their order, later parts winning, with the own entries third", () => {
    const modules = {
      "./editor-weights-en.ts": { default: { a: "weights", b: "weights", c: "weights" } },
      "./fill-picker-en.ts": { default: { b: "fill" } },
      "./rulers-en.ts": { default: { c: "rulers" } },
      "./core-en.ts": { default: { d: "core" } },
      "./welcome-en.ts": { default: { d: "welcome" } },
      "./rulers-zh.ts": { default: { c: "other locale" } },
    };
    const merged = mergeFullDictionary({ b: "own", c: "own", e: "own" }, modules, "en");
    expect(merged).toEqual({ a: "weights", b: "own", c: "rulers", d: "welcome", e: "own" });
  });

  it.each<[string, string, string | null]>([
    ["./rulers-en.ts", "en", "rulers"],
    ["./pen-import-zh.ts", "zh", "pen-import"],
    ["./onboarding-guide-en.ts", "en", "onboarding-guide"],
    ["./rulers-zh.ts", "en", null],
    ["./en.ts", "en", null],
  ])("reads the part of %s for %s as %j", (path, locale, part) => {
    expect(partOfModulePath(path, locale)).toBe(part);
  });

  it("holds only part modules whose names the merge knows, in both locales", () => {
    const files = readdirSync(new URL(".", import.meta.url)).filter((name) => /-(en|zh)\.ts$/.test(name));
    const known = new Set<string>(FULL_DICTIONARY_PARTS);
    for (const file of files) {
      const part = partOfModulePath(`./${file}`, file.endsWith("-en.ts") ? "en" : "zh");
      expect(known.has(part ?? ""), `${file} names a known part`).toBe(true);
      const twin = file.endsWith("-en.ts") ? file.replace(/-en\.ts$/, "-zh.ts") : file.replace(/-zh\.ts$/, "-en.ts");
      expect(files, `${file} has a twin in the other locale`).toContain(twin);
    }
  });
});

describe("the dictionaries", () => {
  it("include the core in the full dictionary of each locale", () => {
    expect(en).toMatchObject(coreEn);
    expect(zh).toMatchObject(coreZh);
  });

  it.each([
    ["core", coreEn, coreZh],
    ["full", en, zh],
  ])("have the same %s keys in English and Chinese", (_stage, english, chinese) => {
    expect(Object.keys(chinese).sort()).toEqual(Object.keys(english).sort());
  });

  it("keep the same placeholders in both languages", () => {
    for (const [key, message] of Object.entries(en)) {
      expect(placeholders(zh[key]), key).toEqual(placeholders(message));
    }
  });

  it("have a non-empty text for every key", () => {
    for (const dictionary of [en, zh]) {
      for (const [key, message] of Object.entries(dictionary)) expect(message.trim(), key).not.toBe("");
    }
  });

  it.each([
    ["app.error.title", "Something went wrong"],
    ["app.error.body", "The editor hit an unexpected error. Your last autosave draft may still be recoverable after reload."],
    ["app.error.reload", "Reload app"],
    ["app.error.details", "Show details"],
    ["app.error.unknown", "Unknown error"],
    ["app.error.copyDiagnostics", "Copy diagnostics"],
    ["app.error.copied", "Copied"],
    ["editor.openFailed", "Could not open document. Only .qel, .zip, .svg, .psd, .fig, and .pen files are supported."],
    ["release.installing", "Installing the update…"],
    ["release.restartReady", "Restart to update"],
    ["release.downloading", "Update available, downloading…"],
    ["release.restart", "Restart"],
    ["release.dismiss", "Dismiss"],
    ["release.closeProjects", "Close your open projects before restarting to update."],
    ["release.installFailed", "Could not install the update. Try again."],
    ["release.close", "Close"],
    ["release.loading", "Loading…"],
    ["release.loadFailed", "Unable to load license documents."],
  ])("give %s its English text", (key, text) => {
    expect(en[key]).toBe(text);
  });

  it.each([
    ["app.error.title"],
    ["app.error.body"],
    ["app.error.reload"],
    ["app.error.details"],
    ["app.error.unknown"],
    ["app.error.copyDiagnostics"],
    ["app.error.copied"],
    ["app.imageTooLarge"],
    ["editor.loading"],
    ["editor.openFailed"],
    ["release.close"],
    ["release.loading"],
    ["release.loadFailed"],
  ])("hold %s in the core, so the first screens and the error screen never wait for the full load", (key) => {
    expect(coreEn[key]).toBeDefined();
    expect(coreZh[key]).toBeDefined();
  });
});

describe("the page's localisation", () => {
  it("loads the real dictionaries on demand and switches both ways", async () => {
    await setLocale("zh");
    expect(getLocale()).toBe("zh");
    expect(t("app.error.title")).toBe(coreZh["app.error.title"]);
    expect(t("editor.openFailed")).toBe("无法打开文档。仅支持.qel、.zip、.svg、.psd、.fig和.pen文件。");
    expect(t("shell.about", { product: "QEL Dozaze" })).toBe("关于QEL Dozaze");
    await setLocale("en");
    expect(getLocale()).toBe("en");
    expect(t("shell.about", { product: "QEL Dozaze" })).toBe("About QEL Dozaze");
    expect(t("no.such.key")).toBe("no.such.key");
  });
});
