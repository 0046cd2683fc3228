import type { SetDocOptions } from "../../canvas/editor/editor_types";
import type { CanvasDocument } from "../../canvas/nodes";
import type { CanvasToolSchema } from "../canvas_tools/tool_definition";
import { AgentError, errorCodeOf, isAbort } from "./agent_errors";
import type { ChatMessage, MessagePart, ModelStep, StepResult } from "./step_types";
import { asksForCanvasContent, CREATION_TOOLS, NUDGE, READING_TOOLS } from "./turn_prompt";
import { tidyTurnFrames } from "./turn_tidy";

// One agent turn of the tool loop: run a model step, execute the tool calls
// it returns, feed the results back, and repeat until the model answers
// without calls or the step limit is reached. Everything the turn changes is
// one history entry.

export const AGENT_TURN_LABEL = {
  done: "AI: Agent turn",
  cancelled: "AI: Agent turn (cancelled)",
  failed: "AI: Agent turn (failed)",
} as const;

export type ToolRowStatus = "in_progress" | "completed" | "failed" | "cancelled";

export interface ToolRow {
  readonly id: string;
  readonly name: string;
  readonly arguments: unknown;
  readonly status: ToolRowStatus;
  readonly result?: unknown;
  readonly error?: string;
  readonly statusLine?: string;
}

/** The editor a turn batches its changes in: the page editor engine provides all of it. */
export interface TurnEditor {
  getDocument(): CanvasDocument;
  beginBatch(): number;
  endBatch(): number;
  commit(label?: string | null): boolean;
  setDoc?(doc: CanvasDocument, options?: SetDocOptions): void;
}

export type ToolExecutor = (name: string, args: unknown, signal: AbortSignal) => Promise<unknown>;

export interface AgentTurnOptions<Config> {
  readonly step: ModelStep<Config>;
  readonly config: Config;
  readonly systemText: string;
  /** The model-visible history of earlier turns. */
  readonly history: readonly ChatMessage[];
  readonly userText: string;
  /** Image data URLs sent with the request (only to models that take images). */
  readonly images?: readonly string[];
  readonly vision: boolean;
  /** A model run on this machine: its history is cut to fit a small context. */
  readonly local?: boolean;
  readonly tools: readonly CanvasToolSchema[];
  readonly execute: ToolExecutor;
  readonly maxSteps: number;
  readonly signal: AbortSignal;
  readonly editor?: TurnEditor | null;
  readonly onText?: (text: string) => void;
  readonly onToolRow?: (row: ToolRow) => void;
}

export type AgentTurnOutcome =
  | { readonly status: "done"; readonly text: string; readonly changed: boolean }
  | { readonly status: "failed"; readonly error: AgentError | Error; readonly changed: boolean }
  | { readonly status: "cancelled"; readonly changed: boolean };

const LOCAL_HISTORY_ENTRIES = 8;
const LOCAL_TEXT_LIMIT = 800;
const LOCAL_PART_LIMIT = 600;

function textOf(content: string | MessagePart[]): string {
  if (typeof content === "string") return content;
  const texts = content.flatMap((part) => (part.type === "text" ? [part.text.slice(0, LOCAL_PART_LIMIT)] : []));
  return texts.length ? texts.join("\n") : "[previous visual message]";
}

/** The history a small local model is sent: the last eight entries, as cut text. */
export function localHistory(history: readonly ChatMessage[]): ChatMessage[] {
  return history.slice(-LOCAL_HISTORY_ENTRIES).map((message) => {
    if (message.role !== "user" && message.role !== "assistant") return message;
    const text = textOf(message.content);
    const cut = text.length > LOCAL_TEXT_LIMIT ? `${text.slice(0, LOCAL_TEXT_LIMIT)}…` : text;
    return message.role === "user" ? { role: "user", content: cut } : { ...message, content: cut };
  });
}

function userMessage(text: string, images: readonly string[], vision: boolean): ChatMessage {
  if (images.length === 0) return { role: "user", content: text };
  if (!vision) return { role: "user", content: `${text}\n[image attached]` };
  return {
    role: "user",
    content: [
      { type: "text", text: `${text}\nUse the attached images as visual references; keep the final design editable.` },
      ...images.map((url) => ({ type: "image_url" as const, image_url: { url } })),
    ],
  };
}

function parseArguments(text: string): { ok: true; value: unknown } | { ok: false } {
  if (!text.trim()) return { ok: true, value: {} };
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
}

function failureOf(result: unknown): string | null {
  if (!result || typeof result !== "object") return null;
  const record = result as Record<string, unknown>;
  if (record.isError === true || (record.error !== undefined && record.error !== null && record.error !== false)) {
    return typeof record.error === "string" ? record.error : typeof record.message === "string" ? record.message : "toolFailed";
  }
  return null;
}

/** The result as the model sees it: an image's bytes replaced by a marker (sent separately). */
function modelView(result: unknown): { json: string; image: string | null } {
  if (result && typeof result === "object" && !Array.isArray(result) && typeof (result as { dataUrl?: unknown }).dataUrl === "string") {
    const { dataUrl, ...rest } = result as { dataUrl: string };
    return { json: JSON.stringify({ ...rest, imageAttached: true }), image: dataUrl };
  }
  return { json: JSON.stringify(result ?? null) ?? "null", image: null };
}

export async function runAgentTurn<Config>(options: AgentTurnOptions<Config>): Promise<AgentTurnOutcome> {
  const editor = options.editor ?? null;
  const before = editor?.getDocument() ?? null;
  let mutated = false;
  editor?.beginBatch();
  let outcome: AgentTurnOutcome;
  try {
    outcome = await loop(options, () => {
      mutated = true;
    });
    if (editor?.setDoc && before && (mutated || editor.getDocument() !== before)) {
      const tidied = tidyTurnFrames(before, editor.getDocument());
      if (tidied !== editor.getDocument()) editor.setDoc(tidied, { commit: false });
    }
  } finally {
    editor?.endBatch();
  }
  const changed = mutated || (editor !== null && editor.getDocument() !== before);
  if (editor && changed) editor.commit(AGENT_TURN_LABEL[outcome.status]);
  return { ...outcome, changed };
}

async function loop<Config>(options: AgentTurnOptions<Config>, markMutated: () => void): Promise<AgentTurnOutcome> {
  const { signal } = options;
  const history = options.local ? localHistory(options.history) : [...options.history];
  const messages: ChatMessage[] = [{ role: "system", content: options.systemText }, ...history, userMessage(options.userText, options.images ?? [], options.vision)];
  const wantsContent = asksForCanvasContent(options.userText) && options.tools.some((tool) => CREATION_TOOLS.has(tool.function.name));
  const canCapture = options.vision && options.tools.some((tool) => tool.function.name === "capture_canvas");
  const openRows = new Map<string, ToolRow>();
  const report = (row: ToolRow) => {
    if (row.status === "in_progress") openRows.set(row.id, row);
    else openRows.delete(row.id);
    options.onToolRow?.(row);
  };
  const cancelled = (): AgentTurnOutcome => {
    for (const row of openRows.values()) options.onToolRow?.({ ...row, status: "cancelled", statusLine: "Cancelled" });
    openRows.clear();
    return { status: "cancelled", changed: false };
  };

  let created = false;
  let mutationsSinceCapture = 0;
  let lastStepFailed = false;
  const nudged = { content: false, failed: false, capture: false };

  try {
    for (let stepNumber = 0; stepNumber < options.maxSteps; stepNumber++) {
      signal.throwIfAborted();
      const step: StepResult = await options.step({ config: options.config, messages, tools: options.tools, signal, onText: options.onText });
      signal.throwIfAborted();
      for (const ran of step.ranToolCalls ?? []) {
        if (!ran.ok) continue;
        if (CREATION_TOOLS.has(ran.name)) created = true;
        if (!READING_TOOLS.has(ran.name)) {
          markMutated();
          mutationsSinceCapture++;
        }
      }

      if (step.toolCalls.length === 0) {
        if (wantsContent && !created) {
          if (nudged.content) throw new AgentError("agentNoCanvasContent");
          nudged.content = true;
          messages.push({ role: "assistant", content: step.text }, { role: "user", content: NUDGE.canvasContent });
          continue;
        }
        if (lastStepFailed && !nudged.failed) {
          nudged.failed = true;
          lastStepFailed = false;
          messages.push({ role: "assistant", content: step.text }, { role: "user", content: NUDGE.failedTool });
          continue;
        }
        if (canCapture && !nudged.capture && ((created && mutationsSinceCapture >= 1) || mutationsSinceCapture >= 2)) {
          nudged.capture = true;
          messages.push({ role: "assistant", content: step.text }, { role: "user", content: NUDGE.capture });
          continue;
        }
        return { status: "done", text: step.text, changed: false };
      }

      messages.push({
        role: "assistant",
        content: step.text,
        tool_calls: step.toolCalls.map((call) => ({ id: call.id, type: "function" as const, function: { name: call.name, arguments: call.arguments } })),
      });
      const imageMessages: ChatMessage[] = [];
      lastStepFailed = false;
      for (const call of step.toolCalls) {
        const parsed = parseArguments(call.arguments);
        const args = parsed.ok ? parsed.value : call.arguments;
        report({ id: call.id, name: call.name, arguments: args, status: "in_progress" });
        if (!parsed.ok) {
          lastStepFailed = true;
          const error = "agentInvalidArgs";
          messages.push({ role: "tool", tool_call_id: call.id, content: JSON.stringify({ error, message: "The arguments are not valid JSON." }) });
          report({ id: call.id, name: call.name, arguments: args, status: "failed", error });
          continue;
        }
        let result: unknown;
        try {
          result = await options.execute(call.name, args, signal);
        } catch (error) {
          if (isAbort(error, signal)) throw error;
          lastStepFailed = true;
          const code = errorCodeOf(error) || "toolFailed";
          const message = error instanceof Error && error.message !== code ? error.message : undefined;
          messages.push({ role: "tool", tool_call_id: call.id, content: JSON.stringify({ error: code, ...(message ? { message } : {}) }) });
          report({ id: call.id, name: call.name, arguments: args, status: "failed", error: code });
          continue;
        }
        signal.throwIfAborted();
        const failure = failureOf(result);
        if (failure) {
          lastStepFailed = true;
          messages.push({ role: "tool", tool_call_id: call.id, content: JSON.stringify({ error: failure }) });
          report({ id: call.id, name: call.name, arguments: args, status: "failed", result, error: failure });
          continue;
        }
        if (CREATION_TOOLS.has(call.name)) created = true;
        if (call.name === "capture_canvas") mutationsSinceCapture = 0;
        else if (!READING_TOOLS.has(call.name)) {
          markMutated();
          mutationsSinceCapture++;
        }
        const view = modelView(result);
        messages.push({ role: "tool", tool_call_id: call.id, content: view.json });
        if (view.image) {
          imageMessages.push(
            options.vision
              ? { role: "user", content: [{ type: "text", text: `PNG capture returned by ${call.name}; review it visually.` }, { type: "image_url", image_url: { url: view.image } }] }
              : { role: "user", content: "Canvas captured. Review the lint summary above." },
          );
        }
        report({ id: call.id, name: call.name, arguments: args, status: "completed", result: view.image ? JSON.parse(view.json) : result });
      }
      messages.push(...imageMessages);
    }
    throw new AgentError("agentStepLimit");
  } catch (error) {
    if (isAbort(error, signal)) return cancelled();
    for (const row of openRows.values()) options.onToolRow?.({ ...row, status: "failed", error: errorCodeOf(error) });
    openRows.clear();
    return { status: "failed", error: error instanceof Error ? error : new Error(String(error)), changed: false };
  }
}
