import type { CanvasToolSchema } from "../canvas_tools/tool_definition";
import type { StepToolCall } from "./tool_call_stream";

// The messages of a conversation in the chat-completions form, and the
// contract every model step keeps.

export type MessagePart = { type: "text"; text: string } | { type: "image_url"; image_url: { url: string } };

export type ChatMessage =
  | { role: "system"; content: string }
  | { role: "user"; content: string | MessagePart[] }
  | { role: "assistant"; content: string; tool_calls?: Array<{ id: string; type: "function"; function: { name: string; arguments: string } }> }
  | { role: "tool"; tool_call_id: string; content: string };

export interface StepRequest<Config> {
  readonly config: Config;
  readonly messages: readonly ChatMessage[];
  readonly tools: readonly CanvasToolSchema[];
  readonly signal: AbortSignal;
  /** The reply text so far, each time it grows. */
  readonly onText?: (text: string) => void;
}

export interface StepResult {
  readonly text: string;
  readonly toolCalls: readonly StepToolCall[];
  /** The command-line agent's session, kept for the next step of the same turn. */
  readonly sessionId?: string;
  /** Calls the command-line agent ran itself (through MCP) during the step. */
  readonly ranToolCalls?: readonly { name: string; ok: boolean }[];
}

export type ModelStep<Config> = (request: StepRequest<Config>) => Promise<StepResult>;
