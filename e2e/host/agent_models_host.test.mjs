// The agent command-line tool's models in the real host under Xvfb: the
// picker lists the models the CLI bridge reports for an installed (fake)
// codex tool, a reasoning effort chosen for one reaches the tool as its own
// argument, and the turn still builds on the canvas.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startXvfb } from "../support/xvfb.mjs";
import { makeUserDirs, runHost } from "../support/host.mjs";
import { untilInPage, waitForApp } from "../support/page_scripts.mjs";
import { pathWithNode } from "../support/mcp_stdio_client.mjs";
import { installFakeAgentClis } from "../support/fake_agent_cli/install.mjs";

let xvfb;
before(async () => {
  xvfb = await startXvfb();
});
after(async () => {
  await xvfb?.stop();
});

const script = `
  ${waitForApp}
  ${untilInPage}
  const byId = (id) => document.querySelector('[data-testid="' + id + '"]');
  const setValue = (element, value, eventName) => {
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), "value").set;
    setter.call(element, value);
    element.dispatchEvent(new Event(eventName, { bubbles: true }));
  };
  byId("new-document").click();
  await until(() => byId("page-stage"));
  byId("agent-button").click();
  await until(() => byId("agent-model-picker"));
  const options = () => [...byId("agent-model-picker").querySelectorAll("option")].map((option) => option.value);
  await until(() => options().includes("codex:gpt-5-codex"), 20000);
  const out = { options: options().filter((id) => id.startsWith("codex:")) };
  setValue(byId("agent-model-picker"), "codex:gpt-5-codex", "change");
  await until(() => byId("agent-reasoning-effort"));
  out.efforts = [...byId("agent-reasoning-effort").querySelectorAll("option")].map((option) => option.value);
  out.defaultEffort = byId("agent-reasoning-effort").value;
  setValue(byId("agent-reasoning-effort"), "high", "change");
  await until(() => byId("agent-reasoning-effort").value === "high");
  setValue(byId("agent-input"), "Make a poster. CALL-CANVAS", "input");
  await until(() => byId("agent-send") && !byId("agent-send").disabled);
  byId("agent-send").click();
  await until(() => byId("agent-message-assistant") || byId("agent-error"), 30000);
  out.error = byId("agent-error")?.innerText ?? null;
  out.made = (window.qelAutomation.currentDocument()?.nodes ?? []).filter((node) => node.x === 777).length;
  return out;
`;

describe("agent tool models in the desktop host", () => {
  test("the picker lists the bridge's codex models and the chosen reasoning effort reaches the tool", async () => {
    const userDirs = makeUserDirs();
    const argsFile = join(mkdtempSync(join(tmpdir(), "qel-e2e-args-")), "args.json");
    userDirs.env.PATH = `${installFakeAgentClis(["codex"])}:${pathWithNode}`;
    userDirs.env.QEL_FAKE_CLI_ARGS_FILE = argsFile;
    const { value } = await runHost({ display: xvfb.display, script, userDirs, timeoutMs: 90000 });
    assert.ok(value.options.includes("codex:gpt-5-codex") && value.options.includes("codex:gpt-5-mini"), `codex models offered: ${value.options}`);
    assert.deepEqual(value.efforts, ["low", "medium", "high"]);
    assert.equal(value.defaultEffort, "medium");
    assert.equal(value.error, null);
    assert.ok(value.made > 0, "the tool's canvas call made a layer");
    const args = JSON.parse(readFileSync(argsFile, "utf8"));
    const at = args.indexOf("--reasoning-effort");
    assert.ok(at >= 0, `arguments: ${JSON.stringify(args)}`);
    assert.equal(args[at + 1], "high");
    assert.equal(args[args.indexOf("--model") + 1], "gpt-5-codex");
  });
});
