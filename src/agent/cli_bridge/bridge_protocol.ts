// The frames and channels spoken with the CLI bridge, and how the page and
// the bridge prove the launch secret to each other when the page connects.
import { newClientChallenge, proveSecret, serviceProved } from "../../base/host/companion_secret";

/** The CLI bridge's usual address (a development build may name another in VITE_QEL_CLI_BRIDGE_URL). */
export const DEFAULT_CLI_BRIDGE_URL: string = import.meta.env?.VITE_QEL_CLI_BRIDGE_URL ?? "ws://127.0.0.1:4179";
export const CLI_BRIDGE_SERVICE = "qel-cli-bridge";
export const CLI_BRIDGE_VERSION = "1.0.0";
export const CLI_BRIDGE_PROTOCOL = "qel-cli-bridge";

export const BRIDGE_CHANNELS = {
  registerCanvas: "qel:mcp-register-canvas",
  canvasContext: "qel:mcp-canvas-context",
  toolResult: "qel:mcp-tool-result",
  toolCall: "qel:mcp-tool-call",
  streamLayoutUpdate: "qel:stream-layout-update",
  cliCheckAll: "qel:cli-check-all",
  cliStatus: "qel:cli-status",
} as const;

export interface InvokeFrame {
  type: "invoke";
  id: string;
  channel: string;
  args: unknown[];
}

export type IncomingFrame =
  | { type: "result"; id: string; ok: boolean; value?: unknown; error?: string }
  | { type: "event"; channel: string; payload: unknown };

/**
 * Where this launch's CLI bridge listens: inside the desktop host, the address
 * the host handed the page (it may have moved the bridge off its usual port);
 * elsewhere the usual address.
 */
export function cliBridgeUrl(): string {
  const given = typeof window === "undefined" ? undefined : window.__QEL_HOST__?.cliBridgeUrl;
  return typeof given === "string" && /^wss?:\/\//.test(given) ? given : DEFAULT_CLI_BRIDGE_URL;
}

/** A frame from the bridge, or null for anything malformed. */
export function parseFrame(data: unknown): IncomingFrame | null {
  if (typeof data !== "string") return null;
  let frame: unknown;
  try {
    frame = JSON.parse(data);
  } catch {
    return null;
  }
  if (!frame || typeof frame !== "object") return null;
  const f = frame as Record<string, unknown>;
  if (f.type === "result" && typeof f.id === "string" && typeof f.ok === "boolean") return f as IncomingFrame;
  if (f.type === "event" && typeof f.channel === "string") return f as IncomingFrame;
  return null;
}

/** The bridge's HTTP address for a WebSocket address ("ws://h:p" → "http://h:p"). */
export function httpBase(socketUrl: string): string {
  const url = new URL(socketUrl);
  url.protocol = url.protocol === "wss:" ? "https:" : "http:";
  return url.origin;
}

/** Whatever answers on the bridge's address cannot prove this launch's secret. */
export class UnprovenBridgeError extends Error {
  constructor(socketUrl: string) {
    super(`the program at ${httpBase(socketUrl)} is not this application's CLI bridge (it cannot prove the launch secret)`);
    this.name = "UnprovenBridgeError";
  }
}

/** Whether any HTTP server answers at the bridge's address, read or not (an opaque answer counts). */
async function answersAtAll(socketUrl: string, fetchImpl: typeof fetch, timeoutMs: number): Promise<boolean> {
  try {
    await fetchImpl(`${httpBase(socketUrl)}/health`, { mode: "no-cors", cache: "no-store", credentials: "omit", signal: AbortSignal.timeout(timeoutMs) });
    return true;
  } catch {
    return false;
  }
}

/**
 * The subprotocols that open an authorised connection: the bridge's own and a
 * fresh challenge answered with the secret, once the bridge has answered the
 * page's own challenge with the same secret (otherwise UnprovenBridgeError).
 * Nothing secret goes into the URL.
 */
export async function authorisedProtocols(
  socketUrl: string,
  secret: string,
  fetchImpl: typeof fetch,
  timeoutMs: number,
): Promise<string[]> {
  const clientChallenge = newClientChallenge();
  let answer: Response;
  try {
    answer = await fetchImpl(`${httpBase(socketUrl)}/auth/challenge?client=${clientChallenge}`, {
      cache: "no-store",
      credentials: "omit",
      signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (error) {
    // A page cannot read a server that does not allow it (the bridge always does), so
    // a refused read is either nothing listening or another program: an opaque probe tells which.
    if (await answersAtAll(socketUrl, fetchImpl, timeoutMs)) throw new UnprovenBridgeError(socketUrl);
    throw error;
  }
  // The bridge always serves its challenge: an address that does not know it belongs to another program.
  if (answer.status === 404 || answer.status === 405) throw new UnprovenBridgeError(socketUrl);
  if (!answer.ok) throw new Error(`the CLI bridge refused a challenge (HTTP ${answer.status})`);
  const body = (await answer.json().catch(() => null)) as { challenge?: unknown; serviceProof?: unknown } | null;
  const challenge = body?.challenge;
  if (typeof challenge !== "string" || !/^[0-9a-f]+$/.test(challenge)) throw new UnprovenBridgeError(socketUrl);
  const serviceProof = body?.serviceProof;
  if (!(await serviceProved(secret, CLI_BRIDGE_SERVICE, clientChallenge, serviceProof))) throw new UnprovenBridgeError(socketUrl);
  const proof = await proveSecret(secret, CLI_BRIDGE_SERVICE, challenge);
  return [CLI_BRIDGE_PROTOCOL, `qel-proof.${clientChallenge}.${challenge}.${proof}`];
}
