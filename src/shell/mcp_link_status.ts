import { onAppEvent } from "../base/events/app_events";
import { MCP_LINK_STATE_EVENT } from "../agent/cli_bridge/mcp_link_boot";
import type { McpLinkState } from "../agent/cli_bridge/mcp_link";

// The MCP link's trouble shown in the window: when another program holds the
// CLI bridge's port (so this application's bridge could not start, or a
// stranger answers there), MCP clients cannot reach the canvas, and the
// person is told so instead of only the host's standard error.

const TEXT = {
  untrusted: {
    en: "Another program holds the CLI bridge's port, so MCP clients cannot reach this canvas. Close that program and the link connects by itself.",
    zh: "另一个程序占用了 CLI 桥接端口，MCP 客户端无法连接此画布。关闭该程序后会自动重新连接。",
  },
} as const;

/** The notice for a link state, in the page's language; null when there is nothing to say. */
export function mcpLinkNotice(state: McpLinkState, lang: string): string | null {
  if (state !== "untrusted") return null;
  return lang.toLowerCase().startsWith("zh") ? TEXT.untrusted.zh : TEXT.untrusted.en;
}

/** Shows the link's trouble as a notice in the window's lower left corner while it lasts; returns the stop. */
export function startMcpLinkStatus(): () => void {
  let notice: HTMLDivElement | null = null;
  const unwatch = onAppEvent(MCP_LINK_STATE_EVENT, (detail) => {
    const state = (detail as { state?: McpLinkState } | undefined)?.state;
    const text = state ? mcpLinkNotice(state, document.documentElement.lang) : null;
    // Only a link that works again, or is stopped, clears it; retries in between keep the notice up.
    if (text === null && (state === "connecting" || state === "waiting")) return;
    if (text === null) {
      notice?.remove();
      notice = null;
      return;
    }
    if (!notice) {
      notice = document.createElement("div");
      notice.dataset.testid = "mcp-link-status";
      notice.setAttribute("role", "status");
      Object.assign(notice.style, {
        position: "fixed",
        left: "12px",
        bottom: "12px",
        maxWidth: "420px",
        padding: "8px 12px",
        borderRadius: "8px",
        background: "var(--surface-raised, #1f2937)",
        color: "var(--text, #f9fafb)",
        border: "1px solid var(--warning, #f59e0b)",
        font: "13px/1.4 system-ui, sans-serif",
        zIndex: "70",
      });
      document.body.append(notice);
    }
    notice.textContent = text;
  });
  return () => {
    unwatch();
    notice?.remove();
  };
}
