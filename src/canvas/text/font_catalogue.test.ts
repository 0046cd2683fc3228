import { describe, expect, it } from "vitest";

import { BUNDLED_FONT_PACKAGES, cjkPartOfRange } from "../../../scripts/fonts/bundled_fonts.mjs";
import { BUNDLED_FONTS, bundledFamilyOf, fontStackNames, fontWeightSpec, googleFontUrl } from "./font_catalogue";

describe("bundledFamilyOf", () => {
  it.each([
    ["the Inter stack", "'Inter', system-ui, sans-serif", "Inter"],
    ["a name inside a longer name is not that family", "'Roboto Mono', monospace", "Roboto Mono"],
    ["an unquoted built-in name in any case", "system-ui, open sans, sans-serif", "Open Sans"],
    ["double quotes and extra spaces", '"Noto  Sans SC" , sans-serif', "Noto Sans SC"],
    ["the first quoted name that is not built in", "'Helvetica Neue', Arial, sans-serif", "Helvetica Neue"],
    ["a built-in family later in the stack before an unknown quoted one", "'Brand Sans', 'Lato', sans-serif", "Lato"],
    ["the first built-in name in stack order", "'Caveat', 'Inter'", "Caveat"],
    ["system families only", "system-ui, sans-serif", undefined],
    ["a quoted system name", "'system-ui', serif", undefined],
    ["a quoted sans-serif", "'Sans-Serif'", undefined],
    ["the default stack", "system-ui, -apple-system, 'Segoe UI', sans-serif", "Segoe UI"],
    ["no stack", 12, undefined],
  ])("%s", (_label, stack, family) => {
    expect(bundledFamilyOf(stack)).toBe(family);
  });

  it("finds every built-in family from its own stack", () => {
    for (const font of BUNDLED_FONTS) expect(bundledFamilyOf(font.stack)).toBe(font.family);
  });
});

describe("fontStackNames", () => {
  it("splits at commas outside quotes", () => {
    expect(fontStackNames(`'A, B', "C" , d e,,`)).toEqual([
      { name: "A, B", quoted: true },
      { name: "C", quoted: true },
      { name: "d e", quoted: false },
    ]);
  });
});

describe("weights and addresses", () => {
  it.each([
    ["Inter", ":wght@100..900"],
    ["poppins", ":wght@100;200;300;400;500;600;700;800;900"],
    ["Open Sans", ":wght@300..800"],
    ["Archivo Black", ""],
    ["Helvetica", ""],
  ])("%s asks for %j", (family, weightSpec) => {
    expect(fontWeightSpec(family)).toBe(weightSpec);
  });

  it("writes the service address with the encoded family and the weights", () => {
    expect(googleFontUrl("Noto Sans SC", ":wght@100..900", "https://fonts.example")).toBe("https://fonts.example/css2?family=Noto%20Sans%20SC:wght@100..900&display=swap");
    expect(googleFontUrl("A&B", "", "https://fonts.example")).toBe("https://fonts.example/css2?family=A%26B&display=swap");
  });
});

describe("shipped files", () => {
  it("has a package for every built-in family, in the same order", () => {
    expect(Object.keys(BUNDLED_FONT_PACKAGES)).toEqual(BUNDLED_FONTS.map((font) => font.slug));
  });
});

describe("cjkPartOfRange", () => {
  it.each([
    ["Latin only", "U+0000-00FF,U+0131", ""],
    ["a range across the start of the CJK symbols", "U+2ff0-3005", "U+3000-3005"],
    ["single Han characters", "u+4e00,U+4E8C", "U+4e00,U+4e8c"],
    ["full-width forms cut at their end", "U+ff01-ffff", "U+ff01-ffef"],
    ["a range spanning several blocks", "U+3100-4e10", "U+3100-312f,U+31a0-4dbf,U+4e00-4e10"],
    ["supplementary Han", "U+20000-20010,U+1f600", "U+20000-20010"],
    ["entries that are not ranges", "U+zz,, banana", ""],
  ])("%s", (_label, range, cjk) => {
    expect(cjkPartOfRange(range)).toBe(cjk);
  });
});
