// The process-wide application event bus: named `qel:*` events with a detail
// record, delivered synchronously to every listener in registration order.
// A listener that throws is logged and the others still run.
import { logError } from "../log/sanitize";

export type AppEventListener = (detail: unknown) => void;

const listeners = new Map<string, AppEventListener[]>();

export function onAppEvent(name: string, listener: AppEventListener): () => void {
  const list = listeners.get(name) ?? [];
  listeners.set(name, [...list, listener]);
  return () => offAppEvent(name, listener);
}

export function offAppEvent(name: string, listener: AppEventListener): void {
  const list = listeners.get(name);
  if (!list) return;
  const index = list.indexOf(listener);
  if (index < 0) return;
  const next = [...list.slice(0, index), ...list.slice(index + 1)];
  if (next.length === 0) listeners.delete(name);
  else listeners.set(name, next);
}

/** Whether anything listens for the event, so a menu offers only actions that exist. */
export function hasAppEventListener(name: string): boolean {
  return (listeners.get(name)?.length ?? 0) > 0;
}

export function dispatchAppEvent(name: string, detail?: unknown): void {
  // A snapshot, so listeners added or removed during delivery do not change this round.
  for (const listener of listeners.get(name) ?? []) {
    try {
      listener(detail);
    } catch (error) {
      logError(`[QEL] Listener for ${name} failed:`, error);
    }
  }
}
