// The real host under Xvfb: one running copy per profile. A later launch on
// the same profile hands its project files to the running window and exits;
// the window announces them to the page, which opens them.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startXvfb } from "../support/xvfb.mjs";
import { makeUserDirs, runHost } from "../support/host.mjs";
import { untilInPage, waitForApp } from "../support/page_scripts.mjs";
import { pollUntil } from "../support/poll.mjs";

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(async () => {
  await xvfb?.stop();
});

describe("one running copy per profile", () => {
  test("a second launch hands its files to the running window and exits", async () => {
    const dir = realpathSync(mkdtempSync(join(tmpdir(), "qel-e2e-instance-")));
    writeFileSync(join(dir, "handed.qel"), "");
    writeFileSync(join(dir, "ignored.txt"), "");
    const ready = join(dir, "ready");
    const userDirs = makeUserDirs();

    const first = runHost({
      display: xvfb.display,
      userDirs,
      script: `${waitForApp}
        ${untilInPage}
        const events = [];
        window.addEventListener("qel:host-open-files", (e) => events.push(e.detail));
        const opened = window.qelAutomation.recordProjectOpens();
        await window.__QEL_HOST__.invoke("write_file_text", { filePath: ${JSON.stringify(ready)}, content: "ready" });
        await until(() => opened.length >= 1, 30000);
        return { events, opened: [...opened], leftWithHost: await window.__QEL_HOST__.invoke("take_pending_qel_files") };`,
    });
    await pollUntil(() => existsSync(ready), (seen) => seen, { what: "the first window to be ready", timeoutMs: 45000 });

    // Relative names resolve against the second launch's own folder.
    const started = Date.now();
    const second = await runHost({
      display: xvfb.display,
      userDirs,
      cwd: dir,
      args: ["handed.qel", "ignored.txt", join(dir, "missing.qel")],
      script: "return 'the second launch must not run a page';",
      expectResult: false,
      timeoutMs: 20000,
    });
    const secondMs = Date.now() - started;
    assert.equal(second.exitCode, 0, second.output);
    assert.equal(second.wroteResult, false, "the second launch opened no page of its own");
    assert.ok(secondMs < 10000, `the second launch ended at once (${secondMs} ms)`);

    const { value } = await first;
    assert.deepEqual(value.events, [{ files: [join(dir, "handed.qel")] }]);
    assert.deepEqual(value.opened, [join(dir, "handed.qel")]);
    assert.deepEqual(value.leftWithHost, []);
    assert.equal(readFileSync(join(dir, "ready"), "utf8"), "ready");
  });

  test("two launches at once on one profile end with one window holding both files", async () => {
    const dir = realpathSync(mkdtempSync(join(tmpdir(), "qel-e2e-race-")));
    const files = [join(dir, "first.qel"), join(dir, "second.qel")];
    for (const file of files) writeFileSync(file, "");
    const userDirs = makeUserDirs();
    const script = `${waitForApp}
      ${untilInPage}
      const opened = window.qelAutomation.recordProjectOpens();
      await until(() => opened.length >= 2, 30000);
      return [...opened].sort();`;
    const runs = await Promise.allSettled(
      files.map((file) => runHost({ display: xvfb.display, userDirs, args: [file], script, timeoutMs: 90000 })),
    );
    const withPage = runs.filter((r) => r.status === "fulfilled");
    const handedOver = runs.filter((r) => r.status === "rejected");
    assert.equal(withPage.length, 1, `exactly one launch opened a window: ${handedOver.map((r) => r.reason).join("\n")}`);
    assert.match(String(handedOver[0].reason), /host wrote no automation result \(exit 0\)/, "the other handed over and ended normally");
    assert.deepEqual(withPage[0].value.value, files);
    assert.equal(withPage[0].value.exitCode, 0);
  });

  test("the profile is free again once its copy has ended", async () => {
    const userDirs = makeUserDirs();
    for (let run = 0; run < 2; run++) {
      const { value, exitCode } = await runHost({ display: xvfb.display, userDirs, script: "return location.origin;" });
      assert.equal(value, "qel://app");
      assert.equal(exitCode, 0);
    }
  });
});
