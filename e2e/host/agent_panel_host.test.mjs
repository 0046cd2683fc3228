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

const turnScript = (baseUrl) => `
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
  type(byId("agent-setting-model"), "fake-model");
  type(byId("agent-setting-api-key"), ${JSON.stringify(KEY)});
  type(byId("agent-setting-base-url"), ${JSON.stringify(baseUrl)});
  byId("agent-settings-save").click();
  await until(() => byId("agent-input"));
  type(byId("agent-input"), "Add a red block and a title");
  await until(() => byId("agent-send") && !byId("agent-send").disabled);
  byId("agent-send").click();
  const finished = await until(() => byId("agent-message-assistant") || byId("agent-error"), 20000);
  const out = {
    reply: byId("agent-message-assistant")?.innerText ?? null,
    error: byId("agent-error")?.innerText ?? null,
    rows: [...document.querySelectorAll('[data-testid="agent-tool-row"]')].map((row) => [row.dataset.tool, row.dataset.status]),
    made: nodes().filter((node) => node.x === 40).map((node) => node.kind).sort(),
  };
  await until(() => /Agent turn/.test(current()));
  out.current = current();
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true, bubbles: true }));
  await until(() => nodes().every((node) => node.x !== 40));
  out.afterUndo = nodes().filter((node) => node.x === 40).length;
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
});
