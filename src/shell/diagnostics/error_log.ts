// The in-memory error log behind the error screen and the diagnostics report:
// at most 50 records, oldest dropped first, every text sanitised.
import { sanitizeText, sanitizeValue } from "../../base/log/sanitize";

export interface ErrorRecord {
  time: string;
  name: string;
  message: string;
  source: string;
  code: string | null;
  stack: string;
  quota?: unknown;
}

export type ErrorSubscriber = (record: ErrorRecord, raw: { error: unknown; message?: string; source?: string; code?: string }) => void;

export const MAX_ERROR_RECORDS = 50;

const records: ErrorRecord[] = [];
const breadcrumbs: unknown[] = [];
const subscribers = new Set<ErrorSubscriber>();

function errorName(error: unknown): string {
  if (error && typeof error === "object") {
    const name = (error as { name?: unknown }).name;
    if (typeof name === "string" && name) return name;
    const typeName = (error as object).constructor?.name;
    if (typeName && typeName !== "Object") return typeName;
  }
  return "Error";
}

function errorMessage(error: unknown): string | undefined {
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  if (typeof error === "string") return error;
  return undefined;
}

function quotaDetails(error: unknown): unknown {
  if (!error || typeof error !== "object") return undefined;
  const { name, code, quota } = error as { name?: unknown; code?: unknown; quota?: unknown };
  const isQuota = name === "QuotaExceededError" || (typeof code === "string" && /quota/i.test(code));
  return isQuota && quota !== undefined ? sanitizeValue(quota) : undefined;
}

/** Records an error; never throws, and returns nothing if recording itself fails. */
export function recordError(error?: unknown, message?: string, source?: string, code?: string): ErrorRecord | undefined {
  try {
    const rawCode = code ?? (error && typeof error === "object" ? (error as { code?: unknown }).code : undefined);
    const rawStack = error && typeof error === "object" ? (error as { stack?: unknown }).stack : undefined;
    const record: ErrorRecord = {
      time: new Date().toISOString(),
      name: errorName(error),
      message: sanitizeText(message ?? errorMessage(error) ?? String(error ?? "")),
      source: sanitizeText(source ?? "unknown"),
      code: typeof rawCode === "string" || typeof rawCode === "number" ? sanitizeText(String(rawCode)) : null,
      stack: typeof rawStack === "string" ? sanitizeText(rawStack) : "",
    };
    const quota = quotaDetails(error);
    if (quota !== undefined) record.quota = quota;
    records.push(record);
    if (records.length > MAX_ERROR_RECORDS) records.splice(0, records.length - MAX_ERROR_RECORDS);
    for (const subscriber of subscribers) {
      try {
        subscriber(record, { error, message, source, code });
      } catch {
        // A subscriber's failure must not break recording.
      }
    }
    return record;
  } catch {
    return undefined;
  }
}

export function subscribeToErrors(subscriber: ErrorSubscriber): () => void {
  subscribers.add(subscriber);
  return () => subscribers.delete(subscriber);
}

export function errorRecords(): readonly ErrorRecord[] {
  return records;
}

export function errorBreadcrumbs(): readonly unknown[] {
  return breadcrumbs;
}

/** For tests: forget every record and breadcrumb. */
export function clearErrorLog(): void {
  records.length = 0;
  breadcrumbs.length = 0;
}
