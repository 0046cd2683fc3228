// Crash-recovery drafts: the last autosaved document of every changed page of
// every open project, keyed by the project's stable key and the page id, so
// two unsaved projects never share a draft. They live in the browser database
// "qel-crash-recovery"; without it in local storage (where a draft larger than
// the size budget is not put, since it would fill the origin's small quota)
// and, failing that, in memory for the run.

import { openDatabase, runTransaction } from "../indexed_db";

export const CRASH_DATABASE_NAME = "qel-crash-recovery";
export const CRASH_DATABASE_VERSION = 2;
export const CRASH_OBJECT_STORE = "drafts";
export const CRASH_LOCAL_STORAGE_PREFIX = "qel.crashDraft.";
/** Characters of JSON a draft may take in local storage. */
export const CRASH_DRAFT_LOCAL_BUDGET = 2_000_000;

/** One page of a project, as last autosaved. */
export interface CrashDraft {
  /** projectKey + "/" + pageId. */
  id: string;
  projectKey: string;
  pageId: string;
  /** The page's place in its project. */
  pageIndex: number;
  pageLabel: string;
  savedAt: number;
  /** The project's file name and path when the draft was written. */
  fileName: string;
  filePath: string | null;
  /** The page's stored document (its serialised form). */
  document: Record<string, unknown>;
  layout: { x: number; y: number; width: number; height: number } | null;
}

export function crashDraftId(projectKey: string, pageId: string): string {
  return `${projectKey}/${pageId}`;
}

function isDraft(value: unknown): value is CrashDraft {
  if (value === null || typeof value !== "object") return false;
  const d = value as Record<string, unknown>;
  return typeof d.id === "string" && typeof d.projectKey === "string" && typeof d.pageId === "string" && d.document !== null && typeof d.document === "object" && typeof d.savedAt === "number";
}

interface CrashBackend {
  put(drafts: readonly CrashDraft[]): Promise<void>;
  list(): Promise<CrashDraft[]>;
  remove(ids: readonly string[]): Promise<void>;
}

class DatabaseBackend implements CrashBackend {
  constructor(private readonly database: IDBDatabase) {}
  async put(drafts: readonly CrashDraft[]): Promise<void> {
    await runTransaction(this.database, CRASH_OBJECT_STORE, "readwrite", (transaction) => {
      const store = transaction.objectStore(CRASH_OBJECT_STORE);
      for (const draft of drafts) store.put(draft);
    });
  }
  async list(): Promise<CrashDraft[]> {
    const all = await runTransaction(this.database, CRASH_OBJECT_STORE, "readonly", (transaction) => transaction.objectStore(CRASH_OBJECT_STORE).getAll());
    return (all as unknown[]).filter(isDraft);
  }
  async remove(ids: readonly string[]): Promise<void> {
    if (ids.length === 0) return;
    await runTransaction(this.database, CRASH_OBJECT_STORE, "readwrite", (transaction) => {
      const store = transaction.objectStore(CRASH_OBJECT_STORE);
      for (const id of ids) store.delete(id);
    });
  }
}

/** Local storage for drafts within the budget, memory for the rest (and for all when local storage fails). */
class FallbackBackend implements CrashBackend {
  private readonly memory = new Map<string, CrashDraft>();
  constructor(private readonly storage: Storage | null) {}
  async put(drafts: readonly CrashDraft[]): Promise<void> {
    for (const draft of drafts) {
      const text = JSON.stringify(draft);
      let stored = false;
      if (this.storage && text.length <= CRASH_DRAFT_LOCAL_BUDGET) {
        try {
          this.storage.setItem(CRASH_LOCAL_STORAGE_PREFIX + draft.id, text);
          stored = true;
        } catch {
          // Quota or a disabled store: memory keeps it for the run.
        }
      }
      if (stored) this.memory.delete(draft.id);
      else {
        this.storage?.removeItem(CRASH_LOCAL_STORAGE_PREFIX + draft.id);
        this.memory.set(draft.id, structuredClone(draft));
      }
    }
  }
  async list(): Promise<CrashDraft[]> {
    const out = new Map<string, CrashDraft>();
    if (this.storage) {
      for (let i = 0; i < this.storage.length; i += 1) {
        const key = this.storage.key(i);
        if (!key?.startsWith(CRASH_LOCAL_STORAGE_PREFIX)) continue;
        try {
          const draft = JSON.parse(this.storage.getItem(key) ?? "null");
          if (isDraft(draft)) out.set(draft.id, draft);
        } catch {
          // A broken record is skipped.
        }
      }
    }
    for (const draft of this.memory.values()) out.set(draft.id, structuredClone(draft));
    return [...out.values()];
  }
  async remove(ids: readonly string[]): Promise<void> {
    for (const id of ids) {
      this.memory.delete(id);
      try {
        this.storage?.removeItem(CRASH_LOCAL_STORAGE_PREFIX + id);
      } catch {
        // Nothing more can be done.
      }
    }
  }
}

export interface CrashDraftStoreOptions {
  indexedDB?: IDBFactory | null;
  localStorage?: Storage | null;
}

export class CrashDraftStore {
  private backend: Promise<CrashBackend> | null = null;
  constructor(private readonly options: CrashDraftStoreOptions = {}) {}

  private open(): Promise<CrashBackend> {
    this.backend ??= (async () => {
      const storage = this.options.localStorage !== undefined ? this.options.localStorage : typeof localStorage === "undefined" ? null : localStorage;
      try {
        const factory = this.options.indexedDB !== undefined ? this.options.indexedDB : typeof indexedDB === "undefined" ? null : indexedDB;
        if (!factory) throw new Error("IndexedDB is not available");
        const database = await openDatabase(factory, {
          name: CRASH_DATABASE_NAME,
          version: CRASH_DATABASE_VERSION,
          upgrade: (db, oldVersion, transaction) => {
            // Version 1 kept one draft per page id, shared by every project: those records cannot be told apart.
            if (oldVersion < 2 && db.objectStoreNames.contains(CRASH_OBJECT_STORE)) transaction.objectStore(CRASH_OBJECT_STORE).clear();
            if (!db.objectStoreNames.contains(CRASH_OBJECT_STORE)) db.createObjectStore(CRASH_OBJECT_STORE, { keyPath: "id" });
          },
          onClosedForUpgrade: () => (this.backend = null),
        });
        return new DatabaseBackend(database);
      } catch {
        return new FallbackBackend(storage);
      }
    })();
    return this.backend;
  }

  /** Writes the drafts of one autosave in one go. */
  async save(drafts: readonly CrashDraft[]): Promise<void> {
    if (drafts.length > 0) await (await this.open()).put(drafts);
  }

  /** Every draft, oldest first. */
  async list(): Promise<CrashDraft[]> {
    try {
      return (await (await this.open()).list()).sort((a, b) => a.savedAt - b.savedAt);
    } catch {
      return [];
    }
  }

  /** Deletes the drafts of one project (saved or discarded), or only the listed pages of it. */
  async deleteProject(projectKey: string, pageIds?: readonly string[]): Promise<void> {
    const backend = await this.open();
    const ids = pageIds ? pageIds.map((pageId) => crashDraftId(projectKey, pageId)) : (await backend.list()).filter((d) => d.projectKey === projectKey).map((d) => d.id);
    await backend.remove(ids);
  }
}

/** Crash drafts grouped by project, each project's pages in their order, newest project last. */
export function crashedProjects(drafts: readonly CrashDraft[]): { projectKey: string; savedAt: number; pages: CrashDraft[] }[] {
  const byKey = new Map<string, CrashDraft[]>();
  for (const draft of drafts) byKey.set(draft.projectKey, [...(byKey.get(draft.projectKey) ?? []), draft]);
  return [...byKey]
    .map(([projectKey, pages]) => ({ projectKey, savedAt: Math.max(...pages.map((p) => p.savedAt)), pages: [...pages].sort((a, b) => a.pageIndex - b.pageIndex) }))
    .sort((a, b) => a.savedAt - b.savedAt);
}

export const crashDraftStore = new CrashDraftStore();
