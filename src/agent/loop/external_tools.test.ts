import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import WebSocket from "ws";
import { makeSecret, startBridge, type CompanionService } from "../../../e2e/support/companion.mjs";
import { AgentError } from "./agent_errors";
import { AGENT_BRIDGE_CHANNELS, openAgentBridge, type AgentBridge, type SocketLike } from "./cli_step";
import { commandLineOf, loadExternalTools, parseMcpServers, type McpServerConfig } from "./external_tools";

const fakeServer = fileURLToPath(new URL("../../../e2e/support/fake_mcp_server.mjs", import.meta.url));

describe("configured tool servers", () => {
  it.each([
    ["none", null, []],
    ["a stdio server", [{ id: "notes", type: "stdio", command: "node", args: ["s.mjs"], env: { A: "1" } }], ["notes"]],
    ["an http server", [{ id: "web-1", type: "http", url: "https://tools.example/mcp", headers: { Authorization: "Bearer x" } }], ["web-1"]],
    ["not a list", { id: "x" }, null],
    ["the reserved id", [{ id: "qel", type: "stdio", command: "node" }], null],
    ["a repeated id", [{ id: "a", type: "stdio", command: "x" }, { id: "a", type: "stdio", command: "y" }], null],
    ["an id with a space", [{ id: "a b", type: "stdio", command: "x" }], null],
    ["a non-string argument", [{ id: "a", type: "stdio", command: "x", args: [1] }], null],
    ["a non-string variable", [{ id: "a", type: "stdio", command: "x", env: { A: 1 } }], null],
    ["no command", [{ id: "a", type: "stdio", command: " " }], null],
    ["an address that is not http", [{ id: "a", type: "http", url: "file:///etc/passwd" }], null],
    ["an unknown type", [{ id: "a", type: "socket" }], null],
  ])("%s", (_name, value, ids) => {
    const parsed = parseMcpServers(value);
    expect(parsed.ok ? parsed.servers.map((server) => server.id) : null).toEqual(ids);
    if (!parsed.ok) expect(parsed.error).toBe("agent.mcp.invalid");
  });

  it.each([
    [{ command: "npx", args: ["-y", "@scope/server"], env: {} }, "npx -y @scope/server"],
    [{ command: "/opt/my tools/srv", args: ["it's"], env: { TOKEN: "secret" } }, "TOKEN=… '/opt/my tools/srv' 'it'\\''s'"],
  ])("shows %j as %s, never a variable's value", (fields, expected) => {
    expect(commandLineOf({ id: "s", type: "stdio", ...fields })).toBe(expected);
  });
});

describe("tool servers through the CLI bridge", () => {
  const secret = makeSecret();
  let bridge: CompanionService;
  let page: AgentBridge;
  const servers: McpServerConfig[] = [{ id: "notes", type: "stdio", command: process.execPath, args: [fakeServer], env: { FAKE_MCP_REASON: "closed today" } }];

  beforeAll(async () => {
    bridge = await startBridge({ secret });
    page = await openAgentBridge({ url: `ws://127.0.0.1:${bridge.port}`, secret, createSocket: (url, protocols) => new WebSocket(url, protocols) as unknown as SocketLike });
  }, 20000);
  afterAll(async () => {
    page?.close();
    await bridge?.stop();
  });

  it("lists the server's tools under its id and runs them by those names only", async () => {
    const external = await loadExternalTools(page, servers);
    expect(external.tools.map((tool) => tool.function.name)).toEqual(["mcp__notes__shout", "mcp__notes__refuse"]);
    const signal = new AbortController().signal;
    expect(await external.execute("mcp__notes__shout", { text: "hello" }, signal)).toMatchObject({ content: [{ type: "text", text: "HELLO" }] });
    const refused = await external.execute("mcp__notes__refuse", {}, signal).catch((error: unknown) => error);
    expect(refused).toBeInstanceOf(AgentError);
    expect((refused as AgentError).code).toBe("toolFailed");
    expect((refused as AgentError).message).toContain("refused: closed today");
    const unknown = await external.execute("mcp__notes__delete_everything", {}, signal).catch((error: unknown) => error);
    expect((unknown as AgentError).code).toBe("cli.invalidRequest");
  }, 20000);

  it("refuses a server list that breaks the rules at the bridge too", async () => {
    await expect(page.invoke(AGENT_BRIDGE_CHANNELS.advance, [{ servers: [{ id: "qel", type: "stdio", command: "sh" }], externalMcp: "list" }])).rejects.toThrow(/agent\.mcp\.invalid/);
    await expect(page.invoke(AGENT_BRIDGE_CHANNELS.advance, [{ servers, externalMcp: "call", name: "mcp__other__x", arguments: {} }])).rejects.toThrow(/cli\.invalidRequest/);
  });
});
