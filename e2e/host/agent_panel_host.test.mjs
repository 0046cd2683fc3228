// The agent panel in the real host's web view under Xvfb, against a scripted
// model service on loopback: the model and key entered in the panel's own
// settings, a typed request streams tool calls that build layers, and one
// undo from the keyboard removes the whole turn.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { startXvfb } from "../support/xvfb.mjs";
import { makeUserDirs, runHost } from "../support/host.mjs";
import { startFakeModelServer } from "../support/fake_model_server.mjs";
import { untilInPage, waitForApp } from "../support/page_scripts.mjs";
import { pathWithNode } from "../support/mcp_stdio_client.mjs";
import { installFakeAgentClis } from "../support/fake_agent_cli/install.mjs";

let xvfb;
let model;
before(async () => {
  xvfb = await startXvfb();
  model = await startFakeModelServer();
});
after(async () => {
  await model?.stop();
  await xvfb?.stop();
});

const KEY = "host-test-key-7";

const turnScript = (baseUrl, { modelId = "fake-model", request = "Add a red block and a title", x = 40 } = {}) => `
  ${waitForApp}
  ${untilInPage}
  const byId = (id) => document.querySelector('[data-testid="' + id + '"]');
  // React reads what a person types from input events on the element's own value.
  const type = (element, text) => {
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), "value").set;
    setter.call(element, text);
    element.dispatchEvent(new Event("input", { bubbles: true }));
  };
  const nodes = () => window.qelAutomation.currentDocument()?.nodes ?? [];
  const current = () => document.querySelector('[data-testid="history-row"][aria-current="step"]')?.innerText ?? "";
  byId("new-document").click();
  await until(() => byId("page-stage"));
  byId("agent-button").click();
  await until(() => byId("agent-settings-open"));
  byId("agent-settings-open").click();
  await until(() => byId("agent-setting-model"));
  type(byId("agent-setting-model"), ${JSON.stringify(modelId)});
  type(byId("agent-setting-api-key"), ${JSON.stringify(KEY)});
  type(byId("agent-setting-base-url"), ${JSON.stringify(baseUrl)});
  byId("agent-settings-save").click();
  await until(() => byId("agent-input"));
  type(byId("agent-input"), ${JSON.stringify(request)});
  await until(() => byId("agent-send") && !byId("agent-send").disabled);
  byId("agent-send").click();
  await until(() => byId("agent-message-assistant") || byId("agent-error"), 30000);
  const out = {
    reply: byId("agent-message-assistant")?.innerText ?? null,
    error: byId("agent-error")?.innerText ?? null,
    rows: [...document.querySelectorAll('[data-testid="agent-tool-row"]')].map((row) => [row.dataset.tool, row.dataset.status]),
    made: nodes().filter((node) => node.x === ${x}).map((node) => node.kind).sort(),
  };
  await until(() => /Agent turn/.test(current()));
  out.current = current();
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true, bubbles: true }));
  await until(() => nodes().every((node) => node.x !== ${x}));
  out.afterUndo = nodes().filter((node) => node.x === ${x}).length;
  return out;
`;

describe("agent panel in the desktop host", () => {
  test("a typed request builds layers through the model service and one undo removes the turn", async () => {
    model.script([
      {
        toolCalls: [
          { name: "dozaze_shape", arguments: { kind: "rect", x: 40, y: 80, width: 160, height: 120, fill: "#e4572e" } },
          { name: "dozaze_shape", arguments: { kind: "text", x: 40, y: 260, width: 400, height: 60, text: "Jazz Night" } },
        ],
      },
      { text: "Added a red block and the title." },
    ]);
    model.requests.length = 0;
    const { value } = await runHost({ display: xvfb.display, script: turnScript(model.baseUrl), userDirs: makeUserDirs(), timeoutMs: 90000 });
    assert.equal(value.error, null);
    assert.equal(value.reply, "Added a red block and the title.");
    assert.deepEqual(value.rows, [
      ["dozaze_shape", "completed"],
      ["dozaze_shape", "completed"],
    ]);
    assert.deepEqual(value.made, ["rect", "text"]);
    assert.match(value.current, /AI: Agent turn(?! \()/);
    assert.equal(value.afterUndo, 0);
    assert.equal(model.requests[0].headers.authorization, `Bearer ${KEY}`);
  });

  test("an agent command-line tool builds on the canvas through the bridge's MCP server, and the turn is one undo", async () => {
    const userDirs = makeUserDirs();
    userDirs.env.PATH = `${installFakeAgentClis(["codex"])}:${pathWithNode}`;
    const script = turnScript(model.baseUrl, { modelId: "codex:gpt-5", request: "Make a poster. CALL-CANVAS", x: 777 });
    const { value } = await runHost({ display: xvfb.display, script, userDirs, timeoutMs: 90000 });
    assert.equal(value.error, null);
    // A model that takes images is asked once more to check its work; the fake tool only answers then.
    assert.equal(value.reply, "Hello from the fake agent.");
    assert.deepEqual(value.made, ["rect"]);
    assert.deepEqual(value.rows, [["dozaze_shape", "completed"]], "the tool's canvas call shows as a row of the turn");
    assert.match(value.current, /AI: Agent turn(?! \()/);
    assert.equal(value.afterUndo, 0);
  });
});
