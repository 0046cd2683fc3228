// The real host under Xvfb at start-up and close: the page's
// Content-Security-Policy, the window's first frames, and the page's chance
// to flush before the window closes.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { startXvfb } from "../support/xvfb.mjs";
import { makeUserDirs, runHost } from "../support/host.mjs";
import { untilInPage, waitForApp } from "../support/page_scripts.mjs";
import { pollUntil } from "../support/poll.mjs";

const run = promisify(execFile);

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(async () => {
  await xvfb?.stop();
});

/**
 * Reads an XWD image (as `xwd -silent` writes it, 24-bit colour in 32-bit
 * pixels) and returns the share of its pixels that are light (luma above
 * 160 of 255), with its size.
 */
function lightShare(xwd) {
  const header = (i) => xwd.readUInt32BE(i * 4);
  const headerSize = header(0);
  const [width, height] = [header(4), header(5)];
  const byteOrder = header(7);
  const bitsPerPixel = header(11);
  const bytesPerLine = header(12);
  const colours = header(19);
  assert.equal(bitsPerPixel, 32, "a 24-bit display in 32-bit pixels");
  const pixels = headerSize + colours * 12;
  // Every second pixel each way: a flash fills the window, so this loses nothing.
  let light = 0;
  let seen = 0;
  for (let y = 0; y < height; y += 2) {
    for (let x = 0; x < width; x += 2) {
      seen++;
      const at = pixels + y * bytesPerLine + x * 4;
      const value = byteOrder === 0 ? xwd.readUInt32LE(at) : xwd.readUInt32BE(at);
      const [r, g, b] = [(value >> 16) & 255, (value >> 8) & 255, value & 255];
      if (0.299 * r + 0.587 * g + 0.114 * b > 160) light++;
    }
  }
  return { width, height, light: light / seen };
}

describe("host start-up", () => {
  test("the page runs under a strict policy: its own scripts and WebAssembly, no inline or injected script", async () => {
    const { value } = await runHost({
      display: xvfb.display,
      userDirs: makeUserDirs(),
      script: `${waitForApp}
        ${untilInPage}
        const out = {};
        out.policy = (await fetch("/index.html", { cache: "no-store" })).headers.get("content-security-policy");
        out.inlineScriptsInPage = [...document.scripts].filter((s) => !s.src).length;
        out.splashHintScript = !!document.querySelector('script[src="/boot-splash-hint.js"]');

        const violations = [];
        document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
        const injected = document.createElement("script");
        injected.textContent = "window.__injectedRan = true;";
        document.body.appendChild(injected);
        const handler = document.createElement("img");
        handler.setAttribute("onerror", "window.__handlerRan = true");
        handler.src = "data:,not-an-image";
        document.body.appendChild(handler);
        await until(() => violations.length >= 2, 3000);
        out.injectedRan = window.__injectedRan === true;
        out.handlerRan = window.__handlerRan === true;
        out.violations = [...new Set(violations)].sort();

        const module = await WebAssembly.compileStreaming(fetch("/engine/qel-engine.wasm"));
        out.wasmExports = WebAssembly.Module.exports(module).length;
        out.root = !!document.querySelector('[data-testid="root-screen"]');
        return out;`,
    });
    assert.match(value.policy, /(^|; )script-src 'self' 'wasm-unsafe-eval'(;|$)/);
    assert.doesNotMatch(value.policy.split(";").find((d) => d.trim().startsWith("script-src")), /'unsafe-inline'|'unsafe-eval'|\*|data:|blob:/);
    assert.match(value.policy, /object-src 'none'/);
    assert.match(value.policy, /base-uri 'none'/);
    assert.equal(value.inlineScriptsInPage, 0, "the start page has no inline script");
    assert.equal(value.splashHintScript, true);
    assert.equal(value.injectedRan, false, "an injected inline script must not run");
    assert.equal(value.handlerRan, false, "an injected event handler attribute must not run");
    assert.ok(value.violations.some((d) => d.startsWith("script-src")), `violations: ${value.violations}`);
    assert.ok(value.wasmExports > 0, "WebAssembly still compiles");
    assert.equal(value.root, true, "the interface started under the policy");
  });

  test("the window shows no light frame while it starts", async () => {
    const cwd = realpathSync(mkdtempSync(join(tmpdir(), "qel-e2e-startup-")));
    const doneFile = join(cwd, "done");
    const env = { ...process.env, DISPLAY: xvfb.display };
    const host = runHost({
      display: xvfb.display,
      userDirs: makeUserDirs(),
      cwd,
      script: `${untilInPage}
        const done = () => window.__QEL_HOST__.invoke("read_file_text", { filePath: ${JSON.stringify(doneFile)} }).then(() => true, () => false);
        return await until(done, 60000);`,
    });
    const captures = [];
    try {
      // The window is looked for as soon as it is mapped (the toolkit's
      // hidden leader window shares its title but is never shown), so the
      // first frames it shows are among those captured.
      const id = await pollUntil(
        async () => {
          try {
            return (await run("xdotool", ["search", "--onlyvisible", "--name", "^QEL Dozaze$"], { env })).stdout.trim().split("\n").filter(Boolean).pop() ?? null;
          } catch {
            return null;
          }
        },
        (found) => found !== null,
        { what: "the main window", timeoutMs: 30000, intervalMs: 10 },
      );
      // The clock starts at the first frame the window shows (xwd cannot
      // read it before it is mapped) and runs for a second and a half.
      const deadline = Date.now() + 20000;
      let start = null;
      while (Date.now() < deadline && (start === null || Date.now() - start < 1500)) {
        try {
          const { stdout } = await run("xwd", ["-id", id, "-silent"], { env, encoding: "buffer", maxBuffer: 64 << 20 });
          start ??= Date.now();
          captures.push({ at: Date.now() - start, xwd: stdout });
        } catch {
          await new Promise((resolve) => setTimeout(resolve, 5));
        }
      }
    } finally {
      writeFileSync(doneFile, "done");
    }
    assert.equal((await host).value, true);
    const frames = captures.map(({ at, xwd }) => ({ at, ...lightShare(xwd) }));
    const firstSecond = frames.filter((f) => f.at <= 1000);
    assert.ok(firstSecond.length >= 3, `frames captured in the first second: ${firstSecond.length}`);
    for (const frame of frames) {
      assert.ok(frame.width >= 960 && frame.height >= 640, `a whole window frame: ${frame.width}x${frame.height}`);
      assert.ok(frame.light < 0.05, `frame at ${frame.at} ms is ${(frame.light * 100).toFixed(1)}% light`);
    }
  });

  for (const { name, work, flushed, minMs, maxMs } of [
    { name: "waits for the page's flush", work: "wait(700).then(save)", flushed: true, minMs: 600, maxMs: 3000 },
    { name: "closes after its limit when the page never settles", work: "new Promise(() => {})", flushed: false, minMs: 2800, maxMs: 8000 },
  ]) {
    test(`closing the window ${name}`, async () => {
      const dir = realpathSync(mkdtempSync(join(tmpdir(), "qel-e2e-close-")));
      const marks = { clicked: join(dir, "clicked"), flushed: join(dir, "flushed") };
      const { exitCode, result } = await runHost({
        display: xvfb.display,
        userDirs: makeUserDirs(),
        expectResult: false,
        script: `${waitForApp}
          ${untilInPage}
          const host = window.__QEL_HOST__;
          const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
          const save = () => host.invoke("write_file_text", { filePath: ${JSON.stringify(marks.flushed)}, content: "drafts written" });
          window.addEventListener("qel:host-before-close", (e) => e.detail.waitUntil(${work}));
          // The window buttons appear once the title bar knows the host draws none of its own.
          const close = await until(() => document.querySelector('[data-testid="window-close"]'));
          await host.invoke("write_file_text", { filePath: ${JSON.stringify(marks.clicked)}, content: String(Date.now()) });
          close.click();
          await new Promise(() => {});`,
      });
      const closedAfterMs = Date.now() - Number(readFileSync(marks.clicked, "utf8"));
      assert.equal(exitCode, 0);
      // The script never ends by itself: either the host went before answering, or the
      // web view answered that the page it ran in had gone.
      assert.ok(result === null || (result.ok === false && /no longer reachable/.test(result.error)), `the window closed before the script could finish: ${JSON.stringify(result)}`);
      assert.equal(existsSync(marks.flushed), flushed);
      if (flushed) assert.equal(readFileSync(marks.flushed, "utf8"), "drafts written");
      assert.ok(closedAfterMs >= minMs && closedAfterMs <= maxMs, `closed ${closedAfterMs} ms after the click`);
    });
  }
});
