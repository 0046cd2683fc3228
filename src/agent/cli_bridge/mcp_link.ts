// The MCP link: a connection to the CLI bridge that makes the open editor
// the executor of tool calls from MCP clients and agent tools. It registers
// the page's canvas, answers each "qel:mcp-tool-call" by id, and reconnects
// after 5 s, doubling to 60 s, for as long as the page lives.
import { logError } from "../../base/log/sanitize";
import { companionSecret } from "../../base/host/companion_secret";
import type { CanvasToolSchema } from "../canvas_tools/tool_definition";
import {
  BRIDGE_CHANNELS,
  cliBridgeUrl,
  authorisedProtocols,
  parseFrame,
  UnprovenBridgeError,
  type InvokeFrame,
} from "./bridge_protocol";

export const RECONNECT_FIRST_MS = 5000;
export const RECONNECT_MAX_MS = 60000;
const CONNECT_TIMEOUT_MS = 1500;

export type CanvasToolExecutor = (name: string, args: Record<string, unknown>, signal: AbortSignal) => Promise<unknown>;

/**
 * Idle: not started or no secret (browser mode); waiting: a retry is scheduled;
 * untrusted: what answers on the bridge's port cannot prove the launch secret,
 * so the canvas is not offered to it (a retry is scheduled too).
 */
export type McpLinkState = "idle" | "connecting" | "open" | "waiting" | "untrusted" | "stopped";

type SocketLike = Pick<WebSocket, "send" | "close" | "readyState"> & {
  onopen: ((event: unknown) => void) | null;
  onclose: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
};

/** How long the agent's cursor stays at the spot of an MCP tool call. */
export const MCP_CALL_PRESENCE_MS = 4000;

/** The labels the agent's cursor shows for MCP tool calls that carry none of their own. */
export const MCP_CALL_LABELS: Readonly<Record<string, string>> = {
  build_layout: "构建设计图层...",
  dozaze_frame: "创建画板容器...",
  dozaze_shape: "绘制图形...",
  dozaze_path: "生成贝塞尔曲线...",
  mutate_layer_style: "调整样式渐变...",
  mutate_layer_layout: "调整位置尺寸...",
  mutate_auto_layout: "计算弹性排版...",
  stream_layout: "实时流式构建...",
};

/** Where an MCP tool call shows the agent's cursor: its x and y (or its first node's), with its label; null when it names no spot. */
export function mcpCallPresence(name: string, args: Record<string, unknown>): { x: number; y: number; label: string } | null {
  const first = Array.isArray(args.nodes) && args.nodes[0] && typeof args.nodes[0] === "object" ? (args.nodes[0] as Record<string, unknown>) : null;
  const spot = [args, first].find((at) => at && typeof at.x === "number" && Number.isFinite(at.x) && typeof at.y === "number" && Number.isFinite(at.y));
  if (!spot) return null;
  const label = typeof args.label === "string" && args.label.trim() !== "" ? args.label : (MCP_CALL_LABELS[name] ?? name);
  return { x: spot.x as number, y: spot.y as number, label };
}

/** What the link ran for one tool call, so an agent step that ran through MCP can count its calls. */
export interface ExecutedToolCall {
  readonly id: string;
  readonly name: string;
  readonly ok: boolean;
}

export interface McpLinkOptions {
  tools: () => readonly CanvasToolSchema[];
  execute: CanvasToolExecutor;
  documentId: () => string | null;
  url?: string;
  secret?: () => string | null;
  createSocket?: (url: string, protocols: string[]) => SocketLike;
  fetch?: typeof fetch;
  onStateChange?: (state: McpLinkState) => void;
  /** Shows the agent's cursor at a call's spot before it runs. */
  onToolCall?: (presence: { x: number; y: number; label: string }) => void;
  /** Told after each tool call the link ran, failed ones included. */
  onToolExecuted?: (call: ExecutedToolCall) => void;
}

export interface McpLink {
  state(): McpLinkState;
  /** Tells the bridge the active document (or the tool list) changed. */
  contextChanged(): void;
  /** Closes the connection, cancels retries and aborts calls still running. */
  stop(): void;
}

const OPEN = 1;
// An HTML comment that ends a layout stream, whatever the "final" flag says.
const STREAM_END_MARKER = /<!--\s*(?:qel:final|QELFINISH)\s*-->/gi;

/** The `stream_layout` arguments for a streamed-HTML update from an agent session. */
export function streamLayoutArgs(payload: unknown): { clear: true } | { html: string; final: boolean } {
  const update = (payload && typeof payload === "object" ? payload : {}) as { html?: unknown; clear?: unknown; final?: unknown };
  const html = typeof update.html === "string" ? update.html : "";
  if (update.clear || html.trim() === "") return { clear: true };
  const stripped = html.replace(STREAM_END_MARKER, "");
  return { html: stripped, final: Boolean(update.final) || stripped !== html };
}

const isAbort = (error: unknown) => error instanceof Error && error.name === "AbortError";

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error);
}

export function startCanvasMcpLink(options: McpLinkOptions): McpLink {
  const url = options.url ?? cliBridgeUrl();
  const secretOf = options.secret ?? companionSecret;
  const fetchImpl = options.fetch ?? ((input, init) => fetch(input, init));
  const createSocket = options.createSocket ?? ((u, protocols) => new WebSocket(u, protocols) as unknown as SocketLike);
  let state: McpLinkState = "idle";
  let socket: SocketLike | null = null;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let delay = RECONNECT_FIRST_MS;
  let untrustedSaid = false;
  let nextId = 0;
  const running = new Set<AbortController>();

  const stopped = () => state === "stopped";
  const setState = (next: McpLinkState) => {
    if (state === next) return;
    state = next;
    options.onStateChange?.(next);
  };

  const invoke = (channel: string, args: unknown[]) => {
    if (!socket || socket.readyState !== OPEN) return;
    const frame: InvokeFrame = { type: "invoke", id: `page_${++nextId}`, channel, args };
    socket.send(JSON.stringify(frame));
  };

  const context = () => ({ documentId: options.documentId(), tools: options.tools() });

  async function runToolCall(payload: unknown) {
    const call = (payload && typeof payload === "object" ? payload : {}) as { id?: unknown; name?: unknown; args?: unknown };
    if (typeof call.id !== "string") return;
    const args = call.args && typeof call.args === "object" && !Array.isArray(call.args) ? (call.args as Record<string, unknown>) : {};
    const name = String(call.name ?? "");
    const controller = new AbortController();
    running.add(controller);
    const presence = mcpCallPresence(name, args);
    if (presence) options.onToolCall?.(presence);
    let ok = false;
    try {
      const value = await options.execute(name, args, controller.signal);
      // Only JSON data leaves the page.
      const json = value === undefined ? null : (JSON.parse(JSON.stringify(value)) as unknown);
      ok = true;
      invoke(BRIDGE_CHANNELS.toolResult, [{ id: call.id, ok: true, value: json }]);
    } catch (error) {
      invoke(BRIDGE_CHANNELS.toolResult, [{ id: call.id, ok: false, error: errorMessage(error) }]);
    } finally {
      running.delete(controller);
      options.onToolExecuted?.({ id: call.id, name, ok });
    }
  }

  async function runStreamUpdate(payload: unknown) {
    const controller = new AbortController();
    running.add(controller);
    try {
      await options.execute("stream_layout", streamLayoutArgs(payload), controller.signal);
    } catch (error) {
      if (!isAbort(error)) logError("[stream_layout]", error);
    } finally {
      running.delete(controller);
    }
  }

  function scheduleRetry(why: "waiting" | "untrusted" = "waiting") {
    if (stopped()) return;
    setState(why);
    retryTimer = setTimeout(() => {
      retryTimer = null;
      void connect();
    }, delay);
    delay = Math.min(delay * 2, RECONNECT_MAX_MS);
  }

  async function connect() {
    if (stopped()) return;
    const secret = secretOf();
    if (!secret) {
      // Without the host's secret the bridge would refuse anyway (browser mode).
      setState("idle");
      return;
    }
    setState("connecting");
    let protocols: string[];
    try {
      protocols = await authorisedProtocols(url, secret, fetchImpl, CONNECT_TIMEOUT_MS);
    } catch (error) {
      if (error instanceof UnprovenBridgeError) {
        // Said once per stretch of refusals, not at every retry.
        if (!untrustedSaid) logError("[mcp link]", error);
        untrustedSaid = true;
        scheduleRetry("untrusted");
      } else scheduleRetry();
      return;
    }
    if (stopped()) return;
    const ws = createSocket(url, protocols);
    socket = ws;
    ws.onopen = () => {
      delay = RECONNECT_FIRST_MS;
      untrustedSaid = false;
      setState("open");
      invoke(BRIDGE_CHANNELS.registerCanvas, [context()]);
    };
    ws.onmessage = (event) => {
      const frame = parseFrame(event.data);
      if (frame?.type !== "event") return;
      if (frame.channel === BRIDGE_CHANNELS.toolCall) void runToolCall(frame.payload);
      else if (frame.channel === BRIDGE_CHANNELS.streamLayoutUpdate) void runStreamUpdate(frame.payload);
    };
    ws.onerror = () => {};
    ws.onclose = () => {
      if (socket !== ws) return;
      socket = null;
      if (!stopped()) scheduleRetry();
    };
  }

  void connect();

  return {
    state: () => state,
    contextChanged: () => invoke(BRIDGE_CHANNELS.canvasContext, [context()]),
    stop: () => {
      setState("stopped");
      if (retryTimer) clearTimeout(retryTimer);
      retryTimer = null;
      for (const controller of running) controller.abort();
      running.clear();
      const ws = socket;
      socket = null;
      ws?.close();
    },
  };
}
