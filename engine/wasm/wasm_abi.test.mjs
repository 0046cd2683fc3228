// The export marks read as the loader and the build need them, and a linked
// module refused when it drifts from them.
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it } from "node:test";

import { checkModule, parseExports, readGroups, typescriptSource } from "./wasm_abi.mjs";

const source = `
namespace {
int helper(int x) { return x; }
} // namespace

extern "C" {

// Returns 0 when the memory is not available.
QEL_WASM_EXPORT void* qel_alloc(std::size_t size) {
    return nullptr;
}

QEL_WASM_EXPORT void qel_free(void* block) {}

QEL_WASM_EXPORT int qel_blur(const std::uint8_t* pixels, std::size_t byte_length,
                             int width, double scale) {
    return 0;
}

QEL_WASM_EXPORT std::uint32_t scene_new() { return 1; }
}
`;

describe("reading the marks", () => {
  it("finds every marked function with its comment, camel-cased parameters and JavaScript types", () => {
    assert.deepEqual(parseExports(source, "memory_exports.cpp"), [
      { name: "qel_alloc", returns: "number", params: [{ name: "size", type: "number" }], comment: ["Returns 0 when the memory is not available."] },
      { name: "qel_free", returns: "void", params: [{ name: "block", type: "number" }], comment: [] },
      {
        name: "qel_blur",
        returns: "number",
        params: [
          { name: "pixels", type: "number" },
          { name: "byteLength", type: "number" },
          { name: "width", type: "number" },
          { name: "scale", type: "number" },
        ],
        comment: [],
      },
      { name: "scene_new", returns: "number", params: [], comment: [] },
    ]);
  });

  for (const [what, declaration, message] of [
    ["a 64-bit integer, which would arrive as BigInt", "QEL_WASM_EXPORT std::int64_t big(int a) {", /std::int64_t/],
    ["a 64-bit parameter", "QEL_WASM_EXPORT int big(std::uint64_t a) {", /std::uint64_t/],
    ["a struct passed by value", "QEL_WASM_EXPORT int boxed(Box box) {", /Box/],
    ["a parameter without a name", "QEL_WASM_EXPORT int unnamed(int) {", /needs a name/],
  ]) {
    it(`refuses ${what}`, () => {
      assert.throws(() => parseExports(declaration, "x_exports.cpp"), message);
    });
  }

  it("refuses a function marked in two groups", () => {
    const dir = mkdtempSync(join(tmpdir(), "wasm-abi-"));
    writeFileSync(join(dir, "a_exports.cpp"), "QEL_WASM_EXPORT int twice() {");
    writeFileSync(join(dir, "b_exports.cpp"), "QEL_WASM_EXPORT int twice() {");
    assert.throws(() => readGroups(dir), /twice is marked QEL_WASM_EXPORT twice/);
  });

  it("writes one name list and one interface per group", () => {
    const text = typescriptSource([{ group: "memory", functions: parseExports(source, "memory_exports.cpp") }]);
    assert.match(text, /export const MEMORY_EXPORTS = \[\n {2}"qel_alloc",\n {2}"qel_free",\n {2}"qel_blur",\n {2}"scene_new",\n\] as const;/);
    assert.match(text, /export interface MemoryExports \{\n {2}\/\*\*\n {3}\* Returns 0 when the memory is not available\.\n {3}\*\/\n {2}qel_alloc\(size: number\): number;/);
    assert.match(text, / {2}qel_free\(block: number\): void;/);
    assert.match(text, / {2}qel_blur\(pixels: number, byteLength: number, width: number, scale: number\): number;/);
  });
});

// A module with one function type `() -> ()`, importing `<module>.<name>` as a
// function and exporting the given functions (all the imported one).
function moduleBytes(importModule, importName, exportNames) {
  const text = (s) => [s.length, ...Buffer.from(s)];
  const section = (id, body) => [id, body.length, ...body];
  const importBody = [1, ...text(importModule), ...text(importName), 0x00, 0x00];
  const exportBody = [exportNames.length, ...exportNames.flatMap((name) => [...text(name), 0x00, 0x00])];
  return new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    ...section(1, [1, 0x60, 0, 0]),
    ...section(2, importBody),
    ...section(7, exportBody),
  ]);
}

describe("checking a linked module", () => {
  const groups = [{ group: "memory", functions: parseExports(source, "memory_exports.cpp") }];

  it("accepts a module exporting every mark and importing only what the loader supplies", () => {
    const bytes = moduleBytes("env", "emscripten_notify_memory_growth", ["qel_alloc", "qel_free", "qel_blur", "scene_new"]);
    assert.deepEqual(checkModule(bytes, groups), []);
  });

  it("names each marked function the module lacks and each import the loader does not supply", () => {
    const bytes = moduleBytes("env", "emscripten_memcpy_big", ["qel_alloc", "qel_blur"]);
    assert.deepEqual(checkModule(bytes, groups), [
      "does not export qel_free",
      "does not export scene_new",
      "imports env.emscripten_memcpy_big, which the loader does not supply",
    ]);
  });
});
