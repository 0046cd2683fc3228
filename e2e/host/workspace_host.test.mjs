// The workspace folder in the real host under Xvfb: project files lying in
// Documents/QEL/Projects of a fresh profile (at the top and in a folder) are
// listed on the start screen, a link and other files are not; one is trashed,
// another opened, closed and renamed from the screen's buttons, moving the
// files on disk (its recent entry following), and the renamed one opens. The
// first run stores the workspace settings of the desktop window. A screenshot
// of the start screen is kept.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, symlinkSync, unlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startXvfb } from "../support/xvfb.mjs";
import { makeUserDirs, runHost } from "../support/host.mjs";
import { untilInPage, waitForApp } from "../support/page_scripts.mjs";
import { pollUntil } from "../support/poll.mjs";
import { waitForWindow } from "../support/x11.mjs";
import { captureWindow } from "../support/x11_capture.mjs";

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(async () => {
  await xvfb?.stop();
});

/** A fresh profile whose documents folder is $HOME/Documents. */
function profile() {
  const userDirs = makeUserDirs();
  mkdirSync(userDirs.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(join(userDirs.env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n');
  return userDirs;
}

describe("workspace folder in the desktop host", () => {
  test("files in the workspace folder are listed, renamed, trashed and opened from the start screen", async () => {
    // A real project file, saved by the host itself.
    const work = mkdtempSync(join(tmpdir(), "qel-e2e-workspace-"));
    const saved = join(work, "Poster.qel");
    await runHost({
      display: xvfb.display,
      userDirs: profile(),
      script: `
        ${waitForApp}
        ${untilInPage}
        document.querySelector('[data-testid="new-document"]').click();
        await until(() => window.qelAutomation.currentDocument() && window.qelProjectFilesAutomation);
        window.qelProjectFilesAutomation.addNodes([{ id: "kept-rect", kind: "rect", x: 20, y: 20, width: 300, height: 200, rotation: 0, opacity: 1, locked: false, visible: true, fill: "#2244aa" }]);
        if (!(await window.qelProjectFilesAutomation.saveToPath(${JSON.stringify(saved)}))) throw new Error("the save failed");
        return true;`,
    });

    const userDirs = profile();
    const projects = join(userDirs.root, "Documents/QEL/Projects");
    mkdirSync(join(projects, "Posters"), { recursive: true });
    copyFileSync(saved, join(projects, "Poster.qel"));
    copyFileSync(saved, join(projects, "Posters/Flyer.qel"));
    writeFileSync(join(projects, "notes.txt"), "not a project");
    writeFileSync(join(work, "Outside.qel"), readFileSync(saved));
    symlinkSync(join(work, "Outside.qel"), join(projects, "Linked.qel"));

    const marker = join(projects, "screenshot-now.txt");
    const hostRun = runHost({
      display: xvfb.display,
      userDirs,
      // Only what the host grants by itself: the workspace folder.
      grantedFolders: [],
      script: `
        ${waitForApp}
        ${untilInPage}
        const entry = (name) => document.querySelector('[data-testid="start-entry"][data-name="' + name + '"]');
        const names = () => [...document.querySelectorAll('[data-testid="start-entry-name"]')].map((e) => e.textContent).sort();
        const folderTab = () => [...document.querySelectorAll('[data-testid="start-tab-folder"]')].find((tab) => tab.textContent === "Posters");
        if (!(await until(() => entry("Poster.qel") && folderTab(), 20000))) throw new Error("not listed: " + JSON.stringify(names()));
        const listed = names();
        const settings = Object.fromEntries(["type", "path", "name"].map((key) => [key, JSON.parse(localStorage.getItem("qel.workspace." + key))]));
        // The folder's own tab lists its file; it goes to the trash from there.
        folderTab().click();
        if (!(await until(() => entry("Flyer.qel"), 10000))) throw new Error("the folder's file is not listed: " + JSON.stringify(names()));
        const inFolder = names();
        entry("Flyer.qel").querySelector('[data-testid="start-entry-trash"]').click();
        await until(() => !entry("Flyer.qel"), 10000);
        document.querySelector('[data-testid="start-tab-trash"]').click();
        await until(() => entry("Flyer.qel"), 10000);
        const inTrash = names();
        document.querySelector('[data-testid="start-tab-recents"]').click();
        await until(() => entry("Poster.qel"), 10000);
        // Opened once and closed, the file has a recent entry of its path, which must follow the rename.
        entry("Poster.qel").querySelector("button").click();
        if (!(await until(() => window.qelAutomation.currentDocument()?.nodes.some((n) => n.id === "kept-rect"), 20000))) throw new Error("Poster.qel did not open");
        window.confirm = () => true;
        document.querySelector('[data-testid="document-tab-close"]').click();
        if (!(await until(() => entry("Poster.qel"), 10000))) throw new Error("the start screen did not come back: " + JSON.stringify(names()));
        const reopened = names();
        // The rename button asks for the name in a prompt; answer it as a person would.
        window.prompt = () => "Summer poster";
        entry("Poster.qel").querySelector('[data-testid="start-entry-rename"]').click();
        if (!(await until(() => entry("Summer poster.qel"), 10000))) throw new Error("not renamed: " + JSON.stringify(names()) + (document.querySelector('[data-testid="start-message"]')?.textContent ?? ""));
        const afterRename = names();
        // The test takes its screenshot of the start screen now; it removes the marker when done.
        const marker = ${JSON.stringify(marker)};
        await window.__QEL_HOST__.writeFileBytes(marker, new Uint8Array([1]));
        await until(() => window.__QEL_HOST__.readFileBytes(marker).then(() => false, () => true), 20000);
        entry("Summer poster.qel").querySelector("button").click();
        const doc = await until(() => window.qelAutomation.currentDocument()?.nodes.some((n) => n.id === "kept-rect") && window.qelAutomation.currentDocument(), 20000);
        await until(() => window.qelProjectFilesAutomation.events.filter((e) => e.type === "opened").length === 2, 10000);
        return { listed, settings, inFolder, inTrash, reopened, afterRename, layerIds: doc ? doc.nodes.map((n) => n.id) : null, opened: window.qelProjectFilesAutomation.events.filter((e) => e.type === "opened") };`,
    });
    const windowId = await waitForWindow(xvfb.display, "QEL Dozaze");
    await pollUntil(() => existsSync(marker), Boolean, { what: "the renamed file on the start screen", timeoutMs: 40000 });
    const shot = join(work, "workspace_host.png");
    await captureWindow(xvfb.display, windowId, shot);
    console.log(`screenshot: ${shot}`);
    unlinkSync(marker);
    const { value } = await hostRun;
    assert.deepEqual(value.listed, ["Poster.qel"], "the link and the text file are not listed, the folder's file has its tab");
    assert.deepEqual(value.inFolder, ["Flyer.qel"]);
    assert.deepEqual(value.inTrash, ["Flyer.qel"]);
    assert.deepEqual(value.settings, { type: "hostdir", path: "~/Documents/QEL/Projects", name: "QEL Projects" });
    assert.deepEqual(value.reopened, ["Poster.qel"], "the file and its recent entry are one entry");
    assert.deepEqual(value.afterRename, ["Summer poster.qel"], "the recent entry of the old path followed the file");
    assert.ok(existsSync(join(projects, "Summer poster.qel")) && !existsSync(join(projects, "Poster.qel")));
    assert.ok(existsSync(join(projects, ".trash/Flyer.qel")) && !existsSync(join(projects, "Posters/Flyer.qel")));
    assert.deepEqual(readFileSync(join(projects, "Summer poster.qel")), readFileSync(saved));
    assert.deepEqual(value.layerIds, ["kept-rect"]);
    assert.deepEqual(value.opened.map((e) => [e.fileName, e.filePath]), [
      ["Poster.qel", join(projects, "Poster.qel")],
      ["Summer poster.qel", join(projects, "Summer poster.qel")],
    ]);
  });
});
