import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import exportEn from "../../shell/i18n/dictionaries/export-en";
import exportZh from "../../shell/i18n/dictionaries/export-zh";
import { EXPORT_ERROR_CODES } from "../../render/export/export_errors";
import { FORMATS } from "../../render/export/export_formats";

// Every text the export dialog shows exists in both languages: the keys it
// names in its source, each format's label and each error code's message.

const source = readFileSync(new URL("./export_dialog.tsx", import.meta.url), "utf8");
const keysInSource = [...new Set([...source.matchAll(/t\("([a-zA-Z.]+)"/g)].map((m) => m[1]!))];

describe("export dialog texts", () => {
  it.each([
    ["English", exportEn],
    ["Chinese", exportZh],
  ])("%s has every key the dialog uses, every format label and every error", (_label, dictionary) => {
    const wanted = [...keysInSource, ...FORMATS.map((f) => f.labelKey), ...EXPORT_ERROR_CODES.map((c) => `editor.exportError.${c}`), "editor.exportError.unknown"];
    expect(keysInSource.length).toBeGreaterThan(15);
    expect(wanted.filter((key) => typeof dictionary[key] !== "string" || dictionary[key] === "")).toEqual([]);
  });

  it("both languages keep the same placeholders", () => {
    const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
    for (const key of Object.keys(exportEn)) expect(placeholders(exportZh[key] ?? ""), key).toEqual(placeholders(exportEn[key]!));
  });
});
