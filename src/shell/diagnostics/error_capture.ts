import { recordError } from "./error_log";

const installedOn = new WeakSet<object>();

interface ErrorEventLike {
  error?: unknown;
  message?: string;
}
interface RejectionEventLike {
  reason?: unknown;
}

function textOf(value: unknown): string | undefined {
  if (value && typeof value === "object" && typeof (value as { message?: unknown }).message === "string") {
    return (value as { message: string }).message || undefined;
  }
  if (value === undefined || value === null) return undefined;
  return String(value) || undefined;
}

/** Records uncaught errors and unhandled rejections of `target`; a second call does nothing. */
export function installGlobalErrorCapture(target: Pick<Window, "addEventListener">): void {
  if (installedOn.has(target)) return;
  installedOn.add(target);
  target.addEventListener("error", (event: Event) => {
    const { error, message } = event as unknown as ErrorEventLike;
    recordError(error, textOf(error) ?? (message || undefined) ?? "window.error", "window.error");
  });
  target.addEventListener("unhandledrejection", (event: Event) => {
    const { reason } = event as unknown as RejectionEventLike;
    recordError(reason, textOf(reason) ?? "unhandledrejection", "unhandledrejection");
  });
}
