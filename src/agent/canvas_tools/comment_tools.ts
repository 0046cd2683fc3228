import { MAX_COMMENT_BODY, normalizeComments, type Comment, type CommentAuthor } from "../../canvas/comments";
import { freezeDeep } from "../../canvas/immutability";
import type { CanvasDocument } from "../../canvas/nodes";
import { isFiniteNumber, newId } from "../../canvas/records";
import type { CanvasToolEditor } from "./canvas_editor";
import { commitDocument } from "./document_edit";
import { AGENT_HISTORY_LABEL } from "./history_labels";
import type { ToolArgs } from "./tool_arguments";
import type { CanvasToolDefinition, JsonSchema } from "./tool_definition";
import { invalidArgs } from "./tool_errors";

// Review comments pinned to the page: read, add, reply, resolve, delete.
// A thread that is not there is a result ({ok: false}), not an error.

const DEFAULT_AUTHOR = "Codex";
const NOT_FOUND = { ok: false, error: "comment_not_found_or_invalid" } as const;

function text(args: ToolArgs, name: string): string {
  const value = args[name];
  if (typeof value !== "string" || value.trim() === "") throw invalidArgs(`${name} must be a non-empty string.`);
  return value.trim();
}

function authorOf(args: ToolArgs): CommentAuthor {
  const given = args.author;
  if (given !== undefined && given !== null && typeof given !== "string") throw invalidArgs("author must be a non-empty string.");
  const name = typeof given === "string" && given.trim() !== "" ? given.trim() : DEFAULT_AUTHOR;
  return { id: "", name, avatarSeed: name };
}

function pageDocument(editor: CanvasToolEditor): CanvasDocument {
  const doc = editor.getDocument() as CanvasDocument | null | undefined;
  if (!doc || !Array.isArray(doc.nodes)) throw invalidArgs("The editor has no active page document.");
  return doc;
}

function message(body: string, author: CommentAuthor, createdAt: number) {
  return { id: `comment_message_${newId()}`, author, body: body.slice(0, MAX_COMMENT_BODY), createdAt };
}

/** Commits the page with the new thread list and answers with it, newest first. */
function saved(editor: CanvasToolEditor, doc: CanvasDocument, comments: readonly Comment[]) {
  const next = normalizeComments(comments);
  commitDocument(editor, freezeDeep({ ...doc, comments: next }), AGENT_HISTORY_LABEL.comments);
  return { ok: true, comments: next };
}

const BODY_ARGS: Record<string, JsonSchema> = { body: { type: "string", minLength: 1 }, author: { type: "string" } };

export const listComments: CanvasToolDefinition = {
  name: "list_comments",
  description: "List the page's review comment threads, newest first; openOnly true lists only unresolved ones.",
  parameters: { type: "object", properties: { openOnly: { type: "boolean" } }, additionalProperties: false },
  execute(args, { editor }) {
    if (args.openOnly !== undefined && typeof args.openOnly !== "boolean") throw invalidArgs("openOnly must be a boolean.");
    const comments = normalizeComments(pageDocument(editor).comments);
    return { ok: true, comments: args.openOnly === true ? comments.filter((c) => !c.resolved) : comments };
  },
};

export const dozazeComment: CanvasToolDefinition = {
  name: "dozaze_comment",
  description: "Pin a new review comment at page coordinates x, y (author default \"Codex\").",
  parameters: { type: "object", properties: { x: { type: "number" }, y: { type: "number" }, ...BODY_ARGS }, required: ["x", "y", "body"], additionalProperties: false },
  execute(args, { editor }) {
    if (!isFiniteNumber(args.x) || !isFiniteNumber(args.y)) throw invalidArgs("x and y must be finite canvas coordinates.");
    const body = text(args, "body");
    const author = authorOf(args);
    const doc = pageDocument(editor);
    const createdAt = Date.now();
    const comment: Comment = { id: `comment_${newId()}`, x: args.x, y: args.y, resolved: false, createdAt, author, messages: [message(body, author, createdAt)] };
    const result = saved(editor, doc, [comment, ...normalizeComments(doc.comments)]);
    return { ...result, comment: result.comments.find((c) => c.id === comment.id) };
  },
};

/** Runs a change on one existing thread; a thread that is not there changes nothing. */
function onThread(editor: CanvasToolEditor, commentId: string, change: (thread: Comment) => Comment | null) {
  const doc = pageDocument(editor);
  const comments = normalizeComments(doc.comments);
  const thread = comments.find((c) => c.id === commentId);
  if (!thread) return NOT_FOUND;
  const changed = change(thread);
  return saved(editor, doc, comments.flatMap((c) => (c.id !== commentId ? [c] : changed ? [changed] : [])));
}

export const replyComment: CanvasToolDefinition = {
  name: "reply_comment",
  description: "Add a reply to a comment thread (author default \"Codex\").",
  parameters: { type: "object", properties: { commentId: { type: "string" }, ...BODY_ARGS }, required: ["commentId", "body"], additionalProperties: false },
  execute(args, { editor }) {
    const commentId = text(args, "commentId");
    const body = text(args, "body");
    const author = authorOf(args);
    return onThread(editor, commentId, (thread) => ({ ...thread, messages: [...thread.messages, message(body, author, Date.now())] }));
  },
};

export const resolveComment: CanvasToolDefinition = {
  name: "resolve_comment",
  description: "Mark a comment thread resolved (true) or open again (false).",
  parameters: { type: "object", properties: { commentId: { type: "string" }, resolved: { type: "boolean" } }, required: ["commentId", "resolved"], additionalProperties: false },
  execute(args, { editor }) {
    const commentId = text(args, "commentId");
    if (typeof args.resolved !== "boolean") throw invalidArgs("resolved must be a boolean.");
    const resolved = args.resolved;
    return onThread(editor, commentId, (thread) => ({ ...thread, resolved }));
  },
};

export const deleteComment: CanvasToolDefinition = {
  name: "delete_comment",
  description: "Delete a comment thread with all its replies.",
  parameters: { type: "object", properties: { commentId: { type: "string" } }, required: ["commentId"], additionalProperties: false },
  execute(args, { editor }) {
    return onThread(editor, text(args, "commentId"), () => null);
  },
};
