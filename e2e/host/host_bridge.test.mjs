// The real host executable under Xvfb: the embedded page calls host commands
// through the bridge, and the test checks the answers.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync, existsSync, readdirSync, realpathSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startXvfb } from "../support/xvfb.mjs";
import { makeUserDirs, runHost } from "../support/host.mjs";
import { blurFixture, geometryFixture, hostExecutable, pageVersion, sceneCases } from "../support/paths.mjs";
import { spawnSync } from "node:child_process";
import { blurFixtureScript, geometryFixtureScript, sceneCasesScript, untilInPage, waitForApp } from "../support/page_scripts.mjs";
import { pressKey, waitForWindow } from "../support/x11.mjs";

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(async () => {
  await xvfb?.stop();
});

describe("desktop host", () => {
  test("without a display the host says so and points to browser mode", async () => {
    const env = { ...process.env, ...makeUserDirs().env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    for (const [key, value] of Object.entries(env)) if (value === undefined) delete env[key];
    const result = spawnSync(hostExecutable, [], { env, encoding: "utf8", timeout: 30000 });
    assert.equal(result.status, 1);
    assert.match(result.stderr, /QEL Dozaze could not start: no graphical display/);
    assert.match(result.stderr, /scripts\/serve\.sh/);
  });

  test("page calls commands through the bridge and gets their results and errors", async () => {
    const dir = realpathSync(mkdtempSync(join(tmpdir(), "qel-e2e-files-")));
    writeFileSync(join(dir, "a.QEL"), "project");
    writeFileSync(join(dir, "b.txt"), "text");
    mkdirSync(join(dir, "c.qel"));
    writeFileSync(join(dir, "rel.qel"), "relative");

    const script = `
      ${waitForApp}
      ${untilInPage}
      const host = window.__QEL_HOST__;
      const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error }));
      const dir = ${JSON.stringify(dir)};
      const out = {};
      out.version = await host.invoke("desktop_version");
      out.platform = await host.invoke("desktop_platform");
      out.hardware = await host.invoke("get_hardware_info");
      // The application's own opener takes the command line's files at start-up,
      // possibly before this script: whatever it took counts with what is left here.
      const opened = window.qelAutomation.recordProjectOpens();
      const taken = await host.invoke("take_pending_qel_files");
      await until(() => opened.length + taken.length >= 2);
      out.handedOver = [...opened, ...taken].sort();
      out.pendingSecond = await host.invoke("take_pending_qel_files");

      out.writeText = await host.invoke("write_file_text", { filePath: dir + "/new/deeper/note.txt", content: "zwölf 字 🎨" });
      out.readText = await host.invoke("read_file_text", { filePath: dir + "/new/deeper/note.txt" });

      out.writeJsonBytes = await host.invoke("write_file_bytes", { filePath: dir + "/json.bin", bytes: [0, 7, 255] });
      out.readJsonBytes = await host.invoke("read_file_bytes", { filePath: dir + "/json.bin" });
      const all = new Uint8Array(256).map((_, i) => i);
      out.writeFast = await host.writeFileBytes(dir + "/fast.bin", all);
      const back = await host.readFileBytes(dir + "/fast.bin");
      out.fastRoundTrip = back.length === 256 && back.every((b, i) => b === i);
      out.fastReadOfJsonFile = [...(await host.readFileBytes(dir + "/json.bin"))];
      await host.writeFileBytes(dir + "/empty.bin", new Uint8Array(0));
      out.emptyFast = (await host.readFileBytes(dir + "/empty.bin")).length;
      out.emptyJson = await host.invoke("read_file_bytes", { filePath: dir + "/empty.bin" });
      // Sizes around the single-request limit and one large enough for parallel parts.
      out.sizes = {};
      for (const size of [1, (1 << 20) - 1, 1 << 20, (1 << 20) + 1, 5 * (1 << 20) + 3]) {
        const data = new Uint8Array(size);
        crypto.getRandomValues(data.subarray(0, Math.min(size, 65536)));
        for (let i = 65536; i < size; i++) data[i] = (i * 31) & 255;
        await host.writeFileBytes(dir + "/sized.bin", data);
        const read = await host.readFileBytes(dir + "/sized.bin");
        out.sizes[size] = read.length === size && read.every((b, i) => b === data[i]);
      }
      out.fastNoFolder = await settle(host.writeFileBytes(dir + "/c.qel", new Uint8Array(3)));

      out.missingArg = await settle(host.invoke("read_file_text", {}));
      out.wrongType = await settle(host.invoke("write_file_bytes", { filePath: dir + "/x", bytes: [1, 300] }));
      out.unknown = await settle(host.invoke("no_such_command"));
      out.missingFile = await settle(host.invoke("read_file_text", { filePath: dir + "/absent.txt" }));
      out.missingFileFast = await settle(host.readFileBytes(dir + "/absent.bin"));
      out.reveal = await settle(host.invoke("reveal_project_file", { filePath: dir + "/a.QEL" }));
      out.writeOntoDir = await settle(host.invoke("write_file_text", { filePath: dir + "/c.qel", content: "x" }));
      out.engine = await host.invoke("local_engine_status");
      out.updates = await host.invoke("desktop_update_status");
      out.maximized = await host.invoke("plugin:window|is_maximized");
      return out;
    `;
    const { value: out, companionPorts } = await runHost({
      display: xvfb.display,
      script,
      cwd: dir,
      args: [join(dir, "a.QEL"), join(dir, "b.txt"), join(dir, "c.qel"), "rel.qel", join(dir, "missing.qel")],
      userDirs: makeUserDirs(),
    });

    assert.equal(out.version, pageVersion());
    assert.equal(out.platform, "linux");
    assert.equal(out.hardware.arch, "x86_64");
    assert.ok(out.hardware.totalMemoryGb >= 1);
    assert.deepEqual(out.handedOver, [join(dir, "a.QEL"), join(dir, "rel.qel")].sort());
    assert.deepEqual(out.pendingSecond, []);

    assert.equal(out.writeText, null);
    assert.equal(out.readText, "zwölf 字 🎨");
    assert.equal(readFileSync(join(dir, "new/deeper/note.txt"), "utf8"), "zwölf 字 🎨");
    assert.equal(out.writeJsonBytes, null);
    assert.deepEqual(out.readJsonBytes, [0, 7, 255]);
    assert.equal(out.writeFast, null);
    assert.equal(out.fastRoundTrip, true);
    assert.deepEqual(out.fastReadOfJsonFile, [0, 7, 255]);
    assert.equal(out.emptyFast, 0);
    assert.deepEqual(out.emptyJson, []);
    assert.deepEqual(readdirSync(join(dir, "new/deeper")), ["note.txt"], "no temporary file is left");
    for (const [size, same] of Object.entries(out.sizes)) assert.equal(same, true, `${size} bytes round-trip`);
    assert.match(out.fastNoFolder.error, /Is a directory/);
    assert.deepEqual(readdirSync(dir).filter((name) => name.includes("qel-tmp")), [], "no temporary file is left");

    assert.deepEqual(out.missingArg, { error: "invalid args `filePath` for command `read_file_text`: missing required key" });
    assert.match(out.wrongType.error, /`bytes`.*`write_file_bytes`/);
    assert.equal(existsSync(join(dir, "x")), false, "a rejected call runs no handler");
    assert.deepEqual(out.unknown, { error: "unknown command `no_such_command`" });
    assert.deepEqual(out.missingFile, { error: "No such file or directory (os error 2)" });
    assert.deepEqual(out.missingFileFast, { error: "No such file or directory (os error 2)" });
    assert.deepEqual(out.reveal, { error: "Finder is only available on macOS." });
    assert.match(out.writeOntoDir.error, /Is a directory/);
    // The host starts the local engine in the background at launch, so it may already serve.
    if (out.engine.serving) {
      assert.equal(out.engine.mode, "reused");
      assert.equal(out.engine.health.service, "qel-local-engine");
    } else {
      assert.equal(out.engine.mode, "stopped");
      assert.equal(out.engine.health, null);
    }
    assert.equal(out.engine.endpoint, `http://127.0.0.1:${companionPorts.engine}`);
    assert.equal(out.updates, "idle");
    assert.equal(out.maximized, false);
  });

  test("assets are served from the embedded table with their types and fallbacks", async () => {
    const script = `
      const get = async (path) => {
        const response = await fetch(path, { cache: "no-store" });
        return { status: response.status, type: response.headers.get("content-type"), text: await response.text() };
      };
      const page = await get("/index.html");
      const deepLink = await get("/projects/42/pages/7");
      const licence = await get("/LICENSE");
      const wasm = await fetch("/engine/qel-engine-simd.wasm");
      const compiled = await WebAssembly.compileStreaming(fetch("/engine/qel-engine.wasm"));
      return {
        origin: location.origin,
        secure: window.isSecureContext,
        pageType: page.type,
        deepLinkIsStartPage: deepLink.text === page.text && deepLink.status === 200,
        licence: licence.text,
        wasmType: wasm.headers.get("content-type"),
        exports: WebAssembly.Module.exports(compiled).map((e) => e.name).sort(),
      };
    `;
    const { value } = await runHost({ display: xvfb.display, script, userDirs: makeUserDirs() });
    assert.equal(value.origin, "qel://app");
    assert.equal(value.secure, true);
    assert.match(value.pageType, /^text\/html/);
    assert.equal(value.deepLinkIsStartPage, true);
    assert.equal(value.licence, readFileSync(new URL("../../public/LICENSE", import.meta.url), "utf8"));
    assert.equal(value.wasmType, "application/wasm");
    assert.ok(value.exports.includes("qel_box_blur_rgba8"));
  });

  test("the WebAssembly kernel gives the native bytes in the host's web view", async () => {
    const fixture = blurFixture();
    const { value } = await runHost({ display: xvfb.display, script: blurFixtureScript(fixture), userDirs: makeUserDirs() });
    assert.equal(value.inputSha256, fixture.inputSha256);
    assert.equal(value.preferred.simd, true, "the web view runs the SIMD module");
    assert.equal(value.preferred.sha256, fixture.outputSha256);
    assert.equal(value.scalar.simd, false);
    assert.equal(value.scalar.sha256, fixture.outputSha256);
  });

  test("the geometry kernels answer the native digests in the host's web view", async () => {
    const golden = geometryFixture();
    const { value } = await runHost({ display: xvfb.display, script: geometryFixtureScript(golden), userDirs: makeUserDirs() });
    const expected = golden.cases.map((c) => ({ name: c.name, status: 0, digest: c.digest }));
    assert.deepEqual(value.preferred, expected);
    assert.deepEqual(value.scalar, expected);
  });

  test("the scene engine answers its edge-case table in the host's web view", async () => {
    const fixture = sceneCases();
    const { value } = await runHost({ display: xvfb.display, script: sceneCasesScript(fixture), userDirs: makeUserDirs() });
    const expected = fixture.cases.map((c) => ({ name: c.name, steps: c.steps.length, failures: [] }));
    assert.equal(value.preferred.simd, true, "the web view runs the SIMD module");
    assert.deepEqual(value.preferred.cases, expected);
    assert.equal(value.scalar.simd, false);
    assert.deepEqual(value.scalar.cases, expected);
  });

  test("frames get nothing from the command bridge", async () => {
    // The page's policy runs no inline script, so a frame of another origin
    // (data:, inheriting it) runs no script at all; a frame of the page's own
    // origin gets no host object, and its guess at the token is refused.
    const script = `
      const out = {};
      const frame = document.createElement("iframe");
      frame.src = "about:blank";
      const loaded = new Promise((resolve) => frame.addEventListener("load", resolve, { once: true }));
      document.body.appendChild(frame);
      await loaded;
      const w = frame.contentWindow;
      const h = w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.qelHost;
      out.frame = { hostObject: typeof w.__QEL_HOST__, handler: typeof h };
      if (h) {
        await h.postMessage(JSON.stringify({ token: "guess", command: "desktop_version", args: {} })).then(
          (v) => (out.frame.answered = v),
          (e) => (out.frame.refused = String((e && e.message) || e)),
        );
      }
      return out;
    `;
    const { value } = await runHost({ display: xvfb.display, script, userDirs: makeUserDirs() });
    assert.equal(value.frame.hostObject, "undefined");
    assert.equal(value.frame.answered, undefined, "a frame's message must not be served");
    assert.equal(value.frame.refused, "the command bridge only serves the application's own page");
  });

  test("web storage survives a restart in the per-user data directory", async () => {
    const userDirs = makeUserDirs();
    const idb = `
      const open = () => new Promise((resolve, reject) => {
        const request = indexedDB.open("qel-e2e", 1);
        request.onupgradeneeded = () => request.result.createObjectStore("kv");
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      const db = await open();
      const tx = (mode, fn) => new Promise((resolve, reject) => {
        const t = db.transaction("kv", mode);
        const request = fn(t.objectStore("kv"));
        t.oncomplete = () => resolve(request.result);
        t.onerror = () => reject(t.error);
      });
    `;
    await runHost({
      display: xvfb.display,
      userDirs,
      script: `${idb}
        localStorage.setItem("qel.e2e", "kept");
        await tx("readwrite", (store) => store.put({ big: "x".repeat(100000) }, "doc"));
        return true;`,
    });
    const { value } = await runHost({
      display: xvfb.display,
      userDirs,
      script: `${idb}
        const doc = await tx("readonly", (store) => store.get("doc"));
        return { local: localStorage.getItem("qel.e2e"), docLength: doc ? doc.big.length : -1 };`,
    });
    assert.deepEqual(value, { local: "kept", docLength: 100000 });
    assert.ok(existsSync(join(userDirs.env.XDG_DATA_HOME, "app.qeldozaze.desktop")));
  });

  test("the interface starts inside the host with its desktop bridge and hands pending files to the opener", async () => {
    const dir = realpathSync(mkdtempSync(join(tmpdir(), "qel-e2e-startup-")));
    writeFileSync(join(dir, "first.qel"), "");
    writeFileSync(join(dir, "second.QEL"), "");
    const { value } = await runHost({
      display: xvfb.display,
      userDirs: makeUserDirs(),
      args: [join(dir, "first.qel"), join(dir, "second.QEL")],
      script: `${waitForApp}
        ${untilInPage}
        const desktop = window.qelDesktop;
        const out = {
          splash: document.querySelectorAll('[data-testid="boot-splash"]').length,
          root: !!document.querySelector('[data-testid="root-screen"]'),
          platform: desktop.platform,
          supported: desktop.windowControls.supported,
          update: await desktop.updates.status(),
          version: await desktop.version(),
          theme: document.documentElement.dataset.theme,
        };
        const opened = window.qelAutomation.recordProjectOpens();
        window.qelAutomation.dispatchAppEvent("qel:host-open-files");
        await until(() => opened.length >= 2, 2000);
        out.opened = [...opened];
        out.leftWithHost = await desktop.takePendingQelFiles();
        return out;`,
    });
    assert.deepEqual(value, {
      splash: 0,
      root: true,
      platform: "linux",
      supported: true,
      update: { state: "idle" },
      version: pageVersion(),
      theme: "dark",
      opened: [join(dir, "first.qel"), join(dir, "second.QEL")],
      leftWithHost: [],
    });
  });

  test("the About box shows the host's version and platform and the embedded documents", async () => {
    const { value } = await runHost({
      display: xvfb.display,
      userDirs: makeUserDirs(),
      script: `${waitForApp}
        ${untilInPage}
        const $ = (id) => document.querySelector('[data-testid="' + id + '"]');
        $("about-open").click();
        await until(() => $("about-box") && !$("about-documents-status") && $("about-version").textContent.includes("."));
        const licence = $("about-document-license");
        licence.querySelector("summary").click();
        return {
          version: $("about-version").textContent,
          platform: $("about-platform").textContent,
          status: $("about-documents-status")?.textContent ?? null,
          licenceOpen: licence.open,
          licenceText: licence.querySelector("pre")?.textContent ?? null,
        };`,
    });
    assert.equal(value.version, pageVersion());
    assert.equal(value.platform, "linux");
    assert.equal(value.status, null, "documents loaded without an error");
    assert.equal(value.licenceOpen, true);
    assert.equal(value.licenceText, readFileSync(new URL("../../public/LICENSE", import.meta.url), "utf8"));
  });

  test("file dialogs answer the path chosen, or null when cancelled, while the window keeps running", async () => {
    const userDirs = makeUserDirs();
    mkdirSync(userDirs.env.XDG_CONFIG_HOME, { recursive: true });
    writeFileSync(join(userDirs.env.XDG_CONFIG_HOME, "user-dirs.dirs"), 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n');
    const run = runHost({
      display: xvfb.display,
      userDirs,
      script: `
        const host = window.__QEL_HOST__;
        const open = host.invoke("pick_open_file", { options: { prompt: "Pick a test file" } });
        const whileOpen = await host.invoke("desktop_version");
        const cancelled = await open;
        const saved = await host.invoke("pick_save_file");
        const folder = await host.invoke("pick_directory", { options: { prompt: "Pick a test folder" } });
        return { whileOpen, cancelled, saved, folder };`,
    });
    await pressKey(xvfb.display, await waitForWindow(xvfb.display, "Pick a test file"), "Escape");
    await pressKey(xvfb.display, await waitForWindow(xvfb.display, "Save file"), "Return");
    await pressKey(xvfb.display, await waitForWindow(xvfb.display, "Pick a test folder"), "Escape");
    const { value } = await run;
    assert.equal(value.whileOpen, pageVersion(), "other commands are answered while a dialog is open");
    assert.equal(value.cancelled, null);
    assert.equal(value.saved, join(userDirs.root, "Documents/QEL/Projects/design.qel"));
    assert.equal(value.folder, null);
  });

  test("the main window has its title, role, size limits, icon and no system decorations", async () => {
    const doneFile = join(mkdtempSync(join(tmpdir(), "qel-e2e-window-")), "done");
    const run = runHost({
      display: xvfb.display,
      userDirs: makeUserDirs(),
      // The window stays up until the test has read its properties and says so with a file.
      script: `${untilInPage}
        const done = () => window.__QEL_HOST__.invoke("read_file_text", { filePath: ${JSON.stringify(doneFile)} }).then(() => true, () => false);
        return await until(done, 30000);`,
    });
    let props;
    let geometry;
    try {
      const id = await waitForWindow(xvfb.display, "QEL Dozaze");
      const env = { ...process.env, DISPLAY: xvfb.display };
      props = spawnSync(
        "xprop",
        ["-id", id, "-f", "_NET_WM_ICON", "32c", " = $0 x $1\n", "WM_NAME", "WM_WINDOW_ROLE", "_MOTIF_WM_HINTS", "WM_NORMAL_HINTS", "_NET_WM_ICON"],
        { env, encoding: "utf8" },
      ).stdout;
      geometry = spawnSync("xdotool", ["getwindowgeometry", id], { env, encoding: "utf8" }).stdout;
    } finally {
      writeFileSync(doneFile, "done");
    }
    assert.equal((await run).value, true, "the window stayed up until the test was done");
    assert.match(props, /WM_NAME\(STRING\) = "QEL Dozaze"/);
    assert.match(props, /WM_WINDOW_ROLE\(STRING\) = "main"/);
    assert.match(props, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0/, "decorations are off");
    assert.match(props, /minimum size: 960 by 640/);
    assert.match(props, /_NET_WM_ICON\(CARDINAL\) = 256 x 256/, "the icon comes from the asset table");
    assert.match(geometry, /Geometry: 1440x900/);
  });

  test("the title bar's close button ends the host through its normal exit", async () => {
    const { exitCode, wroteResult } = await runHost({
      display: xvfb.display,
      userDirs: makeUserDirs(),
      expectResult: false,
      script: `${waitForApp}
        document.querySelector('[data-testid="window-close"]').click();
        await new Promise(() => {});`,
    });
    assert.equal(exitCode, 0);
    assert.equal(wroteResult, false, "the window closed before the script could finish");
  });

  test("the page paints its own title bar; start-up time is reported", async () => {
    const { value, spawnedAt } = await runHost({
      display: xvfb.display,
      userDirs: makeUserDirs(),
      script: `${waitForApp}
        ${untilInPage}
        const bar = document.querySelector('[data-testid="title-bar"]');
        await until(() => window.qelAutomation.firstFrameEpochMs !== undefined, 2000);
        const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
        return {
          titleBar: !!bar,
          windowButtons: ["window-minimize", "window-maximize", "window-close"].map((id) => !!document.querySelector('[data-testid="' + id + '"]')),
          paintTiming: !!paint,
          firstPaintEpochMs: paint ? performance.timeOrigin + paint.startTime : window.qelAutomation.firstFrameEpochMs,
          title: document.title,
        };`,
    });
    assert.equal(value.titleBar, true);
    assert.deepEqual(value.windowButtons, [true, true, true]);
    assert.equal(value.title, "QEL Dozaze");
    const startupMs = Math.round(value.firstPaintEpochMs - spawnedAt);
    assert.ok(startupMs > 0, `first paint (${value.firstPaintEpochMs}) comes after process start (${spawnedAt})`);
    console.log(`host start-up: process start to first paint ${startupMs} ms (${value.paintTiming ? "paint timing" : "first frame"})`);
  });
});
