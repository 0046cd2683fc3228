// When the page's MCP link starts, and the one link of this page.
import { onAppEvent } from "../../base/events/app_events";
import { isDesktopHost } from "../../base/host/host_bridge";
import { startCanvasMcpLink, type CanvasToolExecutor, type CanvasToolSchema, type McpLink } from "./mcp_link";

export const MCP_LINK_SETTING = "qel.mcpLink";
export const AGENT_PROVIDER_SETTING = "qel.agent.llmProvider";
export const MCP_LINK_WANTED_EVENT = "qel:mcp-link-wanted";
const LINK_QUERY_KEYS = ["embed", "minimal", "harness", "panel", "mcp", "companion", "no-ai"];
const CLI_PROVIDERS = new Set(["codex", "claude", "antigravity", "opencode", "deepseek-harness"]);

export interface LinkBootFacts {
  desktop: boolean;
  search: string;
  setting: string | null;
  /** The stored agent provider setting, a JSON string. */
  provider: string | null;
}

/** "now", "on-demand" (the first "qel:mcp-link-wanted"), or "never" when the user turned it off. */
export function linkStart(facts: LinkBootFacts): "now" | "on-demand" | "never" {
  if (facts.setting === "off") return "never";
  if (facts.desktop || facts.setting === "on") return "now";
  const query = new URLSearchParams(facts.search);
  if (LINK_QUERY_KEYS.some((key) => query.has(key))) return "now";
  let provider: unknown = null;
  try {
    provider = facts.provider === null ? null : JSON.parse(facts.provider);
  } catch {
    provider = null;
  }
  return typeof provider === "string" && CLI_PROVIDERS.has(provider) ? "now" : "on-demand";
}

/** What the link offers the bridge: the canvas tools, their executor and the active document. */
export interface CanvasToolSource {
  tools(): CanvasToolSchema[];
  execute: CanvasToolExecutor;
  documentId(): string | null;
}

/** No canvas tools yet: the canvas registers with an empty list and every call is an unknown tool. */
export const EMPTY_TOOL_SOURCE: CanvasToolSource = {
  tools: () => [],
  execute: async (name) => {
    throw new Error(`unknown tool: ${name}`);
  },
  documentId: () => null,
};

let link: McpLink | null = null;

export function canvasMcpLink(): McpLink | null {
  return link;
}

function readSetting(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Starts the link now or on demand, once per page, and stops it when the page goes away for good. */
export function bootCanvasMcpLink(source: CanvasToolSource = EMPTY_TOOL_SOURCE): void {
  const when = linkStart({
    desktop: isDesktopHost(),
    search: window.location.search,
    setting: readSetting(MCP_LINK_SETTING),
    provider: readSetting(AGENT_PROVIDER_SETTING),
  });
  if (when === "never") return;
  const start = () => {
    if (link || readSetting(MCP_LINK_SETTING) === "off") return;
    link = startCanvasMcpLink({ tools: () => source.tools(), execute: source.execute, documentId: () => source.documentId() });
  };
  if (when === "now") start();
  else onAppEvent(MCP_LINK_WANTED_EVENT, start);
  window.addEventListener("pagehide", (event) => {
    if (!event.persisted) link?.stop();
  });
}
