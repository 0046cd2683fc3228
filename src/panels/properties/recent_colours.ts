// The colours last applied from any picker in this run, newest first.

import { withRecentColour } from "./colour_entry";

let recent: readonly string[] = [];
const listeners = new Set<() => void>();

export function recentColours(): readonly string[] {
  return recent;
}

export function rememberColour(hex: string): void {
  const next = withRecentColour(recent, hex);
  if (next.length === recent.length && next.every((c, i) => c === recent[i])) return;
  recent = next;
  for (const listener of [...listeners]) listener();
}

export function subscribeRecentColours(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
