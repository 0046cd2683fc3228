import { logError } from "../../base/log/sanitize";
import { dispatchAppEvent, onAppEvent } from "../../base/events/app_events";
import { canvasMcpLink, MCP_LINK_WANTED_EVENT, MCP_TOOL_EXECUTED_EVENT } from "../../agent/cli_bridge/mcp_link_boot";
import { canvasToolHost, ensureEditorReady, selectedIdsOf } from "../../agent/canvas_tools/canvas_editor";
import { layersBounds } from "../../agent/canvas_tools/tool_document";
import type { CanvasDocument } from "../../canvas/nodes";
import { t } from "../../shell/i18n/i18n";
import { CANVAS_TOOL_SCHEMAS, executeCanvasTool } from "../../agent/canvas_tools/canvas_tool_registry";
import { AgentError, errorCodeOf } from "../../agent/loop/agent_errors";
import { runAgentTurn, type AgentTurnOutcome, type ToolRow, type TurnEditor } from "../../agent/loop/agent_turn";
import { chatCompletionStep, type ChatStepConfig } from "../../agent/loop/chat_step";
import { contentGenerationStep } from "../../agent/loop/content_step";
import { cliStep, openAgentBridge, type AgentBridge } from "../../agent/loop/cli_step";
import { cliBridgeUrl } from "../../agent/cli_bridge/bridge_protocol";
import { companionSecret } from "../../base/host/companion_secret";
import type { ChatMessage } from "../../agent/loop/step_types";
import { buildUserText, selectionContextBlock } from "../../agent/loop/turn_context";
import { buildSystemText, filterToolsForRequest } from "../../agent/loop/turn_prompt";
import { analyseRequest, preJudgementBlock } from "../../agent/loop/request_analysis";
import { designQualityBlock } from "../../agent/loop/design_quality";
import { chooseSkills, readSkills, skillsBlock } from "../../agent/loop/design_skills";
import { approvalKeyOf, commandLineOf, EXTERNAL_TOOL_PREFIX, loadExternalTools, parseMcpServers, type McpServerConfig } from "../../agent/loop/external_tools";
import { localEngineForChat, renewLocalEngineToken } from "../../agent/local_engine/local_chat";
import { AGENT_DEFAULTS, AGENT_SETTING, maxStepsSetting, stringSetting, type SettingReader } from "../../agent/routing/agent_settings";
import { AgentRouteError, resolveAgentProvider, type AgentRoute, type AgentRouteSources } from "../../agent/routing/agent_route";
import { supportsVision } from "../../agent/routing/model_ids";
import { loadSessions, newSession, saveSessions, withSession, withToolRow, type AgentSession, type DisplayMessage, type SessionStorage } from "./agent_sessions";
import { bareAgentKey, prepareProviderKeys, readProviderConfig } from "./provider_configs";
import { imageAttachments, type Attachment } from "./attachments";

// The panel's state and the one turn it runs at a time: it resolves the
// model route, runs the tool loop on the open canvas, and keeps the session.

/** How long a command-line step waits for the page's canvas link before it runs anyway. */
const CANVAS_LINK_WAIT_MS = 5000;

/**
 * Asks for the page's MCP link and waits (bounded) until it is open: the
 * tool's canvas calls come back through it, so a step started while the page
 * is still connecting would find no canvas.
 */
async function canvasLinkOpen(signal: AbortSignal): Promise<void> {
  dispatchAppEvent(MCP_LINK_WANTED_EVENT, {});
  for (let waited = 0; waited < CANVAS_LINK_WAIT_MS && !signal.aborted; waited += 50) {
    const link = canvasMcpLink();
    if (!link || link.state() === "open") return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** How long the "Thinking…" cursor waits for the turn's first tool. */
export const THINKING_MS = 30000;

/** Where the agent's cursor waits as a turn starts: the selection's centre (at most 36 below its top), else 48 % across and 34 % down the page. */
export function thinkingPoint(doc: CanvasDocument, selectedIds: readonly string[]): { x: number; y: number } {
  const selected = doc.nodes.filter((node) => selectedIds.includes(node.id));
  if (selected.length > 0) {
    const box = layersBounds(selected);
    if ([box.x, box.y, box.width, box.height].every(Number.isFinite)) return { x: box.x + box.width / 2, y: box.y + Math.min(box.height / 2, 36) };
  }
  return { x: doc.width * 0.48, y: doc.height * 0.34 };
}

/** The document's own design system as the contract a turn builds to, or null when it carries none. */
function designContractOf(doc: CanvasDocument): string | null {
  if (doc.designTokens === undefined && doc.designMd === undefined) return null;
  return JSON.stringify({ designTokens: doc.designTokens, designMd: doc.designMd });
}

export interface PanelError {
  readonly code: string;
  readonly message: string;
}

export interface AgentPanelState {
  readonly sessions: readonly AgentSession[];
  readonly activeId: string;
  readonly running: boolean;
  readonly streamText: string;
  readonly error: PanelError | null;
  readonly cancelled: boolean;
  readonly lastRequest: string | null;
  readonly lastAttachments: readonly Attachment[];
}

/** Opens the connection a command-line step runs over; null when this page has no bridge (browser mode without one). */
export type AgentBridgeOpener = () => Promise<AgentBridge | null>;

export async function openPageBridge(): Promise<AgentBridge | null> {
  const secret = companionSecret();
  return secret ? openAgentBridge({ url: cliBridgeUrl(), secret }) : null;
}

export interface AgentControllerDeps {
  readonly readSetting: SettingReader;
  readonly storage: () => SessionStorage | null;
  readonly routeSources?: Partial<AgentRouteSources>;
  readonly openBridge?: AgentBridgeOpener;
  /** Asks the user whether a tool server's command may run; without it no stdio server starts. */
  readonly confirmCommand?: (serverId: string, commandLine: string) => boolean | Promise<boolean>;
  readonly editorContext?: () => { documentId: string | null; pageId: string | null };
  readonly now?: () => number;
}

/** The tool server configurations the user agreed to run, kept on this machine only. */
export const MCP_APPROVALS_KEY = "qel.agent.mcpApproved";

export const RESUME_SUFFIX = "Continue the cancelled request from the current canvas. Inspect existing changes first and complete only the remaining work.";

function isTurnEditor(editor: unknown): editor is TurnEditor {
  const e = editor as Partial<TurnEditor> | null;
  return !!e && typeof e.beginBatch === "function" && typeof e.endBatch === "function" && typeof e.commit === "function" && typeof e.getDocument === "function";
}

export class AgentController {
  private state: AgentPanelState;
  private readonly listeners = new Set<() => void>();
  private abort: AbortController | null = null;
  /** The newest streamed text not yet shown: the panel shows it at most once a frame. */
  private pendingText: string | null = null;
  /** The user text the running turn sent (context block and request), kept in the model-visible history. */
  private assembledText = "";
  private readonly deps: AgentControllerDeps;

  constructor(deps: AgentControllerDeps) {
    this.deps = deps;
    const sessions = loadSessions(deps.storage());
    const first = sessions[0] ?? newSession(this.now());
    this.state = { sessions: sessions.length ? sessions : [first], activeId: first.id, running: false, streamText: "", error: null, cancelled: false, lastRequest: null, lastAttachments: [] };
  }

  private now(): number {
    return (this.deps.now ?? Date.now)();
  }

  getState = (): AgentPanelState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(patch: Partial<AgentPanelState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of this.listeners) listener();
  }

  activeSession(): AgentSession {
    return this.state.sessions.find((session) => session.id === this.state.activeId) ?? this.state.sessions[0]!;
  }

  private updateSession(update: (session: AgentSession) => AgentSession, persist = false): void {
    const next = update(this.activeSession());
    const sessions = withSession(this.state.sessions, next);
    this.set({ sessions, activeId: next.id });
    if (persist) saveSessions(this.deps.storage(), sessions);
  }

  private appendMessage(message: DisplayMessage, persist = false): void {
    this.updateSession((session) => ({ ...session, updatedAt: this.now(), messages: [...session.messages, message] }), persist);
  }

  // Sessions change only while no turn runs.
  startNewSession(): void {
    if (this.state.running) return;
    const session = newSession(this.now());
    this.set({ sessions: withSession(this.state.sessions, session), activeId: session.id, error: null, cancelled: false, streamText: "" });
  }

  openSession(id: string): void {
    if (this.state.running || !this.state.sessions.some((session) => session.id === id)) return;
    this.set({ activeId: id, error: null, cancelled: false, streamText: "" });
  }

  renameSession(id: string, title: string): void {
    const session = this.state.sessions.find((entry) => entry.id === id);
    if (this.state.running || !session) return;
    const sessions = this.state.sessions.map((entry) => (entry.id === id ? { ...entry, title: title.trim().slice(0, 80) } : entry));
    this.set({ sessions });
    saveSessions(this.deps.storage(), sessions);
  }

  deleteSession(id: string): void {
    if (this.state.running) return;
    const rest = this.state.sessions.filter((session) => session.id !== id);
    const sessions = rest.length ? rest : [newSession(this.now())];
    const activeId = id === this.state.activeId ? sessions[0]!.id : this.state.activeId;
    this.set({ sessions, activeId });
    saveSessions(this.deps.storage(), sessions);
  }

  stop(): void {
    this.abort?.abort();
  }

  retry(): Promise<void> {
    return this.state.lastRequest !== null ? this.send(this.state.lastRequest, this.state.lastAttachments) : Promise.resolve();
  }

  resume(): Promise<void> {
    return this.state.lastRequest !== null ? this.send(`${this.state.lastRequest}\n\n${RESUME_SUFFIX}`, this.state.lastAttachments) : Promise.resolve();
  }

  private routeSources(): AgentRouteSources {
    return {
      // The bare route's key is kept with the providers' keys, not in the settings.
      readSetting: (key) => (key === AGENT_SETTING.apiKey ? bareAgentKey() || this.deps.readSetting(key) : this.deps.readSetting(key)),
      providerConfig: (id) => readProviderConfig(id),
      localEngine: () => localEngineForChat(),
      ...this.deps.routeSources,
    };
  }

  /** Runs one turn for the request; ignored while one runs or when there is neither text nor an attachment. */
  async send(request: string, attachments: readonly Attachment[] = []): Promise<void> {
    const text = request.trim();
    if ((!text && attachments.length === 0) || this.abort) return;
    const abort = new AbortController();
    this.abort = abort;
    this.assembledText = "";
    this.set({ running: true, streamText: "", error: null, cancelled: false, lastRequest: text, lastAttachments: attachments });
    const names = attachments.map((item) => item.name);
    this.appendMessage({ kind: "text", role: "user", content: text, ...(names.length ? { attachments: names } : {}) });
    let outcome: AgentTurnOutcome;
    try {
      outcome = await this.runTurn(text, attachments, abort.signal);
    } catch (error) {
      outcome = { status: "failed", error: error instanceof Error ? error : new Error(String(error)), changed: false };
    } finally {
      this.abort = null;
      canvasToolHost().hideAgentPresence?.();
    }
    if (outcome.status === "done") {
      this.appendMessage({ kind: "text", role: "assistant", content: outcome.text });
      this.updateSession((session) => ({ ...session, history: [...session.history, { role: "user", content: this.assembledText || text }, { role: "assistant", content: outcome.text }] }), true);
      this.set({ running: false, streamText: "" });
    } else if (outcome.status === "cancelled") {
      this.set({ running: false, streamText: "", cancelled: true });
      saveSessions(this.deps.storage(), this.state.sessions);
    } else {
      const code = errorCodeOf(outcome.error);
      // Only the code is logged: the message may name the provider's address, which stays on the panel.
      logError(`[QEL] Agent turn failed: ${code}`);
      this.set({ running: false, streamText: "", error: { code, message: outcome.error.message } });
      // A failure is shown even when the panel was closed while the turn ran.
      dispatchAppEvent("qel:open-agent-panel", {});
    }
  }

  private showStreamText(text: string): void {
    const scheduled = this.pendingText !== null;
    this.pendingText = text;
    if (scheduled) return;
    const flush = () => {
      const latest = this.pendingText;
      this.pendingText = null;
      if (latest !== null && this.state.running) this.set({ streamText: latest });
    };
    // A hidden page draws no frames; its text still moves on.
    if (typeof requestAnimationFrame === "function" && !(typeof document !== "undefined" && document.hidden)) requestAnimationFrame(flush);
    else setTimeout(flush, 16);
  }

  private async runTurn(text: string, attachments: readonly Attachment[], signal: AbortSignal): Promise<AgentTurnOutcome> {
    const modelId = stringSetting(this.deps.readSetting, AGENT_SETTING.model) || AGENT_DEFAULTS[AGENT_SETTING.model];
    let route: AgentRoute;
    try {
      await prepareProviderKeys();
      route = await resolveAgentProvider(modelId, this.routeSources());
    } catch (error) {
      if (error instanceof AgentRouteError) return { status: "failed", error: new AgentError(error.code, error.message), changed: false };
      throw error;
    }
    const editor = await ensureEditorReady(undefined, signal);
    if (!editor) return { status: "failed", error: new AgentError("agentNoEditor"), changed: false };
    canvasToolHost().showAgentPresence?.({ label: t("agent.thinking"), box: thinkingPoint(editor.getDocument(), selectedIdsOf(editor)), durationMs: THINKING_MS });
    const where = this.deps.editorContext?.() ?? { documentId: null, pageId: null };
    const images = imageAttachments(attachments);
    const userText = buildUserText(text, selectionContextBlock(editor.getDocument(), selectedIdsOf(editor), where), images.map((image) => image.name));
    this.assembledText = userText;
    const session = this.activeSession();
    const history: ChatMessage[] = session.history.map((entry) => ({ role: entry.role, content: entry.content }));
    const doc = editor.getDocument();
    const vision = supportsVision(modelId);
    const designQuality = this.deps.readSetting("qel.designQuality") !== "off";
    const analysis = analyseRequest(text, { width: doc.width || 1200, height: doc.height || 800 });
    const skills = skillsBlock(chooseSkills(readSkills(this.deps.readSetting(AGENT_SETTING.skills)).skills, text, analysis.archetype));
    const quality = designQuality ? [designQualityBlock({ request: text, archetype: analysis.archetype, contract: designContractOf(doc) }), preJudgementBlock(analysis, doc.nodes.length === 0, vision)] : [];
    const brief = [...quality, skills].filter(Boolean).join("\n\n");
    const common = {
      systemText: buildSystemText({ styleNote: stringSetting(this.deps.readSetting, AGENT_SETTING.styleNote), brief }),
      history,
      userText,
      images: images.map((image) => image.dataUrl),
      vision,
      tools: filterToolsForRequest(CANVAS_TOOL_SCHEMAS, text),
      execute: (name: string, args: unknown, turnSignal: AbortSignal) => executeCanvasTool(name, args, { editor, signal: turnSignal }),
      maxSteps: maxStepsSetting(this.deps.readSetting),
      signal,
      editor: isTurnEditor(editor) ? editor : null,
      onText: (streamText: string) => this.showStreamText(streamText),
      onToolRow: (row: ToolRow) => this.updateSession((s) => ({ ...s, messages: withToolRow(s.messages, row) })),
    };
    const parsed = parseMcpServers(this.deps.readSetting(AGENT_SETTING.mcpServers));
    if (!parsed.ok) return { status: "failed", error: new AgentError(parsed.error), changed: false };
    const servers = await this.approvedServers(parsed.servers);
    const needsBridge = route.step === "cli" || servers.length > 0;
    const bridge = needsBridge ? await (this.deps.openBridge ?? openPageBridge)().catch(() => null) : null;
    if (needsBridge && !bridge) return { status: "failed", error: new AgentError("agent.connection.desktopOnly"), changed: false };
    let stopRowsAfterTurn: (() => void) | null = null;
    try {
      let turn = common;
      if (bridge && servers.length > 0) {
        const external = await loadExternalTools(bridge, servers);
        turn = {
          ...common,
          tools: [...common.tools, ...external.tools],
          execute: (name: string, args: unknown, turnSignal: AbortSignal) =>
            name.startsWith(EXTERNAL_TOOL_PREFIX) ? external.execute(name, args, turnSignal) : common.execute(name, args, turnSignal),
        };
      }
      if (route.step === "cli") {
        // The tool's canvas calls arrive through the page's MCP link: each shows as a row of this turn.
        const stopRows = onAppEvent(MCP_TOOL_EXECUTED_EVENT, (detail) => {
          const call = (detail ?? {}) as { id?: unknown; name?: unknown; ok?: unknown };
          if (typeof call.id !== "string" || typeof call.name !== "string") return;
          common.onToolRow({ id: `mcp_${call.id}`, name: call.name, arguments: {}, status: call.ok === true ? "completed" : "failed" });
        });
        stopRowsAfterTurn = stopRows;
        await canvasLinkOpen(signal);
        const efforts = this.deps.readSetting(AGENT_SETTING.codexReasoningEffort);
        const effort = route.cliId === "codex" && efforts && typeof efforts === "object" ? (efforts as Record<string, unknown>)[route.model] : null;
        return await runAgentTurn({ ...turn, step: cliStep(), config: { ...route, bridge: bridge!, reasoningEffort: typeof effort === "string" ? effort : null } });
      }
      if (route.protocol === "gemini") return await runAgentTurn({ ...turn, step: contentGenerationStep, config: route, local: route.local });
      const config: ChatStepConfig = {
        ...route,
        ...(route.providerId === "local" || route.local ? { renewLoopbackKey: () => renewLocalEngineToken(new URL(route.baseUrl).origin) } : {}),
      };
      return await runAgentTurn({ ...turn, step: chatCompletionStep, config, local: route.local });
    } finally {
      // Closing the connection ends a command-line tool's session with the turn.
      bridge?.close();
      stopRowsAfterTurn?.();
    }
  }

  /** The servers the user agreed to: a stdio command is shown and asked about once, then remembered on this machine. */
  private async approvedServers(servers: readonly McpServerConfig[]): Promise<McpServerConfig[]> {
    const storage = this.deps.storage();
    let approved: string[] = [];
    try {
      const stored: unknown = JSON.parse(storage?.getItem(MCP_APPROVALS_KEY) ?? "[]");
      approved = Array.isArray(stored) ? stored.filter((item): item is string => typeof item === "string") : [];
    } catch {
      approved = [];
    }
    const out: McpServerConfig[] = [];
    for (const server of servers) {
      const key = approvalKeyOf(server);
      if (server.type === "stdio" && !approved.includes(key)) {
        const agreed = await (this.deps.confirmCommand ?? (() => false))(server.id, commandLineOf(server));
        if (!agreed) continue;
        approved = [...approved, key];
        try {
          storage?.setItem(MCP_APPROVALS_KEY, JSON.stringify(approved));
        } catch {
          // Asked again next time.
        }
      }
      out.push(server);
    }
    return out;
  }
}
