// Saving and reopening a project in the real host under Xvfb: a new design
// with a shape whose fill is a stored picture and a masked picture is saved
// with Ctrl+S through the host's save dialog, then opened from the command
// line by a host on another fresh profile, layers and pixels intact.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { hostExecutable } from "../support/paths.mjs";
import { pollUntil } from "../support/poll.mjs";
import { startXvfb } from "../support/xvfb.mjs";
import { chooseCompanionPorts, makeUserDirs, runHost } from "../support/host.mjs";
import { pressKey, waitForWindow } from "../support/x11.mjs";
import { untilInPage, waitForApp } from "../support/page_scripts.mjs";

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(async () => {
  await xvfb?.stop();
});

/** A profile whose documents folder is $HOME/Documents, so the save dialog proposes a known folder. */
function profile() {
  const userDirs = makeUserDirs();
  mkdirSync(userDirs.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(join(userDirs.env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n');
  return userDirs;
}

/** Page helpers: a one-colour PNG and the centre pixel of a stored asset. */
const pictureHelpers = `
  const png = async (fill, w, h) => {
    const canvas = new OffscreenCanvas(w, h);
    const context = canvas.getContext("2d");
    context.fillStyle = fill;
    context.fillRect(0, 0, w, h);
    return [...new Uint8Array(await (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer())];
  };
  const assetPixel = async (id) => {
    const asset = await window.qelProjectFilesAutomation.assetBytes(id);
    if (!asset) return null;
    const bitmap = await createImageBitmap(new Blob([Uint8Array.from(asset.bytes)], { type: asset.mime }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    return { size: [bitmap.width, bitmap.height], rgba: [...context.getImageData(bitmap.width >> 1, bitmap.height >> 1, 1, 1).data] };
  };
`;

const saveScript = `
  ${waitForApp}
  ${untilInPage}
  ${pictureHelpers}
  document.querySelector('[data-testid="new-document"]').click();
  if (!(await until(() => window.qelAutomation.currentDocument() && window.qelProjectFilesAutomation))) throw new Error("no editor");
  const files = window.qelProjectFilesAutomation;
  await files.putImage("img-fill-green", await png("#00ff00", 6, 4));
  await files.putImage("img-masked", await png("#0000ff", 9, 9));
  await files.putImage("mask-of-picture", await png("#ffffff", 9, 9));
  const base = { rotation: 0, opacity: 1, locked: false, visible: true };
  files.addNodes([
    { ...base, id: "shape-filled", kind: "rect", x: 30, y: 30, width: 160, height: 100, fill: "#cccccc",
      fills: [{ id: "f1", fill: "blob:gone", imageId: "img-fill-green", opacity: 1, visible: true, blendMode: "source-over" }] },
    { ...base, id: "picture", kind: "image", x: 240, y: 40, width: 90, height: 90, imageId: "img-masked", src: null, maskId: "mask-of-picture" },
  ]);
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "s", ctrlKey: true, bubbles: true }));
  const saved = await until(() => files.events.find((e) => e.type === "saved"), 30000);
  // Saved once, the project has its path: the next Ctrl+S writes there without a dialog.
  files.addNodes([{ ...base, id: "added-after-save", kind: "ellipse", x: 400, y: 40, width: 50, height: 50, fill: "#ff00ff" }]);
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "s", ctrlKey: true, bubbles: true }));
  const again = await until(() => files.events.filter((e) => e.type === "saved")[1], 30000);
  return { saved, again, doc: window.qelAutomation.currentDocument() };
`;

const openScript = `
  ${waitForApp}
  ${untilInPage}
  ${pictureHelpers}
  const doc = await until(() => window.qelAutomation.currentDocument()?.nodes.some((n) => n.id === "picture") && window.qelAutomation.currentDocument(), 20000);
  if (!doc) throw new Error("the file named on the command line never opened");
  return {
    doc,
    opened: window.qelProjectFilesAutomation.events,
    fill: await assetPixel("img-fill-green"),
    picture: await assetPixel("img-masked"),
    mask: await assetPixel("mask-of-picture"),
  };
`;

describe("project files in the host", () => {
  test("a design saved through the save dialog opens from the command line on a fresh profile with its layers and pictures", async () => {
    const first = profile();
    const run = runHost({ display: xvfb.display, userDirs: first, script: saveScript });
    await pressKey(xvfb.display, await waitForWindow(xvfb.display, "Save file"), "Return");
    const { value: saved } = await run;
    const path = join(first.root, "Documents/QEL/Projects/Untitled.qel");
    assert.deepEqual(saved.saved, { type: "saved", fileName: "Untitled.qel", filePath: path });
    assert.deepEqual(saved.again, saved.saved, "the second save went to the same file");
    assert.equal(readFileSync(path).subarray(0, 8).toString("latin1"), "QELBIN01");

    const { value: opened } = await runHost({ display: xvfb.display, userDirs: profile(), args: [path], script: openScript });
    assert.deepEqual(opened.opened.map((e) => [e.type, e.fileName, e.filePath]), [["opened", "Untitled.qel", path]]);
    assert.ok(opened.doc.nodes.some((n) => n.id === "added-after-save"), "the second save's layer is in the file");
    const summary = (doc) => doc.nodes.filter((n) => n.id === "shape-filled" || n.id === "picture").map(({ id, kind, x, y, width, height, imageId, maskId, fills }) => ({ id, kind, x, y, width, height, imageId, maskId, fillImage: fills?.[0]?.imageId }));
    assert.deepEqual(summary(opened.doc), summary(saved.doc));
    assert.deepEqual(opened.fill, { size: [6, 4], rgba: [0, 255, 0, 255] });
    assert.deepEqual(opened.picture, { size: [9, 9], rgba: [0, 0, 255, 255] });
    assert.deepEqual(opened.mask, { size: [9, 9], rgba: [255, 255, 255, 255] });
  });

  test("two unsaved projects come back separate after the host is killed", async () => {
    const userDirs = profile();
    const work = mkdtempSync(join(tmpdir(), "qel-e2e-crash-"));
    const marker = join(work, "drafts-written");
    const scriptPath = join(work, "script.js");
    // The page makes two projects, waits until both are in the crash store, says so through a file, and then waits to be killed.
    writeFileSync(scriptPath, `
      ${waitForApp}
      ${untilInPage}
      const files = () => window.qelProjectFilesAutomation;
      const rect = (id) => ({ id, kind: "rect", x: 10, y: 10, width: 60, height: 40, rotation: 0, opacity: 1, locked: false, visible: true, fill: "#3366ff" });
      document.querySelector('[data-testid="new-document"]').click();
      await until(() => window.qelAutomation.currentDocument() && files());
      files().addNodes([rect("killed-first")]);
      document.querySelector('[data-testid="document-tab-new"]').click();
      await until(() => window.qelAutomation.currentDocument()?.nodes.length === 0);
      files().addNodes([rect("killed-second")]);
      const drafts = () => new Promise((resolve) => {
        const open = indexedDB.open("qel-crash-recovery");
        open.onsuccess = () => {
          const db = open.result;
          if (!db.objectStoreNames.contains("drafts")) return resolve(0);
          const all = db.transaction("drafts").objectStore("drafts").getAll();
          all.onsuccess = () => { db.close(); resolve(all.result.filter((d) => d.document.nodes.length > 0).length); };
        };
        open.onerror = () => resolve(-1);
      });
      await until(async () => (await drafts()) === 2, 20000);
      // Both must still be there after a few more autosaves: a later flush must not take one away.
      for (let i = 0; i < 3; i++) {
        await new Promise((r) => setTimeout(r, 700));
        if ((await drafts()) !== 2) throw new Error("a crash draft went away");
      }
      await window.__QEL_HOST__.invoke("write_file_text", { filePath: ${JSON.stringify(marker)}, content: "2" });
      await new Promise(() => {});
    `);
    const ports = await chooseCompanionPorts();
    const env = { ...process.env, ...userDirs.env, DISPLAY: xvfb.display, NO_AT_BRIDGE: "1", QEL_LOCAL_ENGINE_PORT: String(ports.engine), QEL_CLI_BRIDGE_PORT: String(ports.cliBridge),
      QEL_HOST_AUTOMATION_SCRIPT: scriptPath, QEL_HOST_AUTOMATION_RESULT: join(work, "result.json"), QEL_HOST_AUTOMATION_GRANTS: work };
    delete env.WAYLAND_DISPLAY;
    for (const [key, value] of Object.entries(env)) if (value === undefined) delete env[key];
    const child = spawn(hostExecutable, [], { cwd: work, env, stdio: "ignore", detached: true });
    const exited = new Promise((resolve) => child.on("exit", resolve));
    try {
      await pollUntil(() => existsSync(marker), Boolean, { what: "both projects' crash drafts", timeoutMs: 60000, intervalMs: 100 });
    } finally {
      process.kill(-child.pid, "SIGKILL");
      await exited;
    }

    const { value } = await runHost({
      display: xvfb.display,
      userDirs,
      script: `
        ${waitForApp}
        ${untilInPage}
        await until(() => (window.qelProjectFilesAutomation?.openProjects() ?? []).length === 2, 20000);
        const drafts = await new Promise((resolve) => {
          const open = indexedDB.open("qel-crash-recovery");
          open.onsuccess = () => {
            const all = open.result.transaction("drafts").objectStore("drafts").getAll();
            all.onsuccess = () => resolve(all.result.map((d) => [d.projectKey, d.pageId, d.document.nodes.map((n) => n.id)]));
          };
        });
        return { drafts, projects: window.qelProjectFilesAutomation.openProjects() };`,
    });
    assert.deepEqual(value.projects.map((p) => [p.dirty, p.layerIds.join(",")]).sort(), [[true, "killed-first"], [true, "killed-second"]]);
    // The drafts stay, under two keys for the one page id, until each project is saved or closed.
    assert.deepEqual(value.drafts.map(([, pageId, ids]) => [pageId, ids.join(",")]).sort(), [["page-1", "killed-first"], ["page-1", "killed-second"]]);
    assert.equal(new Set(value.drafts.map(([key]) => key)).size, 2);
  });

  test("an edit made just before the window is closed is back at the next start", async () => {
    const userDirs = profile();
    const { exitCode } = await runHost({
      display: xvfb.display,
      userDirs,
      expectResult: false,
      script: `
        ${waitForApp}
        ${untilInPage}
        document.querySelector('[data-testid="new-document"]').click();
        await until(() => window.qelAutomation.currentDocument() && window.qelProjectFilesAutomation);
        // Closed at once, well inside the autosave delay: only the close's own flush can keep the edit.
        window.qelProjectFilesAutomation.addNodes([{ id: "closed-with-window", kind: "ellipse", x: 5, y: 5, width: 30, height: 30, rotation: 0, opacity: 1, locked: false, visible: true, fill: "#aa0000" }]);
        document.querySelector('[data-testid="window-close"]').click();
        await new Promise(() => {});`,
    });
    assert.equal(exitCode, 0);
    const { value } = await runHost({
      display: xvfb.display,
      userDirs,
      script: `
        ${waitForApp}
        ${untilInPage}
        await until(() => (window.qelProjectFilesAutomation?.openProjects() ?? []).length > 0, 10000);
        return window.qelProjectFilesAutomation.openProjects();`,
    });
    assert.deepEqual(value.map((p) => [p.dirty, p.layerIds.join(",")]), [[true, "closed-with-window"]]);
  });

  test("a file saved to a path is listed on the start screen of the next launch with its cover and opens from there", async () => {
    const userDirs = profile();
    const work = mkdtempSync(join(tmpdir(), "qel-e2e-recents-"));
    const path = join(work, "Poster.qel");
    await runHost({
      display: xvfb.display,
      userDirs,
      script: `
        ${waitForApp}
        ${untilInPage}
        document.querySelector('[data-testid="new-document"]').click();
        await until(() => window.qelAutomation.currentDocument() && window.qelProjectFilesAutomation);
        window.qelProjectFilesAutomation.addNodes([{ id: "listed-rect", kind: "rect", x: 20, y: 20, width: 300, height: 200, rotation: 0, opacity: 1, locked: false, visible: true, fill: "#22aa44" }]);
        if (!(await window.qelProjectFilesAutomation.saveToPath(${JSON.stringify(path)}))) throw new Error("the save failed");
        // The unsaved design's draft entry goes with the save; a person does not quit within that moment.
        await until(() => !(localStorage.getItem("qel_design_recent_files") ?? "").includes('"isDraft":true'), 5000);
        return true;`,
    });
    assert.equal(readFileSync(path).subarray(0, 8).toString("latin1"), "QELBIN01");

    const { value } = await runHost({
      display: xvfb.display,
      userDirs,
      script: `
        ${waitForApp}
        ${untilInPage}
        const entry = () => document.querySelector('[data-testid="start-entry"][data-name="Poster.qel"]');
        if (!(await until(() => entry() && entry().querySelector("img"), 20000))) throw new Error("the saved file is not listed with its cover: " + JSON.stringify({ recents: localStorage.getItem("qel_design_recent_files"), names: [...document.querySelectorAll('[data-testid="start-entry-name"]')].map((e) => e.textContent), screen: Boolean(document.querySelector('[data-testid="start-screen"]')), tabs: window.qelProjectFilesAutomation.openProjects() }));
        const listed = { names: [...document.querySelectorAll('[data-testid="start-entry-name"]')].map((e) => e.textContent), meta: entry().querySelector(".start-screen-entry-meta").textContent };
        entry().querySelector("button").click();
        const doc = await until(() => window.qelAutomation.currentDocument()?.nodes.some((n) => n.id === "listed-rect") && window.qelAutomation.currentDocument(), 20000);
        await until(() => window.qelProjectFilesAutomation.events.some((e) => e.type === "opened"), 10000);
        return { listed, layerIds: doc ? doc.nodes.map((n) => n.id) : null, opened: window.qelProjectFilesAutomation.events };`,
    });
    assert.deepEqual(value.listed.names, ["Poster.qel"]);
    assert.match(value.listed.meta, /^On disk · /);
    assert.deepEqual(value.layerIds, ["listed-rect"]);
    assert.deepEqual(value.opened.filter((e) => e.type === "opened"), [{ type: "opened", fileName: "Poster.qel", filePath: path }]);
  });
});

