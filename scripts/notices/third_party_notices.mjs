// The third-party notices the About box shows: the native libraries the host
// links (kept by hand in native_components.json) and every npm package the
// application runs — the production dependencies and all they pull in, as
// package-lock.json installs them — with each package's licence text read
// from its installed copy. Generated at build time, so a dependency added to
// package.json is never missing from the notices.

import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

/**
 * @typedef {{ name: string, version: string, license: string, licenseText?: string }} NoticeComponent
 * @typedef {{ components: NoticeComponent[] }} Notices
 */

const LICENCE_FILE = /^(licen[cs]e|copying)([.-].*)?$/i;

/**
 * @param {unknown} value
 * @returns {string}
 */
function licenceOf(value) {
  if (typeof value === "string" && value !== "") return value;
  // Older packages describe their licence as { type } or a list of those.
  if (Array.isArray(value)) return value.map(licenceOf).join(" OR ");
  if (value && typeof value === "object" && "type" in value && typeof value.type === "string") return value.type;
  return "UNKNOWN";
}

/** @param {string} dir */
function licenceText(dir) {
  const file = readdirSync(dir).filter((name) => LICENCE_FILE.test(name)).sort()[0];
  return file === undefined ? undefined : readFileSync(join(dir, file), "utf8").replace(/\r\n/g, "\n").trim();
}

/**
 * The installed npm packages the application runs, one entry per name and
 * version, sorted by name.
 * @param {string} root the repository root (holding package-lock.json and node_modules)
 * @returns {NoticeComponent[]}
 */
export function npmComponents(root) {
  const lock = JSON.parse(readFileSync(join(root, "package-lock.json"), "utf8"));
  /** @type {Map<string, NoticeComponent>} */
  const byKey = new Map();
  for (const [path, entry] of Object.entries(lock.packages ?? {})) {
    // "" is the application itself; dev-only packages are not shipped.
    if (path === "" || entry.dev === true || entry.devOptional === true || !path.startsWith("node_modules/")) continue;
    const dir = join(root, path);
    let manifest;
    try {
      manifest = JSON.parse(readFileSync(join(dir, "package.json"), "utf8"));
    } catch {
      // An optional package for another platform is not installed here.
      if (entry.optional === true) continue;
      throw new Error(`${path} is in package-lock.json but not installed: run npm ci`);
    }
    const key = `${manifest.name}@${manifest.version}`;
    if (byKey.has(key)) continue;
    const text = licenceText(dir);
    byKey.set(key, { name: manifest.name, version: manifest.version, license: licenceOf(manifest.license ?? manifest.licenses), ...(text ? { licenseText: text } : {}) });
  }
  return [...byKey.values()].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : a.version < b.version ? -1 : 1));
}

/**
 * The whole notices document: npm packages first, then the native libraries.
 * @param {string} root
 * @returns {Notices}
 */
export function thirdPartyNotices(root) {
  const native = JSON.parse(readFileSync(new URL("./native_components.json", import.meta.url), "utf8"));
  return { components: [...npmComponents(root), ...native.components] };
}
