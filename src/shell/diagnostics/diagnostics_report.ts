import { errorBreadcrumbs, errorRecords, recordError } from "./error_log";
import { sanitizeValue } from "../../base/log/sanitize";

export interface DiagnosticsRequest {
  app: Record<string, unknown>;
  capabilities?: Record<string, unknown>;
  error?: unknown;
  message?: string;
  source?: string;
  code?: string;
}

/**
 * The diagnostics report as JSON text (two-space indent). When it is made for
 * an error or a message, that is recorded first. Returns "{}" if building fails.
 */
export function buildDiagnosticsReport(request: DiagnosticsRequest): string {
  try {
    const { app, capabilities, error, message, source = "manual", code } = request;
    if (error !== undefined || message !== undefined) recordError(error, message, source, code);
    return JSON.stringify(
      {
        timestamp: new Date().toISOString(),
        app: sanitizeValue(structuredClone(app)),
        capabilities: sanitizeValue(structuredClone(capabilities ?? {})),
        errors: structuredClone(errorRecords()),
        breadcrumbs: sanitizeValue(structuredClone(errorBreadcrumbs())),
      },
      null,
      2,
    );
  } catch {
    return "{}";
  }
}
