import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import WebSocket from "ws";
import { dispatchAppEvent } from "../../base/events/app_events";
import { registerEditorEngine } from "../../canvas/editor/engine_registry";
import { makeSecret, startBridge, type CompanionService } from "../../../e2e/support/companion.mjs";
import { connectTestAgent } from "./bridge_test_agent";
import { openToolEditor, historyNames, nodeOf } from "../canvas_tools/canvas_tool_fixture";
import { CANVAS_TOOL_SCHEMAS } from "../canvas_tools/canvas_tool_registry";
import { MCP_LINK_SETTING, MCP_LINK_WANTED_EVENT, bootCanvasMcpLink, canvasMcpLink, linkStart, takeBrowserPairing, type LinkBootFacts } from "./mcp_link_boot";

const browser: LinkBootFacts = { desktop: false, search: "", setting: null, provider: null };

describe("when the MCP link starts", () => {
  it.each<[string, Partial<LinkBootFacts>, ReturnType<typeof linkStart>]>([
    ["inside the desktop host", { desktop: true }, "now"],
    ["turned off, even inside the host", { desktop: true, setting: "off" }, "never"],
    ["turned on in a browser", { setting: "on" }, "now"],
    ["with ?mcp", { search: "?mcp" }, "now"],
    ["with ?no-ai=1", { search: "?a=1&no-ai=1" }, "now"],
    ["with ?embed but turned off", { search: "?embed", setting: "off" }, "never"],
    ["with a command-line agent provider", { provider: "claude" }, "now"],
    ["with deepseek-harness", { provider: "deepseek-harness" }, "now"],
    ["with an API provider", { provider: "openai" }, "on-demand"],
    ["with a provider that is no string", { provider: ["codex"] }, "on-demand"],
    ["in a browser paired with its bridge", { paired: true }, "now"],
    ["paired but turned off", { paired: true, setting: "off" }, "never"],
    ["in a plain browser", {}, "on-demand"],
    ["with an unrelated query", { search: "?lang=en" }, "on-demand"],
  ])("%s: %s", (_, facts, expected) => {
    expect(linkStart({ ...browser, ...facts })).toBe(expected);
  });
});

// The page as the desktop host shows it: its secret and this test's bridge.
const secret = makeSecret();
let bridge: CompanionService;
const pageHide = new Set<(event: { persisted: boolean }) => void>();

beforeAll(async () => {
  bridge = await startBridge({ secret });
});
afterAll(async () => {
  await bridge.stop();
});
afterEach(() => {
  vi.unstubAllGlobals();
});

function desktopPage() {
  vi.stubGlobal("WebSocket", WebSocket);
  vi.stubGlobal("window", {
    __QEL_HOST__: { cliBridgeUrl: `ws://127.0.0.1:${bridge.port}`, companionSecret: secret, invoke: async () => null },
    location: { search: "" },
    addEventListener: (type: string, listener: (event: { persisted: boolean }) => void) => {
      if (type === "pagehide") pageHide.add(listener);
    },
  });
}

async function until<T>(read: () => Promise<T>, accept: (value: T) => boolean, what: string): Promise<T> {
  for (let i = 0; i < 250; i++) {
    const value = await read();
    if (accept(value)) return value;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error(`timed out waiting for ${what}`);
}

const SECRET = "ab".repeat(32);

describe("a browser-mode page's pairing", () => {
  it.each<[string, string, ReturnType<typeof takeBrowserPairing>, string | null]>([
    ["a secret and a port", `#qel-companion=${SECRET}&qel-bridge=4179`, { secret: SECRET, url: "ws://127.0.0.1:4179" }, "/app?x=1"],
    ["the page's own fragment kept", `#qel-companion=${SECRET}&qel-bridge=4179&tab=2`, { secret: SECRET, url: "ws://127.0.0.1:4179" }, "/app?x=1#tab=2"],
    ["a short secret, still taken out of the address", `#qel-companion=abc&qel-bridge=4179`, null, "/app?x=1"],
    ["a port out of range", `#qel-companion=${SECRET}&qel-bridge=70000`, null, "/app?x=1"],
    ["a host in place of a port", `#qel-companion=${SECRET}&qel-bridge=evil.example:80`, null, "/app?x=1"],
    ["no pairing at all, the address untouched", "#tab=2", null, null],
  ])("%s", (_name, hash, expected, replaced) => {
    const urls: string[] = [];
    expect(takeBrowserPairing({ hash, pathname: "/app", search: "?x=1" }, (url) => urls.push(url))).toEqual(expected);
    expect(urls).toEqual(replaced === null ? [] : [replaced]);
  });
});

describe("the booted link", () => {
  it("follows the user's switch and the active document, offers the canvas tool registry and runs calls on the open editor", async () => {
    desktopPage();
    const editor = openToolEditor();
    const unregister = registerEditorEngine("page-1", editor);
    const settings = new Map<string, unknown>([[MCP_LINK_SETTING, "off"]]);
    const settingWatchers = new Set<(value: unknown) => void>();
    const setSwitch = (value: unknown) => {
      settings.set(MCP_LINK_SETTING, value);
      for (const watcher of settingWatchers) watcher(value);
    };
    let documentId: string | null = null;
    const documentWatchers = new Set<() => void>();
    bootCanvasMcpLink({
      readSetting: (key) => settings.get(key) ?? null,
      watchSetting: (key, changed) => (key === MCP_LINK_SETTING && settingWatchers.add(changed), () => settingWatchers.delete(changed)),
      documentId: () => documentId,
      watchDocument: (changed) => (documentWatchers.add(changed), () => documentWatchers.delete(changed)),
    });
    const client = await connectTestAgent(bridge.port, secret);
    try {
      // Off, even inside the host and when the agent panel asks for it.
      dispatchAppEvent(MCP_LINK_WANTED_EVENT);
      expect(canvasMcpLink()).toBeNull();
      expect(documentWatchers.size).toBe(0);

      setSwitch("on");
      const registered = await until(() => client.activeCanvas(), (canvas) => canvas !== null, "the canvas registration");
      // Exactly the registry's schemas, as JSON.
      expect(registered).toEqual({ documentId: null, tools: JSON.parse(JSON.stringify(CANVAS_TOOL_SCHEMAS)) });

      documentId = "design-7";
      for (const changed of documentWatchers) changed();
      await until(() => client.activeCanvas(), (canvas) => canvas?.documentId === "design-7", "the new active document");

      const made = await client.invoke("qel:mcp-call", [{ name: "dozaze_shape", args: { kind: "rect", x: 10, y: 20, width: 30, height: 40 } }]);
      expect(made).toMatchObject({ ok: true, value: { ok: true } });
      const { layerId } = made.value as { layerId: string };
      expect(nodeOf(editor, layerId)).toMatchObject({ x: 10, y: 20, width: 30, height: 40 });
      expect(historyNames(editor).at(-1)).toBe("AI: Dozaze shape");

      // A failure reaches the caller with the tool's own message and changes nothing.
      const before = editor.getDocument();
      expect(await client.invoke("qel:mcp-call", [{ name: "rename_layer", args: { layerId: "ghost", name: "x" } }])).toMatchObject({
        ok: false,
        error: 'agentNodeNotFound: Layer "ghost" does not exist',
      });
      expect(editor.getDocument()).toBe(before);

      // Turned off while running: the canvas leaves at once; unset again, the desktop host starts it.
      const first = canvasMcpLink();
      setSwitch("off");
      expect(first?.state()).toBe("stopped");
      expect(canvasMcpLink()).toBeNull();
      expect(documentWatchers.size).toBe(0);
      await until(() => client.activeCanvas(), (canvas) => canvas === null, "the canvas to leave");
      setSwitch(null);
      await until(() => client.activeCanvas(), (canvas) => canvas?.documentId === "design-7", "the canvas to return");

      const second = canvasMcpLink();
      for (const listener of pageHide) listener({ persisted: false });
      expect(second?.state()).toBe("stopped");
      expect([settingWatchers.size, documentWatchers.size]).toEqual([0, 0]);
      await until(() => client.activeCanvas(), (canvas) => canvas === null, "the canvas to leave with the page");
    } finally {
      client.close();
      unregister();
    }
  });
});
