import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { forgetEngineSession } from "../../agent/local_engine/engine_client";
import { makeSecret, startEngine, type CompanionService } from "../../../e2e/support/companion.mjs";
import { desktopEngineClient } from "./desktop_bridge";

const secret = makeSecret();
let engine: CompanionService;

beforeAll(async () => {
  engine = await startEngine({ secret });
});
afterAll(() => engine.stop());
afterEach(() => {
  vi.unstubAllGlobals();
  forgetEngineSession();
});

function hostWithSecret(companionSecret: string) {
  const commands: string[] = [];
  const host = {
    invoke: async (command: string) => {
      commands.push(command);
      return { serving: true };
    },
    readFileBytes: async () => new Uint8Array(),
    writeFileBytes: async () => null,
    companionSecret,
  };
  vi.stubGlobal("window", { __QEL_HOST__: host });
  return commands;
}

describe("the desktop bridge's engine requests", () => {
  it("make sure the engine runs, prove the host's secret and set the models folder", async () => {
    const commands = hostWithSecret(secret);
    const folder = mkdtempSync(join(tmpdir(), "qel-models-"));
    const client = desktopEngineClient(`http://127.0.0.1:${engine.port}`);
    expect(await client.setModelsFolder(folder)).toEqual({ ok: true, modelsRoot: folder });
    expect(commands).toEqual(["local_engine_ensure_running"]);
  });

  it("fail with the reason when the engine cannot prove the host's secret or refuses the handshake", async () => {
    hostWithSecret(makeSecret());
    const client = desktopEngineClient(`http://127.0.0.1:${engine.port}`);
    await expect(client.setModelsFolder("/tmp")).rejects.toThrow("localBackend.untrustedService");
    hostWithSecret("");
    await expect(desktopEngineClient(`http://127.0.0.1:${engine.port}`).setModelsFolder("/tmp")).rejects.toThrow("handshake_proof_required");
  });
});
