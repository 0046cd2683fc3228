// Tool servers the user configured in the agent's settings (stdio commands or
// http addresses), reached from the agent's turn through the bridge: their
// tools are listed under "mcp__<server>__<tool>" and called by that name.
// The page asks the user before a command first starts; here each server is
// checked again and started with an argument array, never through a shell.
import { createHash } from "node:crypto";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport, getDefaultEnvironment } from "@modelcontextprotocol/sdk/client/stdio.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const SERVER_ID = /^[A-Za-z0-9_-]{1,64}$/;
const LIST_TIMEOUT_MS = 20000;
const CALL_TIMEOUT_MS = 600000;
const MAX_SERVERS = 16;

/** @typedef {{ id: string, type: "stdio", command: string, args: string[], env: Record<string, string> } | { id: string, type: "http", url: string, headers: Record<string, string> }} ServerConfig */

class ServerConfigError extends Error {
  constructor(/** @type {string} */ detail) {
    super(`agent.mcp.invalid: ${detail}`);
    this.code = "agent.mcp.invalid";
  }
}

/** @param {unknown} value */
function stringMap(value) {
  if (value === undefined) return {};
  if (!value || typeof value !== "object" || Array.isArray(value)) throw new ServerConfigError("env and headers must be maps of strings");
  const out = /** @type {Record<string, string>} */ ({});
  for (const [key, item] of Object.entries(value)) {
    if (typeof item !== "string" || key.includes("\0") || item.includes("\0")) throw new ServerConfigError("env and headers must be maps of strings");
    out[key] = item;
  }
  return out;
}

/**
 * The server list, each entry checked; throws agent.mcp.invalid for any fault.
 * @param {unknown} value
 * @returns {ServerConfig[]}
 */
export function parseServers(value) {
  if (!Array.isArray(value) || value.length > MAX_SERVERS) throw new ServerConfigError("servers must be a list");
  const seen = new Set();
  return value.map((entry) => {
    const record = entry && typeof entry === "object" ? /** @type {Record<string, unknown>} */ (entry) : {};
    const id = record.id;
    if (typeof id !== "string" || !SERVER_ID.test(id) || id === "qel" || seen.has(id)) throw new ServerConfigError("each server needs its own id of letters, digits, _ and -");
    seen.add(id);
    if (record.type === "stdio") {
      const { command, args = [] } = record;
      if (typeof command !== "string" || !command.trim() || command.includes("\0")) throw new ServerConfigError(`${id}: command is required`);
      if (!Array.isArray(args) || args.some((arg) => typeof arg !== "string" || arg.includes("\0"))) throw new ServerConfigError(`${id}: args must be strings`);
      return { id, type: "stdio", command, args: /** @type {string[]} */ (args), env: stringMap(record.env) };
    }
    if (record.type === "http") {
      let url;
      try {
        url = new URL(String(record.url));
      } catch {
        throw new ServerConfigError(`${id}: url must be an http(s) address`);
      }
      if (url.protocol !== "http:" && url.protocol !== "https:") throw new ServerConfigError(`${id}: url must be an http(s) address`);
      return { id, type: "http", url: url.href, headers: stringMap(record.headers) };
    }
    throw new ServerConfigError(`${id}: type must be stdio or http`);
  });
}

/** @param {ServerConfig} server */
const fingerprint = (server) => createHash("sha256").update(JSON.stringify(server)).digest("hex");

/**
 * @template T
 * @param {Promise<T>} promise @param {number} ms @param {string} what
 * @returns {Promise<T>}
 */
function within(promise, ms, what) {
  /** @type {NodeJS.Timeout | undefined} */
  let timer;
  return Promise.race([promise, new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`${what} timed out`)), ms)))]).finally(() => clearTimeout(timer));
}

export function createExternalServers() {
  /** @type {Map<string, Promise<Client>>} */
  const clients = new Map();

  /** @param {ServerConfig} server */
  function clientFor(server) {
    const key = fingerprint(server);
    let client = clients.get(key);
    if (!client) {
      client = (async () => {
        const transport =
          server.type === "stdio"
            ? new StdioClientTransport({ command: server.command, args: server.args, env: { ...getDefaultEnvironment(), ...server.env }, stderr: "ignore" })
            : new StreamableHTTPClientTransport(new URL(server.url), { requestInit: { headers: server.headers } });
        const created = new Client({ name: "qel-dozaze-agent", version: "1.0.0" });
        await within(created.connect(/** @type {any} */ (transport)), LIST_TIMEOUT_MS, `connecting to ${server.id}`);
        return created;
      })();
      client.catch(() => clients.delete(key));
      clients.set(key, client);
    }
    return client;
  }

  /** @param {unknown} value */
  async function list(value) {
    const servers = parseServers(value);
    const tools = [];
    for (const server of servers) {
      const client = await clientFor(server);
      const answer = await within(client.listTools(), LIST_TIMEOUT_MS, `listing the tools of ${server.id}`);
      for (const tool of answer.tools) {
        tools.push({
          type: "function",
          function: { name: `mcp__${server.id}__${tool.name}`, description: (tool.description ?? "").slice(0, 1000), parameters: tool.inputSchema ?? { type: "object", properties: {} } },
        });
      }
    }
    return { ok: true, tools };
  }

  /** @param {unknown} value @param {unknown} name @param {unknown} args */
  async function call(value, name, args) {
    const servers = parseServers(value);
    const match = typeof name === "string" ? /^mcp__([A-Za-z0-9_-]+?)__(.+)$/.exec(name) : null;
    const server = match ? servers.find((entry) => entry.id === match[1]) : undefined;
    if (!match || !server) throw Object.assign(new Error(`cli.invalidRequest: no external tool ${JSON.stringify(name)}`), { code: "cli.invalidRequest" });
    const client = await clientFor(server);
    const result = await within(
      client.callTool({ name: /** @type {string} */ (match[2]), arguments: args && typeof args === "object" && !Array.isArray(args) ? /** @type {Record<string, unknown>} */ (args) : {} }),
      CALL_TIMEOUT_MS,
      `calling ${name}`,
    );
    return { ok: true, result };
  }

  return {
    list,
    call,
    async closeAll() {
      const all = [...clients.values()];
      clients.clear();
      await Promise.allSettled(all.map(async (client) => (await client).close()));
    },
  };
}
