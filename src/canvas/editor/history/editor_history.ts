import type { HistoryEntry, HistorySnapshot, SnapshotPixelSelection } from "../editor_types";
import { OPEN_HISTORY_LABEL } from "./action_registry";
import { GestureTransactions } from "./gesture_transaction";
import { validateSnapshot } from "./snapshot_contract";

// The undo history of one page. Entries hold snapshots that share the
// document by reference, so 50 entries cost only the nodes that changed
// between them.

/** The most entries the history keeps, the open entry included. */
export const HISTORY_LIMIT = 50;

export interface HistoryOptions {
  /** Re-validate snapshots on push and reset (they are always checked when taken). */
  validate?: boolean;
  limit?: number;
  now?: () => number;
}

export interface GestureContext {
  name?: string;
  snapshot?: HistorySnapshot;
  getSnapshot?: () => HistorySnapshot;
}

function sameIds(a: readonly string[], b: readonly string[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  const last = a.length - 1;
  if (last < 0) return true;
  if (a[0] !== b[0] || a[last] !== b[last]) return false;
  for (let i = 1; i < last; i++) if (a[i] !== b[i]) return false;
  return true;
}

function samePixelSelection(a: SnapshotPixelSelection | null, b: SnapshotPixelSelection | null): boolean {
  if (a === b) return true;
  if (a === null || b === null) return false;
  return a.contoursRef === b.contoursRef && a.mode === b.mode && a.inverted === b.inverted;
}

/** Two snapshots describe the same state; references are compared first so a repeated commit costs almost nothing. */
export function snapshotsEqual(a: HistorySnapshot | string, b: HistorySnapshot | string): boolean {
  if (a === b) return true;
  if (typeof a === "string" || typeof b === "string") return false;
  return a.doc === b.doc && sameIds(a.selectedIds ?? [], b.selectedIds ?? []) && samePixelSelection(a.pixelSelection ?? null, b.pixelSelection ?? null);
}

/** Turns a stored snapshot into what the caller restores; throws when the entry cannot be read. */
export type SnapshotReader<T> = (snapshot: HistorySnapshot | string) => T;

const storedSnapshot: SnapshotReader<HistorySnapshot | string> = (snapshot) => snapshot;

/** An entry the history holds but cannot put back; the history stays where it was. */
export class UnreadableHistoryEntryError extends Error {
  readonly entryName: string;
  readonly entryIndex: number;

  constructor(entry: HistoryEntry, index: number, cause: unknown) {
    const reason = cause instanceof Error ? cause.message : String(cause);
    super(`History entry ${index} ("${entry.name}") cannot be restored: ${reason}`, { cause });
    this.name = "UnreadableHistoryEntryError";
    this.entryName = entry.name;
    this.entryIndex = index;
  }
}

export class EditorHistory {
  private entries: HistoryEntry[] = [];
  private index = -1;
  private muteDepth = 0;
  private batchDepth = 0;
  private readonly limit: number;
  private readonly validate: boolean;
  private readonly now: () => number;
  readonly gestures: GestureTransactions<GestureContext>;

  constructor(options: HistoryOptions = {}) {
    this.limit = Math.max(1, Math.floor(options.limit ?? HISTORY_LIMIT));
    this.validate = options.validate === true;
    this.now = options.now ?? Date.now;
    this.gestures = new GestureTransactions<GestureContext>((context) => {
      const snapshot = context.getSnapshot ? context.getSnapshot() : context.snapshot;
      return snapshot ? this.push(snapshot, context.name ?? OPEN_HISTORY_LABEL) : false;
    });
  }

  get isRecording(): boolean {
    return this.muteDepth === 0 && this.batchDepth === 0;
  }

  get isMuted(): boolean {
    return this.muteDepth > 0;
  }

  /** Adds an entry; returns false when the push was ignored. */
  push(snapshot: HistorySnapshot, name: string): boolean {
    if (!this.isRecording) return false;
    const current = this.entries[this.index];
    if (current && snapshotsEqual(current.snapshot, snapshot)) return false;
    if (this.validate) validateSnapshot(snapshot);
    const timestamp = this.now();
    this.entries.length = this.index + 1;
    this.entries.push({ id: `h_${timestamp}_${this.entries.length}`, name, timestamp, snapshot });
    if (this.entries.length > this.limit) this.entries.splice(0, this.entries.length - this.limit);
    this.index = this.entries.length - 1;
    return true;
  }

  reset(snapshot: HistorySnapshot, name = OPEN_HISTORY_LABEL): void {
    if (this.validate) validateSnapshot(snapshot);
    const timestamp = this.now();
    this.entries = [{ id: `h_${timestamp}_0`, name, timestamp, snapshot }];
    this.index = 0;
  }

  canUndo(): boolean {
    return this.index > 0;
  }

  canRedo(): boolean {
    return this.index >= 0 && this.index < this.entries.length - 1;
  }

  // Undo, redo and jump read the target entry first and move only once it has
  // been read, so a failed step leaves the history where the document still is.

  undo<T = HistorySnapshot | string>(read: SnapshotReader<T> = storedSnapshot as SnapshotReader<T>): T | null {
    return this.canUndo() ? this.moveTo(this.index - 1, read) : null;
  }

  redo<T = HistorySnapshot | string>(read: SnapshotReader<T> = storedSnapshot as SnapshotReader<T>): T | null {
    return this.canRedo() ? this.moveTo(this.index + 1, read) : null;
  }

  jump<T = HistorySnapshot | string>(index: number, read: SnapshotReader<T> = storedSnapshot as SnapshotReader<T>): T | null {
    if (!Number.isInteger(index) || index < 0 || index >= this.entries.length) return null;
    return this.moveTo(index, read);
  }

  private moveTo<T>(index: number, read: SnapshotReader<T>): T {
    const entry = this.entries[index]!;
    let value: T;
    try {
      value = read(entry.snapshot);
    } catch (error) {
      throw new UnreadableHistoryEntryError(entry, index, error);
    }
    this.index = index;
    return value;
  }

  get currentIndex(): number {
    return this.index;
  }

  get currentEntry(): HistoryEntry | null {
    return this.entries[this.index] ?? null;
  }

  list(): readonly HistoryEntry[] {
    return this.entries;
  }

  /** Replaces the whole history, as when a page editor opens again. */
  load(entries: readonly HistoryEntry[], currentIndex: number): void {
    const kept = entries.slice(-this.limit);
    if (this.validate) for (const entry of kept) validateSnapshot(entry.snapshot);
    this.entries = kept.map((entry) => ({ ...entry }));
    const shift = entries.length - kept.length;
    this.index = kept.length === 0 ? -1 : Math.min(Math.max(currentIndex - shift, 0), kept.length - 1);
  }

  /** Runs fn with recording suppressed; a promise keeps it suppressed until it settles. */
  mute<T>(fn: () => T): T {
    this.muteDepth += 1;
    let result: T;
    try {
      result = fn();
    } catch (error) {
      this.muteDepth -= 1;
      throw error;
    }
    if (result instanceof Promise) {
      return result.finally(() => {
        this.muteDepth -= 1;
      }) as T;
    }
    this.muteDepth -= 1;
    return result;
  }

  beginBatch(): number {
    this.batchDepth += 1;
    return this.batchDepth;
  }

  endBatch(): number {
    if (this.batchDepth > 0) this.batchDepth -= 1;
    return this.batchDepth;
  }

  /** Snapshots the history still holds, for caches that must not evict what undo needs. */
  snapshots(): Array<HistorySnapshot | string> {
    return this.entries.map((entry) => entry.snapshot);
  }
}
