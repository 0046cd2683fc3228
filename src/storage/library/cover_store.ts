// Covers of projects kept by path: the small picture (at most 512 pixels
// long) saved with the file, kept in the database under the file's path so
// that the start screen shows it without reading the file. Local storage
// never holds one: it is small, and a full store makes every later write
// fail. Without a database the covers live in memory for the run.

import { logWarning } from "../../base/log/sanitize";
import { openDatabase, runTransaction } from "../indexed_db";

export const COVER_DATABASE_NAME = "qel-project-covers";
const COVER_STORE = "covers";
/** Covers kept at most; the oldest go first. */
export const COVERS_KEPT = 200;
/** A cover larger than this (as data URL text) is not a cover but a picture: it is not kept. */
export const COVER_TEXT_LIMIT = 2_000_000;

interface CoverRecord {
  key: string;
  dataUrl: string;
  savedAt: number;
}

export class CoverStore {
  private database: Promise<IDBDatabase | null> | null = null;
  private readonly memory = new Map<string, CoverRecord>();

  constructor(
    private readonly factory: () => IDBFactory | null = () => (typeof indexedDB === "undefined" ? null : indexedDB),
    private readonly now: () => number = Date.now,
  ) {}

  private open(): Promise<IDBDatabase | null> {
    this.database ??= (async () => {
      const factory = this.factory();
      if (!factory) return null;
      try {
        return await openDatabase(factory, {
          name: COVER_DATABASE_NAME,
          version: 1,
          upgrade: (database) => {
            if (!database.objectStoreNames.contains(COVER_STORE)) database.createObjectStore(COVER_STORE, { keyPath: "key" });
          },
          onClosedForUpgrade: () => (this.database = null),
        });
      } catch (error) {
        logWarning("[QEL] Covers are kept in memory for this run:", error);
        return null;
      }
    })();
    return this.database;
  }

  /** Keeps `dataUrl` as the cover of `key`; anything but a picture data URL within the limit is ignored. */
  async put(key: string, dataUrl: string | null | undefined): Promise<void> {
    if (!dataUrl || !dataUrl.startsWith("data:image/") || dataUrl.length > COVER_TEXT_LIMIT) return;
    const record: CoverRecord = { key, dataUrl, savedAt: this.now() };
    const database = await this.open();
    if (!database) {
      this.memory.set(key, record);
      return;
    }
    try {
      const all = await runTransaction<CoverRecord[]>(database, COVER_STORE, "readonly", (transaction) => transaction.objectStore(COVER_STORE).getAll());
      const dropped = all.filter((other) => other.key !== key).sort((a, b) => b.savedAt - a.savedAt).slice(COVERS_KEPT - 1);
      await runTransaction(database, COVER_STORE, "readwrite", (transaction) => {
        const store = transaction.objectStore(COVER_STORE);
        for (const old of dropped) store.delete(old.key);
        store.put(record);
      });
    } catch (error) {
      logWarning("[QEL] A cover could not be kept:", error);
    }
  }

  async get(key: string): Promise<string | null> {
    const database = await this.open();
    if (!database) return this.memory.get(key)?.dataUrl ?? null;
    try {
      const record = await runTransaction<CoverRecord | undefined>(database, COVER_STORE, "readonly", (transaction) => transaction.objectStore(COVER_STORE).get(key));
      return record?.dataUrl ?? null;
    } catch {
      return null;
    }
  }
}

/** The application's covers. */
export const coverStore = new CoverStore();
