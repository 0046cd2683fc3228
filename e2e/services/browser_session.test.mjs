// Browser mode's bridge session: where it keeps the secret for MCP clients,
// when it leaves another session's file alone, and what it refuses to admit.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startBrowserSession } from "../../mcp/browser_session.mjs";
import { freeLoopbackPort } from "../support/ports.mjs";

function runtime(secretFileText) {
  const dir = mkdtempSync(join(tmpdir(), "qel-browser-session-"));
  const folder = join(dir, "app.qeldozaze.desktop");
  if (secretFileText !== undefined) {
    mkdirSync(folder, { mode: 0o700 });
    writeFileSync(join(folder, "companion-secret"), secretFileText, { mode: 0o600 });
  }
  return { env: { XDG_RUNTIME_DIR: dir, HOME: dir }, secretFile: join(folder, "companion-secret") };
}

const OTHER_SECRET = "cd".repeat(32);

describe("browser session", () => {
  test("writes the secret file and a private pairing page, and takes both away when it ends", async () => {
    const { env, secretFile } = runtime();
    const session = await startBrowserSession({ port: 0, env });
    try {
      const [secret, port] = readFileSync(secretFile, "utf8").split("\n");
      assert.match(secret, /^[0-9a-f]{64}$/);
      assert.equal(Number(port), session.port);
      assert.equal(statSync(session.pairingFile).mode & 0o777, 0o600);
      assert.ok(readFileSync(session.pairingFile, "utf8").includes(`http://127.0.0.1:4173/#qel-companion=${secret}&qel-bridge=${session.port}`));
    } finally {
      await session.stop();
    }
    assert.deepEqual([existsSync(secretFile), existsSync(session.pairingFile)], [false, false]);
  });

  test("replaces a secret file a crashed session left behind", async () => {
    const stalePort = await freeLoopbackPort();
    const { env, secretFile } = runtime(`${OTHER_SECRET}\n${stalePort}\n`);
    const session = await startBrowserSession({ port: 0, env });
    try {
      assert.equal(session.secretFile, secretFile);
      assert.equal(readFileSync(secretFile, "utf8").split("\n")[1], String(session.port));
    } finally {
      await session.stop();
    }
  });

  test("leaves a running session's secret file alone", async () => {
    const running = createServer();
    await new Promise((resolve) => running.listen(0, "127.0.0.1", resolve));
    const { env, secretFile } = runtime(`${OTHER_SECRET}\n${running.address().port}\n`);
    const session = await startBrowserSession({ port: 0, env });
    try {
      assert.equal(session.secretFile, null);
      assert.equal(readFileSync(secretFile, "utf8"), `${OTHER_SECRET}\n${running.address().port}\n`);
    } finally {
      await session.stop();
      running.close();
    }
    assert.equal(existsSync(secretFile), true, "the other session's file stays after this one ends");
  });

  for (const origin of ["https://evil.example", "http://127.0.0.1:4173/path", "http://192.168.1.5:4173", "javascript:alert(1)"]) {
    test(`refuses to admit ${origin}`, async () => {
      await assert.rejects(startBrowserSession({ port: 0, uiOrigin: origin, env: runtime().env }), /QEL_UI_ORIGIN must be a loopback page origin/);
    });
  }
});
