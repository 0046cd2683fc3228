import type { CanvasDocument } from "../../nodes";
import type { EditorPageEngine, HistoryEntryView, SetDocOptions } from "../editor_types";
import { createDesignStore, type DesignStore } from "./design_store";

// For the store's tests: a page editor reduced to an in-memory history of
// {name, timestamp, doc}, and a store wired to a clock and engines the test
// controls. Not used by the application.

interface Entry {
  id: string;
  name: string;
  timestamp: number;
  doc: CanvasDocument;
}

export class InMemoryPageEngine implements EditorPageEngine {
  private readonly entries: Entry[];
  private index = 0;
  private doc: CanvasDocument;

  constructor(
    doc: CanvasDocument,
    private readonly now: () => number,
  ) {
    this.doc = doc;
    this.entries = [{ id: `h_${now()}_0`, name: "editor.history.entry.open", timestamp: now(), doc }];
  }

  getDocument(): CanvasDocument {
    return this.doc;
  }

  setDoc(doc: CanvasDocument, { commit = true, name = null }: SetDocOptions = {}): void {
    this.doc = doc;
    if (!commit || doc === this.entries[this.index]!.doc) return;
    this.entries.splice(this.index + 1);
    this.entries.push({ id: `h_${this.now()}_${this.entries.length}`, name: name ?? "editor.history.entry.action", timestamp: this.now(), doc });
    this.index = this.entries.length - 1;
  }

  canUndo(): boolean {
    return this.index > 0;
  }

  canRedo(): boolean {
    return this.index < this.entries.length - 1;
  }

  async undo(): Promise<void> {
    if (this.canUndo()) await this.jumpToHistory(this.index - 1);
  }

  async redo(): Promise<void> {
    if (this.canRedo()) await this.jumpToHistory(this.index + 1);
  }

  async jumpToHistory(index: number): Promise<void> {
    const entry = this.entries[index];
    if (!entry) return;
    this.index = index;
    this.doc = entry.doc;
  }

  getHistoryEntries(): HistoryEntryView[] {
    return this.entries.map((entry, i) => ({ id: entry.id, name: entry.name, timestamp: entry.timestamp, active: i === this.index, future: i > this.index }));
  }

  getCurrentHistoryIndex(): number {
    return this.index;
  }

  subscribe(): () => void {
    return () => {};
  }

  /** The names of the entries up to the current one, oldest first. */
  pastNames(): string[] {
    return this.entries.slice(1, this.index + 1).map((entry) => entry.name);
  }
}

export interface TestWorkspace {
  store: DesignStore;
  clock: { now: number };
  engines: Map<string, EditorPageEngine>;
  /** Opens an editor on the page's stored document, as the page host does. */
  openEditor(pageId: string): InMemoryPageEngine;
}

/** A store with one active, fresh project ("page-1") at a fixed time. */
export function createTestWorkspace(): TestWorkspace {
  const clock = { now: 1_700_000_000_000 };
  const engines = new Map<string, EditorPageEngine>();
  const now = () => clock.now;
  const store = createDesignStore({ now, engineFor: (pageId) => engines.get(pageId) ?? null });
  store.getState().newQelProject();
  return {
    store,
    clock,
    engines,
    openEditor(pageId) {
      const page = store.getState().nodes.find((p) => p.id === pageId);
      if (!page) throw new Error(`no page ${pageId}`);
      const engine = new InMemoryPageEngine(page.data.editorDoc, now);
      engines.set(pageId, engine);
      return engine;
    },
  };
}
