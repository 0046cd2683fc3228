// The errors a turn ends with. Codes are the keys of the panel's error texts.

export type AgentErrorCode =
  | "agentNotConfigured"
  | "agentHttpError"
  | "agentNetworkError"
  | "agentStepLimit"
  | "agentNoCanvasContent"
  | "agentNoEditor"
  | "agent.connection.desktopOnly"
  | "agent.connection.unsupported"
  | "cli.invalidRequest"
  | "cli.failed";

export class AgentError extends Error {
  readonly code: AgentErrorCode | string;
  constructor(code: AgentErrorCode | string, message?: string) {
    super(message ?? code);
    this.name = "AgentError";
    this.code = code;
  }
}

export function isAbort(error: unknown, signal?: AbortSignal): boolean {
  if (signal?.aborted) return true;
  return error instanceof Error && (error.name === "AbortError" || error.name === "TimeoutError" && signal?.aborted === true);
}

export function errorCodeOf(error: unknown): string {
  if (error && typeof error === "object" && typeof (error as { code?: unknown }).code === "string") return (error as { code: string }).code;
  return error instanceof Error ? error.message : String(error);
}
