// One kill -9 trial of saving in the real host under Xvfb, shared by the
// reliability run (bench/storage/kill_trials.mjs, 100 trials) and the host
// e2e (a few): on a fresh profile the page makes a design holding a big
// picture, saves it (the old bytes), adds a layer and saves again (the
// measured save); at a given fraction of that save the host's process group
// gets SIGKILL. A second launch checks that the file decodes and holds the
// old bytes (same SHA-256) or the new ones (the added layer), saves once
// more, and lists temporary files of the dead process left in the folder.

import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chooseCompanionPorts, makeUserDirs } from "./host.mjs";
import { untilInPage, waitForApp } from "./page_scripts.mjs";
import { hostExecutable } from "./paths.mjs";
import { importTypeScript } from "../../bench/support/typescript_module.mjs";

const { parseQelFile } = await importTypeScript("src/storage/project_file/qel_container.ts");

/** The longest a launch may take to reach its next step before the trial counts as failed. */
const LAUNCH_BOUND_MS = 120_000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

/** A page script: `body` runs once the application is up; `mark(name, text)` writes a marker file the runner watches. */
function pageScript(work, body) {
  return `
    ${waitForApp}
    ${untilInPage}
    const mark = (name, text = "") => window.__QEL_HOST__.invoke("write_file_text", { filePath: ${JSON.stringify(work)} + "/" + name, content: String(text) });
    const files = () => window.qelProjectFilesAutomation;
    try {
      ${body}
    } catch (error) {
      await mark("failed", error && error.stack || String(error));
    }
    await new Promise(() => {});
  `;
}

/** Starts the host in a process group of its own; `kill()` sends SIGKILL to the whole group. */
function launch(display, userDirs, work, script) {
  const scriptPath = join(work, `script-${Date.now()}.js`);
  writeFileSync(scriptPath, script);
  return chooseCompanionPorts().then((ports) => {
    const env = {
      ...process.env,
      ...userDirs.env,
      DISPLAY: display,
      NO_AT_BRIDGE: "1",
      QEL_LOCAL_ENGINE_PORT: String(ports.engine),
      QEL_CLI_BRIDGE_PORT: String(ports.cliBridge),
      QEL_HOST_AUTOMATION_SCRIPT: scriptPath,
      QEL_HOST_AUTOMATION_RESULT: join(work, "result.json"),
      QEL_HOST_AUTOMATION_GRANTS: work,
    };
    delete env.WAYLAND_DISPLAY;
    for (const [key, value] of Object.entries(env)) if (value === undefined) delete env[key];
    const child = spawn(hostExecutable, [], { cwd: work, env, stdio: "ignore", detached: true });
    const exited = new Promise((resolve) => child.on("exit", resolve));
    return {
      kill: async () => {
        try {
          process.kill(-child.pid, "SIGKILL");
        } catch {
          // already gone
        }
        await exited;
      },
    };
  });
}

async function waitForMarker(work, names, timeoutMs = LAUNCH_BOUND_MS) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    for (const name of names) if (existsSync(join(work, name))) return name;
    if (existsSync(join(work, "failed"))) throw new Error(`the page failed: ${readFileSync(join(work, "failed"), "utf8")}`);
    if (Date.now() > deadline) throw new Error(`no ${names.join(" or ")} within ${timeoutMs} ms`);
    await sleep(20);
  }
}

const marker = (work, name) => readFileSync(join(work, name), "utf8");

/** The page's part of the first launch: a design with a big picture, saved, then one more layer and the measured save. */
function firstLaunchBody(target, name, pictureMb) {
  const save = target === "path" ? `files().saveToPath(${JSON.stringify(name)})` : `files().saveToWorkspace(${JSON.stringify(name)})`;
  return `
    document.querySelector('[data-testid="new-document"]').click();
    await until(() => window.qelAutomation.currentDocument() && files(), 30000);
    const picture = new Uint8Array(${pictureMb} * 1024 * 1024);
    for (let at = 0; at < picture.length; at += 65536) crypto.getRandomValues(picture.subarray(at, at + 65536));
    picture.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    await files().putImage("img-big", picture);
    files().addNodes([{ id: "old-layer", kind: "rect", x: 10, y: 10, width: 100, height: 80, rotation: 0, opacity: 1, locked: false, visible: true, fill: "#3366ff",
      fills: [{ id: "f1", fill: "#3366ff", imageId: "img-big", opacity: 1, visible: true, blendMode: "source-over" }] }]);
    let started = performance.now();
    if (!(await ${save})) throw new Error("the first save failed");
    const firstMs = performance.now() - started;
    const oldSha = ${target === "path" ? `""` : `(await files().inspectWorkspaceFile(${JSON.stringify(name)})).sha256`};
    files().addNodes([{ id: "new-layer", kind: "ellipse", x: 200, y: 10, width: 50, height: 50, rotation: 0, opacity: 1, locked: false, visible: true, fill: "#aa0000" }]);
    await mark("saving", JSON.stringify({ firstMs, oldSha }));
    if (!(await ${save})) throw new Error("the measured save failed");
    await mark("saved");
  `;
}

/** The page's part of the second launch: what the workspace holds, then one more save. */
function secondLaunchBody(target, name) {
  const inspect = target === "path" ? "null" : `await files().inspectWorkspaceFile(${JSON.stringify(name)})`;
  const save = target === "path" ? `files().saveToPath(${JSON.stringify(name)})` : `files().saveToWorkspace(${JSON.stringify(name)})`;
  return `
    const found = ${inspect};
    // The killed design may come back from its crash drafts as an open tab; the next save may write either.
    (document.querySelector('[data-testid="new-document"]') ?? document.querySelector('[data-testid="document-tab-new"]')).click();
    await until(() => window.qelAutomation.currentDocument() && files(), 30000);
    await mark("inspected", JSON.stringify(found));
    if (!(await ${save})) throw new Error("the next save failed");
    await mark("next-saved");
  `;
}

function pathFileState(path, oldSha) {
  if (!existsSync(path)) return { verdict: "missing" };
  const bytes = readFileSync(path);
  const digest = sha256(bytes);
  try {
    const file = parseQelFile(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength));
    const ids = (file.document.pages?.[0]?.sceneDoc?.nodes ?? []).map((n) => n.id);
    if (digest === oldSha) return { verdict: "old" };
    if (ids.includes("new-layer") && ids.includes("old-layer")) return { verdict: "new" };
    return { verdict: `decodes but is neither (layers ${ids.join(",")})` };
  } catch (error) {
    return { verdict: `does not decode: ${error.message}` };
  }
}

/**
 * Runs one trial: `target` "path" or "workspace", the kill at `fraction` of a
 * save's length (0 to 1.2). Resolves with {verdict: "old" | "new" | what went
 * wrong, leftovers: temporary files left after the next save}.
 */
export async function runKillTrial({ display, target, fraction, pictureMb = 60 }) {
  const work = mkdtempSync(join(tmpdir(), "qel-kill-trial-"));
  const userDirs = makeUserDirs();
  const name = target === "path" ? join(work, "Trial.qel") : "Trial.qel";
  try {
    const first = await launch(display, userDirs, work, pageScript(work, firstLaunchBody(target, name, pictureMb)));
    let oldSha;
    try {
      await waitForMarker(work, ["saving"]);
      const saving = JSON.parse(marker(work, "saving"));
      oldSha = target === "path" ? sha256(readFileSync(name)) : saving.oldSha;
      // Inside the measured save, which takes about as long as the first.
      await sleep(fraction * saving.firstMs);
    } finally {
      await first.kill();
    }
    const second = await launch(display, userDirs, work, pageScript(work, secondLaunchBody(target, name)));
    try {
      await waitForMarker(work, ["inspected"]);
      const found = JSON.parse(marker(work, "inspected"));
      const state =
        target === "path"
          ? pathFileState(name, oldSha)
          : "error" in found
            ? { verdict: `does not decode: ${found.error}` }
            : { verdict: found.sha256 === oldSha ? "old" : found.layerIds.includes("new-layer") && found.layerIds.includes("old-layer") ? "new" : "neither" };
      await waitForMarker(work, ["next-saved"]);
      const leftovers = target === "path" ? readdirSync(work).filter((entry) => entry.includes(".qel-tmp-")) : [];
      return { ...state, leftovers };
    } finally {
      await second.kill();
    }
  } catch (error) {
    return { verdict: `trial failed: ${error.message}`, leftovers: [] };
  } finally {
    rmSync(work, { recursive: true, force: true });
    rmSync(userDirs.root, { recursive: true, force: true });
  }
}
