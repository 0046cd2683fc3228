import { authorisedProtocols, parseFrame, type InvokeFrame } from "../cli_bridge/bridge_protocol";
import type { CliRoute } from "../routing/agent_route";
import { AgentError } from "./agent_errors";
import type { ModelStep, StepRequest, StepResult } from "./step_types";

// One step run by an installed agent command-line tool through the CLI
// bridge: the bridge starts the tool, streams its text back as events, and
// the tool reaches the canvas tools through the bridge's MCP server.

export const AGENT_BRIDGE_CHANNELS = {
  connect: "qel:codex-connect",
  advance: "qel:codex-advance",
  cancel: "qel:codex-cancel",
  text: "qel:codex-text",
} as const;

/** What the page-given fields that become the tool's arguments must look like. */
export const CLI_FIELD = /^[A-Za-z0-9._:-]+$/;

export interface SocketLike {
  readonly readyState: number;
  send(data: string): void;
  close(): void;
  onopen: ((event: unknown) => void) | null;
  onclose: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
}

export interface AgentBridgeOptions {
  readonly url: string;
  readonly secret: string;
  readonly fetch?: typeof fetch;
  readonly createSocket?: (url: string, protocols: string[]) => SocketLike;
  readonly timeoutMs?: number;
}

export interface AgentBridge {
  invoke(channel: string, args: unknown[]): Promise<unknown>;
  onEvent(channel: string, listener: (payload: unknown) => void): () => void;
  close(): void;
}

/** An authorised connection to the CLI bridge for agent steps. */
export async function openAgentBridge(options: AgentBridgeOptions): Promise<AgentBridge> {
  const fetchImpl = options.fetch ?? ((input, init) => fetch(input, init));
  const protocols = await authorisedProtocols(options.url, options.secret, fetchImpl, options.timeoutMs ?? 3000);
  const socket = (options.createSocket ?? ((url, list) => new WebSocket(url, list) as unknown as SocketLike))(options.url, protocols);
  const pending = new Map<string, { resolve: (value: unknown) => void; reject: (error: Error) => void }>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let nextId = 0;
  await new Promise<void>((resolve, reject) => {
    socket.onopen = () => resolve();
    socket.onerror = () => reject(new AgentError("agent.connection.desktopOnly", "the CLI bridge refused the connection"));
  });
  const failAll = (error: Error) => {
    for (const entry of pending.values()) entry.reject(error);
    pending.clear();
  };
  socket.onclose = () => failAll(new AgentError("cli.failed", "the CLI bridge connection closed"));
  socket.onerror = () => undefined;
  socket.onmessage = (event) => {
    const frame = parseFrame(event.data);
    if (!frame) return;
    if (frame.type === "event") {
      for (const listener of listeners.get(frame.channel) ?? []) listener(frame.payload);
      return;
    }
    const entry = pending.get(frame.id);
    if (!entry) return;
    pending.delete(frame.id);
    if (frame.ok) entry.resolve(frame.value);
    else entry.reject(new AgentError(/^([\w.]+):/.exec(frame.error ?? "")?.[1] ?? "cli.failed", frame.error ?? "cli.failed"));
  };
  return {
    invoke(channel, args) {
      const id = `agent_${++nextId}`;
      const frame: InvokeFrame = { type: "invoke", id, channel, args };
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        socket.send(JSON.stringify(frame));
      });
    },
    onEvent(channel, listener) {
      const set = listeners.get(channel) ?? new Set();
      set.add(listener);
      listeners.set(channel, set);
      return () => set.delete(listener);
    },
    close() {
      failAll(new AgentError("cli.failed", "closed"));
      socket.close();
    },
  };
}

/**
 * Text events matched by request and de-duplicated by offset: a piece that
 * starts before what was already received contributes only its new part.
 */
export class StreamedText {
  private text = "";

  add(piece: string, offset: number): string {
    if (!Number.isInteger(offset) || offset < 0 || offset > this.text.length) return this.text;
    const fresh = piece.slice(this.text.length - offset);
    this.text += fresh;
    return this.text;
  }

  get value(): string {
    return this.text;
  }
}

export interface CliStepConfig extends CliRoute {
  readonly bridge: AgentBridge;
  readonly reasoningEffort?: string | null;
  readonly newRequestId?: () => string;
}

interface AdvanceAnswer {
  ok?: unknown;
  text?: unknown;
  sessionId?: unknown;
  error?: unknown;
  code?: unknown;
  ranToolCalls?: unknown;
}

/** Builds the command-line step; the session id carries over between the steps of one turn. */
export function cliStep(): ModelStep<CliStepConfig> {
  let sessionId: string | null = null;
  return async (request: StepRequest<CliStepConfig>): Promise<StepResult> => {
    const { config, signal } = request;
    for (const [name, value] of [
      ["model", config.model],
      ["reasoningEffort", config.reasoningEffort ?? null],
      ["sessionId", sessionId],
    ] as const) {
      if (value !== null && !CLI_FIELD.test(value)) throw new AgentError("cli.invalidRequest", `${name} must match ${CLI_FIELD.source}`);
    }
    signal.throwIfAborted();
    const requestId = (config.newRequestId ?? (() => crypto.randomUUID()))();
    const text = new StreamedText();
    const stopText = config.bridge.onEvent(AGENT_BRIDGE_CHANNELS.text, (payload) => {
      const event = (payload ?? {}) as { requestId?: unknown; text?: unknown; offset?: unknown };
      if (event.requestId !== requestId || typeof event.text !== "string" || typeof event.offset !== "number") return;
      request.onText?.(text.add(event.text, event.offset));
    });
    const cancel = () => void config.bridge.invoke(AGENT_BRIDGE_CHANNELS.cancel, [{ requestId }]).catch(() => undefined);
    signal.addEventListener("abort", cancel, { once: true });
    try {
      const answer = (await Promise.race([
        config.bridge.invoke(AGENT_BRIDGE_CHANNELS.advance, [
          {
            requestId,
            cliId: config.cliId,
            ...(sessionId ? { sessionId } : {}),
            model: config.model,
            ...(config.reasoningEffort ? { reasoningEffort: config.reasoningEffort } : {}),
            messages: request.messages,
            tools: request.tools,
            mcpServers: [],
          },
        ]),
        new Promise<never>((_, reject) => {
          if (signal.aborted) reject(signal.reason);
          signal.addEventListener("abort", () => reject(signal.reason), { once: true });
        }),
      ])) as AdvanceAnswer | null;
      signal.throwIfAborted();
      if (typeof answer?.sessionId === "string") sessionId = answer.sessionId;
      if (answer?.ok !== true) {
        const code = typeof answer?.code === "string" ? answer.code : "cli.failed";
        throw new AgentError(code, typeof answer?.error === "string" && answer.error ? answer.error : code);
      }
      const ran = Array.isArray(answer.ranToolCalls)
        ? answer.ranToolCalls.flatMap((call) => {
            const entry = (call ?? {}) as { name?: unknown; ok?: unknown };
            return typeof entry.name === "string" ? [{ name: entry.name, ok: entry.ok === true }] : [];
          })
        : [];
      const finalText = typeof answer.text === "string" ? answer.text : text.value;
      request.onText?.(finalText);
      return { text: finalText, toolCalls: [], sessionId: sessionId ?? undefined, ranToolCalls: ran };
    } finally {
      stopText();
      signal.removeEventListener("abort", cancel);
    }
  };
}
