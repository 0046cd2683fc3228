// The CLI bridge service: a loopback HTTP and WebSocket server through which
// the open application page offers its canvas tools and MCP clients (and
// agent tools) call them. Every WebSocket must prove the launch secret in its
// subprotocol list and may come only from the application's own page, the
// same interface served on loopback (browser mode), or a program (which sends
// no Origin), addressed by its loopback name. The
// bridge proves the same secret back with each challenge it hands out, so a
// caller never offers its canvas to a program that took the port first.
import { WebSocketServer } from "ws";
import {
  ChallengeBook,
  admitRequest,
  clientChallengeValid,
  createLoopbackServer,
  hostAllowed,
  originAllowed,
  PAGE_ORIGINS,
  sendJson,
  serviceProofFor,
} from "../scripts/companion/loopback_service.mjs";
import { checkAllClis, detectCli } from "./cli_tools.mjs";
import { createAgentChannels } from "./agent_channels.mjs";

export const SERVICE = "qel-cli-bridge";
export const VERSION = "1.0.0";
export const PROTOCOL = "qel-cli-bridge";
export const PROOF_PREFIX = "qel-proof.";
export const DEFAULT_PORT = 4179;
export const TOOL_CALL_TIMEOUT_MS = 900000;
const INVOKE_PAYLOAD_LIMIT = 32 * 1024 * 1024;

/**
 * @typedef {{ resolve: (value: unknown) => void, reject: (error: Error) => void, timer: NodeJS.Timeout }} PendingCall
 * @typedef {{ type: string, function: { name: string } }} CanvasTool
 * @typedef {{ documentId: string | null, tools: CanvasTool[], order: number }} Canvas
 * @typedef {{ ws: import("ws").WebSocket, canvas: Canvas | null, pending: Map<string, PendingCall>, watchesCanvas: boolean }} Connection
 * @typedef {Connection & { canvas: Canvas }} CanvasConnection
 */

export const CHANNELS = {
  cliCheckAll: "qel:cli-check-all",
  cliStatus: "qel:cli-status",
  registerCanvas: "qel:mcp-register-canvas",
  canvasContext: "qel:mcp-canvas-context",
  toolResult: "qel:mcp-tool-result",
  toolCall: "qel:mcp-tool-call",
  call: "qel:mcp-call",
  status: "qel:mcp-status",
  canvasChanged: "qel:mcp-canvas-changed",
};

/**
 * @param {import("node:stream").Duplex} socket
 * @param {string} status
 * @param {string} reason
 */
function refuseUpgrade(socket, status, reason) {
  const body = JSON.stringify({ ok: false, error: reason });
  socket.end(
    `HTTP/1.1 ${status}\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`,
  );
}

/**
 * The canvas a page registers: its document and the tool schemas it executes.
 * @param {any} context what the page sent
 * @returns {{ documentId: string | null, tools: CanvasTool[] }}
 */
function canvasFrom(context) {
  const record = context && typeof context === "object" ? context : {};
  const tools = Array.isArray(record.tools)
    ? record.tools.filter((/** @type {any} */ tool) => tool && tool.type === "function" && tool.function && typeof tool.function.name === "string")
    : [];
  return { documentId: typeof record.documentId === "string" ? record.documentId : null, tools };
}

/**
 * Creates the bridge (not yet listening); `secret` null refuses every socket.
 * `pageOrigins` admits further loopback pages (a browser-mode interface on another port).
 * @param {{ secret?: string | null, port?: number, toolCallTimeoutMs?: number, pathVariable?: string, pageOrigins?: string[] }} [options]
 */
export function createBridge({ secret, port: configuredPort = DEFAULT_PORT, toolCallTimeoutMs = TOOL_CALL_TIMEOUT_MS, pathVariable, pageOrigins = [] } = {}) {
  // The application's page and the interface served on loopback (browser mode);
  // any of them still has to prove the launch secret to open a socket.
  const allowedOrigins = new Set([...PAGE_ORIGINS, ...pageOrigins]);
  const challenges = new ChallengeBook();
  let listeningPort = configuredPort;
  /** @type {Set<Connection>} */
  const connections = new Set();
  let order = 0;
  let callNumber = 0;
  // Agent tool steps the page runs through this bridge; their MCP calls come back here.
  const agents = createAgentChannels({ pathVariable, bridgePort: () => listeningPort });

  const activeCanvas = () => {
    /** @type {CanvasConnection | null} */
    let best = null;
    for (const connection of connections) {
      if (connection.canvas && (!best || connection.canvas.order > best.canvas.order)) best = /** @type {CanvasConnection} */ (connection);
    }
    return best;
  };

  /**
   * @param {Connection} connection
   * @param {unknown} frame
   */
  const send = (connection, frame) => {
    if (connection.ws.readyState === connection.ws.OPEN) connection.ws.send(JSON.stringify(frame));
  };

  const canvasChanged = () => {
    for (const connection of connections) {
      if (connection.watchesCanvas) send(connection, { type: "event", channel: CHANNELS.canvasChanged, payload: {} });
    }
  };

  const status = () => {
    const active = activeCanvas();
    const canvases = [...connections].filter((c) => c.canvas).length;
    return { canvas: active ? { documentId: active.canvas.documentId, tools: active.canvas.tools } : null, canvases };
  };

  /** @param {any} request what the caller sent */
  function forwardToolCall(request) {
    const target = activeCanvas();
    if (!target) throw new Error("No canvas is open: open a document in the application first.");
    const name = request && typeof request.name === "string" ? request.name : "";
    if (!target.canvas.tools.some((tool) => tool.function.name === name)) throw new Error(`unknown tool: ${name}`);
    const args = request.args && typeof request.args === "object" && !Array.isArray(request.args) ? request.args : {};
    const id = `call_${++callNumber}`;
    const call = new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        target.pending.delete(id);
        reject(new Error(`The canvas did not answer ${name} in time.`));
      }, toolCallTimeoutMs);
      target.pending.set(id, { resolve, reject, timer });
      send(target, { type: "event", channel: CHANNELS.toolCall, payload: { id, name, args } });
    });
    call.then(
      (/** @type {any} */ value) => agents.toolCallRan(name, !(value && typeof value === "object" && value.isError === true)),
      () => agents.toolCallRan(name, false),
    );
    return call;
  }

  /**
   * @param {Connection} connection
   * @param {any} result what the page sent
   */
  function settleToolCall(connection, result) {
    const id = result && typeof result.id === "string" ? result.id : null;
    const pending = id ? connection.pending.get(id) : undefined;
    if (!pending) return false;
    connection.pending.delete(/** @type {string} */ (id));
    clearTimeout(pending.timer);
    if (result.ok === true) pending.resolve(result.value ?? null);
    else pending.reject(new Error(typeof result.error === "string" && result.error ? result.error : "The tool failed."));
    return true;
  }

  /**
   * @param {Connection} connection
   * @param {string} channel
   * @param {any[]} args what the caller sent
   */
  async function invoke(connection, channel, args) {
    switch (channel) {
      case CHANNELS.cliCheckAll:
        return checkAllClis(pathVariable);
      case CHANNELS.cliStatus:
        return { ok: true, ...(await detectCli(args[0], pathVariable)) };
      case CHANNELS.registerCanvas:
      case CHANNELS.canvasContext:
        connection.canvas = { ...canvasFrom(args[0]), order: ++order };
        canvasChanged();
        return { registered: true };
      case CHANNELS.toolResult:
        return { accepted: settleToolCall(connection, args[0]) };
      case CHANNELS.status:
        connection.watchesCanvas = true;
        return status();
      case CHANNELS.call:
        return forwardToolCall(args[0]);
      default:
        if (agents.handles(channel)) return agents.invoke(channel, args, (event, payload) => send(connection, { type: "event", channel: event, payload }));
        throw new Error(`unsupported channel: ${channel}`);
    }
  }

  /**
   * @param {Connection} connection
   * @param {import("ws").RawData} data
   */
  function onFrame(connection, data) {
    let frame;
    try {
      frame = JSON.parse(String(data));
    } catch {
      return;
    }
    if (!frame || frame.type !== "invoke" || typeof frame.id !== "string" || typeof frame.channel !== "string") return;
    const args = Array.isArray(frame.args) ? frame.args : [];
    invoke(connection, frame.channel, args).then(
      (value) => send(connection, { type: "result", id: frame.id, ok: true, value }),
      (error) => send(connection, { type: "result", id: frame.id, ok: false, error: error.message }),
    );
  }

  /** @param {Connection} connection */
  function onClose(connection) {
    connections.delete(connection);
    for (const [id, pending] of connection.pending) {
      clearTimeout(pending.timer);
      pending.reject(new Error("The canvas disconnected before answering."));
      connection.pending.delete(id);
    }
    if (connection.canvas) canvasChanged();
  }

  const sockets = new WebSocketServer({
    noServer: true,
    maxPayload: INVOKE_PAYLOAD_LIMIT,
    handleProtocols: (protocols) => (protocols.has(PROTOCOL) ? PROTOCOL : false),
  });
  sockets.on("connection", (ws) => {
    /** @type {Connection} */
    const connection = { ws, canvas: null, pending: new Map(), watchesCanvas: false };
    connections.add(connection);
    ws.on("message", (data) => onFrame(connection, data));
    ws.on("close", () => onClose(connection));
    ws.on("error", () => ws.terminate());
  });

  /**
   * A challenge bound to the caller's own (?client=), with the bridge's answer
   * to that one, so the caller knows it reached this launch's bridge before it
   * offers anything.
   * @param {import("node:http").IncomingMessage} req
   * @param {import("node:http").ServerResponse} res
   * @param {Record<string, string>} cors
   */
  function answerChallenge(req, res, cors) {
    const clientChallenge = new URL(req.url ?? "/", "http://127.0.0.1").searchParams.get("client");
    if (!clientChallengeValid(clientChallenge)) return sendJson(res, 400, { ok: false, error: "client_challenge_required" }, cors);
    if (!secret) return sendJson(res, 401, { ok: false, error: "secret_required" }, cors);
    const serviceProof = serviceProofFor(secret, SERVICE, /** @type {string} */ (clientChallenge));
    return sendJson(res, 200, { ok: true, challenge: challenges.issue(/** @type {string} */ (clientChallenge)), serviceProof }, cors);
  }

  const server = createLoopbackServer((req, res) => {
    const admitted = admitRequest(req, res, listeningPort, allowedOrigins);
    if (!admitted) return;
    const { cors, path } = admitted;
    if (req.method === "GET" && path === "/health") return sendJson(res, 200, { ok: true, service: SERVICE, version: VERSION }, cors);
    if (req.method === "GET" && path === "/auth/challenge") return answerChallenge(req, res, cors);
    return sendJson(res, 404, { ok: false, error: "not_found" }, cors);
  });

  server.on("upgrade", (req, socket, head) => {
    socket.on("error", () => socket.destroy());
    if (!hostAllowed(req.headers.host, listeningPort)) return refuseUpgrade(socket, "403 Forbidden", "host_refused");
    if (!originAllowed(req.headers.origin, allowedOrigins)) return refuseUpgrade(socket, "403 Forbidden", "origin_refused");
    const offered = String(req.headers["sec-websocket-protocol"] ?? "")
      .split(",")
      .map((item) => item.trim());
    const proof = offered.find((item) => item.startsWith(PROOF_PREFIX));
    const [clientChallenge, challenge, answer] = proof ? proof.slice(PROOF_PREFIX.length).split(".") : [];
    const bound = clientChallengeValid(clientChallenge);
    if (!offered.includes(PROTOCOL) || !bound || !challenges.redeem(secret, SERVICE, challenge, answer, clientChallenge)) {
      return refuseUpgrade(socket, "401 Unauthorized", "secret_required");
    }
    sockets.handleUpgrade(req, socket, head, (ws) => sockets.emit("connection", ws, req));
  });
  server.on("listening", () => {
    listeningPort = /** @type {import("node:net").AddressInfo} */ (server.address()).port;
  });
  server.on("close", () => {
    agents.stopAll();
    for (const connection of connections) connection.ws.terminate();
  });
  return server;
}
