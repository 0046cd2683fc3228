// Providers the user adds: an OpenAI-, DashScope- or content-generation
// ("gemini") protocol endpoint under an id of their own. Stored under `qel.custom_providers`; a corrupt list reads as empty.

export type ProviderProtocol = "openai" | "dashscope" | "gemini";

const PROTOCOLS: readonly ProviderProtocol[] = ["openai", "dashscope", "gemini"];

export function isProviderProtocol(value: unknown): value is ProviderProtocol {
  return PROTOCOLS.includes(value as ProviderProtocol);
}

export interface CustomModel {
  readonly id: string;
  readonly label: string;
}

export interface CustomProvider {
  readonly id: string;
  readonly name: string;
  readonly label: string;
  readonly defaultBaseUrl: string;
  readonly protocol: ProviderProtocol;
  readonly models: readonly CustomModel[];
  readonly isCustom: true;
}

export type CustomProviderError = "providerNameRequired" | "providerInvalidBaseUrl";

export function isCustomProviderId(id: string): boolean {
  return id.startsWith("custom:") || id.startsWith("custom_");
}

/** https anywhere; plain http only on this machine. */
export function customBaseUrlAllowed(url: string): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url.trim());
  } catch {
    return false;
  }
  if (parsed.username || parsed.password) return false;
  if (parsed.protocol === "https:") return true;
  return parsed.protocol === "http:" && (parsed.hostname === "localhost" || parsed.hostname === "127.0.0.1");
}

export function isDashScopeUrl(url: string): boolean {
  try {
    const host = new URL(url).hostname;
    return host === "dashscope.aliyuncs.com" || host.endsWith(".dashscope.aliyuncs.com") || host.startsWith("dashscope");
  } catch {
    return false;
  }
}

/** "id:label" entries separated by line breaks or commas; later duplicates dropped. */
export function parseCustomModels(text: string): CustomModel[] {
  const seen = new Set<string>();
  const models: CustomModel[] = [];
  for (const entry of text.split(/[\n,]/)) {
    const trimmed = entry.trim();
    if (!trimmed) continue;
    const colon = trimmed.indexOf(":");
    const id = (colon >= 0 ? trimmed.slice(0, colon) : trimmed).trim();
    const label = (colon >= 0 ? trimmed.slice(colon + 1) : "").trim() || id;
    if (!id || seen.has(id)) continue;
    seen.add(id);
    models.push({ id, label });
  }
  return models;
}

const ID_BODY = /^[A-Za-z0-9._-]{1,64}$/;

export interface CustomProviderInput {
  readonly id?: string;
  readonly name: string;
  readonly baseUrl: string;
  readonly protocol?: ProviderProtocol;
  readonly models?: string;
}

export function createCustomProvider(
  input: CustomProviderInput,
  now: () => number = Date.now,
  random: () => number = Math.random,
): { ok: true; provider: CustomProvider } | { ok: false; error: CustomProviderError } {
  const name = input.name.trim();
  if (!name) return { ok: false, error: "providerNameRequired" };
  const baseUrl = input.baseUrl.trim().replace(/\/+$/, "");
  if (!customBaseUrlAllowed(baseUrl)) return { ok: false, error: "providerInvalidBaseUrl" };
  const given = input.id?.trim().replace(/^custom:/, "") ?? "";
  const suffix = Math.floor(random() * 36 ** 5)
    .toString(36)
    .padStart(5, "0");
  const id = given && ID_BODY.test(given) ? `custom:${given}` : `custom:${now().toString(36)}_${suffix}`;
  const protocol = input.protocol ?? (isDashScopeUrl(baseUrl) ? "dashscope" : "openai");
  return { ok: true, provider: { id, name, label: name, defaultBaseUrl: baseUrl, protocol, models: parseCustomModels(input.models ?? ""), isCustom: true } };
}

/** The stored list, keeping only well-formed entries with an allowed URL. */
export function readCustomProviders(stored: unknown): CustomProvider[] {
  if (!Array.isArray(stored)) return [];
  const out: CustomProvider[] = [];
  for (const item of stored) {
    if (!item || typeof item !== "object") continue;
    const entry = item as Record<string, unknown>;
    const { id, name, defaultBaseUrl } = entry;
    if (typeof id !== "string" || !isCustomProviderId(id) || typeof name !== "string" || !name.trim()) continue;
    if (typeof defaultBaseUrl !== "string" || !customBaseUrlAllowed(defaultBaseUrl)) continue;
    const models = Array.isArray(entry.models)
      ? entry.models.flatMap((model) => {
          const record = model && typeof model === "object" ? (model as Record<string, unknown>) : null;
          return typeof record?.id === "string" ? [{ id: record.id, label: typeof record.label === "string" ? record.label : record.id }] : [];
        })
      : [];
    const label = typeof entry.label === "string" && entry.label.trim() ? entry.label : name;
    out.push({ id, name, label, defaultBaseUrl, protocol: isProviderProtocol(entry.protocol) ? entry.protocol : "openai", models, isCustom: true });
  }
  return out;
}
