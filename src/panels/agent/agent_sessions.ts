import type { ToolRow } from "../../agent/loop/agent_turn";

// Conversations kept in local storage, newest first, at most 30. A session
// holds what the panel shows and the model-visible history of finished turns
// (the user text and the final reply; tool traffic is not kept).

export const SESSIONS_KEY = "qel_design_agent_sessions_v1";
export const MAX_SESSIONS = 30;
const TITLE_LENGTH = 24;

export type DisplayMessage =
  | { readonly kind: "text"; readonly role: "user" | "assistant"; readonly content: string; readonly contextBadge?: string; readonly attachments?: readonly string[] }
  | { readonly kind: "tool"; readonly call: ToolRow };

export interface HistoryEntry {
  readonly role: "user" | "assistant";
  readonly content: string;
}

export interface AgentSession {
  readonly id: string;
  readonly title: string;
  readonly createdAt: number;
  readonly updatedAt: number;
  readonly messages: readonly DisplayMessage[];
  readonly history: readonly HistoryEntry[];
}

export function newSessionId(now: number, random: () => number = Math.random): string {
  let suffix = "";
  for (let i = 0; i < 6; i++) suffix += Math.floor(random() * 36).toString(36);
  return `session_${now}_${suffix}`;
}

export function newSession(now: number = Date.now(), random?: () => number): AgentSession {
  return { id: newSessionId(now, random), title: "", createdAt: now, updatedAt: now, messages: [], history: [] };
}

/** The given title, else the first 24 characters of the first user message. */
export function sessionTitle(session: AgentSession): string {
  if (session.title.trim()) return session.title.trim();
  const first = session.messages.find((message) => message.kind === "text" && message.role === "user");
  return first && first.kind === "text" ? first.content.slice(0, TITLE_LENGTH) : "";
}

/** The session put first (replacing its earlier copy), the list cut to 30. */
export function withSession(list: readonly AgentSession[], session: AgentSession): AgentSession[] {
  return [session, ...list.filter((entry) => entry.id !== session.id)].slice(0, MAX_SESSIONS);
}

/** Updates a tool row in place by call id, or appends it. */
export function withToolRow(messages: readonly DisplayMessage[], row: ToolRow): DisplayMessage[] {
  const index = messages.findIndex((message) => message.kind === "tool" && message.call.id === row.id);
  if (index < 0) return [...messages, { kind: "tool", call: row }];
  const next = [...messages];
  next[index] = { kind: "tool", call: row };
  return next;
}

function isSession(value: unknown): value is AgentSession {
  if (!value || typeof value !== "object") return false;
  const record = value as Record<string, unknown>;
  return typeof record.id === "string" && Array.isArray(record.messages) && Array.isArray(record.history);
}

export function parseSessions(raw: string | null): AgentSession[] {
  if (!raw) return [];
  try {
    const parsed: unknown = JSON.parse(raw);
    if (!Array.isArray(parsed)) return [];
    return parsed.filter(isSession).map((session) => ({
      ...session,
      title: typeof session.title === "string" ? session.title : "",
      createdAt: Number(session.createdAt) || 0,
      updatedAt: Number(session.updatedAt) || 0,
    }));
  } catch {
    return [];
  }
}

export interface SessionStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export function loadSessions(storage: SessionStorage | null): AgentSession[] {
  try {
    return parseSessions(storage?.getItem(SESSIONS_KEY) ?? null).slice(0, MAX_SESSIONS);
  } catch {
    return [];
  }
}

/** A stored tool row keeps its result only when it is small: local storage holds a few million characters in all. */
const STORED_RESULT_LIMIT = 2000;

function storedMessage(message: DisplayMessage): DisplayMessage {
  if (message.kind !== "tool" || message.call.result === undefined) return message;
  const text = JSON.stringify(message.call.result) ?? "";
  if (text.length <= STORED_RESULT_LIMIT) return message;
  const { result: _result, ...call } = message.call;
  return { kind: "tool", call };
}

/** Writing failures (full or forbidden storage) are ignored: the sessions stay in memory. */
export function saveSessions(storage: SessionStorage | null, list: readonly AgentSession[]): void {
  try {
    const stored = list.slice(0, MAX_SESSIONS).map((session) => ({ ...session, messages: session.messages.map(storedMessage) }));
    storage?.setItem(SESSIONS_KEY, JSON.stringify(stored));
  } catch {
    // kept in memory only
  }
}
