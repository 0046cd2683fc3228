import { describe, expect, it } from "vitest";

import { normalizeTextStyle } from "../text_style";
import { textPropertySignature, decodePsdTextPixels } from "./text_glyph_cache";
import { clearTextLayoutCache, contextTextMetrics, estimateTextSize, measureTextBox, textFontString, textLayout, textLayoutCacheStats, textLineHeight, type TextContext } from "./text_layout";

// Node has no canvas; this context measures with fixed advances (size × 0.5
// per character, read from its font) so sizes follow by counting. The same
// layout runs on real contexts in the Chromium and host text tests.
function fixedAdvanceContext(options: { letterSpacing?: boolean } = {}): TextContext & { measured: number } {
  const ctx = {
    font: "10px sans-serif",
    direction: "ltr",
    measured: 0,
    measureText(text: string) {
      ctx.measured++;
      const size = Number(/(\d+(?:\.\d+)?)px/.exec(ctx.font)?.[1] ?? 10);
      const spacing = options.letterSpacing ? Number.parseFloat((ctx as { letterSpacing?: string }).letterSpacing ?? "0") : 0;
      const chars = Array.from(text).length;
      return { width: chars * (size * 0.5 + spacing), actualBoundingBoxAscent: size * 0.7, actualBoundingBoxDescent: 0 } as TextMetrics;
    },
  };
  if (options.letterSpacing) Object.assign(ctx, { letterSpacing: "0px" });
  return ctx as unknown as TextContext & { measured: number };
}

describe("textFontString", () => {
  it.each([
    [{ fontSize: 20, fontFamily: "'Inter', sans-serif" }, "20px 'Inter', sans-serif, 'Noto Sans SC'"],
    [{ fontSize: 20, fontFamily: "Inter", fontWeight: "bold", italic: true }, "italic bold 20px Inter, 'Noto Sans SC'"],
    [{ fontSize: 20, fontFamily: "Inter", fontWeight: "normal" }, "20px Inter, 'Noto Sans SC'"],
    [{ fontSize: 20, fontFamily: "Inter", fontWeight: 600 }, "600 20px Inter, 'Noto Sans SC'"],
    [{ fontSize: 20, fontFamily: "Inter", fontWeight: "heavy" }, "20px Inter, 'Noto Sans SC'"],
    [{ fontSize: 20, fontFamily: '"noto sans sc", serif' }, '20px "noto sans sc", serif'],
    [{}, "32px system-ui, -apple-system, 'Segoe UI', sans-serif, 'Noto Sans SC'"],
  ])("%j gives %s", (node, font) => {
    expect(textFontString(node)).toBe(font);
  });
});

describe("line height", () => {
  it.each([
    ["a ratio times the size", { fontSize: 20, lineHeight: 1.5 }, 30],
    ["above 3 with a size is pixels", { fontSize: 20, lineHeight: 40 }, 40],
    ["missing is 1.25", { fontSize: 20 }, 25],
    ["non-positive is 1.25", { fontSize: 20, lineHeight: -2 }, 25],
  ])("%s", (_label, node, px) => {
    expect(textLineHeight(node)).toBe(px);
  });

  it("40 px lines survive the load normaliser", () => {
    const stored = { text: "a\nb", fontSize: 20, lineHeight: 40 };
    const loaded = { ...stored, ...normalizeTextStyle(stored) };
    expect(loaded.lineHeight).toBe(2);
    expect(textLineHeight(loaded)).toBe(textLineHeight(stored));
  });
});

describe("textLayout", () => {
  it("adds paragraph spacing before each new paragraph only", () => {
    const layout = textLayout(fixedAdvanceContext(), { text: "aaaa bbbb\ncc", fontSize: 10, boxWidth: 25, paragraphSpacing: 7, lineHeight: 2 });
    expect(layout.lines).toEqual(["aaaa", "bbbb", "cc"]);
    expect(layout.lineOffsets).toEqual([0, 20, 47]);
    expect(layout.widths).toEqual([20, 20, 10]);
  });

  it("centres the glyphs of M in the line for the baseline", () => {
    // ascent 7, descent 0, line 20: (20 - 7) / 2 + 7
    expect(textLayout(fixedAdvanceContext(), { text: "x", fontSize: 10, lineHeight: 2 }).baseline).toBe(13.5);
  });

  it.each([
    ["spaces letters itself", true],
    ["has no letter spacing", false],
  ])("widens every character by the spacing when the context %s", (_label, native) => {
    const layout = textLayout(fixedAdvanceContext({ letterSpacing: native }), { text: "abcd", fontSize: 10, letterSpacing: 3 });
    expect(layout.widths).toEqual([32]);
    expect(layout.nativeLetterSpacing).toBe(native);
  });

  it("applies the case transform before breaking lines", () => {
    expect(textLayout(fixedAdvanceContext(), { text: "hello world", textCase: "title", fontSize: 10 }).lines).toEqual(["Hello World"]);
  });

  it("answers from the cache until fonts arrive, per context", () => {
    clearTextLayoutCache();
    const ctx = fixedAdvanceContext();
    const node = { text: "cached text", fontSize: 12, boxWidth: 40 };
    const first = textLayout(ctx, node);
    const measured = ctx.measured;
    expect(textLayout(ctx, { ...node })).toBe(first);
    expect(ctx.measured).toBe(measured);
    expect(textLayout(fixedAdvanceContext(), node)).not.toBe(first);
    clearTextLayoutCache();
    expect(textLayoutCacheStats()).toEqual({ entries: 0, bytes: 0 });
    expect(textLayout(ctx, node)).not.toBe(first);
    expect(ctx.measured).toBeGreaterThan(measured);
  });

  it("keeps at most 4,096 layouts and drops the least recently used first", () => {
    clearTextLayoutCache();
    const ctx = fixedAdvanceContext();
    const kept = textLayout(ctx, { text: "kept", fontSize: 10 });
    const dropped = textLayout(ctx, { text: "dropped", fontSize: 10 });
    for (let i = 0; i < 4095; i++) {
      if (i === 100) textLayout(ctx, { text: "kept", fontSize: 10 });
      textLayout(ctx, { text: `filler ${i}`, fontSize: 10 });
    }
    expect(textLayoutCacheStats().entries).toBe(4096);
    expect(textLayout(ctx, { text: "kept", fontSize: 10 })).toBe(kept);
    expect(textLayout(ctx, { text: "dropped", fontSize: 10 })).not.toBe(dropped);
  });

  it("holds the cache under 8 MiB of text", () => {
    clearTextLayoutCache();
    const ctx = fixedAdvanceContext();
    const long = "x".repeat(400_000);
    for (let i = 0; i < 20; i++) textLayout(ctx, { text: `${i}${long}`, fontSize: 10 });
    expect(textLayoutCacheStats().bytes).toBeLessThanOrEqual(8 * 1024 * 1024);
    expect(textLayoutCacheStats().entries).toBeLessThan(20);
  });
});

// A context whose measuring settings live in a state stack behind accessors on
// its prototype, as on a real 2-D context; only kerning changes the advances,
// so a layout kept across a kerning change would come out the wrong width.
interface MeasureSettings {
  direction: string;
  fontKerning: string;
  fontStretch: string;
  fontVariantCaps: string;
  textRendering: string;
  lang: string;
}

class StatefulContext {
  font = "10px sans-serif";
  measured = 0;
  private state = StatefulContext.defaults();
  private readonly stack: MeasureSettings[] = [];
  static defaults(): MeasureSettings {
    return { direction: "ltr", fontKerning: "auto", fontStretch: "normal", fontVariantCaps: "normal", textRendering: "auto", lang: "inherit" };
  }
  get direction() { return this.state.direction; }
  set direction(value: string) { if (value === "ltr" || value === "rtl" || value === "inherit") this.state.direction = value; }
  get fontKerning() { return this.state.fontKerning; }
  set fontKerning(value: string) { if (value === "auto" || value === "normal" || value === "none") this.state.fontKerning = value; }
  get fontStretch() { return this.state.fontStretch; }
  set fontStretch(value: string) { this.state.fontStretch = value; }
  get fontVariantCaps() { return this.state.fontVariantCaps; }
  set fontVariantCaps(value: string) { this.state.fontVariantCaps = value; }
  get textRendering() { return this.state.textRendering; }
  set textRendering(value: string) { this.state.textRendering = value; }
  get lang() { return this.state.lang; }
  set lang(value: string) { this.state.lang = value; }
  save() { this.stack.push({ ...this.state }); }
  restore() { this.state = this.stack.pop() ?? this.state; }
  reset() { this.stack.length = 0; this.state = StatefulContext.defaults(); }
  measureText(text: string) {
    this.measured++;
    const advance = this.state.fontKerning === "none" ? 6 : 5;
    return { width: Array.from(text).length * advance, actualBoundingBoxAscent: 7, actualBoundingBoxDescent: 0 } as TextMetrics;
  }
}

describe("textLayout cache and the context's settings", () => {
  const node = { text: "settings", fontSize: 10 };
  const asText = (ctx: StatefulContext) => ctx as unknown as TextContext;

  it.each([
    ["direction", "rtl"],
    ["fontKerning", "none"],
    ["fontStretch", "condensed"],
    ["fontVariantCaps", "small-caps"],
    ["textRendering", "optimizeLegibility"],
    ["lang", "zh"],
  ])("misses the cache after %s changes to %s, and hits again once it is back", (field, value) => {
    clearTextLayoutCache();
    const ctx = new StatefulContext();
    const first = textLayout(asText(ctx), node);
    const settings = ctx as unknown as Record<string, string>;
    const before = String(settings[field]);
    settings[field] = value;
    expect(settings[field]).toBe(value);
    const measured = ctx.measured;
    const changed = textLayout(asText(ctx), node);
    expect(changed).not.toBe(first);
    expect(ctx.measured).toBeGreaterThan(measured);
    settings[field] = before;
    expect(textLayout(asText(ctx), node)).toBe(first);
  });

  it("measures with the kerning in force, not the kerning a layout was cached under", () => {
    clearTextLayoutCache();
    const ctx = new StatefulContext();
    expect(textLayout(asText(ctx), node).widths).toEqual([40]);
    ctx.fontKerning = "none";
    expect(textLayout(asText(ctx), node).widths).toEqual([48]);
    ctx.fontKerning = "sideways"; // not a kerning value: the context keeps "none"
    expect(textLayout(asText(ctx), node).widths).toEqual([48]);
  });

  it.each([
    ["restore returns to the saved kerning", (ctx: StatefulContext) => { ctx.save(); ctx.fontKerning = "none"; ctx.restore(); }, 40],
    ["nested saves restore one level", (ctx: StatefulContext) => { ctx.save(); ctx.fontKerning = "none"; ctx.save(); ctx.fontKerning = "normal"; ctx.restore(); }, 48],
    ["reset returns to the defaults", (ctx: StatefulContext) => { ctx.fontKerning = "none"; ctx.save(); ctx.reset(); }, 40],
    ["an extra restore does nothing", (ctx: StatefulContext) => { ctx.fontKerning = "none"; ctx.restore(); }, 48],
  ])("follows the state stack: %s", (_, change, width) => {
    clearTextLayoutCache();
    const ctx = new StatefulContext();
    textLayout(asText(ctx), node);
    change(ctx);
    expect(textLayout(asText(ctx), node).widths).toEqual([width]);
  });

  it("follows a restore of a state saved before the context was first laid out on", () => {
    clearTextLayoutCache();
    const ctx = new StatefulContext();
    ctx.save();
    ctx.fontKerning = "none";
    expect(textLayout(asText(ctx), node).widths).toEqual([48]);
    ctx.restore();
    expect(textLayout(asText(ctx), node).widths).toEqual([40]);
  });

  it("reads no property of the context on a cache hit", () => {
    clearTextLayoutCache();
    const reads: PropertyKey[] = [];
    const ctx = new Proxy(new StatefulContext(), {
      get(target, field, receiver) {
        reads.push(field);
        return Reflect.get(target, field, receiver);
      },
    });
    const first = textLayout(asText(ctx), node);
    reads.length = 0;
    expect(textLayout(asText(ctx), { ...node })).toBe(first);
    expect(reads).toEqual([]);
  });
});

describe("measureTextBox", () => {
  it.each([
    ["grows with the widest line", { text: "abcd\nab", fontSize: 10 }, { width: 20, height: 25 }],
    ["is at least the box width", { text: "ab", fontSize: 10, boxWidth: 50 }, { width: 50, height: 13 }],
    ["adds the outline width when an outline colour is set", { text: "ab", fontSize: 10, stroke: "#000", strokeWidth: 4 }, { width: 14, height: 13 }],
    ["ignores the outline width without a colour", { text: "ab", fontSize: 10, strokeWidth: 4 }, { width: 10, height: 13 }],
    ["turns vertical lines into columns", { text: "abc\nd", fontSize: 10, direction: "vertical", letterSpacing: 2, stroke: "#000", strokeWidth: 1 }, { width: 26, height: 37 }],
    ["keeps the stored size of a text on a local path", { text: "abc", fontSize: 10, width: 300, height: 90, textPath: { coordinateSpace: "local" } }, { width: 300, height: 90 }],
  ])("%s", (_label, node, size) => {
    expect(measureTextBox(fixedAdvanceContext(), node)).toEqual(size);
  });

  it("keeps the stored size only while cached outlines match the text", () => {
    const node = { text: "abc", fontSize: 10, width: 300, height: 90 };
    const figmaText = { path: "M0 0L1 1Z", width: 30, height: 12, signature: textPropertySignature(node) };
    expect(measureTextBox(fixedAdvanceContext(), { ...node, figmaText })).toEqual({ width: 300, height: 90 });
    expect(measureTextBox(fixedAdvanceContext(), { ...node, text: "abcd", figmaText })).toEqual({ width: 20, height: 13 });
  });
});

describe("decodePsdTextPixels", () => {
  const node = { text: "a", fontSize: 10 };
  const signature = textPropertySignature(node);
  const data = btoa(String.fromCharCode(0, 128, 255, 64, 32, 16));
  it.each([
    ["a matching record of width × height bytes", { width: 3, height: 2, data, signature }, 6],
    ["a decoded length other than width × height", { width: 4, height: 2, data, signature }, null],
    ["a stale signature", { width: 3, height: 2, data, signature: "old" }, null],
    ["sides that are not whole numbers", { width: 1.5, height: 4, data, signature }, null],
    ["more than 4,194,304 pixels", { width: 8192, height: 1024, data, signature }, null],
    ["text that is not base64", { width: 3, height: 2, data: "%%%", signature }, null],
  ])("%s", (_label, record, length) => {
    expect(decodePsdTextPixels({ ...node, psdTextPixels: record })?.coverage.length ?? null).toBe(length);
  });
});

describe("estimateTextSize", () => {
  it.each([
    ["Latin characters count 0.55 of the size", "abcd", 20, 0, {}, { width: 44, height: 25, lineCount: 1 }],
    ["CJK characters count the whole size", "中文", 20, 0, {}, { width: 40, height: 25, lineCount: 1 }],
    ["a box width wraps by the width it needs", "abcdefghij", 20, 50, {}, { width: 110, height: 75, lineCount: 3 }],
    ["letter spacing and line height count", "ab\nc", 10, 0, { letterSpacing: 2, lineHeight: 2 }, { width: 15, height: 40, lineCount: 2 }],
  ])("%s", (_label, text, size, box, options, expected) => {
    expect(estimateTextSize(text, size, box, options)).toEqual({ ...expected, fallback: true, source: "character-heuristic" });
  });

  it("answers from a drawing context through the one layout", () => {
    const estimate = estimateTextSize("aaaa bbbb", 10, 25, { metrics: contextTextMetrics(fixedAdvanceContext()) });
    expect(estimate).toEqual({ width: 25, height: 25, fallback: false, source: "host-adapter", lineCount: 2 });
  });

  it("falls back when the adapter has no finite size", () => {
    expect(estimateTextSize("ab", 10, 0, { metrics: () => ({ width: Number.NaN, height: 3 }) }).source).toBe("character-heuristic");
  });
});
