import { AGENT_SETTING, stringSetting, type SettingReader } from "./agent_settings";
import { readCustomProviders, isCustomProviderId, type ProviderProtocol } from "./custom_providers";
import { parseModelId, type CliAgentId } from "./model_ids";
import { providerEntry } from "./providers";

// Turns the agent's model id into the step that runs it and that step's
// configuration. Keys are only ever handed to the step that calls their own
// provider's base URL.

export const LOCAL_DEFAULT_MODEL = "qwen4-35b-a3b-iq4xs";
/** Sent when the local engine issued no token: it is not a secret. */
export const LOCAL_PLACEHOLDER_KEY = "local-engine";

export interface ChatRoute {
  readonly step: "chat";
  readonly providerId: string | null;
  readonly model: string;
  readonly apiKey: string;
  readonly baseUrl: string;
  /** "gemini" is run by the content-generation step, the others by the chat-completion step. */
  readonly protocol: ProviderProtocol;
  /** A model run on this machine (its history is cut for a small context). */
  readonly local: boolean;
}

export interface CliRoute {
  readonly step: "cli";
  readonly cliId: CliAgentId;
  /** The part after the first colon, as the bridge passes it to the tool. */
  readonly model: string;
  readonly modelId: string;
}

export type AgentRoute = ChatRoute | CliRoute;

/** A provider's stored configuration: the session entry, else the persisted one. */
export interface ProviderConfig {
  readonly apiKey?: string;
  readonly baseUrl?: string;
}

export interface LocalEngineAddress {
  readonly endpoint: string;
  readonly token: string | null;
  /** Whether the engine reports a runtime that serves chat; null when it did not say. */
  readonly chatRuntime: boolean | null;
  readonly reason?: string;
}

export interface AgentRouteSources {
  readonly readSetting: SettingReader;
  readonly providerConfig: (providerId: string) => ProviderConfig | null;
  /** Finds the local engine (known, else probed with a short time-out); null when none answers. */
  readonly localEngine?: () => Promise<LocalEngineAddress | null>;
}

export type AgentRouteErrorCode = "agentNotConfigured" | "notSignedIn";

export class AgentRouteError extends Error {
  readonly code: AgentRouteErrorCode;
  constructor(code: AgentRouteErrorCode, detail?: string) {
    super(detail ? `${code}: ${detail}` : code);
    this.name = "AgentRouteError";
    this.code = code;
  }
}

function isLoopbackHost(hostname: string): boolean {
  return hostname === "127.0.0.1" || hostname === "localhost" || hostname === "[::1]";
}

/**
 * A base URL a key may be sent to: https, or http on this machine only
 * (a key in clear text over the network would be readable on the way).
 */
export function baseUrlAcceptable(url: string): boolean {
  try {
    const parsed = new URL(url);
    if (parsed.username || parsed.password || parsed.search || parsed.hash) return false;
    return parsed.protocol === "https:" || (parsed.protocol === "http:" && isLoopbackHost(parsed.hostname));
  } catch {
    return false;
  }
}

export function isLoopbackBaseUrl(url: string): boolean {
  try {
    return isLoopbackHost(new URL(url).hostname);
  } catch {
    return false;
  }
}

/** Trailing slashes removed; DashScope and 302.AI get the path their OpenAI-compatible API lives under. */
export function normalizeBaseUrl(providerId: string | null, url: string): string {
  const trimmed = url.trim().replace(/\/+$/, "");
  if (providerId === "dashscope" && !trimmed.endsWith("/compatible-mode/v1") && !trimmed.endsWith("/v1")) return `${trimmed}/compatible-mode/v1`;
  if (providerId === "302ai" && !trimmed.endsWith("/v1")) return `${trimmed}/v1`;
  return trimmed;
}

function chatRoute(providerId: string | null, model: string, apiKey: string, baseUrl: string, protocol: ProviderProtocol, local = false): ChatRoute {
  if (!model) throw new AgentRouteError("agentNotConfigured", "no model");
  if (!apiKey) throw new AgentRouteError("agentNotConfigured", "no API key");
  if (!baseUrl) throw new AgentRouteError("agentNotConfigured", "no base URL");
  if (!baseUrlAcceptable(baseUrl)) throw new AgentRouteError("agentNotConfigured", "the base URL must use https (http only on this machine)");
  return { step: "chat", providerId, model, apiKey, baseUrl, protocol, local: local || (isLoopbackBaseUrl(baseUrl) && new URL(baseUrl).port === "1234") };
}

export async function resolveAgentProvider(modelId: string, sources: AgentRouteSources): Promise<AgentRoute> {
  const parsed = parseModelId(modelId);
  if (!parsed) throw new AgentRouteError("agentNotConfigured", "no model");
  if (parsed.form === "cli") return { step: "cli", cliId: parsed.cliId, model: parsed.model, modelId: modelId.trim() };
  if (parsed.form === "bare") {
    const baseUrl = normalizeBaseUrl(null, stringSetting(sources.readSetting, AGENT_SETTING.baseUrl));
    return chatRoute(null, parsed.model, stringSetting(sources.readSetting, AGENT_SETTING.apiKey), baseUrl, "openai");
  }
  const { providerId, modelId: model } = parsed;
  if (providerId === "local") {
    const engine = (await sources.localEngine?.()) ?? null;
    if (!engine) throw new AgentRouteError("agentNotConfigured", "the local engine is not running");
    if (engine.chatRuntime === false) throw new AgentRouteError("agentNotConfigured", engine.reason ?? "the local engine has no chat runtime");
    return chatRoute("local", model || LOCAL_DEFAULT_MODEL, engine.token || LOCAL_PLACEHOLDER_KEY, `${engine.endpoint.replace(/\/+$/, "")}/v1`, "openai", true);
  }
  if (providerId === "credits" || providerId === "qel-cloud") throw new AgentRouteError("notSignedIn");
  let custom = null;
  if (isCustomProviderId(providerId)) {
    custom = readCustomProviders(sources.readSetting(AGENT_SETTING.customProviders)).find((entry) => entry.id === providerId) ?? null;
    if (!custom) throw new AgentRouteError("agentNotConfigured", "unknown custom provider");
  }
  const stored = sources.providerConfig(providerId) ?? {};
  const apiKey = typeof stored.apiKey === "string" ? stored.apiKey.trim() : "";
  if (!apiKey) throw new AgentRouteError("agentNotConfigured", "no API key");
  const given = typeof stored.baseUrl === "string" ? stored.baseUrl.trim() : "";
  const baseUrl = normalizeBaseUrl(providerId, given || custom?.defaultBaseUrl || providerEntry(providerId)?.defaultBaseUrl || "");
  return chatRoute(providerId, model, apiKey, baseUrl, custom?.protocol ?? (providerId === "dashscope" ? "dashscope" : "openai"));
}
