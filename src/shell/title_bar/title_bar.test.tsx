import { renderToStaticMarkup } from "react-dom/server";
import { afterAll, afterEach, describe, expect, it } from "vitest";
import { setLocale } from "../i18n/i18n";
import { setSetting } from "../settings/settings_store";
import { setTheme } from "../theme";
import { TitleBar } from "./title_bar";

function render(showWindowControls: boolean): string {
  return renderToStaticMarkup(<TitleBar showWindowControls={showWindowControls} onOpenAbout={() => undefined} />);
}

function attribute(markup: string, testId: string, name: string): string | null {
  const element = new RegExp(`<[^>]*data-testid="${testId}"[^>]*>`).exec(markup)?.[0] ?? "";
  return new RegExp(`${name}="([^"]*)"`).exec(element)?.[1] ?? null;
}

afterEach(() => {
  setSetting("qel.editor.theme", null);
});
afterAll(() => setLocale("en"));

describe("title bar", () => {
  it.each<[string, "en" | "zh", Record<string, string>]>([
    [
      "English",
      "en",
      {
        "about-open": "About QEL Dozaze",
        "window-minimize": "Minimize",
        "window-maximize": "Maximize",
        "window-close": "Close",
        "theme-switch": "Switch to light theme",
        "language-switch": "Language",
      },
    ],
    [
      "Chinese",
      "zh",
      {
        "about-open": "关于QEL Dozaze",
        "window-minimize": "最小化",
        "window-maximize": "最大化",
        "window-close": "关闭",
        "theme-switch": "切换到浅色主题",
        "language-switch": "语言",
      },
    ],
  ])("labels its controls in %s", async (_language, locale, labels) => {
    await setLocale(locale);
    const markup = render(true);
    for (const [testId, label] of Object.entries(labels)) expect(attribute(markup, testId, "aria-label"), testId).toBe(label);
    expect(attribute(markup, `language-switch-${locale}`, "aria-checked")).toBe("true");
    expect(attribute(markup, `language-switch-${locale === "en" ? "zh" : "en"}`, "aria-checked")).toBe("false");
  });

  it("shows the language choices as 简体中文 then English", async () => {
    await setLocale("en");
    const markup = render(false);
    expect(markup.indexOf(">简体中文<")).toBeGreaterThan(-1);
    expect(markup.indexOf(">简体中文<")).toBeLessThan(markup.indexOf(">English<"));
  });

  it("keeps the window buttons out of browser mode but the switches in", () => {
    const markup = render(false);
    for (const testId of ["window-minimize", "window-maximize", "window-close"]) expect(markup).not.toContain(`"${testId}"`);
    for (const testId of ["title-bar", "about-open", "title-bar-drag-region", "language-switch", "theme-switch"]) {
      expect(markup).toContain(`data-testid="${testId}"`);
    }
  });

  it.each<["dark" | "light", string]>([
    ["dark", "Switch to light theme"],
    ["light", "Switch to dark theme"],
  ])("offers the other theme while %s", async (theme, label) => {
    await setLocale("en");
    setTheme(theme);
    const markup = render(false);
    expect(attribute(markup, "theme-switch", "data-theme-current")).toBe(theme);
    expect(attribute(markup, "theme-switch", "aria-label")).toBe(label);
  });
});
