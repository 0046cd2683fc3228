// The agent panel in headless Chromium against a scripted model service on
// loopback: configure the model in the panel's own settings, type a request,
// watch the layers appear on the canvas, and take the whole turn back with one undo.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { useBrowserSession } from "../support/browser_session.mjs";
import { startFakeModelServer } from "../support/fake_model_server.mjs";
import { pollUntil } from "../support/poll.mjs";

const session = useBrowserSession();
let model;
before(async () => {
  model = await startFakeModelServer();
});
after(() => model?.stop());

const KEY = "browser-test-key-42";

async function openDesignWithPanel() {
  const page = await session.browser.newPage({ viewport: { width: 1440, height: 900 } });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(() => {
    window.__QEL_AUTOMATION__ = true;
  });
  await page.goto(session.server.url);
  await page.getByTestId("new-document").click();
  await page.getByTestId("page-stage").waitFor();
  await page.getByTestId("agent-button").click();
  await page.getByTestId("agent-panel").waitFor();
  return { page, errors };
}

async function configure(page, { maxSteps } = {}) {
  await page.getByTestId("agent-settings-open").click();
  await page.getByTestId("agent-setting-model").fill("fake-model");
  await page.getByTestId("agent-setting-api-key").fill(KEY);
  await page.getByTestId("agent-setting-base-url").fill(model.baseUrl);
  if (maxSteps) await page.getByTestId("agent-setting-max-steps").fill(String(maxSteps));
  await page.getByTestId("agent-settings-save").click();
  await page.getByTestId("agent-input").waitFor();
}

/** Node count and history labels of the focused page. */
const canvasState = (page) =>
  page.evaluate(() => {
    const rows = [...document.querySelectorAll('[data-testid="history-panel"] [data-testid="history-row"]')].map((row) => row.textContent ?? "");
    const doc = window.qelAutomation?.currentDocument();
    const nodes = (doc?.nodes ?? []).map((node) => ({ kind: node.kind, x: node.x, text: node.text ?? null }));
    return { rows, nodes, current: document.querySelector('[data-testid="history-row"][aria-current="step"]')?.textContent ?? "" };
  });

const shape = (x) => ({ name: "dozaze_shape", arguments: { kind: "rect", x, y: 80, width: 160, height: 120, fill: "#e4572e" } });
const title = { name: "dozaze_shape", arguments: { kind: "text", x: 40, y: 260, width: 400, height: 60, text: "Jazz Night" } };

async function send(page, text) {
  await page.getByTestId("agent-input").fill(text);
  await page.keyboard.press("Enter");
}

describe("agent panel in Chromium", () => {
  test("a typed request builds layers through a streamed turn, and one undo removes the turn", async () => {
    const { page, errors } = await openDesignWithPanel();
    await configure(page);
    model.script([{ toolCalls: [shape(40), title], delayMs: 5 }, { text: "Added a red block and the title." }]);
    model.requests.length = 0;
    await send(page, "Add a red block and a title");

    await page.getByText("Added a red block and the title.").waitFor();
    const rows = await page.getByTestId("agent-tool-row").evaluateAll((els) => els.map((el) => [el.dataset.tool, el.dataset.status]));
    assert.deepEqual(rows, [
      ["dozaze_shape", "completed"],
      ["dozaze_shape", "completed"],
    ]);
    const after = await pollUntil(() => canvasState(page), (s) => /Agent turn/.test(s.current), { what: "the agent turn in the history" });
    assert.match(after.current, /AI: Agent turn(?! \()/);
    const made = after.nodes.filter((node) => node.x === 40);
    assert.deepEqual(made.map((node) => node.kind).sort(), ["rect", "text"]);
    assert.equal(made.find((node) => node.kind === "text").text, "Jazz Night");

    // What went to the model service: the key only in the header, the tools offered, the stream asked for.
    const first = model.requests[0];
    assert.equal(first.headers.authorization, `Bearer ${KEY}`);
    assert.ok(!first.url.includes(KEY));
    assert.equal(first.body.stream, true);
    assert.ok(first.body.tools.some((tool) => tool.function.name === "build_layout"));

    // Selecting both layers (a shape and a text) brings the mixed suggestions; one adds its request to the draft.
    await page.getByTestId("page-stage").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Control+a");
    await page.getByTestId("agent-selection-suggestions").locator('[data-suggestion="layout"]').click();
    assert.equal(
      await page.getByTestId("agent-input").inputValue(),
      "Improve alignment, spacing, and layout of the selected objects. Preserve their content and layer relationships, and leave unselected objects unchanged.",
    );
    await page.getByTestId("agent-input").fill("");

    const turnRows = after.rows.length;
    await page.getByTestId("page-stage").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Control+z");
    const undone = await pollUntil(() => canvasState(page), (s) => !/Agent turn/.test(s.current), { what: "the turn undone" });
    assert.equal(undone.rows.length, turnRows, "undo moves back one entry; the turn stays as a future entry");
    assert.equal(undone.nodes.filter((node) => node.x === 40).length, 0, "one undo removes every layer of the turn");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a service failure shows its status and body in the panel, without the key", async () => {
    const { page } = await openDesignWithPanel();
    await configure(page);
    model.script([{ status: 500, body: `{"error":"upstream broke for ${KEY}"}` }]);
    await send(page, "Add a red block");
    const banner = page.getByTestId("agent-error");
    await banner.waitFor();
    const text = await banner.innerText();
    assert.match(text, /agentHttpError: 500 - .*upstream broke/);
    assert.ok(!text.includes(KEY));
    await page.close();
  });

  test("Stop during a hanging step keeps the layers already made and offers resume", async () => {
    const { page } = await openDesignWithPanel();
    await configure(page);
    model.script([{ toolCalls: [shape(300)] }, { hang: true }]);
    model.requests.length = 0;
    await send(page, "Add a block, then wait");
    await pollUntil(async () => model.requests.length, (n) => n >= 2, { what: "the second step" });
    await page.getByTestId("agent-stop").click();
    await page.getByTestId("agent-cancelled").waitFor();
    const state = await pollUntil(() => canvasState(page), (s) => /Agent turn/.test(s.current), { what: "the cancelled turn" });
    assert.match(state.current, /AI: Agent turn \(cancelled\)/);
    assert.equal(state.nodes.filter((node) => node.x === 300).length, 1);
    await page.close();
  });

  test("a provider configured in settings appears in the picker and its model is called with its own key", async () => {
    const { page } = await openDesignWithPanel();
    await page.getByTestId("agent-settings-open").click();
    await page.getByTestId("agent-setting-provider").selectOption("openai");
    await page.getByTestId("agent-setting-provider-key").fill("openai-test-key");
    await page.getByTestId("agent-setting-provider-url").fill(model.baseUrl);
    await page.getByTestId("agent-settings-save").click();
    const picker = page.getByTestId("agent-model-picker");
    await picker.locator('option[value="openai::gpt-5"]').waitFor({ state: "attached" });
    await picker.selectOption("openai::gpt-5");
    model.script([{ text: "Nothing to change." }]);
    model.requests.length = 0;
    await send(page, "Say hello");
    await page.getByText("Nothing to change.").waitFor();
    assert.equal(model.requests[0].body.model, "gpt-5");
    assert.equal(model.requests[0].headers.authorization, "Bearer openai-test-key");
    await page.close();
  });

  test("a provider of the user's own with the content-generation protocol is added in settings, picked, and builds on the canvas with its own key", async () => {
    const { page } = await openDesignWithPanel();
    await page.getByTestId("agent-settings-open").click();
    await page.getByTestId("agent-setting-custom-name").fill("Gem");
    await page.getByTestId("agent-setting-custom-url").fill(model.baseUrl);
    await page.getByTestId("agent-setting-custom-protocol").selectOption("gemini");
    await page.getByTestId("agent-setting-custom-models").fill("gem-pro:Gem Pro");
    await page.getByTestId("agent-setting-custom-add").click();
    const provider = page.getByTestId("agent-setting-provider");
    await pollUntil(() => provider.evaluate((select) => select.selectedOptions[0]?.textContent ?? ""), (label) => label === "Gem", { what: "the new provider chosen" });
    await page.getByTestId("agent-setting-provider-key").fill("gem-test-key");
    await page.getByTestId("agent-settings-save").click();
    const picker = page.getByTestId("agent-model-picker");
    const option = picker.locator('option[value$="::gem-pro"]');
    await option.waitFor({ state: "attached" });
    await picker.selectOption((await option.getAttribute("value")) ?? "");
    model.script([{ toolCalls: [shape(700)] }, { text: "A box from Gem." }]);
    model.requests.length = 0;
    await send(page, "Add a box");
    await page.getByText("A box from Gem.").waitFor();
    assert.match(model.requests[0].url, /^\/v1\/models\/gem-pro:streamGenerateContent\?alt=sse$/);
    assert.equal(model.requests[0].headers["x-goog-api-key"], "gem-test-key");
    assert.equal(model.requests[0].headers.authorization, undefined);
    const state = await pollUntil(() => canvasState(page), (s) => /Agent turn/.test(s.current), { what: "the turn in the history" });
    assert.equal(state.nodes.filter((node) => node.x === 700).length, 1);
    await page.getByTestId("page-stage").click({ position: { x: 5, y: 5 } });
    await page.keyboard.press("Control+z");
    const undone = await pollUntil(() => canvasState(page), (s) => !/Agent turn/.test(s.current), { what: "the turn undone" });
    assert.equal(undone.nodes.filter((node) => node.x === 700).length, 0);
    await page.close();
  });

  test("reference images: only an image sends the recreate request with the image to a vision model; a fifth is refused", async () => {
    const { page } = await openDesignWithPanel();
    await configure(page);
    await page.getByTestId("agent-settings-open").click();
    await page.getByTestId("agent-setting-model").fill("gpt-5-test");
    await page.getByTestId("agent-settings-save").click();
    // A 1 × 1 PNG.
    const png = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==", "base64");
    const file = (name) => ({ name, mimeType: "image/png", buffer: png });
    await page.getByTestId("agent-attach-input").setInputFiles([file("a.png"), file("b.png"), file("c.png"), file("d.png"), file("e.png")]);
    await page.getByTestId("agent-attach-problem").getByText("At most 4 reference attachments.").waitFor();
    await pollUntil(() => page.getByTestId("agent-attachments").locator("li").count(), (n) => n === 4, { what: "four attachments read" });
    // A model that takes images is asked once to check its work with a capture before it finishes.
    model.script([{ toolCalls: [shape(500)] }, { text: "Built." }, { text: "Rebuilt it." }]);
    model.requests.length = 0;
    await page.getByTestId("agent-send").click();
    await page.getByTestId("agent-message-assistant").or(page.getByTestId("agent-error")).waitFor();
    assert.equal(await page.getByTestId("agent-error").count(), 0);
    await page.getByText("Rebuilt it.").waitFor();
    const user = model.requests[0].body.messages.find((message) => message.role === "user");
    assert.equal(model.requests[0].body.model, "gpt-5-test");
    assert.match(model.requests[2].body.messages.at(-1).content, /^Before finishing, call capture_canvas once/);
    assert.equal(user.role, "user");
    assert.match(user.content[0].text, /^Recreate the design in the attached reference images as editable elements\./);
    assert.match(user.content[0].text, /\[Visual reference images attached: a\.png, b\.png, c\.png, d\.png\./);
    assert.equal(user.content.filter((part) => part.type === "image_url" && part.image_url.url.startsWith("data:image/png;base64,")).length, 4);
    await page.close();
  });

  test("a turn starts with the agent's cursor thinking over the page, and stopping it takes the cursor away", async () => {
    const { page } = await openDesignWithPanel();
    await configure(page);
    model.script([{ hang: true }]);
    await send(page, "Make a poster");
    const cursor = () =>
      page.evaluate(() => {
        const element = document.querySelector(".agent-cursor");
        return element ? { status: element.dataset.status ?? "", opacity: getComputedStyle(element).opacity } : null;
      });
    const thinking = await pollUntil(cursor, (c) => c?.status === "Thinking…" && c.opacity === "1", { what: "the thinking cursor" });
    assert.equal(thinking.status, "Thinking…");
    await page.getByTestId("agent-stop").click();
    const gone = await pollUntil(cursor, (c) => c?.opacity === "0", { what: "the cursor taken away" });
    assert.equal(gone.opacity, "0");
    await page.close();
  });

  test("in a browser the typed key lasts for the session only, the settings screen says so, and a turn still uses it", async () => {
    const { page } = await openDesignWithPanel();
    // A key an earlier version stored in the settings, read as the page starts.
    await page.evaluate(() => localStorage.setItem("agent.apiKey", JSON.stringify("sk-from-an-earlier-version")));
    await page.reload();
    // The reloaded page may reopen the design it had open.
    await page.locator('[data-testid="page-stage"], [data-testid="new-document"]').first().waitFor();
    if (!(await page.getByTestId("page-stage").count())) await page.getByTestId("new-document").click();
    await page.getByTestId("page-stage").waitFor();
    await page.getByTestId("agent-button").click();
    await page.getByTestId("agent-panel").waitFor();
    await page.getByTestId("agent-settings-open").click();
    await page.getByTestId("agent-settings-keys-session").waitFor();
    await page.getByTestId("agent-settings-save").click();
    const moved = await page.evaluate(() => ({ local: JSON.stringify({ ...localStorage }), session: JSON.stringify({ ...sessionStorage }) }));
    assert.ok(!moved.local.includes("sk-from-an-earlier-version"), "a key an earlier version kept leaves local storage");
    assert.ok(moved.session.includes("sk-from-an-earlier-version"));
    await configure(page);
    const kept = await page.evaluate(() => ({ local: JSON.stringify({ ...localStorage }), session: JSON.stringify({ ...sessionStorage }) }));
    assert.ok(!kept.local.includes(KEY), "no key in local storage");
    assert.ok(kept.session.includes(KEY));
    model.script([{ text: "Nothing to draw." }]);
    model.requests.length = 0;
    await send(page, "Say hello");
    await page.getByTestId("agent-message-assistant").waitFor();
    assert.equal(model.requests[0].headers.authorization, `Bearer ${KEY}`);
    await page.close();
  });

  test("without a key the panel asks to configure the agent", async () => {
    const { page } = await openDesignWithPanel();
    await page.evaluate(() => {
      localStorage.removeItem("agent.apiKey");
    });
    await page.getByTestId("agent-settings-open").click();
    await page.getByTestId("agent-setting-model").fill("fake-model");
    await page.getByTestId("agent-setting-api-key").fill("");
    await page.getByTestId("agent-settings-save").click();
    await send(page, "Add a block");
    await page.getByTestId("agent-configure").waitFor();
    await page.close();
  });
});
