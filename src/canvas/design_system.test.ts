import { describe, expect, it } from "vitest";
import { deserialiseDocument } from "./document_io";
import { validateDesignSystem } from "./design_system";

function sound(): Record<string, unknown> {
  const role = { fontSize: 16, lineHeight: 24, fontWeight: 400, letterSpacing: 0 };
  const colours = { primary: "#1a73e8", onPrimary: "#fff", secondary: "#333333", onSecondary: "#ffffff", tertiary: "#004d40", onTertiary: "#ffffff", neutral: "#888888",
    surface: "#ffffff", surfaceVariant: "#eeeeee", onSurface: "#111111", onSurfaceVariant: "#222222", outline: "#999999", error: "#b00020", onError: "#ffffff", background: "#ffffff" };
  return {
    version: 1, id: " brand ", name: "Brand", colorMode: "light", colors: colours,
    typography: { fontHeadline: "Inter", fontBody: "Inter", fontLabel: "Inter", scale: Object.fromEntries(["displayLg", "headlineLg", "headlineMd", "titleMd", "bodyLg", "bodyMd", "labelLg", "labelSm"].map((r) => [r, role])) },
    spacing: { unit: 8, scale: [16, 4, 8, 8] },
    roundness: { none: 0, sm: 4, md: 8, lg: 12, full: 9999 },
    elevation: { sm: "0 1px 2px rgba(0,0,0,0.18)", md: "none" },
    components: { button: { radius: 8, paddingX: 16, paddingY: 8, fontRole: "labelLg" }, card: { radius: 12, padding: 16, elevation: "sm" }, input: { radius: 6, height: 40, border: 1 }, chip: { radius: 999 } },
  };
}

describe("the design-system record", () => {
  it("cleans a sound record: trimmed names, upper-case six-digit colours, sorted unique spacing", () => {
    const check = validateDesignSystem(sound());
    expect(check.errors).toEqual([]);
    expect(check.value).toMatchObject({ id: "brand", colors: { primary: "#1A73E8", onPrimary: "#FFFFFF" }, spacing: { unit: 8, scale: [4, 8, 16] }, designMd: "" });
  });

  it.each<[string, (r: Record<string, unknown>) => void, string]>([
    ["a wrong version", (r) => (r.version = 2), "version: expected 1"],
    ["a colour that is not hex", (r) => ((r.colors as Record<string, unknown>).primary = "red"), "colors.primary: expected #rgb or #rrggbb"],
    ["a font size out of range", (r) => (((r.typography as { scale: Record<string, Record<string, unknown>> }).scale.bodyMd!).fontSize = 500), "typography.scale.bodyMd.fontSize: expected number 8..200"],
    ["a spacing unit of 5", (r) => ((r.spacing as Record<string, unknown>).unit = 5), "spacing.unit: expected 4 or 8"],
    ["a shadow that is not CSS", (r) => ((r.elevation as Record<string, unknown>).sm = "url(x)"), "elevation.sm: expected CSS box-shadow"],
    ["a button font role that does not exist", (r) => (((r.components as Record<string, Record<string, unknown>>).button!).fontRole = "huge"), "components.button.fontRole: expected typography scale role"],
  ])("refuses %s, naming the field", (_name, spoil, error) => {
    const record = structuredClone(sound());
    spoil(record);
    const check = validateDesignSystem(record);
    expect(check.ok).toBe(false);
    expect(check.errors).toContain(error);
  });

  it("warns about low contrast without refusing", () => {
    const record = sound();
    (record.colors as Record<string, unknown>).onPrimary = "#1a73e9";
    const check = validateDesignSystem(record);
    expect(check.ok).toBe(true);
    expect(check.warnings[0]).toMatch(/^colors\.onPrimary\/primary: contrast 1\.00:1 is below WCAG AA 4\.5:1$/);
  });

  it("is kept by loading only when valid", () => {
    const page = (designSystem: unknown) => ({ version: 2, width: 10, height: 10, nodes: [], designSystem });
    expect(deserialiseDocument(page(sound()), { warn: () => {} })!.designSystem).toMatchObject({ id: "brand" });
    expect(deserialiseDocument(page({ ...sound(), colorMode: "sepia" }), { warn: () => {} })!.designSystem).toBeUndefined();
  });
});
