import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startFakeModelServer, type FakeModelServer, type ScriptedReply } from "../../../e2e/support/fake_model_server.mjs";
import { createServer } from "node:net";
import { historyNames, openToolEditor, preloadGeometryKernel } from "../canvas_tools/canvas_tool_fixture";
import { CANVAS_TOOL_SCHEMAS, executeCanvasTool } from "../canvas_tools/canvas_tool_registry";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { AgentError } from "./agent_errors";
import { runAgentTurn, type AgentTurnOutcome, type ToolRow } from "./agent_turn";
import { chatCompletionStep, type ChatStepConfig } from "./chat_step";
import { buildSystemText, NUDGE } from "./turn_prompt";

// Whole turns against a model service on loopback that streams scripted
// replies, with the real canvas tools on a real editor engine.

const KEY = "test-key-0123456789";

/** A loopback port nothing listens on. */
function closedPort(): Promise<number> {
  return new Promise((resolve) => {
    const probe = createServer().listen(0, "127.0.0.1", () => {
      const { port } = probe.address() as { port: number };
      probe.close(() => resolve(port));
    });
  });
}
let server: FakeModelServer;

beforeAll(async () => {
  await preloadGeometryKernel();
  server = await startFakeModelServer();
});
afterAll(() => server.stop());

const rect = (x: number, name = "dozaze_shape") => ({ name, arguments: { kind: "rect", x, y: 10, width: 50, height: 40, fill: "#ff0000" } });

interface TurnRun {
  outcome: AgentTurnOutcome;
  editor: EditorEngine;
  rows: Map<string, ToolRow>;
  texts: string[];
}

async function turn(
  script: ScriptedReply[],
  {
    request = "Add two boxes",
    maxSteps = 8,
    baseUrl = server.baseUrl,
    abortWhen,
    renewLoopbackKey,
  }: { request?: string; maxSteps?: number; baseUrl?: string; abortWhen?: (requests: number) => boolean; renewLoopbackKey?: () => Promise<string | null> } = {},
): Promise<TurnRun> {
  server.script(script);
  server.requests.length = 0;
  const editor = openToolEditor();
  const rows = new Map<string, ToolRow>();
  const texts: string[] = [];
  const controller = new AbortController();
  const watcher = abortWhen
    ? setInterval(() => {
        if (abortWhen(server.requests.length)) controller.abort();
      }, 5)
    : null;
  const config: ChatStepConfig = { step: "chat", providerId: null, model: "fake-model", apiKey: KEY, baseUrl, protocol: "openai", local: false, renewLoopbackKey };
  try {
    const outcome = await runAgentTurn({
      step: chatCompletionStep,
      config,
      systemText: buildSystemText(),
      history: [],
      userText: request,
      vision: false,
      tools: CANVAS_TOOL_SCHEMAS,
      execute: (name, args, signal) => executeCanvasTool(name, args, { editor, signal }),
      maxSteps,
      signal: controller.signal,
      editor,
      onText: (text) => texts.push(text),
      onToolRow: (row) => rows.set(row.id, row),
    });
    return { outcome, editor, rows, texts };
  } finally {
    if (watcher) clearInterval(watcher);
  }
}

const errorOf = (outcome: AgentTurnOutcome) => (outcome.status === "failed" ? outcome.error : null);
const toolMessages = (index: number) => (server.requests[index]?.body.messages as Array<{ role: string; content: string; tool_call_id?: string }>).filter((m) => m.role === "tool");

describe("agent turns against a streamed model service", () => {
  it("runs two streamed tool calls, then ends with the text as one undoable entry", async () => {
    const { outcome, editor, rows, texts } = await turn([{ toolCalls: [rect(1000), rect(1100)] }, { text: "Added two red boxes." }]);
    expect(outcome).toEqual({ status: "done", text: "Added two red boxes.", changed: true });
    expect(texts.at(-1)).toBe("Added two red boxes.");
    const added = editor.getDocument().nodes.filter((node) => node.x === 1000 || node.x === 1100);
    expect(added.map((node) => [node.kind, node.width])).toEqual([
      ["rect", 50],
      ["rect", 50],
    ]);
    expect([...rows.values()].map((row) => [row.name, row.status])).toEqual([
      ["dozaze_shape", "completed"],
      ["dozaze_shape", "completed"],
    ]);
    expect(historyNames(editor)).toEqual(["editor.history.entry.open", "AI: Agent turn"]);
    const first = server.requests[0]!;
    expect(first.headers.authorization).toBe(`Bearer ${KEY}`);
    expect(first.url).toBe("/v1/chat/completions");
    expect(first.body).toMatchObject({ model: "fake-model", stream: true });
    // The fragments were merged per index: each answer names its own call.
    expect(toolMessages(1).map((m) => m.tool_call_id)).toEqual(["step_1_call_0", "step_1_call_1"]);
    await editor.undo();
    expect(editor.getDocument().nodes.some((node) => node.x === 1000 || node.x === 1100)).toBe(false);
  });

  it("tidies the turn's scratch frames away inside the same entry", async () => {
    const poster = { name: "dozaze_frame", arguments: { x: 2000, y: 0, width: 900, height: 1200, name: "Poster" } };
    const probe = { name: "dozaze_frame", arguments: { x: 3000, y: 0, width: 40, height: 40, name: "Probe size" } };
    const { outcome, editor } = await turn([{ toolCalls: [poster, probe] }, { text: "Done." }]);
    expect(outcome.status).toBe("done");
    expect(editor.getDocument().nodes.map((node) => node.name).filter((name) => name === "Poster" || name === "Probe size")).toEqual(["Poster"]);
    expect(historyNames(editor)).toEqual(["editor.history.entry.open", "AI: Agent turn"]);
    await editor.undo();
    expect(editor.getDocument().nodes.some((node) => node.name === "Poster")).toBe(false);
  });

  it("answers a bad argument with agentInvalidArgs and lets the model correct it", async () => {
    const bad = { name: "dozaze_shape", arguments: { kind: "hexagon", x: 0, y: 0, width: 10, height: 10 } };
    const { outcome, editor, rows } = await turn([{ toolCalls: [bad] }, { toolCalls: [rect(1200)] }, { text: "Fixed." }]);
    expect(outcome.status).toBe("done");
    expect(JSON.parse(toolMessages(1)[0]!.content).error).toBe("agentInvalidArgs");
    expect([...rows.values()].map((row) => row.status)).toEqual(["failed", "completed"]);
    expect(editor.getDocument().nodes.filter((node) => node.x === 1200)).toHaveLength(1);
  });

  it("nudges once, then fails with agentNoCanvasContent when a poster brief gets only text", async () => {
    const { outcome, editor } = await turn([{ text: "Here is a plan." }, { text: "Still a plan." }], { request: "Make a poster for a jazz night" });
    expect((errorOf(outcome) as AgentError).code).toBe("agentNoCanvasContent");
    const second = server.requests[1]!.body.messages as Array<{ role: string; content: string }>;
    expect(second.at(-1)).toEqual({ role: "user", content: NUDGE.canvasContent });
    expect(historyNames(editor)).toEqual(["editor.history.entry.open"]);
  });

  it("stops endless tool calls at the step limit and keeps the work as a failed turn", async () => {
    const { outcome, editor } = await turn([{ toolCalls: [rect(1300)], repeat: true }], { maxSteps: 3 });
    expect((errorOf(outcome) as AgentError).code).toBe("agentStepLimit");
    expect(server.requests).toHaveLength(3);
    expect(editor.getDocument().nodes.filter((node) => node.x === 1300)).toHaveLength(3);
    expect(historyNames(editor)).toEqual(["editor.history.entry.open", "AI: Agent turn (failed)"]);
  });

  it("keeps the layers made before a cancel during a hanging step", async () => {
    const { outcome, editor } = await turn([{ toolCalls: [rect(1400)] }, { hang: true }], { abortWhen: (count) => count >= 2 });
    expect(outcome.status).toBe("cancelled");
    expect(editor.getDocument().nodes.filter((node) => node.x === 1400)).toHaveLength(1);
    expect(historyNames(editor)).toEqual(["editor.history.entry.open", "AI: Agent turn (cancelled)"]);
  });

  it("reports an HTTP failure with its body, the key removed", async () => {
    const { outcome, editor } = await turn([{ status: 500, body: `{"error":"upstream broke","echo":"Bearer ${KEY}","k":"${KEY}"}` }]);
    const error = errorOf(outcome) as AgentError;
    expect(error.code).toBe("agentHttpError");
    expect(error.message).toMatch(/^agentHttpError: 500 - .*upstream broke/);
    expect(error.message).not.toContain(KEY);
    expect(outcome.changed).toBe(false);
    expect(historyNames(editor)).toEqual(["editor.history.entry.open"]);
  });

  it("renews the key once after a 401 from a loopback service, and repeats the request with it", async () => {
    let renewals = 0;
    const renew = async () => {
      renewals++;
      return "renewed-key";
    };
    const { outcome } = await turn([{ status: 401, body: "{}" }, { text: "Hello." }], { renewLoopbackKey: renew });
    expect(outcome).toMatchObject({ status: "done", text: "Hello." });
    expect(renewals).toBe(1);
    expect(server.requests.map((r) => r.headers.authorization)).toEqual([`Bearer ${KEY}`, "Bearer renewed-key"]);
    const twice = await turn([{ status: 401, body: "{}" }, { status: 401, body: "still no" }], { renewLoopbackKey: renew });
    expect((errorOf(twice.outcome) as AgentError).message).toBe("agentHttpError: 401 - still no");
    expect(renewals).toBe(2);
  });

  it("reports a refused connection as agentNetworkError", async () => {
    const port = await closedPort();
    const { outcome } = await turn([], { baseUrl: `http://127.0.0.1:${port}/v1` });
    const error = errorOf(outcome) as AgentError;
    expect(error.code).toBe("agentNetworkError");
    expect(error.message).toContain(`Network error calling fake-model at http://127.0.0.1:${port}:`);
  });
});
