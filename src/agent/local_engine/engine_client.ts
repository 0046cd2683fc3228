// The page's client for the local engine: loopback-only requests with
// time-outs, the secret-proving handshake, bearer tokens renewed once on a
// 401, and the engine's endpoints.
import { companionSecret, newClientChallenge, proveSecret, serviceProved } from "../../base/host/companion_secret";
import { LocalBackendError } from "./local_backend_error";

/** The local engine's usual address, where a page outside the desktop host looks for it. */
export const DEFAULT_ENGINE_ENDPOINT = "http://127.0.0.1:1234";
export const ENGINE_SERVICE = "qel-local-engine";
const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "::1", "[::1]", "0.0.0.0"]);
const DEFAULT_TIMEOUT_MS = 30000;

export interface HealthRecord {
  ok?: boolean;
  service?: string;
  version?: string;
  platform?: string;
  modelsRoot?: string | null;
  hardware?: unknown;
  runtimes?: unknown;
}

export interface CapabilityState {
  ready: boolean;
  readyModels: string[];
}

export interface CapabilitiesRecord {
  ok?: boolean;
  service?: string;
  capabilities?: Record<string, CapabilityState>;
  runtimes?: unknown;
  hardware?: unknown;
  models?: unknown[];
}

export interface ModelRecord {
  id: string;
  name?: string;
  capability?: string;
  runtime?: string;
  installed?: boolean;
  runtimeReady?: boolean;
  sizeBytes?: number;
  expectedBytes?: number;
  download?: { status?: string; percent?: number };
}

export interface ModelsRecord {
  modelsRoot?: string | null;
  models?: ModelRecord[];
}

export interface HandshakeAnswer {
  ok?: boolean;
  token?: string;
  error?: string;
}

export interface EngineJob {
  id?: string;
  status?: string;
  phase?: string;
  percent?: number;
  result?: { dataUrl?: string; glbBase64?: string };
  error?: { code?: string; message?: string };
}

export interface ImageJob {
  id?: string;
  status?: string;
  phase?: string;
  result?: { images?: { b64_json?: string }[]; b64_json?: string; output_format?: string };
  error?: { code?: string; message?: string };
}

/** Trims white space and trailing "/" characters. */
export function normalizeEndpoint(endpoint: string): string {
  return endpoint.trim().replace(/\/+$/, "");
}

/**
 * Where this launch's local engine listens: inside the desktop host, the
 * address the host handed the page (it may have moved the engine off its
 * usual port); elsewhere the usual address.
 */
export function engineEndpoint(): string {
  const given = typeof window === "undefined" ? undefined : window.__QEL_HOST__?.localEngineEndpoint;
  return typeof given === "string" && isLoopbackUrl(given) ? normalizeEndpoint(given) : DEFAULT_ENGINE_ENDPOINT;
}

export function isLoopbackUrl(url: string): boolean {
  try {
    const parsed = new URL(url);
    return (parsed.protocol === "http:" || parsed.protocol === "https:") && LOOPBACK_HOSTS.has(parsed.hostname);
  } catch {
    return false;
  }
}

// Tokens live in memory only: a reload or a new launch starts with a handshake.
const tokens = new Map<string, string>();
let currentEndpoint: string | null = null;

/** The endpoint that last answered /health as the engine, or null. */
export function currentEngineEndpoint(): string | null {
  return currentEndpoint;
}

/** Remembers the engine that proved itself (and a token that came with its status, if any). */
export function rememberEngine(endpoint: string, token?: string, clientId = "web"): void {
  currentEndpoint = normalizeEndpoint(endpoint);
  if (token) tokens.set(`${clientId} ${currentEndpoint}`, token);
}

export function forgetCurrentEngine(): void {
  currentEndpoint = null;
}

/** The token held for this endpoint (the local model provider sends it as its key), or null. */
export function engineToken(endpoint: string, clientId = "web"): string | null {
  return tokens.get(`${clientId} ${normalizeEndpoint(endpoint)}`) ?? null;
}

/** True when a token for this endpoint is held. */
export function hasEngineToken(endpoint: string, clientId = "web"): boolean {
  return tokens.has(`${clientId} ${normalizeEndpoint(endpoint)}`);
}

export function forgetEngineSession(): void {
  tokens.clear();
  currentEndpoint = null;
}

interface SendOptions {
  method?: string;
  body?: unknown;
  headers?: Record<string, string>;
  timeoutMs?: number;
  signal?: AbortSignal;
}

interface RawAnswer {
  status: number;
  text: string;
}

export interface EngineClientOptions {
  /** The engine's address; this launch's (`engineEndpoint()`) by default. */
  endpoint?: string;
  fetch?: typeof fetch;
  /** Where the launch secret comes from; the host's page bridge by default. */
  secret?: () => string | null;
  /** The client id the handshake announces ("web" by default). */
  clientId?: string;
  /** Runs before each handshake, for example to make sure the engine is up. */
  beforeHandshake?: () => Promise<unknown>;
  /** When set, a failed handshake rejects with the engine's error (or this text) instead of going on without a token. */
  handshakeFailure?: string;
}

function parseJson(text: string): unknown {
  try {
    return text.trim() === "" ? null : JSON.parse(text);
  } catch {
    return null;
  }
}

export class LocalEngineClient {
  readonly endpoint: string;
  private readonly fetchImpl: typeof fetch;
  private readonly secret: () => string | null;
  private readonly clientId: string;
  private readonly options: EngineClientOptions;

  constructor(options: EngineClientOptions = {}) {
    this.endpoint = normalizeEndpoint(options.endpoint ?? engineEndpoint());
    this.fetchImpl = options.fetch ?? ((input, init) => fetch(input, init));
    this.secret = options.secret ?? companionSecret;
    this.clientId = options.clientId ?? "web";
    this.options = options;
  }

  private get tokenKey(): string {
    return `${this.clientId} ${this.endpoint}`;
  }

  private async token(): Promise<string | undefined> {
    const known = tokens.get(this.tokenKey);
    if (known) return known;
    if (this.options.beforeHandshake) await this.options.beforeHandshake().catch(() => undefined);
    const answer = await this.handshake(this.clientId);
    if (!answer.token && this.options.handshakeFailure !== undefined) throw new Error(answer.error || this.options.handshakeFailure);
    return answer.token;
  }

  /** One request; any answer comes back, a network failure or time-out throws "unreachable". */
  private async send(path: string, options: SendOptions = {}): Promise<RawAnswer> {
    const url = this.endpoint + path;
    if (!isLoopbackUrl(url)) throw new LocalBackendError("localBackend.notLoopback", { url });
    const timeout = AbortSignal.timeout(options.timeoutMs ?? DEFAULT_TIMEOUT_MS);
    const signal = options.signal ? AbortSignal.any([options.signal, timeout]) : timeout;
    const headers: Record<string, string> = { ...options.headers };
    if (options.body !== undefined) headers["Content-Type"] = "application/json";
    try {
      const response = await this.fetchImpl(url, {
        method: options.method ?? "GET",
        headers,
        body: options.body === undefined ? undefined : JSON.stringify(options.body),
        signal,
        cache: "no-store",
        credentials: "omit",
      });
      return { status: response.status, text: await response.text() };
    } catch (cause) {
      throw new LocalBackendError("localBackend.unreachable", { url, cause });
    }
  }

  private async request<T>(path: string, options: SendOptions = {}): Promise<T> {
    const answer = await this.send(path, options);
    if (answer.status < 200 || answer.status > 299) {
      throw new LocalBackendError("localBackend.httpError", { url: this.endpoint + path, status: answer.status, body: answer.text });
    }
    return parseJson(answer.text) as T;
  }

  /** A request with the bearer token; a 401 drops the token and retries once after a new handshake. */
  private async authorized<T>(path: string, options: SendOptions = {}): Promise<T> {
    for (let attempt = 0; ; attempt++) {
      const token = await this.token();
      const headers = token ? { ...options.headers, Authorization: `Bearer ${token}` } : options.headers;
      const answer = await this.send(path, { ...options, headers });
      if (answer.status === 401 && attempt === 0) {
        tokens.delete(this.tokenKey);
        continue;
      }
      if (answer.status < 200 || answer.status > 299) {
        throw new LocalBackendError("localBackend.httpError", { url: this.endpoint + path, status: answer.status, body: answer.text });
      }
      return parseJson(answer.text) as T;
    }
  }

  async health(timeoutMs = 2500): Promise<HealthRecord> {
    const health = (await this.request<HealthRecord | null>("/health", { timeoutMs })) ?? {};
    if (health.ok === true && health.service === ENGINE_SERVICE) currentEndpoint = this.endpoint;
    return health;
  }

  /**
   * Proves the launch secret and keeps the token the engine issues. The first
   * call sends a challenge of the page's own and returns the engine's; the
   * engine must answer the page's with the same secret before the page proves
   * anything, otherwise this throws "localBackend.untrustedService". Without a
   * secret (browser mode) the answer is the engine's refusal and no token is kept.
   */
  async handshake(client = "web", pairCode?: string): Promise<HandshakeAnswer> {
    const headers: Record<string, string> = { "X-Qel-Client": client };
    if (pairCode) headers["X-Qel-Pair-Code"] = pairCode;
    const secret = this.secret();
    const clientChallenge = secret ? newClientChallenge() : undefined;
    const base = { client, ...(pairCode ? { pairCode } : {}), ...(clientChallenge ? { clientChallenge } : {}) };
    const post = async (body: object) => {
      const answer = await this.send("/auth/handshake", { method: "POST", body, headers, timeoutMs: 4000 });
      return (parseJson(answer.text) ?? {}) as HandshakeAnswer & { challenge?: string; serviceProof?: unknown };
    };
    let answer = await post(base);
    if (secret && clientChallenge) {
      if (!(await serviceProved(secret, ENGINE_SERVICE, clientChallenge, answer.serviceProof))) {
        throw new LocalBackendError("localBackend.untrustedService", {
          url: this.endpoint,
          message: "the program on this port cannot prove the launch secret, so it is not this application's local engine",
        });
      }
      if (!answer.ok && typeof answer.challenge === "string") {
        answer = await post({ ...base, challenge: answer.challenge, proof: await proveSecret(secret, ENGINE_SERVICE, answer.challenge) });
      }
    }
    if (answer.ok && typeof answer.token === "string" && answer.token) {
      tokens.set(`${client} ${this.endpoint}`, answer.token);
      currentEndpoint = this.endpoint;
    }
    return { ok: answer.ok, token: answer.token, error: answer.error };
  }

  capabilities(): Promise<CapabilitiesRecord> {
    return this.request("/capabilities", { timeoutMs: 3000 });
  }

  models(): Promise<ModelsRecord> {
    return this.request("/models", { timeoutMs: 3000 });
  }

  setModelsFolder(modelsRoot: string): Promise<{ ok?: boolean; modelsRoot?: string }> {
    return this.authorized("/models/storage", { method: "POST", body: { modelsRoot }, timeoutMs: 10000 });
  }

  installModel(id: string, options: { sourceUrl?: string; expectedSha256?: string; hfEndpoint?: string } = {}) {
    return this.authorized<{ ok?: boolean; download?: unknown }>(`/models/${encodeURIComponent(id)}/install`, {
      method: "POST",
      body: options,
      timeoutMs: 15000,
    });
  }

  installProgress(id: string) {
    return this.request<{ progress?: { status?: string; percent?: number } }>(`/models/${encodeURIComponent(id)}/progress`, { timeoutMs: 5000 });
  }

  cancelInstall(id: string): Promise<unknown> {
    return this.authorized(`/models/${encodeURIComponent(id)}/cancel`, { method: "POST", body: {}, timeoutMs: 5000 });
  }

  deleteModel(id: string): Promise<unknown> {
    return this.authorized(`/models/${encodeURIComponent(id)}`, { method: "DELETE", timeoutMs: 10000 });
  }

  async submitJob(request: { capability: string; model: string; input: unknown }, signal?: AbortSignal): Promise<EngineJob> {
    const answer = await this.authorized<{ job?: EngineJob } | null>("/jobs", { method: "POST", body: request, timeoutMs: 60000, signal });
    const id = answer?.job?.id;
    if (typeof id !== "string" || id.trim() === "") throw new LocalBackendError("localBackend.submitRejected", answer);
    return answer!.job!;
  }

  async jobStatus(id: string, signal?: AbortSignal): Promise<EngineJob | null> {
    const answer = await this.authorized<{ job?: EngineJob } | null>(`/jobs/${encodeURIComponent(id)}`, { timeoutMs: 30000, signal });
    return answer?.job ?? null;
  }

  imageServerCapabilities(): Promise<Record<string, unknown>> {
    return this.request("/sdcpp/v1/capabilities", { timeoutMs: 2500 });
  }

  generateImage(body: object, signal?: AbortSignal): Promise<{ id: string }> {
    return this.submitMedia("/sdcpp/v1/img_gen", body, signal);
  }

  generateVideo(body: object, signal?: AbortSignal): Promise<{ id: string }> {
    return this.submitMedia("/sdcpp/v1/vid_gen", body, signal);
  }

  imageJob(id: string, signal?: AbortSignal): Promise<ImageJob> {
    return this.authorized(`/sdcpp/v1/jobs/${encodeURIComponent(id)}`, { timeoutMs: 30000, signal });
  }

  private async submitMedia(path: string, body: object, signal?: AbortSignal): Promise<{ id: string }> {
    const answer = await this.authorized<{ id?: unknown } | null>(path, { method: "POST", body, timeoutMs: 60000, signal });
    const id = answer?.id;
    if (typeof id !== "string" || id.trim() === "") throw new LocalBackendError("localBackend.submitRejected", answer);
    return { id };
  }

  /** The download address of a bundled model file, or null for a name that is not a plain file name. */
  assetUrl(fileName: string): string | null {
    if (!fileName || /[/\\]/.test(fileName) || fileName.includes("..")) return null;
    return `${this.endpoint}/assets/${encodeURIComponent(fileName)}`;
  }
}
