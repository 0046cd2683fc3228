// The built-in font families, shipped with the application: each family's
// WOFF2 faces (split by Unicode range, as its package publishes them) and
// its OFL licence are copied from the installed npm packages to "/fonts/" at
// UI build time, with "/fonts/faces.json" listing every face for the page to
// declare, and "/fonts/interface-cjk.css" (linked from the page's head)
// giving the interface a CJK face from its first paint. Nothing is
// fetched at run time.

import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";

/**
 * Slug → npm package. Variable packages give every weight in one face per
 * range; the others publish one face per weight and style.
 * Intel One Mono also serves as the monospace of the interface.
 */
export const BUNDLED_FONT_PACKAGES = {
  inter: "@fontsource-variable/inter",
  roboto: "@fontsource-variable/roboto",
  montserrat: "@fontsource-variable/montserrat",
  poppins: "@fontsource/poppins",
  "open-sans": "@fontsource-variable/open-sans",
  lato: "@fontsource/lato",
  oswald: "@fontsource-variable/oswald",
  raleway: "@fontsource-variable/raleway",
  "noto-sans-sc": "@fontsource-variable/noto-sans-sc",
  "ma-shan-zheng": "@fontsource/ma-shan-zheng",
  "zcool-xiaowei": "@fontsource/zcool-xiaowei",
  "playfair-display": "@fontsource-variable/playfair-display",
  bitter: "@fontsource-variable/bitter",
  "archivo-black": "@fontsource/archivo-black",
  caveat: "@fontsource-variable/caveat",
  "zcool-kuaile": "@fontsource/zcool-kuaile",
  "intel-one-mono": "@fontsource/intel-one-mono",
};

export const FACES_FILE = "fonts/faces.json";
export const INTERFACE_CJK_FILE = "fonts/interface-cjk.css";
/** The interface's CJK family, made from the bundled Noto Sans SC. */
export const INTERFACE_CJK_FAMILY = "QEL Interface CJK";
const INTERFACE_CJK_SOURCE = "Noto Sans SC";

/**
 * The face style sheets of a package: the weight axis of a variable family, else one sheet per weight and style.
 * @param {string} dir
 */
function faceSheets(dir) {
  const names = readdirSync(dir);
  const variable = names.filter((name) => name === "wght.css" || name === "wght-italic.css");
  return variable.length > 0 ? variable : names.filter((name) => /^[1-9]00(-italic)?\.css$/.test(name)).sort();
}

/** @type {(block: string, name: string) => string | undefined} */
const property = (block, name) => new RegExp(`${name}\\s*:\\s*([^;]+);`).exec(block)?.[1]?.trim();

/**
 * @typedef {{ src: string, style: string, weight: string, unicodeRange?: string }} BundledFace
 * @typedef {{ slug: string, family: string, faces: BundledFace[] }} BundledFamily
 * @typedef {{ families: BundledFamily[], files: Map<string, string> }} BundledFonts
 */

/**
 * Reads the installed packages: every family with its faces (sources as
 * "/fonts/<slug>/<file>"), and the files to ship, output path → source path.
 * @param {string} root the repository root
 * @returns {BundledFonts}
 */
export function collectBundledFonts(root) {
  /** @type {BundledFamily[]} */
  const families = [];
  /** @type {Map<string, string>} */
  const files = new Map();
  for (const [slug, pkg] of Object.entries(BUNDLED_FONT_PACKAGES)) {
    const dir = join(root, "node_modules", pkg);
    if (!existsSync(dir)) throw new Error(`${pkg} is not installed: run npm ci`);
    const family = JSON.parse(readFileSync(join(dir, "metadata.json"), "utf8")).family;
    /** @type {BundledFace[]} */
    const faces = [];
    for (const sheet of faceSheets(dir)) {
      const css = readFileSync(join(dir, sheet), "utf8");
      for (const block of css.match(/@font-face\s*{[^}]*}/g) ?? []) {
        const file = /url\(\.\/files\/([^)]+\.woff2)\)/.exec(block)?.[1];
        if (!file) continue;
        const unicodeRange = property(block, "unicode-range");
        faces.push({
          src: `/fonts/${slug}/${file}`,
          style: property(block, "font-style") ?? "normal",
          weight: property(block, "font-weight") ?? "400",
          ...(unicodeRange ? { unicodeRange } : {}),
        });
        files.set(`fonts/${slug}/${file}`, join(dir, "files", file));
      }
    }
    if (faces.length === 0) throw new Error(`${pkg} has no WOFF2 faces`);
    files.set(`fonts/${slug}/OFL.txt`, join(dir, "LICENSE"));
    families.push({ slug, family, faces });
  }
  return { families, files };
}

/**
 * The face list the page reads.
 * @param {BundledFonts} fonts
 */
export function facesJson(fonts) {
  return `${JSON.stringify({ families: fonts.families })}\n`;
}

/** @type {Record<string, string>} */
const CONTENT_TYPES = { ".woff2": "font/woff2", ".txt": "text/plain; charset=utf-8", ".json": "application/json", ".css": "text/css; charset=utf-8" };

/** Han, kana, bopomofo, CJK symbols and punctuation, and full-width forms. */
const CJK_RANGES = [
  [0x2e80, 0x2fdf], [0x3000, 0x312f], [0x31a0, 0x4dbf], [0x4e00, 0x9fff],
  [0xf900, 0xfaff], [0xfe30, 0xfe4f], [0xff00, 0xffef], [0x20000, 0x2fa1f],
];

/**
 * The CJK part of a CSS unicode-range ("U+4e00-4e05,U+4e07"), or "" when it has none.
 * @param {string} range
 */
export function cjkPartOfRange(range) {
  /** @type {string[]} */
  const out = [];
  for (const entry of range.split(",")) {
    const match = /^\s*U\+([0-9a-f]+)(?:-([0-9a-f]+))?\s*$/i.exec(entry);
    if (!match?.[1]) continue;
    const from = Number.parseInt(match[1], 16);
    const to = match[2] ? Number.parseInt(match[2], 16) : from;
    for (const [low, high] of CJK_RANGES) {
      const a = Math.max(from, /** @type {number} */ (low));
      const b = Math.min(to, /** @type {number} */ (high));
      if (a <= b) out.push(a === b ? `U+${a.toString(16)}` : `U+${a.toString(16)}-${b.toString(16)}`);
    }
  }
  return out.join(",");
}

/**
 * The style sheet that gives the interface its CJK face from the first paint
 * (the start-up splash has Chinese text too): the bundled Noto Sans SC under a
 * family of its own, cut to the CJK ranges. It stands first in the
 * interface's font stack, so Latin text keeps the system face and every CJK
 * character meets a face that loads (a family reached only after the system
 * face had no glyph was not redrawn once it arrived).
 * @param {BundledFonts} fonts
 */
export function interfaceCjkCss(fonts) {
  const family = fonts.families.find((f) => f.family === INTERFACE_CJK_SOURCE);
  if (!family) throw new Error(`${INTERFACE_CJK_SOURCE} is not among the bundled fonts`);
  const rules = [];
  for (const face of family.faces) {
    const range = cjkPartOfRange(face.unicodeRange ?? "U+0-10ffff");
    if (range === "") continue;
    rules.push(`@font-face{font-family:"${INTERFACE_CJK_FAMILY}";font-style:${face.style};font-weight:${face.weight};font-display:swap;src:url(${face.src}) format("woff2");unicode-range:${range}}`);
  }
  // The splash's reload hint is styled before the interface's own style sheet.
  rules.push(`.boot-splash-hint{font-family:"${INTERFACE_CJK_FAMILY}",system-ui,sans-serif}`);
  return `${rules.join("\n")}\n`;
}

/** @type {Record<string, ((fonts: BundledFonts) => string) | undefined>} */
const GENERATED = { [FACES_FILE]: facesJson, [INTERFACE_CJK_FILE]: interfaceCjkCss };

/**
 * A Vite plugin: the development server answers "/fonts/…" from the
 * packages, and the build writes the same files into dist/fonts/.
 * @param {string} root the repository root
 * @returns {import("vite").Plugin}
 */
export function bundledFontsPlugin(root) {
  /** @type {BundledFonts | undefined} */
  let fonts;
  const load = () => (fonts ??= collectBundledFonts(root));
  return {
    name: "qel-bundled-fonts",
    configureServer(server) {
      server.middlewares.use("/fonts/", (request, response, next) => {
        const path = `fonts/${decodeURIComponent((request.url ?? "").split("?")[0] ?? "").replace(/^\/+/, "")}`;
        const generate = GENERATED[path];
        const source = generate ? null : load().files.get(path);
        if (!generate && !source) return next();
        response.setHeader("Content-Type", CONTENT_TYPES[path.slice(path.lastIndexOf("."))] ?? "application/octet-stream");
        response.end(source ? readFileSync(source) : generate?.(load()));
      });
    },
    transformIndexHtml: {
      order: "post",
      handler: () => [{ tag: "link", attrs: { rel: "stylesheet", href: `/${INTERFACE_CJK_FILE}` }, injectTo: "head" }],
    },
    generateBundle() {
      const all = load();
      for (const [fileName, source] of all.files) this.emitFile({ type: "asset", fileName, source: readFileSync(source) });
      for (const [fileName, generate] of Object.entries(GENERATED)) if (generate) this.emitFile({ type: "asset", fileName, source: generate(all) });
    },
  };
}
