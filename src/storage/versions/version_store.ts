// Named and automatic saved versions of a document, kept in the browser
// database so they survive reloads. When the database cannot be opened the
// versions live in memory for the session instead, so saving still works.
// Every failure is logged and answered with null, an empty list or false.

import { logError } from "../../base/log/sanitize";
import { dispatchAppEvent } from "../../base/events/app_events";
import { openDatabase, runTransaction } from "../indexed_db";

export const VERSION_DATABASE_NAME = "qel-version-history";
export const VERSION_DATABASE_VERSION = 1;
export const VERSION_OBJECT_STORE = "document_versions";
export const VERSIONS_BY_DOCUMENT_INDEX = "by_document";
export const VERSIONS_BY_CREATED_INDEX = "by_created";

/** How many autosaves of one document are kept; named versions are never pruned. */
export const AUTOSAVE_VERSIONS_KEPT = 20;

export const VERSION_CREATED_EVENT = "qel:version-created";
export const VERSION_DELETED_EVENT = "qel:version-deleted";

export const DEFAULT_AUTOSAVE_NAME = "Autosave";
export const DEFAULT_VERSION_NAME = "Untitled version";

/** The project file as saved: the binary container or its JSON text. */
export type QelFileContent = string | Uint8Array;

export interface VersionRecord {
  id: string;
  documentId: string;
  name: string;
  createdAt: number;
  qelFile: QelFileContent;
  /** A data URL of the page's picture, or null when none could be made. */
  preview: string | null;
  layerCount: number;
  autoSave: boolean;
}

/** What the editor captures of the current state when a version is saved. */
export interface VersionCapture {
  qelFile: QelFileContent;
  preview: string | null;
  layerCount: number;
}

export interface SaveVersionRequest extends VersionCapture {
  documentId: string;
  name?: string | null;
  autoSave?: boolean;
}

export interface VersionCreatedDetail {
  id: string;
  documentId: string;
}

export interface VersionDeletedDetail {
  id: string;
}

export interface VersionStoreOptions {
  /** The database factory; null or a throwing factory means versions stay in memory. */
  indexedDB?: IDBFactory | null;
  now?: () => number;
  /** Six base36 characters that make an id unique among saves of the same millisecond. */
  randomSuffix?: () => string;
  dispatch?: (name: string, detail: unknown) => void;
}

/** Where records live: the database, or a map for the session when it cannot be opened. */
interface VersionBackend {
  put(record: VersionRecord): Promise<void>;
  listByDocument(documentId: string): Promise<VersionRecord[]>;
  get(id: string): Promise<VersionRecord | null>;
  remove(ids: readonly string[]): Promise<void>;
}

function randomBase36(length: number): string {
  const bytes = new Uint8Array(length);
  globalThis.crypto.getRandomValues(bytes);
  let out = "";
  for (const byte of bytes) out += (byte % 36).toString(36);
  return out;
}

function defaultFactory(): IDBFactory | null {
  return typeof globalThis.indexedDB === "undefined" ? null : globalThis.indexedDB;
}

function isQelFileContent(value: unknown): value is QelFileContent {
  return (typeof value === "string" && value !== "") || (value instanceof Uint8Array && value.byteLength > 0);
}

/** The trimmed name, else the default for the kind of save. */
export function versionName(name: unknown, autoSave: boolean): string {
  const trimmed = typeof name === "string" ? name.trim() : "";
  if (trimmed !== "") return trimmed;
  return autoSave ? DEFAULT_AUTOSAVE_NAME : DEFAULT_VERSION_NAME;
}

/** Newest first; equal times (only possible across sessions) fall back to the id for a stable order. */
export function newestFirst(a: VersionRecord, b: VersionRecord): number {
  return b.createdAt - a.createdAt || (a.id < b.id ? 1 : a.id > b.id ? -1 : 0);
}

/** The autosaves of one document beyond the newest `kept`. */
export function autosavesBeyondLimit(records: readonly VersionRecord[], kept = AUTOSAVE_VERSIONS_KEPT): VersionRecord[] {
  return records
    .filter((record) => record.autoSave)
    .sort(newestFirst)
    .slice(kept);
}

function createVersionStores(database: IDBDatabase): void {
  if (database.objectStoreNames.contains(VERSION_OBJECT_STORE)) return;
  const store = database.createObjectStore(VERSION_OBJECT_STORE, { keyPath: "id" });
  store.createIndex(VERSIONS_BY_DOCUMENT_INDEX, "documentId");
  store.createIndex(VERSIONS_BY_CREATED_INDEX, "createdAt");
}

class DatabaseBackend implements VersionBackend {
  constructor(private readonly database: IDBDatabase) {}

  async put(record: VersionRecord): Promise<void> {
    await runTransaction(this.database, VERSION_OBJECT_STORE, "readwrite", (transaction) => {
      transaction.objectStore(VERSION_OBJECT_STORE).put(record);
    });
  }

  async listByDocument(documentId: string): Promise<VersionRecord[]> {
    return runTransaction(this.database, VERSION_OBJECT_STORE, "readonly", (transaction) =>
      transaction.objectStore(VERSION_OBJECT_STORE).index(VERSIONS_BY_DOCUMENT_INDEX).getAll(documentId),
    ) as Promise<VersionRecord[]>;
  }

  async get(id: string): Promise<VersionRecord | null> {
    const record = await runTransaction(this.database, VERSION_OBJECT_STORE, "readonly", (transaction) =>
      transaction.objectStore(VERSION_OBJECT_STORE).get(id),
    );
    return (record as VersionRecord | undefined) ?? null;
  }

  async remove(ids: readonly string[]): Promise<void> {
    if (ids.length === 0) return;
    await runTransaction(this.database, VERSION_OBJECT_STORE, "readwrite", (transaction) => {
      const store = transaction.objectStore(VERSION_OBJECT_STORE);
      for (const id of ids) store.delete(id);
    });
  }

  close(): void {
    this.database.close();
  }
}

/** Records are copied in and out, as the database would, so callers never share them with the store. */
class MemoryBackend implements VersionBackend {
  private readonly records = new Map<string, VersionRecord>();

  async put(record: VersionRecord): Promise<void> {
    this.records.set(record.id, structuredClone(record));
  }

  async listByDocument(documentId: string): Promise<VersionRecord[]> {
    return [...this.records.values()].filter((record) => record.documentId === documentId).map((record) => structuredClone(record));
  }

  async get(id: string): Promise<VersionRecord | null> {
    const record = this.records.get(id);
    return record ? structuredClone(record) : null;
  }

  async remove(ids: readonly string[]): Promise<void> {
    for (const id of ids) this.records.delete(id);
  }
}

export class VersionStore {
  private readonly factory: () => IDBFactory | null;
  private readonly now: () => number;
  private readonly randomSuffix: () => string;
  private readonly dispatch: (name: string, detail: unknown) => void;
  private backend: Promise<VersionBackend> | null = null;
  /** Added to the clock, so two saves of one session never share a time. */
  private saveCounter = 0;

  constructor(options: VersionStoreOptions = {}) {
    const given = options.indexedDB;
    this.factory = given === undefined ? defaultFactory : () => given;
    this.now = options.now ?? Date.now;
    this.randomSuffix = options.randomSuffix ?? (() => randomBase36(6));
    this.dispatch = options.dispatch ?? dispatchAppEvent;
  }

  /** Stores a version; autosaves then trim the document's autosaves to the newest few. */
  async saveVersion(request: SaveVersionRequest): Promise<VersionRecord | null> {
    let record: VersionRecord;
    try {
      if (typeof request.documentId !== "string" || request.documentId === "") {
        throw new TypeError("A version needs the id of its document");
      }
      if (!isQelFileContent(request.qelFile)) {
        // A record without the project file would list as a version but restore nothing.
        throw new TypeError("A version needs the project file's content");
      }
      const autoSave = request.autoSave === true;
      const createdAt = this.now() + this.saveCounter;
      this.saveCounter += 1;
      record = {
        id: `ver-${createdAt}-${this.randomSuffix()}`,
        documentId: request.documentId,
        name: versionName(request.name, autoSave),
        createdAt,
        qelFile: request.qelFile,
        preview: request.preview ?? null,
        layerCount: request.layerCount,
        autoSave,
      };
      await (await this.open()).put(record);
    } catch (error) {
      logError("[QEL] Failed to save version:", error);
      return null;
    }
    if (record.autoSave) await this.pruneAutosaves(record.documentId);
    const detail: VersionCreatedDetail = { id: record.id, documentId: record.documentId };
    this.dispatch(VERSION_CREATED_EVENT, detail);
    return record;
  }

  /** The document's versions, newest first. */
  async listVersions(documentId: string): Promise<VersionRecord[]> {
    try {
      const records = await (await this.open()).listByDocument(documentId);
      return records.sort(newestFirst);
    } catch (error) {
      logError("[QEL] Failed to list versions:", error);
      return [];
    }
  }

  /** Removes one version; reports whether it was there and is now gone. */
  async deleteVersion(id: string): Promise<boolean> {
    try {
      const backend = await this.open();
      if (!(await backend.get(id))) return false;
      await backend.remove([id]);
    } catch (error) {
      logError("[QEL] Failed to delete version:", error);
      return false;
    }
    const detail: VersionDeletedDetail = { id };
    this.dispatch(VERSION_DELETED_EVENT, detail);
    return true;
  }

  /** Closes the database; the next call opens it again. */
  async close(): Promise<void> {
    const backend = this.backend;
    this.backend = null;
    if (!backend) return;
    const opened = await backend;
    if (opened instanceof DatabaseBackend) opened.close();
  }

  private async pruneAutosaves(documentId: string): Promise<void> {
    try {
      const backend = await this.open();
      const surplus = autosavesBeyondLimit(await backend.listByDocument(documentId));
      await backend.remove(surplus.map((record) => record.id));
    } catch (error) {
      // The version itself is saved; the surplus is trimmed after the next autosave.
      logError("[QEL] Failed to prune autosave versions:", error);
    }
  }

  private open(): Promise<VersionBackend> {
    this.backend ??= this.openBackend();
    return this.backend;
  }

  private async openBackend(): Promise<VersionBackend> {
    try {
      const factory = this.factory();
      if (!factory) throw new Error("IndexedDB is not available");
      const database = await openDatabase(factory, {
        name: VERSION_DATABASE_NAME,
        version: VERSION_DATABASE_VERSION,
        upgrade: createVersionStores,
        // Another tab upgraded the database; the next call reopens.
        onClosedForUpgrade: () => {
          this.backend = null;
        },
      });
      return new DatabaseBackend(database);
    } catch (error) {
      logError("[QEL] Could not open version store:", error);
      return new MemoryBackend();
    }
  }
}

/** The session's version store. */
export const versionStore = new VersionStore();
