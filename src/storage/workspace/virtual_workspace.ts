// The virtual workspace: project files kept in the web view's database, in
// optional first-level folders, with a trash and stars. File records hold
// metadata only; their bytes sit in a store of their own under a key that
// never changes, so listing 300 projects reads no project's bytes and
// renaming, moving and trashing never copy them. Every operation is one
// transaction. When the database cannot be opened the same records live in
// memory for the rest of the run.

import { logError } from "../../base/log/sanitize";
import { openDatabase } from "../indexed_db";
import { categoryFromName, matchesSearch, sortEntries, type SortField } from "../library/recent_files";
import { extensionOf, fileId, fileNameValid, firstFreeName, folderNameValid, isWorkspaceFileName, splitFileId, workspaceFileName } from "./workspace_names";

export const WORKSPACE_DATABASE_NAME = "qel_virtual_workspace_db";
export const WORKSPACE_DATABASE_VERSION = 3;
const FILES = "workspace_files";
const TRASH = "workspace_trash";
const META = "workspace_meta";
const FOLDERS = "workspace_folders";
const BYTES = "workspace_bytes";
const ALL_STORES = [FILES, TRASH, META, FOLDERS, BYTES] as const;
type StoreName = (typeof ALL_STORES)[number];

export interface WorkspaceFile {
  id: string;
  name: string;
  path: string | null;
  folder: string | null;
  extension: string;
  size: number;
  updatedAt: number;
  createdAt: number;
  starred: boolean;
  trashed: boolean;
  trashedAt: number | null;
  category: string;
  /** A data URL of a cover at most 512 pixels long, or null. */
  preview: string | null;
}

/** A stored record: the entry and the key of its bytes. */
interface FileRecord extends WorkspaceFile {
  bytesKey: string;
}

export interface ScanOptions {
  includeTrashed?: boolean;
  trashOnly?: boolean;
  starredOnly?: boolean;
  category?: string | null;
  search?: string;
  sortBy?: SortField;
  sortOrder?: "asc" | "desc";
}

export interface WriteOptions {
  category?: string | null;
  preview?: string | null;
  folder?: string | null;
  /** Refuse ("already_exists") instead of replacing a live file of the same id. */
  exclusive?: boolean;
}

export type WorkspaceResult<T = object> = ({ ok: true } & T) | { ok: false; error: string };

export interface WorkspaceChange {
  type: "dozaze" | "change" | "delete";
  fileId: string;
}

export interface WorkspaceFolder {
  id: string;
  name: string;
  path: string;
}

/** One transaction's view of the stores. */
interface Tables {
  get<T>(store: StoreName, key: string): Promise<T | undefined>;
  getAll<T>(store: StoreName): Promise<T[]>;
  put(store: StoreName, value: object): Promise<void>;
  delete(store: StoreName, key: string): Promise<void>;
}

interface Backend {
  /** Runs `work` in one transaction over `stores` (every store when omitted). */
  run<T>(mode: IDBTransactionMode, work: (tables: Tables) => Promise<T>, stores?: readonly StoreName[]): Promise<T>;
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error("failed"));
  });
}

function databaseBackend(database: IDBDatabase): Backend {
  return {
    async run(mode, work, stores = ALL_STORES) {
      const transaction = database.transaction([...stores], mode);
      const done = new Promise<void>((resolve, reject) => {
        transaction.oncomplete = () => resolve();
        transaction.onabort = () => reject(transaction.error ?? new Error("failed"));
      });
      const tables: Tables = {
        get: (store, key) => request(transaction.objectStore(store).get(key)),
        getAll: (store) => request(transaction.objectStore(store).getAll()),
        put: async (store, value) => void (await request(transaction.objectStore(store).put(value))),
        delete: async (store, key) => void (await request(transaction.objectStore(store).delete(key))),
      };
      let result: Awaited<ReturnType<typeof work>>;
      try {
        result = await work(tables);
      } catch (error) {
        done.catch(() => {});
        try {
          transaction.abort();
        } catch {
          // Already finished: nothing was left to undo.
        }
        throw error;
      }
      // A read is complete once its requests succeeded; only writes wait for the commit.
      if (mode === "readonly") done.catch(() => {});
      else await done;
      return result;
    },
  };
}

const KEY_PATHS: Record<StoreName, string> = { [FILES]: "id", [TRASH]: "id", [META]: "key", [FOLDERS]: "id", [BYTES]: "key" };

/** The same stores in maps; a failed operation leaves them as they were. */
function memoryBackend(): Backend {
  let maps = new Map<StoreName, Map<string, unknown>>(ALL_STORES.map((name) => [name, new Map()]));
  let queue = Promise.resolve();
  return {
    run(_mode, work) {
      const next = queue.then(async () => {
        const draft = new Map([...maps].map(([name, map]) => [name, new Map(map)]));
        const tables: Tables = {
          get: async (store, key) => draft.get(store)!.get(key) as never,
          getAll: async (store) => [...draft.get(store)!.values()] as never,
          put: async (store, value) => void draft.get(store)!.set((value as Record<string, string>)[KEY_PATHS[store]]!, value),
          delete: async (store, key) => void draft.get(store)!.delete(key),
        };
        const result = await work(tables);
        maps = draft;
        return result;
      });
      queue = next.then(
        () => undefined,
        () => undefined,
      );
      return next;
    },
  };
}

function upgrade(database: IDBDatabase, oldVersion: number, transaction: IDBTransaction): void {
  for (const store of ALL_STORES) if (!database.objectStoreNames.contains(store)) database.createObjectStore(store, { keyPath: KEY_PATHS[store] });
  if (oldVersion < 3 && oldVersion > 0) {
    // Records of version 2 carried their bytes: move them to the bytes store.
    for (const store of [FILES, TRASH] as const) {
      const cursor = transaction.objectStore(store).openCursor();
      cursor.onsuccess = () => {
        const current = cursor.result;
        if (!current) return;
        const { bytes, ...entry } = current.value as FileRecord & { bytes?: Uint8Array | ArrayBuffer };
        const key = newBytesKey();
        transaction.objectStore(BYTES).put({ key, bytes: bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes ?? new ArrayBuffer(0)) });
        current.update({ ...entry, bytesKey: key });
        current.continue();
      };
    }
  }
}

function newBytesKey(): string {
  return globalThis.crypto.randomUUID();
}

function publicEntry(record: FileRecord): WorkspaceFile {
  return {
    id: record.id,
    name: record.name,
    path: record.path ?? null,
    folder: record.folder ?? splitFileId(record.id).folder,
    extension: record.extension ?? extensionOf(record.name),
    size: record.size,
    updatedAt: record.updatedAt,
    createdAt: record.createdAt,
    starred: record.starred ?? false,
    trashed: record.trashed ?? false,
    trashedAt: record.trashedAt ?? null,
    category: record.category || categoryFromName(record.name),
    preview: record.preview ?? null,
  };
}

export interface VirtualWorkspaceOptions {
  indexedDB?: IDBFactory | null;
  now?: () => number;
}

export class VirtualWorkspace {
  private backend: Promise<Backend> | null = null;
  private readonly listeners = new Set<(change: WorkspaceChange) => void>();
  private readonly now: () => number;

  constructor(private readonly options: VirtualWorkspaceOptions = {}) {
    this.now = options.now ?? Date.now;
  }

  private open(): Promise<Backend> {
    this.backend ??= (async () => {
      const factory = this.options.indexedDB === undefined ? (typeof indexedDB === "undefined" ? null : indexedDB) : this.options.indexedDB;
      if (!factory) return memoryBackend();
      try {
        const database = await openDatabase(factory, { name: WORKSPACE_DATABASE_NAME, version: WORKSPACE_DATABASE_VERSION, upgrade, onClosedForUpgrade: () => (this.backend = null) });
        return databaseBackend(database);
      } catch (error) {
        logError("[QEL] The virtual workspace keeps its files in memory for this run:", error);
        return memoryBackend();
      }
    })();
    return this.backend;
  }

  private async run<T>(mode: IDBTransactionMode, work: (tables: Tables) => Promise<T>, stores?: readonly StoreName[]): Promise<T> {
    return (await this.open()).run(mode, work, stores);
  }

  private notify(change: WorkspaceChange): void {
    for (const listener of this.listeners) {
      try {
        listener(change);
      } catch (error) {
        logError("[QEL] A workspace listener failed:", error);
      }
    }
  }

  subscribe(listener: (change: WorkspaceChange) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  getConfig(): { type: "web-idb"; path: string; isDefault: boolean; isConfigured: boolean } {
    return { type: "web-idb", path: "Virtual Workspace", isDefault: true, isConfigured: true };
  }

  async scanFiles(options: ScanOptions = {}): Promise<WorkspaceFile[]> {
    const [live, trash] = await this.run(
      "readonly",
      async (tables) => [
        options.trashOnly ? [] : await tables.getAll<FileRecord>(FILES),
        options.trashOnly || options.includeTrashed ? await tables.getAll<FileRecord>(TRASH) : [],
      ],
      options.trashOnly ? [TRASH] : options.includeTrashed ? [FILES, TRASH] : [FILES],
    );
    const entries = [...live, ...trash].map(publicEntry).filter((entry) => {
      if (!isWorkspaceFileName(entry.name)) return false;
      if (options.starredOnly && !entry.starred) return false;
      if (options.category && options.category !== "all" && entry.category !== options.category) return false;
      return matchesSearch(entry, options.search);
    });
    return sortEntries(entries, options.sortBy, options.sortOrder);
  }

  async readFileBytes(id: string): Promise<Uint8Array> {
    const bytes = await this.run("readonly", async (tables) => {
      const record = (await tables.get<FileRecord>(FILES, id)) ?? (await tables.get<FileRecord>(TRASH, id));
      if (!record) return null;
      return (await tables.get<{ bytes: Uint8Array }>(BYTES, record.bytesKey))?.bytes ?? null;
    });
    if (!bytes) throw new Error(`File ${id} not found`);
    return bytes;
  }

  async writeFileBytes(name: string, bytes: Uint8Array, options: WriteOptions = {}): Promise<WorkspaceResult<{ file: WorkspaceFile }>> {
    if (!fileNameValid(name) || (options.folder != null && !folderNameValid(options.folder.trim()))) return { ok: false, error: "invalid_name" };
    const stored = workspaceFileName(name.trim());
    const folder = options.folder?.trim() || null;
    const id = fileId(folder, stored);
    const now = this.now();
    const result = await this.guard(() =>
      this.run("readwrite", async (tables): Promise<WorkspaceResult<{ file: WorkspaceFile }>> => {
        const existing = await tables.get<FileRecord>(FILES, id);
        if (existing && options.exclusive) return { ok: false, error: "already_exists" };
        if (folder && !(await tables.get(FOLDERS, folder))) await tables.put(FOLDERS, { id: folder, name: folder, path: folder, createdAt: now });
        // Fresh bytes under a fresh key, the old key's bytes dropped in the same transaction.
        const bytesKey = newBytesKey();
        await tables.put(BYTES, { key: bytesKey, bytes });
        if (existing) await tables.delete(BYTES, existing.bytesKey);
        const record: FileRecord = {
          id,
          name: stored,
          path: null,
          folder,
          extension: extensionOf(stored) || "qel",
          size: bytes.byteLength,
          createdAt: now,
          updatedAt: now,
          starred: false,
          trashed: false,
          trashedAt: null,
          category: options.category || categoryFromName(stored),
          preview: options.preview ?? null,
          bytesKey,
        };
        await tables.put(FILES, record);
        return { ok: true, file: publicEntry(record) };
      }),
    );
    if (result.ok) this.notify({ type: "dozaze", fileId: id });
    return result;
  }

  async renameFile(id: string, newName: string): Promise<WorkspaceResult<{ file: WorkspaceFile }>> {
    const trimmed = newName.trim();
    if (!fileNameValid(trimmed)) return { ok: false, error: "invalid_name" };
    const result = await this.guard(() =>
      this.run("readwrite", async (tables): Promise<WorkspaceResult<{ file: WorkspaceFile }>> => {
        const record = await tables.get<FileRecord>(FILES, id);
        if (!record) return { ok: false, error: "file_not_found" };
        const name = workspaceFileName(trimmed);
        if (name === record.name) return { ok: true, file: publicEntry(record) };
        const nextId = fileId(record.folder, name);
        if (await tables.get(FILES, nextId)) return { ok: false, error: "A file with this name already exists" };
        const renamed: FileRecord = { ...record, id: nextId, name, extension: extensionOf(name) || "qel", updatedAt: this.now() };
        await tables.delete(FILES, id);
        await tables.put(FILES, renamed);
        return { ok: true, file: publicEntry(renamed) };
      }),
    );
    if (result.ok) this.notify({ type: "change", fileId: result.file.id });
    return result;
  }

  async moveToFolder(id: string, folderName: string | null): Promise<WorkspaceResult<{ file: WorkspaceFile }>> {
    const folder = folderName?.trim() || null;
    if (folder !== null && !folderNameValid(folder)) return { ok: false, error: "invalid_name" };
    const now = this.now();
    const result = await this.guard(() =>
      this.run("readwrite", async (tables): Promise<WorkspaceResult<{ file: WorkspaceFile }>> => {
        const record = await tables.get<FileRecord>(FILES, id);
        if (!record) return { ok: false, error: "file_not_found" };
        if ((record.folder ?? null) === folder) return { ok: true, file: publicEntry(record) };
        if (folder && !(await tables.get(FOLDERS, folder))) await tables.put(FOLDERS, { id: folder, name: folder, path: folder, createdAt: now });
        const ids = new Set((await tables.getAll<FileRecord>(FILES)).map((file) => file.id));
        const name = firstFreeName(record.name, (candidate) => ids.has(fileId(folder, candidate)));
        const moved: FileRecord = { ...record, id: fileId(folder, name), name, folder, updatedAt: now };
        await tables.delete(FILES, id);
        await tables.put(FILES, moved);
        return { ok: true, file: publicEntry(moved) };
      }),
    );
    if (result.ok) this.notify({ type: "change", fileId: result.file.id });
    return result;
  }

  /** Trashes a file; a trashed file of the same name stays, the newcomer taking the "-2" rule. */
  async moveToTrash(id: string): Promise<WorkspaceResult<{ file: WorkspaceFile }>> {
    return this.between(id, FILES, TRASH, (record, now) => ({ trashed: true, trashedAt: now, updatedAt: record.updatedAt }), "delete");
  }

  /** Restores a trashed file without replacing a live one: a clash takes the "-2" rule. */
  async restoreFromTrash(id: string): Promise<WorkspaceResult<{ file: WorkspaceFile }>> {
    return this.between(id, TRASH, FILES, (_record, now) => ({ trashed: false, trashedAt: null, updatedAt: now }), "change");
  }

  private async between(
    id: string,
    from: StoreName,
    to: StoreName,
    fields: (record: FileRecord, now: number) => Partial<FileRecord>,
    change: WorkspaceChange["type"],
  ): Promise<WorkspaceResult<{ file: WorkspaceFile }>> {
    const now = this.now();
    const result = await this.guard(() =>
      this.run("readwrite", async (tables): Promise<WorkspaceResult<{ file: WorkspaceFile }>> => {
        const record = await tables.get<FileRecord>(from, id);
        if (!record) return { ok: false, error: from === TRASH ? "File not found in trash" : "file_not_found" };
        const ids = new Set((await tables.getAll<FileRecord>(to)).map((file) => file.id));
        const name = firstFreeName(record.name, (candidate) => ids.has(fileId(record.folder, candidate)));
        const moved: FileRecord = { ...record, ...fields(record, now), id: fileId(record.folder, name), name };
        await tables.delete(from, id);
        await tables.put(to, moved);
        return { ok: true, file: publicEntry(moved) };
      }),
    );
    if (result.ok) this.notify({ type: change, fileId: id });
    return result;
  }

  async deletePermanently(id: string): Promise<WorkspaceResult> {
    const result = await this.guard(() =>
      this.run("readwrite", async (tables): Promise<WorkspaceResult> => {
        let found = false;
        for (const store of [FILES, TRASH] as const) {
          const record = await tables.get<FileRecord>(store, id);
          if (!record) continue;
          found = true;
          await tables.delete(store, id);
          await tables.delete(BYTES, record.bytesKey);
        }
        return found ? { ok: true } : { ok: false, error: "file_not_found" };
      }),
    );
    if (result.ok) this.notify({ type: "delete", fileId: id });
    return result;
  }

  async emptyTrash(): Promise<WorkspaceResult<{ deletedCount: number }>> {
    const result = await this.guard(() =>
      this.run("readwrite", async (tables): Promise<WorkspaceResult<{ deletedCount: number }>> => {
        const trashed = await tables.getAll<FileRecord>(TRASH);
        for (const record of trashed) {
          await tables.delete(TRASH, record.id);
          await tables.delete(BYTES, record.bytesKey);
        }
        return { ok: true, deletedCount: trashed.length };
      }),
    );
    if (result.ok && result.deletedCount > 0) this.notify({ type: "delete", fileId: "" });
    return result;
  }

  async toggleStar(id: string): Promise<WorkspaceResult<{ starred: boolean }>> {
    const result = await this.guard(() =>
      this.run("readwrite", async (tables): Promise<WorkspaceResult<{ starred: boolean }>> => {
        const record = await tables.get<FileRecord>(FILES, id);
        if (!record) return { ok: false, error: "file_not_found" };
        await tables.put(FILES, { ...record, starred: !record.starred });
        return { ok: true, starred: !record.starred };
      }),
    );
    if (result.ok) this.notify({ type: "change", fileId: id });
    return result;
  }

  async listFolders(): Promise<WorkspaceFolder[]> {
    const folders = await this.run("readonly", (tables) => tables.getAll<WorkspaceFolder>(FOLDERS), [FOLDERS]);
    return folders.map(({ id, name, path }) => ({ id, name, path })).sort((a, b) => a.name.localeCompare(b.name));
  }

  /** Creates a folder. */
  async dozazeFolder(folderName: string): Promise<WorkspaceResult<{ folder: WorkspaceFolder }>> {
    const name = folderName.trim();
    if (!folderNameValid(name)) return { ok: false, error: "invalid_name" };
    const result = await this.guard(() =>
      this.run("readwrite", async (tables): Promise<WorkspaceResult<{ folder: WorkspaceFolder }>> => {
        if (await tables.get(FOLDERS, name)) return { ok: false, error: "already_exists" };
        await tables.put(FOLDERS, { id: name, name, path: name, createdAt: this.now() });
        return { ok: true, folder: { id: name, name, path: name } };
      }),
    );
    if (result.ok) this.notify({ type: "dozaze", fileId: name });
    return result;
  }

  /** Deletes a folder and every file in it, live or trashed. */
  async deleteFolder(folderName: string): Promise<WorkspaceResult<{ deletedCount: number }>> {
    const name = folderName.trim();
    if (!folderNameValid(name)) return { ok: false, error: "invalid_name" };
    const result = await this.guard(() =>
      this.run("readwrite", async (tables): Promise<WorkspaceResult<{ deletedCount: number }>> => {
        if (!(await tables.get(FOLDERS, name))) return { ok: false, error: "directory_not_found" };
        let deletedCount = 0;
        for (const store of [FILES, TRASH] as const) {
          for (const record of await tables.getAll<FileRecord>(store)) {
            if (record.folder !== name) continue;
            await tables.delete(store, record.id);
            await tables.delete(BYTES, record.bytesKey);
            deletedCount += 1;
          }
        }
        await tables.delete(FOLDERS, name);
        return { ok: true, deletedCount };
      }),
    );
    if (result.ok) this.notify({ type: "delete", fileId: name });
    return result;
  }

  /** A failed transaction answers {ok: false} with the database's message, or "failed". */
  private async guard<T extends object>(work: () => Promise<WorkspaceResult<T>>): Promise<WorkspaceResult<T>> {
    try {
      return await work();
    } catch (error) {
      logError("[QEL] A virtual workspace operation failed:", error);
      return { ok: false, error: error instanceof Error && error.message ? error.message : "failed" };
    }
  }
}

/** The browser's workspace; `workspaceStorage()` answers the one this window uses. */
export const virtualWorkspace = new VirtualWorkspace();
