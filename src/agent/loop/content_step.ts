import { sanitizeText } from "../../base/log/sanitize";
import type { JsonSchema } from "../canvas_tools/tool_definition";
import { AgentError } from "./agent_errors";
import { type ChatStepConfig, originOf, safeBody } from "./chat_step";
import { readEventStream } from "./event_stream";
import type { ChatMessage, MessagePart, ModelStep, StepRequest, StepResult } from "./step_types";
import type { StepToolCall } from "./tool_call_stream";

// One step against a content-generation endpoint (the "gemini" protocol),
// streamed: the chat-form conversation is rewritten as `contents` with roles
// "user"/"model", the tools as function declarations, and the reply's parts
// read back as text and calls.

export type ContentStepConfig = Omit<ChatStepConfig, "renewLoopbackKey">;

type ContentPart =
  | { text: string }
  | { inlineData: { mimeType: string; data: string } }
  | { functionCall: { name: string; args: unknown } }
  | { functionResponse: { name: string; response: unknown } };

export interface ContentMessage {
  role: "user" | "model";
  parts: ContentPart[];
}

export interface ContentRequestBody {
  contents: ContentMessage[];
  systemInstruction?: { parts: Array<{ text: string }> };
  tools?: Array<{ functionDeclarations: Array<{ name: string; description: string; parameters: unknown }> }>;
}

/** Schema keys the endpoint refuses. */
const STRIPPED_SCHEMA_KEYS = new Set(["additionalProperties", "$schema", "default"]);

export function stripSchema(schema: unknown): unknown {
  if (Array.isArray(schema)) return schema.map(stripSchema);
  if (!schema || typeof schema !== "object") return schema;
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(schema)) {
    if (STRIPPED_SCHEMA_KEYS.has(key)) continue;
    // Under `properties` the keys are field names, which may be any of the stripped words.
    out[key] = key === "properties" && value && typeof value === "object" ? Object.fromEntries(Object.entries(value).map(([name, field]) => [name, stripSchema(field)])) : stripSchema(value);
  }
  return out;
}

const DATA_URL = /^data:([a-z0-9.+-]+\/[a-z0-9.+-]+)(?:;[^,]*)?;base64,(.*)$/is;

function userParts(content: string | readonly MessagePart[]): ContentPart[] {
  if (typeof content === "string") return content ? [{ text: content }] : [];
  return content.flatMap((part): ContentPart[] => {
    if (part.type === "text") return part.text ? [{ text: part.text }] : [];
    const match = DATA_URL.exec(part.image_url.url);
    // Only pictures carried in the message itself: the endpoint is never asked to fetch an address.
    return match ? [{ inlineData: { mimeType: match[1]!.toLowerCase(), data: match[2]! } }] : [];
  });
}

function parseObject(text: string): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(text);
    return value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** The request body for a conversation in the chat form. */
export function contentRequestBody(messages: readonly ChatMessage[], tools: StepRequest<unknown>["tools"]): ContentRequestBody {
  const system: string[] = [];
  const contents: ContentMessage[] = [];
  const callNames = new Map<string, string>();
  const push = (role: ContentMessage["role"], parts: ContentPart[]) => {
    if (!parts.length) return;
    const last = contents[contents.length - 1];
    // Consecutive turns of one role (several tool results, say) go in one content.
    if (last?.role === role) last.parts.push(...parts);
    else contents.push({ role, parts });
  };
  for (const message of messages) {
    if (message.role === "system") {
      if (message.content) system.push(message.content);
    } else if (message.role === "user") {
      push("user", userParts(message.content));
    } else if (message.role === "assistant") {
      const parts: ContentPart[] = message.content ? [{ text: message.content }] : [];
      for (const call of message.tool_calls ?? []) {
        callNames.set(call.id, call.function.name);
        parts.push({ functionCall: { name: call.function.name, args: parseObject(call.function.arguments) ?? {} } });
      }
      push("model", parts);
    } else {
      const name = callNames.get(message.tool_call_id) ?? "unknown";
      push("user", [{ functionResponse: { name, response: parseObject(message.content) ?? { result: message.content } } }]);
    }
  }
  const body: ContentRequestBody = { contents };
  if (system.length) body.systemInstruction = { parts: [{ text: system.join("\n\n") }] };
  if (tools.length) {
    body.tools = [
      {
        functionDeclarations: tools.map((tool) => ({
          name: tool.function.name,
          description: tool.function.description,
          parameters: stripSchema(tool.function.parameters satisfies JsonSchema),
        })),
      },
    ];
  }
  return body;
}

const MODEL_SEGMENT = /^[A-Za-z0-9._-]+$/;

/** "<base>/models/<model>", the model's path segments checked so an id can never reach another path. */
export function modelPath(baseUrl: string, model: string): string {
  const segments = model.replace(/^models\//, "").split("/");
  if (!segments.every((segment) => MODEL_SEGMENT.test(segment) && segment !== "." && segment !== "..")) {
    throw new AgentError("agentNotConfigured", "the model id is not a plain name");
  }
  return `${baseUrl.replace(/\/+$/, "")}/models/${segments.join("/")}`;
}

export const contentGenerationStep: ModelStep<ContentStepConfig> = async (request: StepRequest<ContentStepConfig>): Promise<StepResult> => {
  const { config, signal } = request;
  const fetchImpl = config.fetch ?? globalThis.fetch.bind(globalThis);
  const url = `${modelPath(config.baseUrl, config.model)}:streamGenerateContent?alt=sse`;
  // The key goes in a header, never in the address, where logs and proxies would keep it.
  const headers = { "Content-Type": "application/json", "x-goog-api-key": config.apiKey };
  let response: Response;
  try {
    response = await fetchImpl(url, { method: "POST", headers, body: JSON.stringify(contentRequestBody(request.messages, request.tools)), signal });
  } catch (error) {
    signal.throwIfAborted();
    const message = error instanceof Error ? error.message : String(error);
    throw new AgentError("agentNetworkError", `Network error calling ${config.model} at ${originOf(config.baseUrl)}: ${sanitizeText(message)}`);
  }
  if (!response.ok) {
    const text = await response.text().catch(() => "");
    throw new AgentError("agentHttpError", `agentHttpError: ${response.status} - ${safeBody(text, config.apiKey)}`);
  }

  // Ids go on from the calls already in the conversation, so each is unique within a turn.
  let callNumber = request.messages.reduce((count, message) => count + (message.role === "assistant" ? (message.tool_calls?.length ?? 0) : 0), 0);
  let text = "";
  const toolCalls: StepToolCall[] = [];
  const takeChunk = (chunk: { candidates?: Array<{ content?: { parts?: unknown } }>; error?: unknown }) => {
    if (chunk.error) throw new AgentError("agentHttpError", `agentHttpError: 200 - ${safeBody(JSON.stringify(chunk.error), config.apiKey)}`);
    const parts = chunk.candidates?.[0]?.content?.parts;
    if (!Array.isArray(parts)) return;
    for (const part of parts as Array<{ text?: unknown; thought?: unknown; functionCall?: { name?: unknown; args?: unknown } }>) {
      if (typeof part.text === "string" && part.text && part.thought !== true) {
        text += part.text;
        request.onText?.(text);
      }
      const call = part.functionCall;
      if (call && typeof call.name === "string" && call.name) {
        toolCalls.push({ id: `vertex_call_${callNumber++}`, name: call.name, arguments: JSON.stringify(call.args ?? {}) });
      }
    }
  };
  const contentType = response.headers.get("content-type") ?? "";
  if (contentType.includes("application/json")) {
    // A server that does not stream answers with the chunks as one array (or one chunk).
    const whole: unknown = await response.json();
    for (const chunk of Array.isArray(whole) ? whole : [whole]) takeChunk(chunk as Parameters<typeof takeChunk>[0]);
  } else if (response.body) {
    await readEventStream(
      response.body,
      (data) => {
        let chunk: Parameters<typeof takeChunk>[0];
        try {
          chunk = JSON.parse(data);
        } catch {
          return;
        }
        takeChunk(chunk);
      },
      signal,
    );
  }
  return { text, toolCalls };
};
