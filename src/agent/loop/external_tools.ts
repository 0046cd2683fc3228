import type { CanvasToolSchema } from "../canvas_tools/tool_definition";
import { AgentError } from "./agent_errors";
import { AGENT_BRIDGE_CHANNELS, type AgentBridge } from "./cli_step";

// Tool servers from the agent's settings (`agent.mcpServers`), offered to the
// model beside the canvas tools as "mcp__<server>__<tool>" and run through
// the CLI bridge. A stdio server's command runs only after the user agreed
// to it once; the setting itself is only ever written by the settings screen.

export type McpServerConfig =
  | { readonly id: string; readonly type: "stdio"; readonly command: string; readonly args: readonly string[]; readonly env: Readonly<Record<string, string>> }
  | { readonly id: string; readonly type: "http"; readonly url: string; readonly headers: Readonly<Record<string, string>> };

export const EXTERNAL_TOOL_PREFIX = "mcp__";
const SERVER_ID = /^[A-Za-z0-9_-]{1,64}$/;

function stringMap(value: unknown): Record<string, string> | null {
  if (value === undefined) return {};
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  const entries = Object.entries(value);
  return entries.every(([, item]) => typeof item === "string") ? (Object.fromEntries(entries) as Record<string, string>) : null;
}

/** The configured servers; any fault in the list makes it invalid ("agent.mcp.invalid"). */
export function parseMcpServers(value: unknown): { ok: true; servers: McpServerConfig[] } | { ok: false; error: "agent.mcp.invalid" } {
  if (value === null || value === undefined) return { ok: true, servers: [] };
  if (!Array.isArray(value)) return { ok: false, error: "agent.mcp.invalid" };
  const seen = new Set<string>();
  const servers: McpServerConfig[] = [];
  for (const entry of value) {
    const record = entry && typeof entry === "object" ? (entry as Record<string, unknown>) : {};
    const id = record.id;
    if (typeof id !== "string" || !SERVER_ID.test(id) || id === "qel" || seen.has(id)) return { ok: false, error: "agent.mcp.invalid" };
    seen.add(id);
    if (record.type === "stdio") {
      const args = record.args ?? [];
      const env = stringMap(record.env);
      if (typeof record.command !== "string" || !record.command.trim() || !Array.isArray(args) || !args.every((arg) => typeof arg === "string") || !env) {
        return { ok: false, error: "agent.mcp.invalid" };
      }
      servers.push({ id, type: "stdio", command: record.command, args: args as string[], env });
    } else if (record.type === "http") {
      const headers = stringMap(record.headers);
      let url: URL | null = null;
      try {
        url = new URL(String(record.url));
      } catch {
        url = null;
      }
      if (!url || (url.protocol !== "http:" && url.protocol !== "https:") || !headers) return { ok: false, error: "agent.mcp.invalid" };
      servers.push({ id, type: "http", url: url.href, headers });
    } else {
      return { ok: false, error: "agent.mcp.invalid" };
    }
  }
  return { ok: true, servers };
}

/** The command line shown to the user before a stdio server first starts (each argument quoted when it needs it). */
export function commandLineOf(server: Extract<McpServerConfig, { type: "stdio" }>): string {
  const quote = (part: string) => (/^[A-Za-z0-9_./:=@%+-]+$/.test(part) ? part : `'${part.replace(/'/g, `'\\''`)}'`);
  const env = Object.keys(server.env).map((name) => `${name}=…`);
  return [...env, quote(server.command), ...server.args.map(quote)].join(" ");
}

/** What the user agreed to run: the server's whole configuration. */
export function approvalKeyOf(server: McpServerConfig): string {
  return JSON.stringify(server);
}

export interface ExternalTools {
  readonly tools: readonly CanvasToolSchema[];
  execute(name: string, args: unknown, signal: AbortSignal): Promise<unknown>;
}

function isSchema(value: unknown): value is CanvasToolSchema {
  const record = value as { type?: unknown; function?: { name?: unknown } } | null;
  return record?.type === "function" && typeof record.function?.name === "string" && record.function.name.startsWith(EXTERNAL_TOOL_PREFIX);
}

/** Lists the servers' tools through the bridge; calls go to the bridge by the listed names only. */
export async function loadExternalTools(bridge: AgentBridge, servers: readonly McpServerConfig[]): Promise<ExternalTools> {
  const answer = (await bridge.invoke(AGENT_BRIDGE_CHANNELS.advance, [{ servers, externalMcp: "list" }])) as { tools?: unknown } | null;
  const tools = Array.isArray(answer?.tools) ? answer.tools.filter(isSchema) : [];
  const names = new Set(tools.map((tool) => tool.function.name));
  return {
    tools,
    async execute(name, args, signal) {
      if (!names.has(name)) throw new AgentError("cli.invalidRequest", `no external tool ${name}`);
      signal.throwIfAborted();
      const answer = (await bridge.invoke(AGENT_BRIDGE_CHANNELS.advance, [{ servers, externalMcp: "call", name, arguments: args }])) as { result?: { isError?: unknown; content?: unknown } } | null;
      signal.throwIfAborted();
      const result = answer?.result;
      if (result?.isError === true) throw new AgentError("toolFailed", JSON.stringify(result.content ?? null));
      return result ?? null;
    },
  };
}
