import { describe, expect, it } from "vitest";

import { textLayout, textLayoutCacheStats, type TextContext } from "../../canvas/text/text_layout";
import { createFontLoader, getFontResourceVersion, onFontResourcesChanged, type FontPlatform } from "./font_loader";

// Node has no font set; this platform records what the loader asks of it.
// The same loader runs against the real font set in the Chromium and host
// font tests.
function recordingPlatform(options: { facesFor?: (font: string) => number; failFaces?: boolean; declaredBySheet?: string[] } = {}) {
  const calls: { faces: number; declared: string[]; loads: { font: string; text: string }[] } = { faces: 0, declared: [], loads: [] };
  let settled: (() => void) | null = null;
  const platform: FontPlatform = {
    faces: async () => {
      calls.faces++;
      if (options.failFaces) throw new Error("no list");
      return {
        families: [
          { slug: "inter", family: "Inter", faces: [{ src: "/fonts/inter/a.woff2", style: "normal", weight: "100 900" }] },
          { slug: "archivo-black", family: "Archivo Black", faces: [{ src: "/fonts/archivo-black/b.woff2", style: "normal", weight: "400" }] },
          { slug: "unknown", family: "Not Built In", faces: [{ src: "/fonts/x.woff2", style: "normal", weight: "400" }] },
        ],
      };
    },
    declares: (family) => options.declaredBySheet?.includes(family) === true,
    declare: (family) => void calls.declared.push(family),
    load: async (font, text) => {
      calls.loads.push({ font, text });
      await new Promise((r) => setTimeout(r, 5));
      return options.facesFor ? options.facesFor(font) : 1;
    },
    onLoadsSettled: (listener) => void (settled = listener),
  };
  return { platform, calls, settle: () => settled?.() };
}

describe("createFontLoader", () => {
  it("declares the built-in faces once and only those no style sheet declares", async () => {
    const { platform, calls } = recordingPlatform({ declaredBySheet: ["Archivo Black"] });
    const loader = createFontLoader(platform);
    await Promise.all([loader.install(), loader.install()]);
    expect(calls.faces).toBe(1);
    expect(calls.declared).toEqual(["Inter"]);
  });

  it("shares one load between concurrent calls for a family", async () => {
    const { platform, calls } = recordingPlatform();
    const loader = createFontLoader(platform);
    const answers = await Promise.all([
      loader.ensureFontLoaded("'Inter', sans-serif", { text: "Hello" }),
      loader.ensureFontLoaded("Inter", { text: "Hello" }),
      loader.ensureFontLoaded("'inter'", { text: "Hell" }),
    ]);
    expect(answers).toEqual([true, true, true]);
    expect(calls.loads).toEqual([{ font: '32px "Inter"', text: "Hello" }]);
  });

  it("loads later text with only the characters not asked for yet", async () => {
    const { platform, calls } = recordingPlatform();
    const loader = createFontLoader(platform);
    await loader.ensureFontLoaded("Inter", { text: "abc" });
    await loader.ensureFontLoaded("Inter", { text: "abcd中" });
    await loader.ensureFontLoaded("Inter", { text: "cab" });
    expect(calls.loads.map((l) => l.text)).toEqual(["abc", "d中"]);
  });

  it("asks once more without the weight when the weighted load finds no face", async () => {
    const { platform, calls } = recordingPlatform({ facesFor: (font) => (font.startsWith("900") ? 0 : 1) });
    const loader = createFontLoader(platform);
    expect(await loader.ensureFontLoaded("'Archivo Black'", { text: "A", weight: 900 })).toBe(true);
    expect(calls.loads.map((l) => l.font)).toEqual(['900 32px "Archivo Black"', '32px "Archivo Black"']);
  });

  it.each([
    ["a family that is not built in", "'Helvetica Neue', sans-serif", false],
    ["a stack of system families only", "system-ui, sans-serif", undefined],
    ["a name that only contains a built-in name", "'Roboto Mono', monospace", false],
  ])("answers %s at once, without a request", async (_label, stack, answer) => {
    const { platform, calls } = recordingPlatform();
    const loader = createFontLoader(platform);
    expect(await loader.ensureFontLoaded(stack, { text: "x" })).toBe(answer);
    expect(calls).toEqual({ faces: 0, declared: [], loads: [] });
  });

  it("answers false when no face loads or the face list cannot be read", async () => {
    expect(await createFontLoader(recordingPlatform({ facesFor: () => 0 }).platform).ensureFontLoaded("Inter")).toBe(false);
    expect(await createFontLoader(recordingPlatform({ failFaces: true }).platform).ensureFontLoaded("Inter")).toBe(false);
  });

  it("answers nothing where fonts cannot be loaded", async () => {
    expect(await createFontLoader(null).ensureFontLoaded("Inter")).toBeUndefined();
  });

  it("raises the version, empties the layout cache and tells listeners on every arrival", async () => {
    const { platform, settle } = recordingPlatform();
    const loader = createFontLoader(platform);
    await loader.ensureFontLoaded("Inter");
    const ctx = { font: "", direction: "ltr", measureText: (t: string) => ({ width: t.length }) as TextMetrics } as unknown as TextContext;
    textLayout(ctx, { text: "measured before the font", fontSize: 10 });
    expect(textLayoutCacheStats().entries).toBeGreaterThan(0);
    let told = 0;
    const stop = onFontResourcesChanged(() => told++);
    const before = getFontResourceVersion();
    settle();
    expect(getFontResourceVersion()).toBe(before + 1);
    expect(textLayoutCacheStats().entries).toBe(0);
    expect(told).toBe(1);
    stop();
    settle();
    expect(told).toBe(1);
  });
});
