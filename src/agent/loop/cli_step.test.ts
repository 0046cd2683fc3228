import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import WebSocket from "ws";
import { makeSecret, startBridge, type CompanionService } from "../../../e2e/support/companion.mjs";
import { installFakeAgentClis } from "../../../e2e/support/fake_agent_cli/install.mjs";
import { historyNames, openToolEditor, preloadGeometryKernel } from "../canvas_tools/canvas_tool_fixture";
import { CANVAS_TOOL_SCHEMAS, executeCanvasTool } from "../canvas_tools/canvas_tool_registry";
import { startCanvasMcpLink, type McpLink } from "../cli_bridge/mcp_link";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { AgentError } from "./agent_errors";
import { runAgentTurn } from "./agent_turn";
import { AGENT_BRIDGE_CHANNELS, CLI_FIELD, cliStep, openAgentBridge, StreamedText, type AgentBridge, type CliStepConfig, type SocketLike } from "./cli_step";
import { buildSystemText } from "./turn_prompt";

// Agent steps run by a fake agent command-line tool on PATH, through the real
// CLI bridge, its stdio MCP server and the page's MCP link on a real editor.

const secret = makeSecret();
const work = mkdtempSync(join(tmpdir(), "qel-cli-step-"));
const runtimeDir = join(work, "runtime");
const argsFile = join(work, "args.json");
const pidFile = join(work, "pid");
let bridge: CompanionService;
let page: AgentBridge;
let link: McpLink;
let editor: EditorEngine;

const createSocket = (url: string, protocols: string[]) => new WebSocket(url, protocols) as unknown as SocketLike;

beforeAll(async () => {
  await preloadGeometryKernel();
  const tools = installFakeAgentClis(["codex", "claude"]);
  bridge = await startBridge({
    secret,
    env: { PATH: `${tools}:${process.env.PATH}`, XDG_RUNTIME_DIR: runtimeDir, QEL_FAKE_CLI_ARGS_FILE: argsFile, QEL_FAKE_CLI_PID_FILE: pidFile },
  });
  // The secret file the host writes, where the bridge's stdio MCP server looks for it.
  mkdirSync(join(runtimeDir, "app.qeldozaze.desktop"), { recursive: true, mode: 0o700 });
  writeFileSync(join(runtimeDir, "app.qeldozaze.desktop", "companion-secret"), `${secret}\n${bridge.port}\n`, { mode: 0o600 });
  const url = `ws://127.0.0.1:${bridge.port}`;
  page = await openAgentBridge({ url, secret, createSocket });
  editor = openToolEditor();
  link = startCanvasMcpLink({
    url,
    secret: () => secret,
    createSocket,
    documentId: () => "doc-1",
    tools: () => CANVAS_TOOL_SCHEMAS,
    execute: (name, args, signal) => executeCanvasTool(name, args, { editor, signal }),
  });
  for (let waited = 0; link.state() !== "open" && waited < 5000; waited += 20) await new Promise((resolve) => setTimeout(resolve, 20));
  if (link.state() !== "open") throw new Error(`the page's MCP link did not open (${link.state()})`);
}, 30000);

afterAll(async () => {
  link?.stop();
  page?.close();
  await bridge?.stop();
});

const config = (model: string, extra: Partial<CliStepConfig> = {}): CliStepConfig => ({ step: "cli", cliId: "codex", model, modelId: `codex:${model}`, bridge: page, ...extra });
const userTurn = (text: string) => [{ role: "user" as const, content: text }];

describe("streamed text de-duplicated by offset", () => {
  it.each([
    ["in order", [["Hel", 0], ["lo", 3]], "Hello"],
    ["a repeated piece", [["Hel", 0], ["Hel", 0], ["lo", 3]], "Hello"],
    ["an overlapping piece", [["Hel", 0], ["ello", 1], ["!", 5]], "Hello!"],
    ["a piece past a gap is dropped", [["Hel", 0], ["xx", 9]], "Hel"],
  ] as const)("%s", (_name, pieces, expected) => {
    const text = new StreamedText();
    for (const [piece, offset] of pieces) text.add(piece, offset);
    expect(text.value).toBe(expected);
  });
});

// Each step starts processes (the tool, and for canvas calls an MCP server): slow on a loaded machine.
describe("agent tool steps through the CLI bridge", { timeout: 30000 }, () => {
  it("detects the installed tool and its version", async () => {
    const codex = (await page.invoke(AGENT_BRIDGE_CHANNELS.connect, [{ cliId: "codex" }])) as { models: Array<{ id: string; supportedReasoningEfforts?: string[]; defaultReasoningEffort?: string }> };
    expect(codex).toMatchObject({ ok: true, installed: true, version: "fake-agent 1.4.2" });
    // The models offered come with their efforts, all plain fields a step accepts.
    expect(codex.models.length).toBeGreaterThan(0);
    for (const model of codex.models) {
      expect(model.id).toMatch(CLI_FIELD);
      expect(model.supportedReasoningEfforts?.every((effort) => CLI_FIELD.test(effort))).toBe(true);
      expect(model.supportedReasoningEfforts).toContain(model.defaultReasoningEffort);
    }
    expect(await page.invoke(AGENT_BRIDGE_CHANNELS.connect, [{ cliId: "antigravity" }])).toMatchObject({ ok: false, installed: false, models: [] });
    await expect(page.invoke(AGENT_BRIDGE_CHANNELS.connect, [{ cliId: "sh" }])).rejects.toThrow(/agent.connection.unsupported/);
  });

  it("streams the tool's text and passes the fields as separate arguments", async () => {
    const seen: string[] = [];
    const step = cliStep();
    const result = await step({ config: config("gpt-5.1-codex", { reasoningEffort: "high" }), messages: userTurn("say hello"), tools: [], signal: new AbortController().signal, onText: (t) => seen.push(t) });
    expect(result.text).toBe("Hello from the fake agent.");
    expect(seen.at(-1)).toBe("Hello from the fake agent.");
    expect(seen.length).toBeGreaterThan(1);
    const args = JSON.parse(readFileSync(argsFile, "utf8")) as string[];
    expect(args.slice(0, 4)).toEqual(["--model", "gpt-5.1-codex", "--reasoning-effort", "high"]);
    expect(args[args.indexOf("--session") + 1]).toBe(result.sessionId);
  });

  it.each([
    ["model", { model: "gpt-5;touch pwned" }],
    ["reasoningEffort", { model: "gpt-5", reasoningEffort: "high $(touch pwned)" }],
    ["sessionId", { model: "gpt-5", sessionId: "a b" }],
  ])("refuses a hostile %s at the bridge and runs nothing", async (_field, fields) => {
    writeFileSync(argsFile, "untouched");
    const request = { requestId: "r-hostile", cliId: "codex", messages: userTurn("hi"), ...fields };
    await expect(page.invoke(AGENT_BRIDGE_CHANNELS.advance, [request])).rejects.toThrow(/cli.invalidRequest/);
    expect(readFileSync(argsFile, "utf8")).toBe("untouched");
    expect(existsSync(join(process.cwd(), "pwned"))).toBe(false);
  });

  it("refuses a hostile model id on the page before it reaches the bridge", async () => {
    const failure = await cliStep()({ config: config("gpt-5;touch pwned"), messages: userTurn("hi"), tools: [], signal: new AbortController().signal }).catch((e: unknown) => e);
    expect((failure as AgentError).code).toBe("cli.invalidRequest");
  });

  it("cancel kills the running tool", async () => {
    writeFileSync(pidFile, "");
    const controller = new AbortController();
    const running = cliStep()({ config: config("gpt-5"), messages: userTurn("HANG"), tools: [], signal: controller.signal });
    await expect.poll(() => readFileSync(pidFile, "utf8"), { timeout: 5000 }).not.toBe("");
    const pid = Number(readFileSync(pidFile, "utf8"));
    controller.abort();
    await expect(running).rejects.toThrow();
    const alive = () => {
      try {
        process.kill(pid, 0);
        return true;
      } catch {
        return false;
      }
    };
    await expect.poll(alive, { timeout: 5000 }).toBe(false);
  });

  it("reports a failing tool with its own error text", async () => {
    const failure = await cliStep()({ config: config("gpt-5"), messages: userTurn("FAIL"), tools: [], signal: new AbortController().signal }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(AgentError);
    expect((failure as AgentError).code).toBe("cli.failed");
    expect((failure as AgentError).message).toContain("the model is not available");
  });

  it("a poster turn whose layers came through MCP counts as canvas content, as one undoable entry", async () => {
    const outcome = await runAgentTurn({
      step: cliStep(),
      config: config("gpt-5"),
      systemText: buildSystemText(),
      history: [],
      userText: "Make a poster. CALL-CANVAS",
      vision: false,
      tools: CANVAS_TOOL_SCHEMAS,
      execute: (name, args, signal) => executeCanvasTool(name, args, { editor, signal }),
      maxSteps: 4,
      signal: new AbortController().signal,
      editor,
    });
    expect(outcome).toMatchObject({ status: "done", text: "Drew a teal block. Hello from the fake agent.", changed: true });
    expect(editor.getDocument().nodes.filter((node) => node.x === 777)).toHaveLength(1);
    expect(historyNames(editor).at(-1)).toBe("AI: Agent turn");
    await editor.undo();
    expect(editor.getDocument().nodes.filter((node) => node.x === 777)).toHaveLength(0);
  });
});
