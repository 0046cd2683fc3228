import { describe, expect, it } from "vitest";
import { BUNDLED_FONTS } from "../../canvas/text/font_catalogue";
import { designQualityBlock } from "./design_quality";
import { chooseStyleKit, STYLE_KITS } from "./style_kits";

describe("style kits", () => {
  it("are twenty with distinct ids, full hex palettes, bundled fonts and a rising type scale", () => {
    expect(STYLE_KITS).toHaveLength(20);
    expect(new Set(STYLE_KITS.map((kit) => kit.id)).size).toBe(20);
    const shipped = new Set(BUNDLED_FONTS.map((font) => font.family));
    for (const kit of STYLE_KITS) {
      expect(kit.palette.every((colour) => /^#[0-9a-f]{6}$/.test(colour)), kit.id).toBe(true);
      expect([kit.fonts.display, kit.fonts.body, kit.fonts.mono].filter((family) => !shipped.has(family)), kit.id).toEqual([]);
      expect(kit.typeScale.every((size, i) => i === 0 || size > kit.typeScale[i - 1]!), kit.id).toBe(true);
      expect(kit.keywords.length, kit.id).toBeGreaterThan(3);
    }
  });

  it.each([
    ["a jazz night poster for a live band", null, "jazz-night"],
    ["春节 海报，传统国风", null, "chinese-ink"],
    ["a SaaS landing page with pricing", null, "saas-clean"],
    ["Marathon race poster for the running team", null, "sports-energy"],
    ["something", null, STYLE_KITS[0]!.id],
    ["a jazz night poster", "luxury-noir", "luxury-noir"],
    ["a jazz night poster", "no-such-kit", "jazz-night"],
  ])("%j (kit %s) takes %s", (request, kitId, expected) => {
    expect(chooseStyleKit(request, kitId).id).toBe(expected);
  });
});

describe("the design-quality block", () => {
  const headings = (block: string) => block.split("\n").filter((line) => /^(===|\[)/.test(line)).map((line) => line.replace(/\].*$/, "]"));

  it("gives the chosen kit's tokens and its contract after the first line, in the fixed order", () => {
    const block = designQualityBlock({ request: "jazz night poster", archetype: "poster" });
    const lines = block.split("\n");
    expect(lines[0]).toBe("=== Design quality (follow strictly) ===");
    expect(lines[1]).toMatch(/^Kit contract \(jazz-night\)/);
    expect(lines[2]).toBe("Style kit: Jazz Night — Smoky, warm, late-evening. Use this ONE kit for the ENTIRE design; never mix kits or inject other palettes.");
    expect(headings(block)).toEqual(["=== Design quality (follow strictly) ===", "[Kit tokens]", "[Workflow — tokens first]", "[Visual hierarchy]", "[Anti-AI-smell — an automatic fail]", "[Product shots]", "[Exemplar recipes — follow the nearest one]", "[Scene guide: poster]"]);
    expect(block).toContain("2 families max.");
    expect(block).toContain("Grid: multiples of 4.");
    expect(block).toContain("2. Take colours and fonts straight from the kit tokens");
  });

  it("with the document's contract drops the kit tokens and builds to the contract", () => {
    const contract = JSON.stringify({ designTokens: { colors: { brand: "#123456" } } });
    const block = designQualityBlock({ request: "jazz night poster", archetype: "slide", contract });
    expect(block).not.toContain("[Kit tokens]");
    expect(block).not.toContain("Kit contract");
    expect(block).toContain(contract);
    expect(block).toContain("2. Set colours and fonts directly from the active design system contract on each node.");
    expect(block).toContain("[Scene guide: slide]");
  });
});
