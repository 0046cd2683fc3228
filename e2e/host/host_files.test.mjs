// The real host under Xvfb: what the page's file commands may touch, how a
// save treats the file it replaces, and how the file transfer endpoint
// answers callers that are not the application's page.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, realpathSync, statSync, symlinkSync, writeFileSync } from "node:fs";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startXvfb } from "../support/xvfb.mjs";
import { makeUserDirs, runHost } from "../support/host.mjs";
import { untilInPage } from "../support/page_scripts.mjs";
import { pollUntil } from "../support/poll.mjs";
import { pressKey, waitForWindow } from "../support/x11.mjs";

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(async () => {
  await xvfb?.stop();
});

const freshDir = (prefix) => realpathSync(mkdtempSync(join(tmpdir(), prefix)));
const modeOf = (path) => statSync(path).mode & 0o7777;
const temporaryNames = (dir) => readdirSync(dir).filter((name) => name.includes(".qel-tmp-"));

/** A process id no process holds: a child that has already ended. */
const endedProcessId = () => spawnSync("true").pid;

/** The loopback ports the process `pid` listens on (its own sockets only). */
function listeningPorts(pid) {
  const inodes = new Set();
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    try {
      const match = /^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${pid}/fd/${fd}`));
      if (match) inodes.add(match[1]);
    } catch {
      // the descriptor closed while we looked
    }
  }
  const ports = [];
  for (const line of readFileSync(`/proc/${pid}/net/tcp`, "utf8").split("\n").slice(1)) {
    const fields = line.trim().split(/\s+/);
    if (fields.length < 10 || fields[3] !== "0A" || !inodes.has(fields[9])) continue;
    const [address, port] = fields[1].split(":");
    if (address === "0100007F") ports.push(parseInt(port, 16));
  }
  return ports;
}

/** The host process whose working folder is `cwd` (each run gets its own). */
function hostProcessIn(cwd) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/cwd`) === cwd && readlinkSync(`/proc/${entry}/exe`).endsWith("/qel-dozaze")) return Number(entry);
    } catch {
      // not ours to read, or gone
    }
  }
  return null;
}

/** Sends only `head` and resolves with the status line and the time it took, or "no answer". */
function headersOnly(port, head, timeoutMs = 5000) {
  return new Promise((resolve) => {
    const started = Date.now();
    const socket = connect(port, "127.0.0.1", () => socket.write(head));
    let text = "";
    const timer = setTimeout(() => {
      socket.destroy();
      resolve({ status: "no answer", ms: Date.now() - started });
    }, timeoutMs);
    socket.on("data", (chunk) => {
      text += chunk;
      if (!text.includes("\r\n\r\n")) return;
      clearTimeout(timer);
      socket.destroy();
      resolve({ status: Number(/^HTTP\/1\.\d (\d+)/.exec(text)?.[1]), ms: Date.now() - started, body: text.split("\r\n\r\n")[1] });
    });
    socket.on("error", () => {
      clearTimeout(timer);
      resolve({ status: "reset", ms: Date.now() - started, text });
    });
  });
}

/**
 * Types `path` into the file dialog titled `title` and accepts it, as a
 * person would (Ctrl+L, the path, Enter). The location entry appears a moment
 * after Ctrl+L, and keys typed before it are lost, so this tries again while
 * the dialog is still open.
 */
async function typePathInDialog(title, path) {
  const env = { ...process.env, DISPLAY: xvfb.display };
  const open = () => spawnSync("xdotool", ["search", "--onlyvisible", "--name", title], { env }).status === 0;
  for (let attempt = 0; attempt < 5 && (attempt === 0 || open()); attempt++) {
    const dialog = await waitForWindow(xvfb.display, title);
    await pressKey(xvfb.display, dialog, "ctrl+l");
    await pressKey(xvfb.display, dialog, "ctrl+a");
    spawnSync("xdotool", ["type", "--delay", "10", path], { env });
    await pressKey(xvfb.display, dialog, "Return");
    try {
      await pollUntil(open, (stillOpen) => !stillOpen, { what: "the dialog to close", timeoutMs: 3000 });
    } catch {
      // still open: the keys went nowhere; type again
    }
  }
}

describe("host files", () => {
  test("a save keeps the mode of the file it replaces and clears dead processes' leftovers", async () => {
    const dir = freshDir("qel-e2e-modes-");
    const cases = [
      { name: "private-fast.qel", mode: 0o600, how: "fast", size: 100 },
      { name: "private-parts.qel", mode: 0o600, how: "fast", size: (5 << 20) + 7 },
      { name: "private-json.qel", mode: 0o600, how: "json", size: 100 },
      { name: "group-text.txt", mode: 0o640, how: "text", size: 100 },
      { name: "shared-fast.qel", mode: 0o664, how: "fast", size: 100 },
    ];
    for (const c of cases) {
      writeFileSync(join(dir, c.name), "old");
      chmodSync(join(dir, c.name), c.mode);
    }
    const ended = endedProcessId();
    const leftovers = [`.private-fast.qel.qel-tmp-${ended}`, `.gone.qel.qel-tmp-${ended}-0123456789abcdef`];
    for (const name of leftovers) writeFileSync(join(dir, name), "a crashed save");

    const { value } = await runHost({
      display: xvfb.display,
      userDirs: makeUserDirs(),
      grantedFolders: [dir],
      script: `
        const host = window.__QEL_HOST__;
        const dir = ${JSON.stringify(dir)};
        const cases = ${JSON.stringify(cases)};
        const out = {};
        for (const c of cases) {
          const bytes = new Uint8Array(c.size).map((_, i) => (i * 7) & 255);
          const path = dir + "/" + c.name;
          if (c.how === "fast") out[c.name] = await host.writeFileBytes(path, bytes);
          else if (c.how === "json") out[c.name] = await host.invoke("write_file_bytes", { filePath: path, bytes: Array.from(bytes) });
          else out[c.name] = await host.invoke("write_file_text", { filePath: path, content: "x".repeat(c.size) });
        }
        return out;`,
    });
    for (const c of cases) {
      assert.equal(value[c.name], null, `${c.name} saved`);
      assert.equal(modeOf(join(dir, c.name)).toString(8), c.mode.toString(8), `${c.name} keeps its mode`);
      assert.equal(statSync(join(dir, c.name)).size, c.size);
    }
    assert.deepEqual(temporaryNames(dir), [], "no temporary file survives, a dead process's included");
  });

  test("a save cut off by kill -9 leaves the old file whole, and the next save clears its leftover", async () => {
    const dir = freshDir("qel-e2e-killed-");
    const target = join(dir, "big.qel");
    writeFileSync(target, "old");
    const size = 48 << 20;
    const pattern = `new Uint8Array(${size}).map((_, i) => (i * 13 + 5) & 255)`;
    const newBytes = Buffer.from(new Uint8Array(size).map((_, i) => (i * 13 + 5) & 255));
    const saving = runHost({
      display: xvfb.display,
      userDirs: makeUserDirs(),
      cwd: dir,
      grantedFolders: [dir],
      expectResult: false,
      script: `
        const bytes = ${pattern};
        for (;;) await window.__QEL_HOST__.writeFileBytes(${JSON.stringify(target)}, bytes);`,
    });
    const pid = await pollUntil(() => hostProcessIn(dir), (id) => id !== null, { what: "the host process", timeoutMs: 30000 });
    await pollUntil(() => temporaryNames(dir), (names) => names.length > 0, { what: "a save in progress", timeoutMs: 30000, intervalMs: 2 });
    // Its companion services are its children; they are ended by id once it is gone.
    const children = readdirSync("/proc").filter((entry) => {
      try {
        return /^\d+$/.test(entry) && Number(readFileSync(`/proc/${entry}/stat`, "utf8").split(") ")[1].split(" ")[1]) === pid;
      } catch {
        return false;
      }
    });
    process.kill(pid, "SIGKILL");
    const killed = await saving;
    for (const child of children) {
      try {
        process.kill(Number(child), "SIGTERM");
      } catch {
        // already gone
      }
    }
    assert.equal(killed.exitCode, "SIGKILL");
    const afterKill = readFileSync(target);
    assert.ok(afterKill.equals(Buffer.from("old")) || afterKill.equals(newBytes), `the target is whole (${afterKill.length} bytes)`);
    assert.ok(temporaryNames(dir).length > 0, "the killed save left its temporary file");

    const { value } = await runHost({
      display: xvfb.display,
      userDirs: makeUserDirs(),
      grantedFolders: [dir],
      script: `return await window.__QEL_HOST__.writeFileBytes(${JSON.stringify(join(dir, "next.qel"))}, new Uint8Array([7]));`,
    });
    assert.equal(value, null);
    assert.deepEqual(temporaryNames(dir), [], "the next save into the folder removed the dead process's leftover");
    assert.ok(readFileSync(target).equals(afterKill), "the target is untouched by the clean-up");
  });

  test("file commands act only on granted paths and say why they refuse the others", async () => {
    const granted = freshDir("qel-e2e-granted-");
    const outside = freshDir("qel-e2e-outside-");
    writeFileSync(join(outside, "secret.txt"), "secret");
    writeFileSync(join(granted, "mine.txt"), "mine");
    symlinkSync(join(outside, "secret.txt"), join(granted, "link-out.txt"));

    const { value } = await runHost({
      display: xvfb.display,
      userDirs: makeUserDirs(),
      grantedFolders: [granted],
      script: `
        const host = window.__QEL_HOST__;
        const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error: String(error) }));
        const granted = ${JSON.stringify(granted)};
        const outside = ${JSON.stringify(outside)};
        return {
          mine: await settle(host.invoke("read_file_text", { filePath: granted + "/mine.txt" })),
          mineFast: await settle(host.readFileBytes(granted + "/mine.txt").then((b) => b.length)),
          newInside: await settle(host.writeFileBytes(granted + "/deeper/new.qel", new Uint8Array([1, 2, 3]))),
          refused: {
            readText: await settle(host.invoke("read_file_text", { filePath: outside + "/secret.txt" })),
            readBytes: await settle(host.invoke("read_file_bytes", { filePath: "/etc/hostname" })),
            readFast: await settle(host.readFileBytes(outside + "/secret.txt")),
            readThroughLink: await settle(host.readFileBytes(granted + "/link-out.txt")),
            readDotDot: await settle(host.invoke("read_file_text", { filePath: granted + "/../" + outside.split("/").pop() + "/secret.txt" })),
            writeText: await settle(host.invoke("write_file_text", { filePath: outside + "/planted.txt", content: "x" })),
            writeJson: await settle(host.invoke("write_file_bytes", { filePath: outside + "/planted.bin", bytes: [1] })),
            writeFast: await settle(host.writeFileBytes(outside + "/planted.qel", new Uint8Array(3 << 20))),
            relative: await settle(host.invoke("read_file_text", { filePath: "secret.txt" })),
          },
        };`,
    });
    assert.deepEqual(value.mine, { value: "mine" });
    assert.deepEqual(value.mineFast, { value: 4 });
    assert.deepEqual(value.newInside, { value: null });
    assert.deepEqual([...readFileSync(join(granted, "deeper/new.qel"))], [1, 2, 3]);
    for (const [name, outcome] of Object.entries(value.refused)) {
      assert.equal(outcome.value, undefined, `${name} must be refused`);
      assert.match(outcome.error, name === "relative" ? /must be absolute/ : /is not granted: choose the file or its folder in a file dialog/, name);
    }
    assert.deepEqual(readdirSync(outside), ["secret.txt"], "nothing was written outside the grants");
  });

  test("a file chosen in the host's dialog is granted, and stays granted in the next launch", async () => {
    const outside = freshDir("qel-e2e-chosen-");
    writeFileSync(join(outside, "chosen.qel"), "chosen");
    writeFileSync(join(outside, "sibling.qel"), "sibling");
    const userDirs = makeUserDirs();
    const readBoth = `
      const host = window.__QEL_HOST__;
      const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error: String(error) }));
      const read = (name) => settle(host.invoke("read_file_text", { filePath: ${JSON.stringify(outside)} + "/" + name }));`;
    const run = runHost({
      display: xvfb.display,
      userDirs,
      grantedFolders: [],
      script: `${readBoth}
        const before = await read("chosen.qel");
        const chosen = await host.invoke("pick_open_file", { options: { prompt: "Pick a granted file" } });
        return { before, chosen, after: await read("chosen.qel"), sibling: await read("sibling.qel") };`,
    });
    await typePathInDialog("Pick a granted file", join(outside, "chosen.qel"));
    const { value } = await run;
    assert.match(value.before.error, /is not granted/);
    assert.equal(value.chosen, join(outside, "chosen.qel"));
    assert.deepEqual(value.after, { value: "chosen" });
    assert.match(value.sibling.error, /is not granted/, "choosing a file grants that file alone");

    const { value: next } = await runHost({
      display: xvfb.display,
      userDirs,
      grantedFolders: [],
      script: `${readBoth}
        return { chosen: await read("chosen.qel"), sibling: await read("sibling.qel") };`,
    });
    assert.deepEqual(next.chosen, { value: "chosen" }, "the host kept the grant");
    assert.match(next.sibling.error, /is not granted/);
  });

  test("the file transfer endpoint answers a stranger's 1 GiB upload from its headers, before any body", async () => {
    const cwd = freshDir("qel-e2e-endpoint-");
    const doneFile = join(cwd, "done");
    const run = runHost({
      display: xvfb.display,
      userDirs: makeUserDirs(),
      cwd,
      grantedFolders: [cwd],
      script: `${untilInPage}
        const done = () => window.__QEL_HOST__.invoke("read_file_text", { filePath: ${JSON.stringify(doneFile)} }).then(() => true, () => false);
        return await until(done, 60000);`,
    });
    const answers = {};
    try {
      const pid = await pollUntil(() => hostProcessIn(cwd), (id) => id !== null, { what: "the host process" });
      const [port] = await pollUntil(() => listeningPorts(pid), (ports) => ports.length === 1, { what: "the file endpoint's port" });
      const rssBefore = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
      const head = (origin, extra = "") =>
        `PUT /file HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n${origin ? `Origin: ${origin}\r\n` : ""}` +
        `X-Qel-Host-Token: ${"0".repeat(64)}\r\nX-Qel-File-Path: ${encodeURIComponent(join(cwd, "big.bin"))}\r\n` +
        `X-Qel-Upload-Id: u\r\nX-Qel-Total-Size: 1073741824\r\nX-Qel-Part-Count: 1\r\nX-Qel-Offset: 0\r\n` +
        `Content-Type: application/octet-stream\r\nContent-Length: 1073741824\r\n${extra}\r\n`;
      answers.localProcess = await headersOnly(port, head(""));
      answers.otherSite = await headersOnly(port, head("http://evil.example"));
      answers.guessedToken = await headersOnly(port, head("qel://app"));
      answers.rebound = await headersOnly(port, head("qel://app").replace(`Host: 127.0.0.1:${port}`, "Host: evil.example"));
      answers.rssGrowthKb = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) - rssBefore;
    } finally {
      writeFileSync(doneFile, "done");
    }
    assert.equal((await run).value, true);
    for (const name of ["localProcess", "otherSite", "guessedToken", "rebound"]) {
      assert.equal(answers[name].status, 403, `${name}: ${JSON.stringify(answers[name])}`);
      assert.ok(answers[name].ms < 4000, `${name} answered without waiting for a body`);
    }
    assert.ok(answers.rssGrowthKb < 64 * 1024, `the host did not grow by the announced body (${answers.rssGrowthKb} kB)`);
    assert.equal(existsSync(join(cwd, "big.bin")), false);
    assert.deepEqual(temporaryNames(cwd), []);
  });
});
