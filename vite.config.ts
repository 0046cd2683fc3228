import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import { bundledFontsPlugin } from "./scripts/fonts/bundled_fonts.mjs";
import { thirdPartyNotices } from "./scripts/notices/third_party_notices.mjs";

const NOTICES_FILE = "THIRD_PARTY_NOTICES.json";

/** The About box's third-party notices, made from the installed packages: served in development, emitted by the build. */
function thirdPartyNoticesFile(): Plugin {
  const root = fileURLToPath(new URL(".", import.meta.url));
  const text = () => `${JSON.stringify(thirdPartyNotices(root), null, 2)}\n`;
  return {
    name: "qel-third-party-notices",
    configureServer(server) {
      server.middlewares.use(`/${NOTICES_FILE}`, (_request, response) => {
        response.setHeader("Content-Type", "application/json");
        response.end(text());
      });
    },
    generateBundle() {
      this.emitFile({ type: "asset", fileName: NOTICES_FILE, source: text() });
    },
  };
}

// The UI is served from the desktop host's embedded asset table and, in browser
// mode, from a local server on 127.0.0.1. Relative asset URLs keep both working.
export default defineConfig({
  base: "/",
  plugins: [thirdPartyNoticesFile(), bundledFontsPlugin(fileURLToPath(new URL(".", import.meta.url)))],
  esbuild: { jsx: "automatic" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
  },
  server: { host: "127.0.0.1", port: 5173, strictPort: true },
  preview: { host: "127.0.0.1", port: 4173, strictPort: true },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "lint_gate.test.ts"],
    environment: "node",
  },
});
