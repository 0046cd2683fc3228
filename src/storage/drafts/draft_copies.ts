// Draft copies: whole project files of projects that have no file yet, kept
// under the project's stable key (made when the project is first seen), so
// two unsaved projects of one name never share a copy. The copy's name and
// time sit in a store of their own, apart from its bytes, so listing the
// drafts reads no project. Without a database the operations report failure.

import { dispatchAppEvent } from "../../base/events/app_events";
import { logError } from "../../base/log/sanitize";
import { openDatabase, runTransaction } from "../indexed_db";

export const DRAFT_DATABASE_NAME = "qel-unsaved-drafts";
const DRAFTS = "drafts";
const DRAFT_BYTES = "draft_bytes";
export const DRAFT_UPDATED_EVENT = "qel:draft-updated";

export interface DraftCopyInfo {
  id: string;
  name: string;
  savedAt: number;
  size: number;
}

export interface DraftCopy {
  bytes: Uint8Array;
  name: string;
  savedAt: number;
}

export interface DraftCopyStoreOptions {
  indexedDB?: IDBFactory | null;
  now?: () => number;
  dispatch?: (name: string, detail: unknown) => void;
}

export class DraftCopyStore {
  private database: Promise<IDBDatabase | null> | null = null;

  constructor(private readonly options: DraftCopyStoreOptions = {}) {}

  private open(): Promise<IDBDatabase | null> {
    this.database ??= (async () => {
      const factory = this.options.indexedDB === undefined ? (typeof indexedDB === "undefined" ? null : indexedDB) : this.options.indexedDB;
      if (!factory) return null;
      try {
        return await openDatabase(factory, {
          name: DRAFT_DATABASE_NAME,
          version: 1,
          upgrade: (database) => {
            if (!database.objectStoreNames.contains(DRAFTS)) database.createObjectStore(DRAFTS, { keyPath: "id" });
            if (!database.objectStoreNames.contains(DRAFT_BYTES)) database.createObjectStore(DRAFT_BYTES, { keyPath: "id" });
          },
          onClosedForUpgrade: () => (this.database = null),
        });
      } catch (error) {
        logError("[QEL] Could not open the draft store:", error);
        return null;
      }
    })();
    return this.database;
  }

  async saveDraftCopy(id: string, bytes: Uint8Array, name: string): Promise<boolean> {
    const database = await this.open();
    if (!database) return false;
    const info: DraftCopyInfo = { id, name, savedAt: (this.options.now ?? Date.now)(), size: bytes.byteLength };
    try {
      await runTransaction(database, [DRAFTS, DRAFT_BYTES], "readwrite", (transaction) => {
        transaction.objectStore(DRAFTS).put(info);
        transaction.objectStore(DRAFT_BYTES).put({ id, bytes });
      });
    } catch (error) {
      logError("[QEL] Failed to save draft copy:", error);
      return false;
    }
    (this.options.dispatch ?? dispatchAppEvent)(DRAFT_UPDATED_EVENT, { id, name });
    return true;
  }

  async loadDraftCopy(id: string): Promise<DraftCopy | null> {
    const database = await this.open();
    if (!database) return null;
    try {
      let info: DraftCopyInfo | undefined;
      let stored: { bytes: Uint8Array } | undefined;
      await runTransaction(database, [DRAFTS, DRAFT_BYTES], "readonly", (transaction) => {
        const infoRequest = transaction.objectStore(DRAFTS).get(id);
        const bytesRequest = transaction.objectStore(DRAFT_BYTES).get(id);
        infoRequest.onsuccess = () => (info = infoRequest.result as DraftCopyInfo | undefined);
        bytesRequest.onsuccess = () => (stored = bytesRequest.result as { bytes: Uint8Array } | undefined);
      });
      return info && stored ? { bytes: stored.bytes, name: info.name, savedAt: info.savedAt } : null;
    } catch (error) {
      logError("[QEL] Failed to load draft copy:", error);
      return null;
    }
  }

  /** Every copy's name and time, newest first; no bytes are read. */
  async listDraftCopies(): Promise<DraftCopyInfo[]> {
    const database = await this.open();
    if (!database) return [];
    try {
      const all = await runTransaction<DraftCopyInfo[]>(database, DRAFTS, "readonly", (transaction) => transaction.objectStore(DRAFTS).getAll());
      return all.sort((a, b) => b.savedAt - a.savedAt);
    } catch (error) {
      logError("[QEL] Failed to load draft copy:", error);
      return [];
    }
  }

  async deleteDraftCopy(id: string): Promise<boolean> {
    const database = await this.open();
    if (!database) return false;
    try {
      await runTransaction(database, [DRAFTS, DRAFT_BYTES], "readwrite", (transaction) => {
        transaction.objectStore(DRAFTS).delete(id);
        transaction.objectStore(DRAFT_BYTES).delete(id);
      });
      return true;
    } catch (error) {
      logError("[QEL] Failed to delete draft copy:", error);
      return false;
    }
  }
}

/** The application's draft copies. */
export const draftCopyStore = new DraftCopyStore();
