import type { CanvasDocument } from "../nodes";

// The shapes shared by the editor engine, its history and the panels and
// stores that read it. The engine itself lives in editor_engine.ts.

/** A pixel selection as the selection tools hold it. */
export interface PixelSelection {
  readonly contours: readonly unknown[];
  readonly mode?: string;
  readonly inverted?: boolean;
  readonly [field: string]: unknown;
}

/** A pixel selection inside a snapshot: the contours travel by registry name. */
export interface SnapshotPixelSelection {
  readonly contoursRef: string;
  readonly mode?: string;
  readonly inverted?: boolean;
  readonly [field: string]: unknown;
}

/** One state of a page: the document is shared by reference, never copied. */
export interface HistorySnapshot {
  readonly doc: CanvasDocument;
  readonly pixelSelection: SnapshotPixelSelection | null;
  selectedIds: readonly string[];
  selectedGroupId: string | null;
}

export interface HistoryEntry {
  readonly id: string;
  readonly name: string;
  readonly timestamp: number;
  /** Older persisted forms may hold the snapshot as JSON text. */
  snapshot: HistorySnapshot | string;
  commandId?: string;
  args?: unknown;
}

/** What the history panel and agents read of an entry. */
export interface HistoryEntryView {
  readonly id: string;
  readonly name: string;
  readonly timestamp: number;
  readonly commandId?: string;
  readonly args?: unknown;
  readonly active: boolean;
  readonly future: boolean;
}

export type SelectionKind = "none" | "node" | "background";

export interface NodeSelection {
  readonly kind: SelectionKind;
  /** Ordered, without duplicates; the primary id is the last. */
  readonly ids: readonly string[];
}

export interface SetDocOptions {
  commit?: boolean;
  name?: string | null;
  preview?: boolean;
}

/** Saved or restored when a page editor closes and opens again. */
export interface DocumentSession {
  current: HistorySnapshot | null;
  history: { entries: HistoryEntry[]; currentIndex: number };
  /** Serialised saved state; "" means always dirty, null never dirty. */
  applied: string | null;
}

/** The history side of an editor engine, as panels and the workspace read it. */
export interface EditorHistoryView {
  canUndo(): boolean;
  canRedo(): boolean;
  undo(): Promise<void>;
  redo(): Promise<void>;
  jumpToHistory(index: number): Promise<void>;
  getHistoryEntries(): HistoryEntryView[];
  getCurrentHistoryIndex(): number;
  /** Called after every change the engine notifies; returns the unsubscribe function. */
  subscribe(listener: () => void): () => void;
}

/** What the design store needs of a page's editor engine. */
export interface EditorPageEngine extends EditorHistoryView {
  getDocument(): CanvasDocument;
  setDoc(doc: CanvasDocument, options?: SetDocOptions): void;
}
