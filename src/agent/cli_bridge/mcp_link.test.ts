import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import WebSocket from "ws";
import { makeSecret, startBridge, startSquatter, type CompanionService } from "../../../e2e/support/companion.mjs";
import type { CanvasToolSchema } from "../canvas_tools/tool_definition";
import { DEFAULT_CLI_BRIDGE_URL, cliBridgeUrl } from "./bridge_protocol";
import { connectTestAgent } from "./bridge_test_agent";
import { mcpCallPresence, RECONNECT_FIRST_MS, RECONNECT_MAX_MS, startCanvasMcpLink, streamLayoutArgs, type McpLink, type McpLinkOptions, type McpLinkState } from "./mcp_link";

const secret = makeSecret();
let bridge: CompanionService;
const links: McpLink[] = [];

beforeAll(async () => {
  bridge = await startBridge({ secret });
});
afterAll(async () => {
  await bridge.stop();
  expect(bridge.output()).not.toContain(secret);
});
afterEach(() => {
  for (const link of links.splice(0)) link.stop();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const socketUrl = () => `ws://127.0.0.1:${bridge.port}`;

/** A program connected to the bridge, as the MCP server is. */
const agent = () => connectTestAgent(bridge.port, secret);

const echoTool: CanvasToolSchema = { type: "function", function: { name: "echo", description: "Echoes.", parameters: { type: "object" } } };

function link(overrides: Partial<McpLinkOptions> = {}) {
  const states: McpLinkState[] = [];
  const started = startCanvasMcpLink({
    url: socketUrl(),
    secret: () => secret,
    tools: () => [echoTool],
    execute: async (name, args) => ({ name, args, when: new Date(0), skipped: () => 1 }),
    documentId: () => "doc-1",
    createSocket: (url, protocols) => new WebSocket(url, protocols) as never,
    onStateChange: (state) => states.push(state),
    ...overrides,
  });
  links.push(started);
  return { link: started, states };
}

async function until(test: () => boolean | Promise<boolean>, what: string) {
  for (let i = 0; i < 200; i++) {
    if (await test()) return;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error(`timed out waiting for ${what}`);
}

describe("MCP link", () => {
  it("registers the canvas and answers tool calls by id with JSON data", async () => {
    const client = await agent();
    const { link: started } = link();
    await until(() => started.state() === "open", "the link to open");
    await until(async () => (await client.activeCanvas()) !== null, "the canvas registration");
    expect(await client.activeCanvas()).toEqual({ documentId: "doc-1", tools: [echoTool] });

    const result = await client.invoke("qel:mcp-call", [{ name: "echo", args: { text: "hi" } }]);
    expect(result).toMatchObject({ ok: true, value: { name: "echo", args: { text: "hi" }, when: "1970-01-01T00:00:00.000Z" } });
    expect(result.value).not.toHaveProperty("skipped");
    client.close();
  });

  it("reports a failing tool with its message and sends context changes", async () => {
    const client = await agent();
    let documentId = "doc-a";
    const { link: started } = link({
      execute: async () => {
        throw new Error("agentNodeNotFound: n1");
      },
      documentId: () => documentId,
    });
    await until(async () => (await client.activeCanvas())?.documentId === "doc-a", "the registration");
    expect(await client.invoke("qel:mcp-call", [{ name: "echo", args: {} }])).toMatchObject({ ok: false, error: "agentNodeNotFound: n1" });
    documentId = "doc-b";
    started.contextChanged();
    await until(async () => (await client.activeCanvas())?.documentId === "doc-b", "the new context");
    client.close();
  });

  it("shows the agent's cursor at a call's spot and reports every call it ran, failed ones too, so a step can count them", async () => {
    const client = await agent();
    const spots: unknown[] = [];
    const executed: unknown[] = [];
    const named = (name: string): CanvasToolSchema => ({ ...echoTool, function: { ...echoTool.function, name } });
    const { link: started } = link({
      tools: () => [named("dozaze_shape"), named("broken")],
      execute: async (name) => {
        if (name === "broken") throw new Error("agentInvalidArgs: no");
        return { ok: true };
      },
      onToolCall: (presence) => spots.push(presence),
      onToolExecuted: (call) => executed.push(call),
    });
    await until(() => started.state() === "open", "the link to open");
    await until(async () => (await client.activeCanvas()) !== null, "the canvas registration");
    await client.invoke("qel:mcp-call", [{ name: "dozaze_shape", args: { kind: "rect", x: 10, y: 20, width: 5, height: 5 } }]);
    await client.invoke("qel:mcp-call", [{ name: "broken", args: {} }]);
    expect(spots).toEqual([{ x: 10, y: 20, label: "绘制图形..." }]);
    expect(executed).toEqual([expect.objectContaining({ name: "dozaze_shape", ok: true }), expect.objectContaining({ name: "broken", ok: false })]);
    client.close();
  });

  it("inside the desktop host connects where the host says, with the host's secret", async () => {
    vi.stubGlobal("window", { __QEL_HOST__: { cliBridgeUrl: socketUrl(), companionSecret: secret } });
    const { link: started } = link({ url: undefined, secret: undefined });
    await vi.waitUntil(() => started.state() === "open", { timeout: 5000, interval: 20 });
    const client = await agent();
    await until(async () => (await client.activeCanvas())?.documentId === "doc-1", "the registration");
    client.close();
  });

  it("stays idle without the launch secret, as in browser mode", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const fetchSpy = vi.fn(fetch);
    const { link: started } = link({ secret: () => null, fetch: fetchSpy });
    // Every retry it might have planned runs now, instead of waiting for one.
    await vi.runAllTimersAsync();
    expect(started.state()).toBe("idle");
    expect(fetchSpy).not.toHaveBeenCalled();
  });

  it("offers no canvas to what cannot prove the launch secret, shows it as untrusted and keeps retrying", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const squatter = await startSquatter({ service: "qel-cli-bridge" });
    const otherLaunch = await startBridge({ secret: makeSecret() });
    try {
      for (const url of [`ws://127.0.0.1:${squatter.port}`, `ws://127.0.0.1:${otherLaunch.port}`]) {
        let attempts = 0;
        const { link: started, states } = link({ url, fetch: (input, init) => (attempts++, fetch(input, init)) });
        await until(() => started.state() === "untrusted", `the link to ${url} to be untrusted`);
        expect(states).toEqual(["connecting", "untrusted"]);
        started.stop();
        expect(attempts).toBe(1);
      }
      // Only challenges ever reached the squatter: no socket, so no canvas and no tool results.
      expect(squatter.seen.length).toBeGreaterThan(0);
      expect(squatter.seen.every((line) => line.startsWith("GET /auth/challenge?client="))).toBe(true);
      expect((await (await agent()).activeCanvas())).toBeNull();
    } finally {
      await squatter.stop();
      await otherLaunch.stop();
    }
  });

  it("takes a program that answers but does not let the page read it (no CORS) for another program, not for a bridge yet to start", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { link: started } = link({
      fetch: async (input, init) => {
        // As a browser does with a server that sends no CORS headers: an opaque probe passes, a read fails.
        if (init?.mode === "no-cors") return new Response(null, { status: 200 });
        throw new TypeError(`Failed to fetch ${String(input)}`);
      },
    });
    await until(() => started.state() === "untrusted", "the link to call the port's holder untrusted");
  });

  it("retries a bridge that could not prove the secret, and opens once the real one answers", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    vi.spyOn(console, "error").mockImplementation(() => {});
    let target = "";
    const squatter = await startSquatter({ service: "qel-cli-bridge" });
    try {
      target = `http://127.0.0.1:${squatter.port}`;
      const { link: started } = link({ fetch: (input, init) => fetch(String(input).replace(/^http:\/\/127\.0\.0\.1:\d+/, target), init) });
      await vi.waitUntil(() => started.state() === "untrusted", { timeout: 5000, interval: 20 });
      target = `http://127.0.0.1:${bridge.port}`;
      vi.advanceTimersByTime(RECONNECT_FIRST_MS);
      await vi.waitUntil(() => started.state() === "open", { timeout: 5000, interval: 20 });
    } finally {
      await squatter.stop();
    }
  });

  it("retries after 5 s, doubling up to 60 s, and stops for good", async () => {
    vi.useFakeTimers();
    let attempts = 0;
    const { link: started } = link({
      // Nothing listens: the challenge and the probe that follows it are both refused.
      fetch: async (input) => {
        if (String(input).includes("/auth/challenge")) attempts++;
        throw new TypeError("connection refused");
      },
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(attempts).toBe(1);
    expect(started.state()).toBe("waiting");
    const gaps = [];
    for (let i = 0; i < 6; i++) {
      const before = attempts;
      let waited = 0;
      while (attempts === before) {
        await vi.advanceTimersByTimeAsync(1000);
        waited += 1000;
      }
      gaps.push(waited);
    }
    expect(gaps).toEqual([RECONNECT_FIRST_MS, 10000, 20000, 40000, RECONNECT_MAX_MS, RECONNECT_MAX_MS]);
    started.stop();
    await vi.advanceTimersByTimeAsync(120000);
    expect(attempts).toBe(7);
    expect(started.state()).toBe("stopped");
  });

  it("reconnects after the bridge restarts and registers again", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { link: started } = link();
    await vi.waitUntil(() => started.state() === "open", { timeout: 5000, interval: 20 });
    const port = bridge.port;
    await bridge.stop();
    await vi.waitUntil(() => started.state() === "waiting", { timeout: 5000, interval: 20 });
    bridge = await startBridge({ secret, env: { QEL_CLI_BRIDGE_PORT: String(port) } });
    vi.advanceTimersByTime(RECONNECT_FIRST_MS);
    await vi.waitUntil(() => started.state() === "open", { timeout: 5000, interval: 20 });
    vi.useRealTimers();
    const client = await agent();
    await until(async () => (await client.activeCanvas()) !== null, "the registration after the restart");
    client.close();
  });
});

describe("the bridge's address", () => {
  it.each<[string, Record<string, unknown> | undefined, string]>([
    ["outside the host", undefined, DEFAULT_CLI_BRIDGE_URL],
    ["a host without an address", { __QEL_HOST__: {} }, DEFAULT_CLI_BRIDGE_URL],
    ["the host's address", { __QEL_HOST__: { cliBridgeUrl: "ws://127.0.0.1:5002" } }, "ws://127.0.0.1:5002"],
    ["not a socket address", { __QEL_HOST__: { cliBridgeUrl: "http://127.0.0.1:5002" } }, DEFAULT_CLI_BRIDGE_URL],
  ])("%s", (_, window, expected) => {
    if (window) vi.stubGlobal("window", window);
    expect(cliBridgeUrl()).toBe(expected);
  });

  it("is the usual port unless a development build names another", () => {
    expect(DEFAULT_CLI_BRIDGE_URL).toBe(import.meta.env.VITE_QEL_CLI_BRIDGE_URL ?? "ws://127.0.0.1:4179");
  });
});

describe("streamed layout updates", () => {
  it.each<[string, unknown, ReturnType<typeof streamLayoutArgs>]>([
    ["a clear request", { clear: true, html: "<div>" }, { clear: true }],
    ["blank HTML", { html: "  \n" }, { clear: true }],
    ["no payload", null, { clear: true }],
    ["a partial stream", { html: "<div>a", final: false }, { html: "<div>a", final: false }],
    ["a final stream", { html: "<div>a</div>", final: true }, { html: "<div>a</div>", final: true }],
    ["an end marker without final", { html: "<div>a</div><!-- qel:final -->", final: false }, { html: "<div>a</div>", final: true }],
    ["the other marker, any case and spacing", { html: "<p>b</p><!--QELFinish   -->" }, { html: "<p>b</p>", final: true }],
  ])("%s", (_, payload, expected) => {
    expect(streamLayoutArgs(payload)).toEqual(expected);
  });
});

describe("the cursor of an MCP tool call", () => {
  it.each<[string, string, Record<string, unknown>, ReturnType<typeof mcpCallPresence>]>([
    ["a fixed label", "dozaze_frame", { x: 1, y: 2 }, { x: 1, y: 2, label: "创建画板容器..." }],
    ["the call's own label first", "dozaze_frame", { x: 1, y: 2, label: "Hero" }, { x: 1, y: 2, label: "Hero" }],
    ["the first node's spot", "build_layout", { nodes: [{ x: 30, y: 40 }] }, { x: 30, y: 40, label: "构建设计图层..." }],
    ["the tool's name without a fixed label", "place_image", { x: 0, y: 0 }, { x: 0, y: 0, label: "place_image" }],
    ["no spot", "rename_layer", { layerId: "a" }, null],
    ["a spot that is not a number", "dozaze_shape", { x: "10", y: 2 }, null],
  ])("%s", (_name, tool, args, expected) => {
    expect(mcpCallPresence(tool, args)).toEqual(expected);
  });
});
