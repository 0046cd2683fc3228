import { renderToStaticMarkup } from "react-dom/server";
import { afterAll, describe, expect, it } from "vitest";
import { setLocale } from "../i18n/i18n";
import { AboutBox } from "./about_box";

afterAll(() => setLocale("en"));

function textOf(markup: string, testId: string): string | null {
  return new RegExp(`data-testid="${testId}"[^>]*>([^<]*)<`).exec(markup)?.[1] ?? null;
}

describe("About box", () => {
  it.each([
    ["en", ["Version", "Platform"], "Close", "Loading…", "License documents"],
    ["zh", ["版本", "平台"], "关闭", "正在加载…", "许可文件"],
  ])("in %s, labels its facts, its close button and the loading line", async (locale, facts, close, loading, section) => {
    await setLocale(locale);
    const markup = renderToStaticMarkup(<AboutBox onClose={() => undefined} />);
    for (const fact of facts) expect(markup).toContain(`<dt>${fact}</dt>`);
    expect(textOf(markup, "about-close")).toBe(close);
    expect(textOf(markup, "about-documents-status")).toBe(loading);
    expect(markup).toContain(`aria-label="${section}"`);
    for (const testId of ["about-backdrop", "about-box", "about-version", "about-platform", "about-document-license"]) {
      expect(markup).toContain(`data-testid="${testId}"`);
    }
  });
});
