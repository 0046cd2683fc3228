// The one error type of the local engine client; callers map `code` to a message.

export const LOCAL_BACKEND_ERROR_CODES = [
  "localBackend.notLoopback",
  "localBackend.unreachable",
  "localBackend.httpError",
  "localBackend.untrustedService",
  "localBackend.submitRejected",
  "localBackend.unknownTask",
  "localBackend.noOutput",
  "localBackend.executionFailed",
  "localBackend.mediaUnsupported",
  "localBackend.failed",
] as const;

export type LocalBackendErrorCode = (typeof LOCAL_BACKEND_ERROR_CODES)[number];

export class LocalBackendError extends Error {
  readonly code: LocalBackendErrorCode;
  readonly detail: unknown;

  constructor(code: LocalBackendErrorCode, detail?: unknown) {
    super(detail === undefined ? code : `${code}: ${describe(detail)}`);
    this.name = "LocalBackendError";
    this.code = code;
    this.detail = detail;
  }
}

function describe(detail: unknown): string {
  if (typeof detail === "string") return detail;
  if (detail && typeof detail === "object") {
    const { url, status, message } = detail as { url?: unknown; status?: unknown; message?: unknown };
    if (typeof url === "string" && typeof status === "number") return `HTTP ${status} from ${url}`;
    if (typeof url === "string") return typeof message === "string" ? `${url}: ${message}` : url;
  }
  return String(detail);
}
