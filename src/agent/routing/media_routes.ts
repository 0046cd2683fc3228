import { AGENT_SETTING, type SettingReader } from "./agent_settings";
import { readCustomProviders } from "./custom_providers";

// Media routes (image, video, audio, 3D, matting, selection): which providers
// may serve each, which model each should use, and the short chain of
// candidates a media request tries in order.

export type MediaType = "image" | "video" | "audio" | "model3d" | "matting" | "segmentation" | "text";

export interface MediaRouteDefinition {
  readonly mediaType: MediaType;
  readonly providers: readonly string[];
  readonly capability?: "image-generation" | "image-edit";
  readonly parent?: string;
}

export const MEDIA_ROUTES: Readonly<Record<string, MediaRouteDefinition>> = Object.freeze({
  "image-generation": { mediaType: "image", providers: ["local", "dashscope", "302ai", "volcengine", "zhipu", "chatgpt", "gemini"], capability: "image-generation" },
  "video-generation": { mediaType: "video", providers: ["local", "dashscope", "302ai", "volcengine", "zhipu", "gemini"] },
  "audio-generation": { mediaType: "audio", providers: ["302ai"] },
  "model3d-generation": { mediaType: "model3d", providers: ["local", "dashscope", "302ai", "tripo-web"] },
  "editor-image": { mediaType: "image", providers: ["local", "dashscope", "302ai"], capability: "image-edit" },
  repaint: { mediaType: "image", providers: ["local", "dashscope", "302ai"], capability: "image-edit", parent: "editor-image" },
  outpaint: { mediaType: "image", providers: ["local", "dashscope", "302ai"], capability: "image-edit", parent: "editor-image" },
  "selection-repaint": { mediaType: "image", providers: ["local", "dashscope", "302ai"], capability: "image-edit", parent: "editor-image" },
  matting: { mediaType: "matting", providers: ["local-builtin"] },
  "object-selection": { mediaType: "segmentation", providers: ["local-builtin"] },
});

const ALIASES: Readonly<Record<string, string>> = {
  repaint: "repaint",
  inpaint: "repaint",
  "selection-repaint": "selection-repaint",
  outpaint: "outpaint",
  expand: "outpaint",
  "editor-image": "editor-image",
  "image-edit": "editor-image",
  image: "image-generation",
  "image-generation": "image-generation",
  video: "video-generation",
  "video-generation": "video-generation",
  audio: "audio-generation",
  "audio-generation": "audio-generation",
  "3d": "model3d-generation",
  model3d: "model3d-generation",
  "model3d-generation": "model3d-generation",
  matting: "matting",
  "object-selection": "object-selection",
};

export const DEFAULT_ROUTE_SELECTIONS: Readonly<Record<string, RouteSelection>> = {
  "image-generation": { providerId: "local", modelId: "qwen-image-2.1-q4" },
  "editor-image": { providerId: "local", modelId: "qwen-image-2.1-q4" },
  "video-generation": { providerId: "302ai", modelId: "wan3.0-video" },
  "audio-generation": { providerId: "302ai", modelId: "chirp-crow" },
  "model3d-generation": { providerId: "302ai", modelId: "v3.0-20250812" },
};

export interface RouteSelection {
  readonly providerId: string;
  readonly modelId: string;
}

export type StoredRoutes = Readonly<Record<string, RouteSelection>>;

/** The stored route selections; a corrupt value reads as none. */
export function readStoredRoutes(stored: unknown): StoredRoutes {
  if (!stored || typeof stored !== "object" || Array.isArray(stored)) return {};
  const out: Record<string, RouteSelection> = {};
  for (const [route, value] of Object.entries(stored)) {
    const record = value && typeof value === "object" ? (value as Record<string, unknown>) : null;
    if (record && typeof record.providerId === "string" && typeof record.modelId === "string") out[route] = { providerId: record.providerId, modelId: record.modelId };
  }
  return out;
}

function routeAllows(routeId: string, providerId: string, customIds: ReadonlySet<string>): boolean {
  const definition = MEDIA_ROUTES[routeId];
  return !!definition && (definition.providers.includes(providerId) || customIds.has(providerId));
}

/** The valid stored selection of a route, looked up the parent routes, else the default. */
function selectionFor(routeId: string, stored: StoredRoutes, customIds: ReadonlySet<string>): RouteSelection | null {
  for (let id: string | undefined = routeId; id; id = MEDIA_ROUTES[id]?.parent) {
    const selection = stored[id];
    if (selection && selection.providerId !== "auto" && routeAllows(routeId, selection.providerId, customIds)) return selection;
  }
  for (let id: string | undefined = routeId; id; id = MEDIA_ROUTES[id]?.parent) {
    const fallback = DEFAULT_ROUTE_SELECTIONS[id];
    if (fallback) return fallback;
  }
  return null;
}

export function resolveModelRoute(
  alias: string,
  stored: StoredRoutes = {},
  customIds: ReadonlySet<string> = new Set(),
): { routeId: string; definition: MediaRouteDefinition; selection: RouteSelection | null } | null {
  const routeId = ALIASES[alias.trim().toLowerCase()];
  const definition = routeId ? MEDIA_ROUTES[routeId] : undefined;
  if (!routeId || !definition) return null;
  return { routeId, definition, selection: selectionFor(routeId, stored, customIds) };
}

export type PerformanceTier = "a" | "b" | "c";

export function performanceTier(read: SettingReader): { tier: PerformanceTier | null; source: "user" | "auto" | "unknown" } {
  const isTier = (value: unknown): value is PerformanceTier => value === "a" || value === "b" || value === "c";
  const chosen = read(AGENT_SETTING.performanceTier);
  if (isTier(chosen)) return { tier: chosen, source: "user" };
  const detected = read(AGENT_SETTING.performanceTierDetected);
  if (isTier(detected)) return { tier: detected, source: "auto" };
  return { tier: null, source: "unknown" };
}

/** Local image generation below the high tier. */
export function localImageLimits(tier: PerformanceTier | null): { maxEdgePx: number; maxSteps: number; warn: boolean } | null {
  return tier === "a" ? null : { maxEdgePx: 512, maxSteps: 20, warn: true };
}

const ELIGIBLE_BY_MEDIA: Partial<Record<MediaType, readonly string[]>> = {
  audio: ["302ai"],
  image: ["local", "dashscope", "302ai"],
  video: ["local", "dashscope", "302ai"],
  model3d: ["local", "dashscope", "302ai"],
  text: ["302ai", "dashscope", "deepseek", "cli"],
};

export interface ModelInfo {
  readonly id: string;
  readonly capabilities?: readonly string[];
}

/** What the provider adapters answer: whether a provider is set up for a media type, and its models. */
export interface MediaRouteSources {
  readonly readSetting: SettingReader;
  readonly providerConfigured: (providerId: string, mediaType: MediaType) => boolean;
  readonly providerModels: (providerId: string, mediaType: MediaType) => readonly ModelInfo[];
  readonly providerDefaultModel?: (providerId: string, mediaType: MediaType) => string | null;
  /** Installed local models suited to the media type (the engine's list, else the local model runtime's). */
  readonly localModels?: (mediaType: MediaType) => readonly ModelInfo[];
}

const LOCAL_HELPER_MODEL = /realesr|esrgan|upscale|rmbg|ben2|ben3|matting|lama|rustorizer|vectorize|shape-|paint-|hunyuan3d|hy3d/;

/** Whether a model suits a route's capability. */
export function modelSuitsRoute(definition: MediaRouteDefinition, providerId: string, model: ModelInfo): boolean {
  const id = model.id.toLowerCase().replace(/_/g, "-");
  const capabilities = model.capabilities ?? [];
  if (definition.capability === "image-generation") {
    if (capabilities.length > 0) return capabilities.includes("image-generation") || capabilities.includes("image");
    return providerId !== "local" || !LOCAL_HELPER_MODEL.test(id);
  }
  if (definition.capability === "image-edit") {
    if (capabilities.includes("image-edit")) return true;
    if (providerId === "local") return /qwen-image-edit|qwen-image-2\.1|sd-server-qwen-image/.test(id);
    if (providerId === "dashscope") return id.includes("qwen-image");
    if (providerId === "302ai") return /edit|kontext|inpaint|qwen-image/.test(id);
    return false;
  }
  return true;
}

function isGovernedByTier(routeId: string): boolean {
  for (let id: string | undefined = routeId; id; id = MEDIA_ROUTES[id]?.parent) {
    if (id === "image-generation" || id === "editor-image") return true;
  }
  return false;
}

export interface CandidateRequest {
  readonly lockedProviderId?: string | null;
  readonly modelId?: string | null;
}

/** The providers to try for a route, each with a model, in order (unresolvable ones dropped). */
export function resolveCanvasModelRouteCandidates(
  routeId: string,
  sources: MediaRouteSources,
  stored: StoredRoutes = readStoredRoutes(sources.readSetting(AGENT_SETTING.modelRoutes)),
  request: CandidateRequest = {},
): RouteSelection[] {
  const definition = MEDIA_ROUTES[routeId];
  if (!definition) return [];
  const custom = readCustomProviders(sources.readSetting(AGENT_SETTING.customProviders));
  const mediaCustom = ["image", "video", "model3d"].includes(definition.mediaType) ? custom.filter((entry) => entry.protocol === "dashscope") : [];
  const customIds = new Set(mediaCustom.map((entry) => entry.id));
  const eligible = (providerId: string) =>
    customIds.has(providerId) || ((ELIGIBLE_BY_MEDIA[definition.mediaType] ?? definition.providers).includes(providerId) && routeAllows(routeId, providerId, customIds));
  const setting = (key: string) => {
    const value = sources.readSetting(key);
    return typeof value === "string" && value ? value : null;
  };

  let wanted: Array<{ providerId: string; modelId: string | null }> = [];
  const locked = request.lockedProviderId && request.lockedProviderId !== "auto" ? request.lockedProviderId : null;
  if (locked) {
    const storedModel = Object.values(stored).find((selection) => selection.providerId === locked)?.modelId ?? null;
    const imageModel = definition.mediaType === "image" && setting(AGENT_SETTING.imageProviderId) === locked ? setting(AGENT_SETTING.imageModelId) : null;
    wanted = [{ providerId: locked, modelId: request.modelId ?? storedModel ?? imageModel }];
  } else {
    const direct = (() => {
      for (let id: string | undefined = routeId; id; id = MEDIA_ROUTES[id]?.parent) {
        const selection = stored[id];
        if (selection && selection.providerId !== "auto" && routeAllows(routeId, selection.providerId, customIds)) return selection;
      }
      return null;
    })();
    if (direct) {
      wanted = [{ providerId: direct.providerId, modelId: direct.modelId }];
    } else {
      const toolProvider = definition.mediaType === "image" ? setting(AGENT_SETTING.imageProviderId) : definition.mediaType === "video" ? setting(AGENT_SETTING.videoProviderId) : null;
      const toolModel = definition.mediaType === "image" ? setting(AGENT_SETTING.imageModelId) : definition.mediaType === "video" ? setting(AGENT_SETTING.videoModelId) : null;
      if (toolProvider && toolProvider !== "auto" && eligible(toolProvider)) wanted.push({ providerId: toolProvider, modelId: toolModel });
      let order = definition.providers.filter(eligible);
      if (isGovernedByTier(routeId) && performanceTier(sources.readSetting).tier === "c") {
        const remote = order.filter((id) => id !== "local");
        const head = remote.includes("302ai") ? ["302ai", ...remote.filter((id) => id !== "302ai")] : remote;
        order = [...head, ...(order.includes("local") ? ["local"] : [])];
      }
      for (const providerId of order) wanted.push({ providerId, modelId: request.modelId ?? null });
      for (const entry of mediaCustom) wanted.push({ providerId: entry.id, modelId: entry.models[0]?.id ?? null });
    }
  }

  const out: RouteSelection[] = [];
  const seen = new Set<string>();
  for (const { providerId, modelId } of wanted) {
    const resolved = resolveCandidate(definition, routeId, providerId, modelId, sources, customIds.has(providerId));
    const key = resolved ? `${resolved.providerId}\u0000${resolved.modelId}` : "";
    if (!resolved || seen.has(key)) continue;
    seen.add(key);
    out.push(resolved);
  }
  return out;
}

function resolveCandidate(
  definition: MediaRouteDefinition,
  routeId: string,
  providerId: string,
  modelId: string | null,
  sources: MediaRouteSources,
  isCustom: boolean,
): RouteSelection | null {
  const suits = (model: ModelInfo) => isCustom || modelSuitsRoute(definition, providerId, model);
  const fallbackModel = DEFAULT_ROUTE_SELECTIONS[routeId]?.providerId === providerId ? DEFAULT_ROUTE_SELECTIONS[routeId]!.modelId : null;
  if (providerId === "local") {
    const models = (sources.localModels?.(definition.mediaType) ?? []).filter(suits);
    if (models.length > 0) return { providerId, modelId: models.find((model) => model.id === modelId)?.id ?? models[0]!.id };
    const requested = modelId && suits({ id: modelId }) ? modelId : null;
    const chosen = requested ?? sources.providerDefaultModel?.(providerId, definition.mediaType) ?? fallbackModel;
    return chosen ? { providerId, modelId: chosen } : null;
  }
  if (!sources.providerConfigured(providerId, definition.mediaType)) return null;
  const models = sources.providerModels(providerId, definition.mediaType);
  if (modelId && suits(models.find((model) => model.id === modelId) ?? { id: modelId })) return { providerId, modelId };
  const preferred = sources.providerDefaultModel?.(providerId, definition.mediaType) ?? fallbackModel;
  if (preferred && suits(models.find((model) => model.id === preferred) ?? { id: preferred })) return { providerId, modelId: preferred };
  const first = models.find(suits);
  if (first) return { providerId, modelId: first.id };
  return preferred ? { providerId, modelId: preferred } : null;
}

export const MAX_ROUTE_ATTEMPTS = 3;

/** The chain a media request tries: one per provider, at most three; a locked provider alone. */
export function resolveCanvasModelRouteFallbackChain(
  routeId: string,
  sources: MediaRouteSources,
  stored?: StoredRoutes,
  request: CandidateRequest = {},
): RouteSelection[] {
  const candidates = resolveCanvasModelRouteCandidates(routeId, sources, stored, request);
  const locked = request.lockedProviderId && request.lockedProviderId !== "auto" ? request.lockedProviderId : null;
  if (locked) return candidates.filter((candidate) => candidate.providerId === locked).slice(0, 1);
  const seen = new Set<string>();
  return candidates.filter((candidate) => !seen.has(candidate.providerId) && !!seen.add(candidate.providerId)).slice(0, MAX_ROUTE_ATTEMPTS);
}

export function resolveCanvasModelRoute(routeId: string, sources: MediaRouteSources, stored?: StoredRoutes): RouteSelection | null {
  return resolveCanvasModelRouteFallbackChain(routeId, sources, stored)[0] ?? null;
}

export function resolveProviderForRoute(routeId: string, sources: MediaRouteSources, stored?: StoredRoutes): string | null {
  return resolveCanvasModelRoute(routeId, sources, stored)?.providerId ?? null;
}

// When a media request fails, whether the next candidate is tried.
const CANCELLED = /aborterror|usercancel|stopped|cancell?ed|aborted/i;
const INVALID = /emptyprompt|bitmapmissing|invaliddimensions|args_invalid|invalid_params|invalid_argument|invalid_request_error|invalid parameter|invalid argument|bad request/i;
const UNSAFE = /content filter|content violation|safety violation|sensitive content|prompt blocked|inappropriate|moderation|content policy|risk control|sensitive/i;
const MOVE_ON =
  /rate.?limit|internal_error|service_unavailable|bad_gateway|gateway_timeout|providernotconfigured|upstreamnotconfigured|credit|quota|modelnotpriced|fetcherror|networkerror|econnreset|etimedout|enotfound|econnrefused|connect timeout|providernetworkerror|providertimeout|fetch failed|network error|connection refused|timed out|timeout|local.?backend/i;

export interface RouteFailure {
  readonly name?: string;
  readonly code?: string;
  readonly message?: string;
  readonly status?: number;
  /** A task id was issued: the provider may still be working, so nothing else is tried. */
  readonly taskId?: string | null;
}

export function shouldTryNextCandidate(failure: RouteFailure): boolean {
  if (failure.taskId) return false;
  const text = [failure.name, failure.code, failure.message].filter(Boolean).join(" ");
  if (CANCELLED.test(text)) return false;
  if (failure.status === 400 || INVALID.test(text) || UNSAFE.test(text)) return false;
  if (failure.status === 429 || failure.status === 402 || (failure.status !== undefined && failure.status >= 500)) return true;
  return MOVE_ON.test(text);
}
