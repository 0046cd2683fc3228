// Agent CLI detection records, read the same way whichever host or bridge
// version reported them.
import { invoke } from "../../base/host/host_bridge";

export interface CliRecord {
  id: string;
  installed: boolean;
  ready: boolean;
  status: string;
  authenticated: boolean;
  binPath: string | null;
  version: string | null;
}

type RawRecord = Record<string, unknown>;

const isObject = (value: unknown): value is RawRecord => typeof value === "object" && value !== null && !Array.isArray(value);

export function normalizeCliRecord(id: string, raw: unknown): CliRecord {
  const u = isObject(raw) ? raw : {};
  const installed = Boolean(u.installed ?? u.available);
  const ready = u.ready === undefined ? installed && u.authenticated !== false : Boolean(u.ready);
  const status = typeof u.status === "string" ? u.status : ready ? "ready" : installed ? "unauthenticated" : "not_installed";
  const authenticated = u.authenticated === undefined ? ready : Boolean(u.authenticated);
  const binPath = typeof u.binPath === "string" ? u.binPath : typeof u.path === "string" ? u.path : null;
  const version = typeof u.version === "string" && u.version ? u.version : null;
  return { id, installed, ready, status, authenticated, binPath, version };
}

async function checkStatusRaw(id: string): Promise<CliRecord> {
  try {
    return normalizeCliRecord(id, await invoke("cli_check_status", { cliId: String(id) }));
  } catch {
    return normalizeCliRecord(id, { installed: false });
  }
}

export async function checkCliStatus(id: string): Promise<CliRecord> {
  return normalizeCliRecord(id, await invoke("cli_check_status", { cliId: String(id) }));
}

/**
 * Every tool's record; "antigravity" and "deepseek-harness" missing from an
 * older answer are asked for by their executable names.
 */
export async function checkAllClis(): Promise<Record<string, CliRecord>> {
  const answer = await invoke<unknown>("cli_check_all");
  const results = isObject(answer) && isObject(answer.results) ? answer.results : isObject(answer) ? answer : {};
  const out: Record<string, CliRecord> = {};
  for (const [key, value] of Object.entries(results)) if (isObject(value)) out[key] = normalizeCliRecord(key, value);
  if (!out.antigravity) {
    const record = await checkStatusRaw("antigravity");
    out.antigravity = record.installed ? record : { ...(await checkStatusRaw("agy")), id: "antigravity" };
  }
  if (!out["deepseek-harness"]) out["deepseek-harness"] = { ...(await checkStatusRaw("dsh")), id: "deepseek-harness" };
  return out;
}
