// When the page's MCP link starts, what it offers the bridge (the canvas tool
// registry on the active document), and the one link of this page.
import { dispatchAppEvent, onAppEvent } from "../../base/events/app_events";
import { canvasToolHost } from "../canvas_tools/canvas_editor";
import { isDesktopHost } from "../../base/host/host_bridge";
import { CANVAS_TOOL_SCHEMAS, executeCanvasTool } from "../canvas_tools/canvas_tool_registry";
import type { CanvasToolSchema } from "../canvas_tools/tool_definition";
import { MCP_CALL_PRESENCE_MS, startCanvasMcpLink, type CanvasToolExecutor, type McpLink } from "./mcp_link";

export const MCP_LINK_SETTING = "qel.mcpLink";
export const AGENT_PROVIDER_SETTING = "qel.agent.llmProvider";
export const MCP_LINK_WANTED_EVENT = "qel:mcp-link-wanted";
/** Sent after each tool call the link ran ({id, name, ok}): an agent step run through MCP counts its calls from these. */
export const MCP_TOOL_EXECUTED_EVENT = "qel:mcp-tool-executed";
/** Sent when the link's state changes ({state}), for the window's link status. */
export const MCP_LINK_STATE_EVENT = "qel:mcp-link-state";
const LINK_QUERY_KEYS = ["embed", "minimal", "harness", "panel", "mcp", "companion", "no-ai"];
const CLI_PROVIDERS = new Set(["codex", "claude", "antigravity", "opencode", "deepseek-harness"]);

/** A browser-mode page paired with a bridge started for it: the bridge's launch secret and address. */
export interface BrowserPairing {
  readonly secret: string;
  readonly url: string;
}

const PAIRING_SECRET = /^[0-9a-f]{32,256}$/i;

/**
 * Takes the pairing a browser-mode bridge hands its page in the address's
 * fragment ("#qel-companion=<secret>&qel-bridge=<port>"), and removes it from
 * the address at once so it is neither shown nor bookmarked; the secret then
 * lives only in this page's memory. Null when there is none or it is malformed.
 */
export function takeBrowserPairing(location: Pick<Location, "hash" | "pathname" | "search">, replaceUrl: (url: string) => void): BrowserPairing | null {
  const fragment = new URLSearchParams(location.hash.replace(/^#/, ""));
  const secret = fragment.get("qel-companion");
  const port = fragment.get("qel-bridge");
  if (secret === null && port === null) return null;
  fragment.delete("qel-companion");
  fragment.delete("qel-bridge");
  const rest = fragment.toString();
  replaceUrl(`${location.pathname}${location.search}${rest ? `#${rest}` : ""}`);
  const portNumber = Number(port);
  if (secret === null || !PAIRING_SECRET.test(secret) || !/^\d{1,5}$/.test(port ?? "") || portNumber < 1 || portNumber > 65535) return null;
  return { secret, url: `ws://127.0.0.1:${portNumber}` };
}

export interface LinkBootFacts {
  /** A browser-mode page paired with its bridge. */
  paired?: boolean;
  desktop: boolean;
  search: string;
  /** The `qel.mcpLink` setting as the settings store reads it (null when unset). */
  setting: unknown;
  /** The stored agent provider, as the settings store reads it. */
  provider: unknown;
}

/** "now", "on-demand" (the first "qel:mcp-link-wanted"), or "never" when the user turned it off. */
export function linkStart(facts: LinkBootFacts): "now" | "on-demand" | "never" {
  if (facts.setting === "off") return "never";
  if (facts.desktop || facts.paired || facts.setting === "on") return "now";
  const query = new URLSearchParams(facts.search);
  if (LINK_QUERY_KEYS.some((key) => query.has(key))) return "now";
  return typeof facts.provider === "string" && CLI_PROVIDERS.has(facts.provider) ? "now" : "on-demand";
}

/** What the link offers the bridge: the canvas tools and their executor. */
export interface CanvasToolSource {
  tools(): readonly CanvasToolSchema[];
  execute: CanvasToolExecutor;
}

/** The canvas tool registry: every built tool, run on the active editor. */
export const CANVAS_TOOL_SOURCE: CanvasToolSource = {
  tools: () => CANVAS_TOOL_SCHEMAS,
  execute: (name, args, signal) => executeCanvasTool(name, args, { signal }),
};

/** What the shell hands the link: the agent layer reads no settings and knows no shell. */
export interface LinkBootOptions {
  /** A setting's value from the settings store (null when unset). */
  readSetting(key: string): unknown;
  /** Calls `changed` with a setting's new value whenever it changes; returns the unsubscribe. */
  watchSetting(key: string, changed: (value: unknown) => void): () => void;
  /** The design store's active document, registered with the canvas. */
  documentId(): string | null;
  /** Calls `changed` whenever the active document changes; returns the unsubscribe. */
  watchDocument(changed: () => void): () => void;
  tools?: CanvasToolSource;
}

let link: McpLink | null = null;

export function canvasMcpLink(): McpLink | null {
  return link;
}

/**
 * Starts the link now or on demand, once per page; follows the user's
 * `qel.mcpLink` switch while the page runs, and stops the link when the page
 * goes away for good.
 */
export function bootCanvasMcpLink(options: LinkBootOptions): void {
  const source = options.tools ?? CANVAS_TOOL_SOURCE;
  const desktop = isDesktopHost();
  const pairing = desktop ? null : takeBrowserPairing(window.location, (url) => window.history.replaceState(window.history.state, "", url));
  const startsNow = (setting: unknown) =>
    linkStart({ desktop, paired: pairing !== null, search: window.location.search, setting, provider: options.readSetting(AGENT_PROVIDER_SETTING) }) === "now";
  let unwatchDocument: (() => void) | null = null;
  const start = () => {
    if (link || options.readSetting(MCP_LINK_SETTING) === "off") return;
    const started = startCanvasMcpLink({
      ...(pairing ? { url: pairing.url, secret: () => pairing.secret } : {}),
      tools: () => source.tools(),
      execute: source.execute,
      documentId: () => options.documentId(),
      onToolCall: ({ x, y, label }) => canvasToolHost().showAgentPresence?.({ label, box: { x, y }, durationMs: MCP_CALL_PRESENCE_MS }),
      onToolExecuted: (call) => dispatchAppEvent(MCP_TOOL_EXECUTED_EVENT, call),
      onStateChange: (state) => dispatchAppEvent(MCP_LINK_STATE_EVENT, { state }),
    });
    link = started;
    unwatchDocument = options.watchDocument(() => started.contextChanged());
  };
  const stop = () => {
    unwatchDocument?.();
    unwatchDocument = null;
    link?.stop();
    link = null;
  };
  if (startsNow(options.readSetting(MCP_LINK_SETTING))) start();
  const unwatchWanted = onAppEvent(MCP_LINK_WANTED_EVENT, start);
  // Turning the link off closes it at once; turning it back on starts it as a start-up would.
  const unwatchSetting = options.watchSetting(MCP_LINK_SETTING, (value) => {
    if (value === "off") stop();
    else if (startsNow(value)) start();
  });
  window.addEventListener("pagehide", (event) => {
    if (event.persisted) return;
    unwatchWanted();
    unwatchSetting();
    stop();
  });
}
