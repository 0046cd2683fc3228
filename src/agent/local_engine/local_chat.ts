import type { LocalEngineAddress } from "../routing/agent_route";
import { engineToken, LocalEngineClient } from "./engine_client";
import { connectLocalEngine, type ConnectOptions, type EngineConnection } from "./engine_connection";

// The local model provider: chat through the local engine's OpenAI-compatible
// endpoint, offered only when the engine reports a runtime that serves chat.

const CHAT_RUNTIMES = ["chat", "llm", "llama", "llamacpp", "llama.cpp", "mlx", "ollama", "vllm"];

const isReady = (value: unknown) => !!value && typeof value === "object" && (value as { ready?: unknown }).ready === true;

/** Whether the engine serves chat, and why not when it does not. */
export function localChatAvailability(connection: EngineConnection): { available: boolean; reason: string | null } {
  if (!connection.connected) return { available: false, reason: "The local engine is not running." };
  const runtimes = connection.runtimes && typeof connection.runtimes === "object" ? (connection.runtimes as Record<string, unknown>) : {};
  const capabilities = connection.capabilities && typeof connection.capabilities === "object" ? (connection.capabilities as Record<string, unknown>) : {};
  const ready = CHAT_RUNTIMES.some((name) => isReady(runtimes[name]) || isReady(capabilities[name]));
  return ready ? { available: true, reason: null } : { available: false, reason: "The local engine has no chat runtime installed." };
}

/** The local engine as the agent route needs it: its address, its token and whether it serves chat. */
export async function localEngineForChat(options: ConnectOptions = {}): Promise<LocalEngineAddress | null> {
  const connection = await connectLocalEngine({ timeoutMs: 2500, ...options });
  if (!connection.connected) return null;
  const { available, reason } = localChatAvailability(connection);
  return { endpoint: connection.endpoint, token: engineToken(connection.endpoint), chatRuntime: available, ...(reason ? { reason } : {}) };
}

/** A new token after the engine answered 401 (its tokens live as long as its process). */
export async function renewLocalEngineToken(endpoint: string): Promise<string | null> {
  const answer = await new LocalEngineClient({ endpoint }).handshake("web").catch(() => null);
  return answer?.token ?? null;
}
