// A full dictionary is the merge of named parts, later parts winning. Each part
// is a module per locale (`rulers-en.ts`, `rulers-zh.ts`); a part that has no
// module yet is simply absent, so new areas drop in as files.

import type { Dictionary } from "../i18n";

/** The order of the merge; "own" is the full dictionary's own entries. */
export const FULL_DICTIONARY_PARTS = [
  "editor-weights",
  "fill-picker",
  "own",
  "scene-editor",
  "presentation",
  "creation-types",
  "codegen",
  "rulers",
  "pen-import",
  "pen",
  "autolayout",
  "variables",
  "comments",
  "styles",
  "constraints",
  "panel",
  "command-palette",
  "find-replace",
  "design-systems",
  "settings-ui",
  "admin",
  "account-avatar",
  "hunyuan3d",
  "local-engine",
  "core",
  "extended",
  "ux",
  "storyboard",
  "game-assets",
  "design-assets",
  "feedback",
  "welcome",
  "onboarding-guide",
  "agent",
  "export",
  "path-operations",
] as const;

export type DictionaryPartModules = Record<string, { default: Dictionary }>;

/** The part a module path such as "./rulers-en.ts" holds, for the given locale. */
export function partOfModulePath(path: string, locale: string): string | null {
  const match = /^\.\/(.+)-([a-z]+)\.ts$/.exec(path);
  return match && match[2] === locale ? (match[1] ?? null) : null;
}

export function mergeFullDictionary(own: Dictionary, modules: DictionaryPartModules, locale: string): Dictionary {
  const byPart = new Map<string, Dictionary>();
  for (const [path, module] of Object.entries(modules)) {
    const part = partOfModulePath(path, locale);
    if (part !== null) byPart.set(part, module.default);
  }
  const merged: Record<string, string> = {};
  for (const part of FULL_DICTIONARY_PARTS) {
    Object.assign(merged, part === "own" ? own : byPart.get(part));
  }
  return merged;
}
