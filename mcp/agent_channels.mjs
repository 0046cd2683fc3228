// The CLI bridge's agent channels: the page runs an installed agent
// command-line tool for one step of its conversation. The tool is started
// with an argument array (never a shell), gets the conversation on standard
// input, reaches the canvas tools through this bridge's stdio MCP server, and
// streams its text back as events. Fields from the page that end up as
// arguments must be plain identifiers; anything else is refused.
//
// The tool is run as
//   <tool> --model <model> [--reasoning-effort <effort>] --session <id> [--mcp-config <file>]
// and is expected to print its reply on standard output and exit 0.
import { spawn } from "node:child_process";
import { randomUUID } from "node:crypto";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { detectCli } from "./cli_tools.mjs";
import { createExternalServers } from "./external_servers.mjs";

export const AGENT_CHANNELS = {
  connect: "qel:codex-connect",
  advance: "qel:codex-advance",
  cancel: "qel:codex-cancel",
  text: "qel:codex-text",
  runText: "qel:cli-run-text",
};

/** Agent tools that can run a conversation step. */
export const STEP_CLIS = ["claude", "codex", "antigravity"];

/** What a page-given field that becomes an argument must look like. */
export const PLAIN_FIELD = /^[A-Za-z0-9._:-]+$/;

const STEP_TIMEOUT_MS = 15 * 60 * 1000;
const KILL_GRACE_MS = 2000;
const ERROR_TEXT_LIMIT = 500;
const PROMPT_LIMIT = 4 * 1024 * 1024;
const bridgeEntry = fileURLToPath(new URL("./cli-bridge.mjs", import.meta.url));

class ChannelError extends Error {
  /** @param {string} code @param {string} message */
  constructor(code, message) {
    super(`${code}: ${message}`);
    this.code = code;
  }
}

/**
 * A field that becomes an argument: absent, or a plain identifier.
 * @param {Record<string, unknown>} request @param {string} name @param {boolean} [required]
 * @returns {string | null}
 */
export function plainField(request, name, required = false) {
  const value = request[name];
  if (value === undefined || value === null || value === "") {
    if (required) throw new ChannelError("cli.invalidRequest", `${name} is required`);
    return null;
  }
  if (typeof value !== "string" || value.length > 200 || !PLAIN_FIELD.test(value)) {
    throw new ChannelError("cli.invalidRequest", `${name} must match ${PLAIN_FIELD.source}`);
  }
  return value;
}

/**
 * The conversation as the text the tool reads on standard input.
 * @param {unknown} messages
 */
export function promptOf(messages) {
  if (!Array.isArray(messages)) throw new ChannelError("cli.invalidRequest", "messages must be a list");
  const parts = [];
  for (const message of messages) {
    if (!message || typeof message !== "object") continue;
    const { role, content } = /** @type {{ role?: unknown, content?: unknown }} */ (message);
    const text =
      typeof content === "string"
        ? content
        : Array.isArray(content)
          ? content.map((part) => (part && typeof part === "object" && typeof part.text === "string" ? part.text : "")).join("\n")
          : "";
    if (text) parts.push(`[${typeof role === "string" ? role : "user"}]\n${text}`);
  }
  const prompt = parts.join("\n\n");
  if (prompt.length > PROMPT_LIMIT) throw new ChannelError("cli.invalidRequest", "the conversation is too long");
  return prompt;
}

/**
 * The argument array of one step; every element is one argument, whatever it holds.
 * @param {{ model: string, reasoningEffort: string | null, sessionId: string, mcpConfig: string | null }} step
 */
export function stepArguments({ model, reasoningEffort, sessionId, mcpConfig }) {
  return [
    "--model",
    model,
    ...(reasoningEffort ? ["--reasoning-effort", reasoningEffort] : []),
    "--session",
    sessionId,
    ...(mcpConfig ? ["--mcp-config", mcpConfig] : []),
  ];
}

/**
 * @typedef {{ child: import("node:child_process").ChildProcess, cancelled: boolean, ran: Array<{ name: string, ok: boolean }> }} RunningStep
 * @typedef {(channel: string, payload: unknown) => void} EmitEvent
 */

/**
 * The agent channels of one bridge.
 * @param {{ pathVariable?: string, bridgePort: () => number, stepTimeoutMs?: number }} options
 */
export function createAgentChannels({ pathVariable, bridgePort, stepTimeoutMs = STEP_TIMEOUT_MS }) {
  /** @type {Map<string, RunningStep>} */
  const running = new Map();
  const external = createExternalServers();

  /** @param {string} cliId */
  async function toolPath(cliId) {
    if (!STEP_CLIS.includes(cliId)) throw new ChannelError("agent.connection.unsupported", `no agent tool ${JSON.stringify(cliId)}`);
    const status = await detectCli(cliId, pathVariable);
    if (!status.binPath) throw new ChannelError("cli.notInstalled", `${cliId} is not installed`);
    return status.binPath;
  }

  /** A config naming this bridge's stdio MCP server, private to the user, removed after the step. */
  function writeMcpConfig() {
    const folder = mkdtempSync(join(tmpdir(), "qel-agent-step-"));
    const file = join(folder, "mcp.json");
    const config = { mcpServers: { qel: { command: process.execPath, args: [bridgeEntry, "--stdio"], env: { QEL_CLI_BRIDGE_PORT: String(bridgePort()) } } } };
    writeFileSync(file, JSON.stringify(config), { mode: 0o600 });
    return { file, remove: () => rmSync(folder, { recursive: true, force: true }) };
  }

  /**
   * Runs the tool once; text is reported as it arrives.
   * @param {string} file @param {string[]} args @param {string} input @param {string | null} requestId
   * @param {(text: string, offset: number) => void} onText
   */
  function run(file, args, input, requestId, onText) {
    return new Promise((resolve) => {
      const child = spawn(file, args, { stdio: ["pipe", "pipe", "pipe"], detached: true, shell: false, windowsHide: true });
      /** @type {RunningStep} */
      const step = { child, cancelled: false, ran: [] };
      if (requestId) running.set(requestId, step);
      let text = "";
      let errorText = "";
      const decoder = new TextDecoder();
      child.stdout.on("data", (chunk) => {
        const piece = decoder.decode(chunk, { stream: true });
        if (!piece) return;
        onText(piece, text.length);
        text += piece;
      });
      child.stderr.on("data", (chunk) => {
        if (errorText.length < ERROR_TEXT_LIMIT) errorText += String(chunk).slice(0, ERROR_TEXT_LIMIT - errorText.length);
      });
      child.stdin.on("error", () => undefined);
      child.stdin.end(input);
      const timer = setTimeout(() => stopStep(step), stepTimeoutMs);
      const finish = (/** @type {number | null} */ code, /** @type {string | null} */ failure) => {
        clearTimeout(timer);
        if (requestId) running.delete(requestId);
        resolve({ code, failure, text, errorText: errorText.trim(), cancelled: step.cancelled, ran: step.ran });
      };
      child.on("error", (error) => finish(null, error.message));
      child.on("close", (code) => finish(code, null));
    });
  }

  /** @param {RunningStep} step */
  function stopStep(step) {
    const pid = step.child.pid;
    if (!pid || step.child.exitCode !== null || step.child.signalCode !== null) return;
    try {
      process.kill(-pid, "SIGTERM");
    } catch {
      return;
    }
    setTimeout(() => {
      try {
        process.kill(-pid, "SIGKILL");
      } catch {
        // already gone
      }
    }, KILL_GRACE_MS).unref();
  }

  /** @param {Record<string, unknown>} request @param {EmitEvent} emit */
  async function advance(request, emit) {
    const requestId = plainField(request, "requestId", true);
    const cliId = String(request.cliId ?? "");
    const model = plainField(request, "model", true);
    const reasoningEffort = plainField(request, "reasoningEffort");
    const sessionId = plainField(request, "sessionId") ?? randomUUID();
    if (running.has(/** @type {string} */ (requestId))) throw new ChannelError("cli.invalidRequest", "this request is already running");
    const prompt = promptOf(request.messages);
    const file = await toolPath(cliId);
    const config = writeMcpConfig();
    try {
      const args = stepArguments({ model: /** @type {string} */ (model), reasoningEffort, sessionId, mcpConfig: config.file });
      const result = /** @type {any} */ (await run(file, args, prompt, requestId, (text, offset) => emit(AGENT_CHANNELS.text, { requestId, text, offset })));
      const ranToolCalls = result.ran;
      if (result.cancelled) return { ok: false, code: "cli.cancelled", error: "The step was cancelled.", sessionId, done: true, text: result.text, toolCalls: [], ranToolCalls };
      if (result.failure || result.code !== 0) {
        const error = result.failure ?? (result.errorText || `${cliId} exited with code ${result.code}`);
        return { ok: false, code: "cli.failed", error, sessionId, done: true, text: result.text, toolCalls: [], ranToolCalls };
      }
      return { ok: true, text: result.text, sessionId, done: true, toolCalls: [], ranToolCalls };
    } finally {
      config.remove();
    }
  }

  /** @param {Record<string, unknown>} request */
  async function runText(request) {
    const cliId = String(request.cliId ?? "");
    const model = plainField(request, "model", true);
    const prompt = typeof request.prompt === "string" ? request.prompt : "";
    if (!prompt) throw new ChannelError("cli.invalidRequest", "prompt is required");
    const file = await toolPath(cliId);
    const args = stepArguments({ model: /** @type {string} */ (model), reasoningEffort: null, sessionId: randomUUID(), mcpConfig: null });
    const result = /** @type {any} */ (await run(file, args, prompt, null, () => undefined));
    if (result.failure || result.code !== 0) return { ok: false, code: "cli.failed", error: result.failure ?? result.errorText ?? "" };
    return { ok: true, text: result.text };
  }

  return {
    /** @param {string} channel */
    handles(channel) {
      return Object.values(AGENT_CHANNELS).includes(channel) && channel !== AGENT_CHANNELS.text;
    },
    /**
     * @param {string} channel @param {unknown[]} args @param {EmitEvent} emit events to the caller
     */
    async invoke(channel, args, emit) {
      const request = args[0] && typeof args[0] === "object" && !Array.isArray(args[0]) ? /** @type {Record<string, unknown>} */ (args[0]) : {};
      switch (channel) {
        case AGENT_CHANNELS.connect: {
          const cliId = String(request.cliId ?? "codex");
          if (!STEP_CLIS.includes(cliId)) throw new ChannelError("agent.connection.unsupported", `no agent tool ${JSON.stringify(cliId)}`);
          const status = await detectCli(cliId, pathVariable);
          return { ok: status.installed, cliId, installed: status.installed, version: status.version, models: [] };
        }
        case AGENT_CHANNELS.advance:
          // The turn's external tool servers travel over the same channel.
          if (request.externalMcp === "list") return external.list(request.servers);
          if (request.externalMcp === "call") return external.call(request.servers, request.name, request.arguments);
          return advance(request, emit);
        case AGENT_CHANNELS.cancel: {
          const requestId = plainField(request, "requestId", true);
          const step = running.get(/** @type {string} */ (requestId));
          if (!step) return { ok: true, cancelled: false };
          step.cancelled = true;
          stopStep(step);
          return { ok: true, cancelled: true };
        }
        case AGENT_CHANNELS.runText:
          return runText(request);
        default:
          throw new Error(`unsupported channel: ${channel}`);
      }
    },
    /** A canvas tool call an MCP client made (through this bridge) while steps run: it counts for them. @param {string} name @param {boolean} ok */
    toolCallRan(name, ok) {
      for (const step of running.values()) step.ran.push({ name, ok });
    },
    /** Ends every running step and external server (the bridge is closing). */
    stopAll() {
      for (const step of running.values()) {
        step.cancelled = true;
        stopStep(step);
      }
      void external.closeAll();
    },
  };
}
