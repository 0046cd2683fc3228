import { isFiniteNumber, isPlainRecord, newId } from "./records";

// Review comments pinned to a page.

export interface CommentAuthor {
  id: string;
  name: string;
  avatarSeed: string;
}
export interface CommentMessage {
  id: string;
  author: CommentAuthor;
  body: string;
  createdAt: number;
}
export interface Comment {
  id: string;
  x: number;
  y: number;
  resolved: boolean;
  createdAt: number;
  author: CommentAuthor;
  messages: CommentMessage[];
}

export const MAX_COMMENT_BODY = 4000;
const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");

function author(raw: unknown): CommentAuthor {
  if (typeof raw === "string") return { id: "", name: raw.trim(), avatarSeed: raw.trim() };
  const r = isPlainRecord(raw) ? raw : {};
  return { id: text(r.id), name: text(r.name), avatarSeed: text(r.avatarSeed) };
}

function timestamp(raw: unknown): number {
  if (isFiniteNumber(raw)) return raw;
  if (typeof raw === "string") {
    const parsed = Date.parse(raw);
    if (Number.isFinite(parsed)) return parsed;
  }
  return 0;
}

/** Valid comments, newest first; ids are made unique so replies and threads stay addressable. */
export function normalizeComments(raw: unknown): Comment[] {
  if (!Array.isArray(raw)) return [];
  const commentIds = new Set<string>();
  const messageIds = new Set<string>();
  const comments: Comment[] = [];
  for (const entry of raw) {
    if (!isPlainRecord(entry) || !isFiniteNumber(entry.x) || !isFiniteNumber(entry.y)) continue;
    let id = text(entry.id);
    if (id === "" || commentIds.has(id)) id = `comment_${newId()}`;
    commentIds.add(id);
    const rawMessages = Array.isArray(entry.messages) ? entry.messages : entry.body !== undefined ? [{ body: entry.body, author: entry.author, createdAt: entry.createdAt }] : [];
    const messages: CommentMessage[] = [];
    for (const m of rawMessages) {
      if (!isPlainRecord(m)) continue;
      const body = text(m.body).slice(0, MAX_COMMENT_BODY);
      if (body === "") continue;
      let mid = text(m.id);
      if (mid === "" || messageIds.has(mid)) mid = `comment_message_${newId()}`;
      messageIds.add(mid);
      messages.push({ id: mid, author: author(m.author), body, createdAt: timestamp(m.createdAt) });
    }
    comments.push({
      id,
      x: entry.x,
      y: entry.y,
      resolved: entry.resolved === true || entry.resolved === 1 || entry.resolved === "true" || entry.resolved === "1",
      createdAt: timestamp(entry.createdAt),
      author: author(entry.author),
      messages,
    });
  }
  return comments.sort((a, b) => b.createdAt - a.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}
