import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { readFileSync } from "node:fs";

export const repoRoot = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
// QEL_HOST_EXECUTABLE runs the tests against a host built in another folder.
export const hostExecutable = process.env.QEL_HOST_EXECUTABLE || join(repoRoot, "build", "qel-dozaze");

export function blurFixture() {
  return JSON.parse(readFileSync(join(repoRoot, "engine/raster/testdata/box_blur_golden.json"), "utf8"));
}

export function geometryFixture() {
  return JSON.parse(readFileSync(join(repoRoot, "engine/geometry/testdata/geometry_golden.json"), "utf8"));
}

export function sceneCases() {
  return JSON.parse(readFileSync(join(repoRoot, "engine/scene/testdata/scene_cases.json"), "utf8"));
}

/** The version constant the page carries, read from its source. */
export function pageVersion() {
  const source = readFileSync(join(repoRoot, "src/shell/app_version.ts"), "utf8");
  const match = /APP_VERSION = "([^"]+)"/.exec(source);
  if (!match) throw new Error("APP_VERSION not found in src/shell/app_version.ts");
  return match[1];
}
