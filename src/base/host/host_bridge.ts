// The page's only way to reach the native host. Inside the desktop host a
// start-up script (injected before any page script, top frame only) defines
// `window.__QEL_HOST__`; in an ordinary browser it is absent and every call
// here rejects with a clear message.

export interface HostBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  readFileBytes(filePath: string): Promise<Uint8Array>;
  writeFileBytes(filePath: string, bytes: Uint8Array): Promise<null>;
  /** This launch's secret for the local engine and the CLI bridge ("" when there is none). */
  readonly companionSecret?: string;
  /** Where this launch's local engine listens ("http://127.0.0.1:<port>"). */
  readonly localEngineEndpoint?: string;
  /** Where this launch's CLI bridge listens ("ws://127.0.0.1:<port>"). */
  readonly cliBridgeUrl?: string;
}

declare global {
  interface Window {
    __QEL_HOST__?: HostBridge;
  }
}

const NOT_IN_HOST = "The desktop host is not available in browser mode.";

function host(): HostBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__QEL_HOST__;
}

export function isDesktopHost(): boolean {
  return host() !== undefined;
}

/** Calls a host command; rejects with the command's error string. */
export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = host();
  if (!bridge) throw new Error(NOT_IN_HOST);
  return (await bridge.invoke(command, args)) as T;
}

/** Reads a whole file as bytes over the host's binary path (no JSON arrays). */
export async function readFileBytes(filePath: string): Promise<Uint8Array> {
  const bridge = host();
  if (!bridge) throw new Error(NOT_IN_HOST);
  return bridge.readFileBytes(filePath);
}

/** Writes a whole file atomically over the host's binary path. */
export async function writeFileBytes(filePath: string, bytes: Uint8Array): Promise<null> {
  const bridge = host();
  if (!bridge) throw new Error(NOT_IN_HOST);
  return bridge.writeFileBytes(filePath, bytes);
}

export async function readFileText(filePath: string): Promise<string> {
  return invoke<string>("read_file_text", { filePath });
}

export async function writeFileText(filePath: string, content: string): Promise<null> {
  return invoke<null>("write_file_text", { filePath, content });
}
