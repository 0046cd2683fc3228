// The connection record the local-models panel, the agent and the media
// features ask for: inside the desktop host it comes from the host's engine
// status; in a browser from the engine itself.
import type { EngineStatusRecord } from "../../base/host/local_engine_status";
import {
  LocalEngineClient,
  engineEndpoint,
  forgetCurrentEngine,
  hasEngineToken,
  normalizeEndpoint,
  rememberEngine,
  type CapabilitiesRecord,
  type HealthRecord,
  type ModelsRecord,
} from "./engine_client";

export interface EngineConnection {
  connected: boolean;
  source: string;
  endpoint: string;
  health: unknown;
  hardware: unknown;
  capabilities: unknown;
  runtimes: unknown;
  modelsRoot: string | null;
  models: unknown[];
}

/** What the desktop bridge offers for the engine, when the page runs inside the host. */
export interface DesktopEngine {
  status(): Promise<EngineStatusRecord>;
  ensureRunning(): Promise<EngineStatusRecord>;
}

export interface ConnectOptions {
  endpoint?: string;
  /** Start the engine when it is not serving (inside the host only). */
  ensureRunning?: boolean;
  timeoutMs?: number;
  desktop?: DesktopEngine | null;
  fetch?: typeof fetch;
  secret?: () => string | null;
}

const record = (value: unknown): Record<string, unknown> => (value && typeof value === "object" ? (value as Record<string, unknown>) : {});

function notConnected(source: string, endpoint: string, modelsRoot: string | null = null): EngineConnection {
  return { connected: false, source, endpoint, health: null, hardware: null, capabilities: null, runtimes: null, modelsRoot, models: [] };
}

async function connectThroughHost(desktop: DesktopEngine, endpoint: string, ensure: boolean): Promise<EngineConnection> {
  const status = ensure ? await desktop.ensureRunning() : await desktop.status();
  const at = status.endpoint ? normalizeEndpoint(status.endpoint) : endpoint;
  if (!status.serving) return notConnected("desktop", at, status.modelsRoot ?? null);
  rememberEngine(at, status.token);
  const health = record(status.health);
  return {
    connected: true,
    source: status.mode ?? "desktop",
    endpoint: at,
    health: status.health ?? null,
    hardware: record(status).hardware ?? health.hardware ?? null,
    capabilities: status.capabilities ?? null,
    runtimes: status.runtimes ?? null,
    modelsRoot: status.modelsRoot ?? null,
    models: status.models ?? [],
  };
}

async function connectDirectly(client: LocalEngineClient, timeoutMs: number): Promise<EngineConnection> {
  let health: HealthRecord;
  try {
    health = await client.health(timeoutMs);
  } catch {
    health = {};
  }
  if (health.ok !== true || health.service !== "qel-local-engine") {
    forgetCurrentEngine();
    return notConnected("web", client.endpoint);
  }
  if (!hasEngineToken(client.endpoint)) await client.handshake().catch(() => undefined);
  const [capabilities, models] = await Promise.all([
    client.capabilities().catch((): CapabilitiesRecord | null => null),
    client.models().catch((): ModelsRecord | null => null),
  ]);
  return {
    connected: true,
    source: "web",
    endpoint: client.endpoint,
    health,
    hardware: capabilities?.hardware ?? health.hardware ?? null,
    capabilities: capabilities?.capabilities ?? null,
    runtimes: capabilities?.runtimes ?? health.runtimes ?? null,
    modelsRoot: models?.modelsRoot ?? health.modelsRoot ?? null,
    models: models?.models ?? [],
  };
}

export async function connectLocalEngine(options: ConnectOptions = {}): Promise<EngineConnection> {
  const endpoint = normalizeEndpoint(options.endpoint ?? engineEndpoint());
  const desktop = options.desktop === undefined ? (typeof window === "undefined" ? null : (window.qelDesktop?.localEngine ?? null)) : options.desktop;
  if (desktop) return connectThroughHost(desktop, endpoint, options.ensureRunning === true);
  const client = new LocalEngineClient({ endpoint, fetch: options.fetch, secret: options.secret });
  return connectDirectly(client, options.timeoutMs ?? 2500);
}
