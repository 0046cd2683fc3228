// The ways an export can fail, each a code the dialog turns into its own text.

export const EXPORT_ERROR_CODES = [
  "EXPORT_DOCUMENT_INVALID",
  "EXPORT_FORMAT_UNSUPPORTED",
  "EXPORT_SELECTION_EMPTY",
  "EXPORT_TOO_LARGE",
  "EXPORT_RENDERER_UNAVAILABLE",
  "EXPORT_DATA_INVALID",
  "COMPRESSION_STREAM_UNAVAILABLE",
  "CANVAS_UNAVAILABLE",
  "CANVAS_CONTEXT_UNAVAILABLE",
  "EXPORT_CANCELLED",
] as const;
export type ExportErrorCode = (typeof EXPORT_ERROR_CODES)[number];

export class ExportError extends Error {
  constructor(
    readonly code: ExportErrorCode,
    detail?: string,
  ) {
    super(detail === undefined ? code : `${code}: ${detail}`);
    this.name = "ExportError";
  }
}

export function isExportError(error: unknown): error is ExportError {
  return error instanceof ExportError;
}

/** Stops an export at its next step once the signal is cancelled. */
export function throwIfCancelled(signal: AbortSignal | undefined): void {
  if (signal?.aborted === true) throw new ExportError("EXPORT_CANCELLED");
}

/** Waits for the work, or fails with EXPORT_CANCELLED as soon as the signal is cancelled (the work itself is left to settle). */
export function untilCancelled<T>(work: Promise<T>, signal: AbortSignal | undefined): Promise<T> {
  if (!signal) return work;
  throwIfCancelled(signal);
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(new ExportError("EXPORT_CANCELLED"));
    signal.addEventListener("abort", onAbort, { once: true });
    work.then(resolve, reject).finally(() => signal.removeEventListener("abort", onAbort));
  });
}
