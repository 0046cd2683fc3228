import { sanitizeText } from "../../base/log/sanitize";
import type { ChatRoute } from "../routing/agent_route";
import { isLoopbackBaseUrl } from "../routing/agent_route";
import { AgentError } from "./agent_errors";
import { ChatChunkReader, type ChatChunkPart } from "./chat_chunk";
import { readEventStream } from "./event_stream";
import type { ModelStep, StepRequest, StepResult } from "./step_types";
import { ToolCallAccumulator, type ToolCallFragment } from "./tool_call_stream";

// One step against an OpenAI-compatible chat completions endpoint, streamed.

const ERROR_BODY_LIMIT = 2000;

export interface ChatStepConfig extends ChatRoute {
  /** A new key for a loopback endpoint that answered 401 (the local engine's handshake); null when none. */
  readonly renewLoopbackKey?: () => Promise<string | null>;
  readonly fetch?: typeof fetch;
}

export function originOf(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return "(invalid URL)";
  }
}

/** An error body as it may be shown: the key itself and anything key-like removed, cut short. */
export function safeBody(text: string, apiKey: string): string {
  const withoutKey = apiKey.length >= 4 ? text.split(apiKey).join("[REDACTED]") : text;
  return sanitizeText(withoutKey.slice(0, ERROR_BODY_LIMIT)).trim();
}

function headersFor(config: ChatStepConfig, key: string): Record<string, string> {
  const headers: Record<string, string> = { "Content-Type": "application/json", Authorization: `Bearer ${key}` };
  if (originOf(config.baseUrl) === "https://api.anthropic.com") headers["anthropic-dangerous-direct-browser-access"] = "true";
  return headers;
}

export const chatCompletionStep: ModelStep<ChatStepConfig> = async (request: StepRequest<ChatStepConfig>): Promise<StepResult> => {
  const { config, signal } = request;
  const fetchImpl = config.fetch ?? globalThis.fetch.bind(globalThis);
  const url = `${config.baseUrl}/chat/completions`;
  const body = JSON.stringify({ model: config.model, messages: request.messages, ...(request.tools.length ? { tools: request.tools } : {}), stream: true });
  const post = async (key: string) => {
    try {
      return await fetchImpl(url, { method: "POST", headers: headersFor(config, key), body, signal });
    } catch (error) {
      signal.throwIfAborted();
      const message = error instanceof Error ? error.message : String(error);
      throw new AgentError("agentNetworkError", `Network error calling ${config.model} at ${originOf(config.baseUrl)}: ${sanitizeText(message)}`);
    }
  };
  let key = config.apiKey;
  let response = await post(key);
  if (response.status === 401 && isLoopbackBaseUrl(config.baseUrl) && config.renewLoopbackKey) {
    const renewed = await config.renewLoopbackKey();
    if (renewed) {
      await response.body?.cancel().catch(() => undefined);
      key = renewed;
      response = await post(key);
    }
  }
  if (!response.ok) {
    const text = await response.text().catch(() => "");
    throw new AgentError("agentHttpError", `agentHttpError: ${response.status} - ${safeBody(text, key)}`);
  }

  let text = "";
  const calls = new ToolCallAccumulator();
  const takePart = (part: ChatChunkPart) => {
    if (!part) return;
    if (typeof part.content === "string" && part.content) {
      text += part.content;
      request.onText?.(text);
    }
    if (Array.isArray(part.tool_calls)) for (const fragment of part.tool_calls) calls.add(fragment as ToolCallFragment);
  };
  const contentType = response.headers.get("content-type") ?? "";
  if (contentType.includes("application/json")) {
    // A server that ignores `stream` answers with one whole message.
    const whole = (await response.json()) as { choices?: Array<{ delta?: unknown; message?: unknown }> };
    const choice = whole.choices?.[0];
    takePart((choice?.delta ?? choice?.message) as ChatChunkPart);
  } else if (response.body) {
    const chunks = new ChatChunkReader();
    await readEventStream(
      response.body,
      (data) => {
        const chunk = chunks.read(data);
        if (!chunk) return;
        if (chunk.error) throw new AgentError("agentHttpError", `agentHttpError: 200 - ${safeBody(JSON.stringify(chunk.error), key)}`);
        takePart(chunk.part);
      },
      signal,
    );
  }
  return { text, toolCalls: calls.result() };
};
