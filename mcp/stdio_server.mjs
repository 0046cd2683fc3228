// The standard MCP server any MCP client starts with one command line
// (`node mcp/cli-bridge.mjs --stdio`). It lists the canvas tools the open
// application page registered with the CLI bridge and forwards calls to that
// page. Tool failures come back as tool results flagged as errors.
import { existsSync, lstatSync, readFileSync } from "node:fs";
import { homedir } from "node:os";
import { join } from "node:path";
import { Server } from "@modelcontextprotocol/sdk/server/index.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";
import { CallToolRequestSchema, ListToolsRequestSchema } from "@modelcontextprotocol/sdk/types.js";
import { BridgeClient, UnprovenServiceError } from "./bridge_client.mjs";
import { CHANNELS, DEFAULT_PORT, TOOL_CALL_TIMEOUT_MS, VERSION } from "./bridge_server.mjs";

const APP_ID = "app.qeldozaze.desktop";
const PROGRESS_INTERVAL_MS = 5000;

/** @param {NodeJS.ProcessEnv} env */
function progressInterval(env) {
  const ms = Number(env.QEL_MCP_PROGRESS_INTERVAL_MS);
  return Number.isFinite(ms) && ms >= 50 ? ms : PROGRESS_INTERVAL_MS;
}

/**
 * Where the desktop host keeps the launch secret: the user's runtime folder,
 * or the cache folder when there is none (as GLib decides). MCP clients often
 * start servers with a trimmed environment that lacks XDG_RUNTIME_DIR, so the
 * usual runtime folder is tried too; the first existing file wins.
 */
export function secretFilePath(env = process.env) {
  const uid = typeof process.getuid === "function" ? process.getuid() : null;
  const folders = /** @type {string[]} */ (
    [
      env.XDG_RUNTIME_DIR,
      env.XDG_RUNTIME_DIR || uid === null ? undefined : `/run/user/${uid}`,
      env.XDG_CACHE_HOME || join(env.HOME || homedir(), ".cache"),
    ].filter(Boolean)
  );
  const candidates = folders.map((folder) => join(folder, APP_ID, "companion-secret"));
  return candidates.find((path) => existsSync(path)) ?? candidates[0];
}

/**
 * The launch secret and the port of that launch's CLI bridge (the file's
 * second line; null when absent), or an explanation of why there is none usable.
 * @param {string} path
 * @returns {{ secret: string, port: number | null, error?: undefined } | { error: string, secret?: undefined, port?: undefined }}
 */
export function readLaunchSecret(path) {
  let info;
  try {
    info = lstatSync(path);
  } catch {
    return { error: "The application is not running (no launch secret was found)." };
  }
  const ownUser = typeof process.getuid !== "function" || info.uid === process.getuid();
  if (!info.isFile() || !ownUser || (info.mode & 0o077) !== 0) {
    return { error: "The launch secret file is not private to this user; it is ignored." };
  }
  const [secret = "", portLine = ""] = readFileSync(path, "utf8").split("\n").map((line) => line.trim());
  if (!/^[0-9a-f]{32,256}$/i.test(secret)) return { error: "The launch secret file is damaged." };
  const port = /^\d{1,5}$/.test(portLine) && Number(portLine) >= 1 && Number(portLine) <= 65535 ? Number(portLine) : null;
  return { secret, port };
}

const errorResult = (/** @type {string} */ message) => ({ content: [{ type: "text", text: message }], isError: true });

const PNG_DATA_URL = /^data:image\/png;base64,([A-Za-z0-9+/]+={0,2})$/;

/**
 * A tool's result as MCP content: its JSON as text and, for a result that
 * carries a PNG picture (a capture), the picture as an image item too, so
 * clients that can look at images see it.
 * @param {unknown} value
 * @returns {Array<{ type: "text", text: string } | { type: "image", data: string, mimeType: string }>}
 */
export function toolContent(value) {
  /** @type {Array<{ type: "text", text: string } | { type: "image", data: string, mimeType: string }>} */
  const content = [{ type: "text", text: JSON.stringify(value ?? null) }];
  const dataUrl = value && typeof value === "object" && "dataUrl" in value ? value.dataUrl : undefined;
  const picture = typeof dataUrl === "string" ? PNG_DATA_URL.exec(dataUrl) : null;
  if (picture) content.push({ type: "image", data: picture[1], mimeType: "image/png" });
  return content;
}

/** @param {any} schema a tool schema the page registered */
function toMcpTool(schema) {
  const fn = schema.function;
  const parameters = fn.parameters && typeof fn.parameters === "object" ? fn.parameters : {};
  return {
    name: fn.name,
    description: typeof fn.description === "string" ? fn.description : "",
    inputSchema: { ...parameters, type: "object" },
  };
}

/**
 * Serves MCP on standard input and output. The bridge is looked for on
 * `port` when given (QEL_CLI_BRIDGE_PORT), else where the running
 * application's secret file says, else on the product's port.
 * @param {{ env?: NodeJS.ProcessEnv, port?: number }} [options]
 */
export async function runStdioServer({ env = process.env, port } = {}) {
  /** @type {BridgeClient | null} */
  let bridge = null;
  /** @type {Promise<BridgeClient> | null} */
  let connecting = null;
  const server = new Server({ name: "qel-canvas", version: VERSION }, { capabilities: { tools: { listChanged: true } } });

  /**
   * One connection, made on first use and again after it drops.
   * @returns {Promise<BridgeClient>}
   */
  async function connected() {
    if (bridge?.open) return bridge;
    if (connecting) return connecting;
    connecting = (async () => {
      const found = readLaunchSecret(secretFilePath(env));
      if (found.error) throw new Error(found.error);
      const bridgePort = port ?? found.port ?? DEFAULT_PORT;
      try {
        const client = await BridgeClient.connect({ port: bridgePort, secret: found.secret });
        client.on(CHANNELS.canvasChanged, () => void server.sendToolListChanged().catch(() => {}));
        await client.invoke(CHANNELS.status);
        bridge = client;
        return client;
      } catch (/** @type {any} */ error) {
        if (error instanceof UnprovenServiceError) throw error;
        if (error.status) throw new Error(`The CLI bridge refused this server (HTTP ${error.status}); restart the application.`);
        throw new Error(`The application's CLI bridge is not reachable on 127.0.0.1:${bridgePort}.`);
      }
    })();
    try {
      return await connecting;
    } finally {
      connecting = null;
    }
  }

  server.setRequestHandler(ListToolsRequestSchema, async () => {
    try {
      const status = await (await connected()).invoke(CHANNELS.status);
      return { tools: (status.canvas?.tools ?? []).map(toMcpTool) };
    } catch {
      // Without the application there is simply nothing to offer yet.
      return { tools: [] };
    }
  });

  server.setRequestHandler(CallToolRequestSchema, async (request, extra) => {
    let client;
    try {
      client = await connected();
    } catch (/** @type {any} */ error) {
      return errorResult(error.message);
    }
    const progressToken = request.params._meta?.progressToken;
    let tick = 0;
    // Long calls report progress so that clients waiting on them do not give up.
    const progress =
      progressToken === undefined
        ? null
        : setInterval(() => {
            tick += 1;
            extra
              .sendNotification({
                method: "notifications/progress",
                params: { progressToken, progress: tick, message: `Waiting for the canvas to finish ${request.params.name}` },
              })
              .catch(() => {});
          }, progressInterval(env));
    try {
      const value = await client.invoke(
        CHANNELS.call,
        [{ name: request.params.name, args: request.params.arguments ?? {} }],
        TOOL_CALL_TIMEOUT_MS + 5000,
      );
      return { content: toolContent(value) };
    } catch (/** @type {any} */ error) {
      return errorResult(error.message);
    } finally {
      if (progress) clearInterval(progress);
    }
  });

  await server.connect(new StdioServerTransport());
  // The client owns this process: once it closes our input, nothing is left to serve.
  process.stdin.once("end", () => {
    bridge?.ws.terminate();
    process.exit(0);
  });
  return server;
}
