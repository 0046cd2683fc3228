// The lint gate of the test command: TypeScript and React hooks rules over the
// UI, and the layering of src/ (each layer imports only from the layers below
// it), which `layers/import-direction` checks on resolved paths; the
// JavaScript rules over the Node services, tests and benchmarks.
import { dirname, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const REPO_ROOT = dirname(fileURLToPath(import.meta.url));

/**
 * The layers of src/, lowest first, with what each may import. The first
 * folder that holds a file decides its layer, so `src/canvas/editor/` is
 * listed before `src/canvas/`.
 */
const LAYERS = [
  { name: "base", folder: "src/base/", uses: [] },
  { name: "editor", folder: "src/canvas/editor/", uses: ["base", "document model"] },
  { name: "document model", folder: "src/canvas/", uses: ["base"] },
  { name: "render", folder: "src/render/", uses: ["base", "document model", "editor"] },
  { name: "storage", folder: "src/storage/", uses: ["base", "document model", "editor", "render"] },
  { name: "agent", folder: "src/agent/", uses: ["base", "document model", "editor", "render"] },
  { name: "shell", folder: "src/shell/", uses: "all" },
  { name: "panels", folder: "src/panels/", uses: "all" },
  // The entry module beside the folders starts the shell.
  { name: "entry", folder: "src/main.tsx", uses: "all" },
];

/** The layer of a path relative to the repository root; undefined outside src/, null for a src/ folder not in the table. */
function layerOf(path) {
  if (!path.startsWith("src/")) return undefined;
  return LAYERS.find((layer) => path === layer.folder || path.startsWith(layer.folder)) ?? null;
}

function importDirection(context) {
  const file = relative(REPO_ROOT, context.physicalFilename).split("\\").join("/");
  const from = layerOf(file);
  if (from === undefined) return {};
  const check = (node, source) => {
    if (!source || typeof source.value !== "string" || !source.value.startsWith(".")) return;
    const target = relative(REPO_ROOT, resolve(dirname(context.physicalFilename), source.value)).split("\\").join("/");
    if (from === null) {
      context.report({ node: source, messageId: "unplaced", data: { folder: file.split("/").slice(0, 2).join("/") } });
      return;
    }
    const to = layerOf(target);
    if (to === undefined || to === from || from.uses === "all") return;
    if (to === null) {
      context.report({ node: source, messageId: "unplaced", data: { folder: target.split("/").slice(0, 2).join("/") } });
      return;
    }
    if (!from.uses.includes(to.name)) {
      context.report({ node: source, messageId: "upward", data: { from: from.name, fromFolder: from.folder, to: to.name, toFolder: to.folder } });
    }
  };
  return {
    ImportDeclaration: (node) => check(node, node.source),
    ExportNamedDeclaration: (node) => check(node, node.source),
    ExportAllDeclaration: (node) => check(node, node.source),
    ImportExpression: (node) => check(node, node.source),
    // `import("...").Name` in a type.
    TSImportType: (node) => check(node, node.argument?.type === "TSLiteralType" ? node.argument.literal : null),
  };
}

const layersPlugin = {
  rules: {
    "import-direction": {
      meta: {
        type: "problem",
        docs: { description: "Each layer of src/ imports only from the layers below it." },
        schema: [],
        messages: {
          upward: "The {{from}} layer ({{fromFolder}}) may not import from the {{to}} layer ({{toFolder}}): layers import only from the layers below them.",
          unplaced: "{{folder}}/ has no place in the layering: add it to LAYERS in eslint.config.js.",
        },
      },
      create: importDirection,
    },
  },
};

// Settings and storage belong to the shell and the storage layer; the layers
// below them are handed what they need.
const noStorageGlobals = ["localStorage", "sessionStorage", "indexedDB"].map((name) => ({
  name,
  message: "Settings and storage are the shell's and src/storage/'s; take the value from the caller.",
}));
const noStorageProperties = ["window", "globalThis", "self"].flatMap((object) =>
  noStorageGlobals.map(({ name, message }) => ({ object, property: name, message })),
);

// Only the loader in src/base/wasm/ instantiates the engine modules.
const engineOnlyThroughLoader = ["instantiate", "instantiateStreaming", "compile", "compileStreaming", "Module", "Instance"].map((property) => ({
  object: "WebAssembly",
  property,
  message: "The engine is reached only through its loader (src/base/wasm/engine_loader.ts).",
}));

export default tseslint.config(
  { ignores: ["build/", "build-*/", "dist/", "public/", "node_modules/", "engine/", "host/"] },
  {
    files: ["**/*.{js,mjs}"],
    extends: [js.configs.recommended],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    // Functions these run inside the page under test use the browser's globals.
    files: ["e2e/**/*.mjs", "bench/**/*.mjs"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: ["**/*.{ts,tsx,mts}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: { globals: { ...globals.node } },
    rules: {
      // A path reference brings in the declaration of a package that ships no types (bench/scene/rbush.d.ts).
      "@typescript-eslint/triple-slash-reference": ["error", { path: "always" }],
    },
  },
  {
    // Unused names fail the type check of these already (noUnusedLocals, noUnusedParameters).
    files: ["src/**/*.{ts,tsx}", "vite.config.ts", "lint_gate.test.ts"],
    rules: { "@typescript-eslint/no-unused-vars": "off" },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks, layers: layersPlugin },
    languageOptions: { globals: { ...globals.browser } },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "layers/import-direction": "error",
      "no-restricted-properties": ["error", ...engineOnlyThroughLoader],
    },
  },
  {
    files: ["src/base/**", "src/canvas/**", "src/render/**"],
    rules: {
      "no-restricted-globals": ["error", ...noStorageGlobals],
      "no-restricted-properties": ["error", ...engineOnlyThroughLoader, ...noStorageProperties],
    },
  },
  {
    files: ["src/base/wasm/**"],
    rules: { "no-restricted-properties": ["error", ...noStorageProperties] },
  },
  {
    files: ["src/**/*.test.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
  },
);
