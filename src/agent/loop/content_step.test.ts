import { createServer } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startFakeModelServer, type FakeModelServer, type ScriptedReply } from "../../../e2e/support/fake_model_server.mjs";
import { historyNames, openToolEditor, preloadGeometryKernel } from "../canvas_tools/canvas_tool_fixture";
import { CANVAS_TOOL_SCHEMAS, executeCanvasTool } from "../canvas_tools/canvas_tool_registry";
import { AgentError } from "./agent_errors";
import { runAgentTurn, type AgentTurnOutcome, type ToolRow } from "./agent_turn";
import { contentGenerationStep, contentRequestBody, modelPath, stripSchema, type ContentMessage, type ContentStepConfig } from "./content_step";
import { buildSystemText } from "./turn_prompt";

// Turns through the content-generation step against the loopback model
// service answering in that streamed form, with the real canvas tools.

const KEY = "gem-key-0123456789abcdef";
// A 1×1 PNG.
const PIXEL = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==";

let server: FakeModelServer;
beforeAll(async () => {
  await preloadGeometryKernel();
  server = await startFakeModelServer();
});
afterAll(() => server.stop());

const rect = (x: number) => ({ name: "dozaze_shape", arguments: { kind: "rect", x, y: 10, width: 50, height: 40, fill: "#00ff00" } });

async function turn(script: ScriptedReply[], { images = [] as string[], vision = false } = {}) {
  server.script(script);
  server.requests.length = 0;
  const editor = openToolEditor();
  const rows = new Map<string, ToolRow>();
  const texts: string[] = [];
  const config: ContentStepConfig = { step: "chat", providerId: "custom:gem", model: "gem-model", apiKey: KEY, baseUrl: server.baseUrl, protocol: "gemini", local: false };
  const outcome: AgentTurnOutcome = await runAgentTurn({
    step: contentGenerationStep,
    config,
    systemText: buildSystemText(),
    history: [],
    userText: "Add boxes",
    images,
    vision,
    tools: CANVAS_TOOL_SCHEMAS,
    execute: (name, args, signal) => executeCanvasTool(name, args, { editor, signal }),
    maxSteps: 8,
    signal: new AbortController().signal,
    editor,
    onText: (text) => texts.push(text),
    onToolRow: (row) => rows.set(row.id, row),
  });
  return { outcome, editor, rows, texts };
}

const contentsOf = (index: number) => server.requests[index]!.body.contents as ContentMessage[];

describe("turns through the content-generation step", () => {
  it.each([
    {
      name: "streamed text ends the turn with the whole text",
      script: [{ text: "Nothing to draw here, only words." }],
      status: "done",
      text: "Nothing to draw here, only words.",
      layersAt: [] as number[],
      history: ["editor.history.entry.open"],
    },
    {
      name: "two function calls make two layers, then text, as one undoable entry",
      script: [{ toolCalls: [rect(1500), rect(1600)] }, { text: "Added two boxes." }],
      status: "done",
      text: "Added two boxes.",
      layersAt: [1500, 1600],
      history: ["editor.history.entry.open", "AI: Agent turn"],
    },
  ])("$name", async ({ script, status, text, layersAt, history }) => {
    const { outcome, editor, texts } = await turn(script);
    expect(outcome.status).toBe(status);
    expect(outcome.status === "done" ? outcome.text : null).toBe(text);
    expect(texts.at(-1)).toBe(text);
    expect(editor.getDocument().nodes.filter((node) => node.x >= 1500 && node.x <= 1600).map((node) => node.x)).toEqual(layersAt);
    expect(historyNames(editor)).toEqual(history);
    await editor.undo();
    expect(editor.getDocument().nodes.some((node) => node.x >= 1500 && node.x <= 1600)).toBe(false);
  });

  it("sends the key in a header only, the system text apart and the tools as stripped declarations", async () => {
    await turn([{ text: "ok" }]);
    const request = server.requests[0]!;
    expect(request.url).toBe("/v1/models/gem-model:streamGenerateContent?alt=sse");
    expect(request.headers["x-goog-api-key"]).toBe(KEY);
    expect(request.headers.authorization).toBeUndefined();
    expect(request.url).not.toContain(KEY);
    const body = request.body as { systemInstruction?: { parts: Array<{ text: string }> }; tools?: Array<{ functionDeclarations: Array<{ name: string }> }> };
    expect(body.systemInstruction?.parts[0]?.text).toBe(buildSystemText());
    expect(contentsOf(0)).toEqual([{ role: "user", parts: [{ text: "Add boxes" }] }]);
    expect(body.tools?.[0]?.functionDeclarations.map((tool) => tool.name)).toEqual(CANVAS_TOOL_SCHEMAS.map((tool) => tool.function.name));
    expect(JSON.stringify(body.tools)).not.toMatch(/"additionalProperties"|"\$schema"|"default"/);
  });

  it("numbers the calls vertex_call_<n> across the turn and answers each by name as the model's own turn", async () => {
    const { rows } = await turn([{ toolCalls: [rect(1700)] }, { toolCalls: [rect(1710), rect(1720)] }, { text: "Done." }]);
    expect([...rows.keys()]).toEqual(["vertex_call_0", "vertex_call_1", "vertex_call_2"]);
    const third = contentsOf(2);
    expect(third.map((content) => content.role)).toEqual(["user", "model", "user", "model", "user"]);
    expect(third[1]!.parts).toEqual([{ functionCall: { name: "dozaze_shape", args: rect(1700).arguments } }]);
    const answers = third[4]!.parts as Array<{ functionResponse?: { name: string; response: { ok?: boolean } } }>;
    expect(answers.map((part) => [part.functionResponse?.name, part.functionResponse?.response.ok])).toEqual([
      ["dozaze_shape", true],
      ["dozaze_shape", true],
    ]);
  });

  it("carries an attached picture as inline data for a model that takes images", async () => {
    await turn([{ text: "Seen." }], { images: [`data:image/png;base64,${PIXEL}`], vision: true });
    const parts = contentsOf(0)[0]!.parts;
    expect(parts).toContainEqual({ inlineData: { mimeType: "image/png", data: PIXEL } });
    expect(parts[0]).toHaveProperty("text");
  });

  it.each([
    { status: 401, body: `{"error":{"message":"API key not valid: ${KEY}"}}`, shows: "API key not valid" },
    { status: 500, body: `upstream broke, key=${KEY} Authorization: Bearer ${KEY}`, shows: "upstream broke" },
  ])("reports HTTP $status with its body and without the key", async ({ status, body, shows }) => {
    const { outcome, editor } = await turn([{ status, body }]);
    const error = (outcome.status === "failed" ? outcome.error : null) as AgentError;
    expect(error.code).toBe("agentHttpError");
    expect(error.message.startsWith(`agentHttpError: ${status} - `)).toBe(true);
    expect(error.message).toContain(shows);
    expect(error.message).not.toContain(KEY);
    expect(historyNames(editor)).toEqual(["editor.history.entry.open"]);
  });
});

describe("the content-generation step's ends", () => {
  const config = (baseUrl: string): ContentStepConfig => ({ step: "chat", providerId: "custom:gem", model: "gem-model", apiKey: KEY, baseUrl, protocol: "gemini", local: false });

  it("stops a hanging stream when the turn is cancelled", async () => {
    server.script([{ hang: true }]);
    const controller = new AbortController();
    const step = contentGenerationStep({ config: config(server.baseUrl), messages: [{ role: "user", content: "hi" }], tools: [], signal: controller.signal });
    setTimeout(() => controller.abort(), 50);
    await expect(step).rejects.toMatchObject({ name: "AbortError" });
  });

  it("reports a refused connection as agentNetworkError without the key", async () => {
    const closed = await new Promise<number>((resolve) => {
      const probe = createServer().listen(0, "127.0.0.1", () => {
        const { port } = probe.address() as { port: number };
        probe.close(() => resolve(port));
      });
    });
    const failure = await contentGenerationStep({ config: config(`http://127.0.0.1:${closed}/v1`), messages: [{ role: "user", content: "hi" }], tools: [], signal: new AbortController().signal }).catch((error: unknown) => error);
    expect(failure).toMatchObject({ code: "agentNetworkError" });
    expect(String((failure as Error).message)).not.toContain(KEY);
  });

  it("fails with the error a stream carries, the key removed", async () => {
    server.script([{ raw: `data: {"error":{"code":429,"message":"quota for ${KEY} used up"}}\n\n` }]);
    const failure = await contentGenerationStep({ config: config(server.baseUrl), messages: [{ role: "user", content: "hi" }], tools: [], signal: new AbortController().signal }).catch((error: unknown) => error);
    expect((failure as AgentError).message).toMatch(/^agentHttpError: 200 - .*quota for .* used up/);
    expect((failure as AgentError).message).not.toContain(KEY);
  });
});

describe("the content-generation request form", () => {
  it("keeps a field named like a stripped key and drops the keys themselves at every depth", () => {
    const schema = {
      $schema: "x",
      type: "object",
      additionalProperties: false,
      properties: { default: { type: "string", default: "a" }, list: { type: "array", items: { type: "object", additionalProperties: true, properties: {} } } },
    };
    expect(stripSchema(schema)).toEqual({ type: "object", properties: { default: { type: "string" }, list: { type: "array", items: { type: "object", properties: {} } } } });
  });

  it("joins consecutive results into one user content and drops pictures given by address", () => {
    const body = contentRequestBody(
      [
        { role: "user", content: [{ type: "text", text: "look" }, { type: "image_url", image_url: { url: "https://example.invalid/a.png" } }] },
        { role: "assistant", content: "", tool_calls: [1, 2].map((n) => ({ id: `c${n}`, type: "function" as const, function: { name: `t${n}`, arguments: "not json" } })) },
        { role: "tool", tool_call_id: "c1", content: '{"ok":true}' },
        { role: "tool", tool_call_id: "c2", content: "plain words" },
      ],
      [],
    );
    expect(body).toEqual({
      contents: [
        { role: "user", parts: [{ text: "look" }] },
        { role: "model", parts: [{ functionCall: { name: "t1", args: {} } }, { functionCall: { name: "t2", args: {} } }] },
        { role: "user", parts: [{ functionResponse: { name: "t1", response: { ok: true } } }, { functionResponse: { name: "t2", response: { result: "plain words" } } }] },
      ],
    });
  });

  it.each([
    { model: "gem-model", path: "https://h.example/v1beta/models/gem-model" },
    { model: "models/gem-1.5-pro", path: "https://h.example/v1beta/models/gem-1.5-pro" },
    { model: "../../admin", path: null },
    { model: "gem;rm -rf", path: null },
    { model: "gem?key=x", path: null },
  ])("model $model gives $path", ({ model, path }) => {
    if (path) expect(modelPath("https://h.example/v1beta/", model)).toBe(path);
    else expect(() => modelPath("https://h.example/v1beta", model)).toThrow(AgentError);
  });
});
