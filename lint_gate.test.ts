import { ESLint } from "eslint";
import { describe, expect, it } from "vitest";

// The lint gate as the test command runs it, on code given as text under the
// path it would have, so no file that breaks the rules is kept in the tree.
const eslint = new ESLint({ cwd: import.meta.dirname });

async function problems(filePath: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath });
  return (result?.messages ?? []).map((message) => `${message.ruleId}: ${message.message}`);
}

describe("the layering of src/", () => {
  it.each([
    ["src/canvas/probe.ts", 'import { t } from "../shell/i18n/i18n";', "document model layer (src/canvas/) may not import from the shell layer"],
    ["src/canvas/probe.ts", 'export { x } from "./editor/editor_engine";', "document model layer (src/canvas/) may not import from the editor layer"],
    ["src/canvas/editor/probe.ts", 'import { x } from "../../render/scene/rtree";', "editor layer (src/canvas/editor/) may not import from the render layer"],
    ["src/canvas/editor/probe.ts", 'export const x = import("../../shell/settings/settings_store");', "editor layer (src/canvas/editor/) may not import from the shell layer"],
    ["src/canvas/editor/probe.ts", 'export type Locale = import("../../shell/i18n/i18n").Locale;', "editor layer (src/canvas/editor/) may not import from the shell layer"],
    ["src/render/probe.ts", 'import { x } from "../storage/versions/version_store";', "render layer (src/render/) may not import from the storage layer"],
    ["src/base/log/probe.ts", 'export * from "../../canvas/nodes";', "base layer (src/base/) may not import from the document model layer"],
    ["src/storage/probe.ts", 'import { x } from "../agent/local_engine/engine_client";', "storage layer (src/storage/) may not import from the agent layer"],
    ["src/agent/probe.ts", 'import { x } from "../panels/history/history_panel";', "agent layer (src/agent/) may not import from the panels layer"],
    ["src/formats/probe.ts", 'import { x } from "../canvas/nodes";', "src/formats/ has no place in the layering"],
  ])("refuses %s: %s", async (filePath, code, message) => {
    const found = await problems(filePath, `${code}\n`);
    expect(found).toHaveLength(1);
    expect(found[0]).toContain(message);
  });

  it.each([
    ["src/canvas/editor/probe.ts", 'import { x } from "../nodes";\nimport { y } from "../../base/log/sanitize";'],
    ["src/render/probe.ts", 'import { x } from "../canvas/editor/spatial_index";\nimport { y } from "./scene/rtree";'],
    ["src/agent/probe.ts", 'import { x } from "../render/scene/rtree";\nimport { y } from "../../e2e/support/companion.mjs";'],
    ["src/shell/probe.ts", 'import { x } from "../panels/history/history_panel";\nimport { y } from "../agent/local_engine/engine_client";'],
    ["src/panels/probe.ts", 'import { x } from "../shell/i18n/i18n";\nimport { y } from "react";'],
  ])("lets %s import downward, from its own layer and from outside src/", async (filePath, code) => {
    expect(await problems(filePath, `${code}\nexport const z = [x, y];\n`)).toEqual([]);
  });
});

describe("what the lower layers may not do themselves", () => {
  it.each([
    ["src/render/probe.ts", 'export const x = localStorage.getItem("k");', "no-restricted-globals"],
    ["src/canvas/editor/probe.ts", "export const x = window.localStorage;", "no-restricted-properties"],
    ["src/base/host/probe.ts", "export const x = globalThis.indexedDB;", "no-restricted-properties"],
    ["src/shell/probe.ts", "export const x = WebAssembly.instantiateStreaming;", "no-restricted-properties"],
  ])("%s: %s", async (filePath, code, rule) => {
    const found = await problems(filePath, `${code}\n`);
    expect(found).toHaveLength(1);
    expect(found[0]).toMatch(new RegExp(`^${rule}: `));
  });

  it("leaves storage to the shell and the engine's instantiation to its loader", async () => {
    expect(await problems("src/shell/probe.ts", 'export const x = localStorage.getItem("k");\n')).toEqual([]);
    expect(await problems("src/base/wasm/probe.ts", "export const x = WebAssembly.instantiate;\n")).toEqual([]);
  });
});
