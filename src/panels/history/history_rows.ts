// What the history list shows for each entry, and the shortcut hints of its
// buttons. Plain functions, so the panel only renders what they return.

import type { HistoryEntryView } from "../../canvas/editor/editor_types";

export type Translate = (key: string) => string;

export interface HistoryRow {
  readonly id: string;
  readonly index: number;
  /** "★" for the first entry (the opened state), else the index. */
  readonly marker: string;
  readonly label: string;
  readonly active: boolean;
  readonly future: boolean;
}

export const FIRST_ENTRY_MARKER = "★";

// Message keys are dotted names; an agent's free text ("AI: tidy the header") never is.
const MESSAGE_KEY = /^[A-Za-z][A-Za-z0-9_-]*(?:\.[A-Za-z0-9_-]+)+$/;

/** A label that is a message key is translated; free text is shown as written. */
export function historyLabel(name: string, translate: Translate): string {
  return MESSAGE_KEY.test(name) ? translate(name) : name;
}

/** The entries newest first, as the list shows them. */
export function historyRows(entries: readonly HistoryEntryView[], translate: Translate): HistoryRow[] {
  const rows = entries.map((entry, index) => ({
    id: entry.id,
    index,
    marker: index === 0 ? FIRST_ENTRY_MARKER : String(index),
    label: historyLabel(entry.name, translate),
    active: entry.active,
    future: entry.future,
  }));
  return rows.reverse();
}

export interface UndoShortcutHints {
  readonly undo: string;
  readonly redo: string;
}

export const APPLE_UNDO_HINTS: UndoShortcutHints = { undo: "⌘Z", redo: "⇧⌘Z" };
export const OTHER_UNDO_HINTS: UndoShortcutHints = { undo: "Ctrl+Z", redo: "Ctrl+Shift+Z" };

/** What the browser says about the machine; each field may be missing. */
export interface PlatformHints {
  platform?: string;
  userAgentDataPlatform?: string;
  userAgent?: string;
}

const APPLE_PLATFORM = /mac|iphone|ipad|ipod/i;

export function isApplePlatform(hints: PlatformHints): boolean {
  const named = hints.userAgentDataPlatform || hints.platform;
  if (named) return APPLE_PLATFORM.test(named);
  return APPLE_PLATFORM.test(hints.userAgent ?? "");
}

export function undoShortcutHints(hints: PlatformHints): UndoShortcutHints {
  return isApplePlatform(hints) ? APPLE_UNDO_HINTS : OTHER_UNDO_HINTS;
}

/** The running browser's platform hints. */
export function currentPlatformHints(): PlatformHints {
  if (typeof navigator === "undefined") return {};
  const data = (navigator as { userAgentData?: { platform?: string } }).userAgentData;
  return { platform: navigator.platform, userAgentDataPlatform: data?.platform, userAgent: navigator.userAgent };
}
