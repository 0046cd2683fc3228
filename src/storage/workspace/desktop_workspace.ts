// The workspace folder on disk, reached through the desktop host's workspace
// commands: project files at the top of the folder or in first-level folders,
// trashed files in its ".trash" folder. The host lists names only and acts
// only inside folders it has granted, so the page never names a path outside
// the workspace folder. Stars, trash times, original folders and categories
// are small records kept in local storage under the file's id; covers stay
// with the cover store.

import { invoke, readFileBytes, writeFileBytes } from "../../base/host/host_bridge";
import { logError } from "../../base/log/sanitize";
import { categoryFromName, matchesSearch, sortEntries } from "../library/recent_files";
import type { ScanOptions, WorkspaceChange, WorkspaceFile, WorkspaceFolder, WorkspaceResult, WriteOptions } from "./virtual_workspace";
import type { WorkspaceStorage } from "./workspace_storage";
import { extensionOf, fileId, fileNameValid, folderNameValid, isWorkspaceFileName, splitFileId, workspaceFileName } from "./workspace_names";

export const DESKTOP_WORKSPACE_META_KEY = "qel_workspace_meta_hostdir";
const TRASH_FOLDER = ".trash";

/** The host's workspace commands, as the driver calls them. */
export interface WorkspaceHost {
  folderPath(): Promise<string>;
  list(folderPath: string): Promise<{ files: { name: string; size: number; modifiedAt: number }[]; folders: string[] }>;
  rename(filePath: string, newName: string): Promise<string>;
  move(filePath: string, folderPath: string): Promise<string>;
  remove(filePath: string): Promise<void>;
  read(filePath: string): Promise<Uint8Array>;
  write(filePath: string, bytes: Uint8Array): Promise<void>;
}

export const desktopWorkspaceHost: WorkspaceHost = {
  folderPath: () => invoke<string>("workspace_folder_path"),
  list: (folderPath) => invoke("list_workspace_folder", { folderPath }),
  rename: (filePath, newName) => invoke<string>("rename_workspace_file", { filePath, newName }),
  move: (filePath, folderPath) => invoke<string>("move_workspace_file", { filePath, folderPath }),
  remove: async (filePath) => void (await invoke("delete_workspace_file", { filePath })),
  read: (filePath) => readFileBytes(filePath),
  write: async (filePath, bytes) => void (await writeFileBytes(filePath, bytes)),
};

interface FileMeta {
  starred?: boolean;
  trashedAt?: number | null;
  /** The folder a trashed file came from, where restoring puts it back. */
  folder?: string | null;
  category?: string;
}

type MetaStorage = Pick<Storage, "getItem" | "setItem">;

export interface DesktopWorkspaceOptions {
  host?: WorkspaceHost;
  storage?: () => MetaStorage | null;
  now?: () => number;
}

function pageStorage(): MetaStorage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/** A file's records, never one inherited from the map's prototype. */
function metaOf(all: Record<string, FileMeta>, id: string): FileMeta {
  return (Object.hasOwn(all, id) ? all[id] : undefined) ?? {};
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class DesktopWorkspace implements WorkspaceStorage {
  private root: string | null = null;
  private readonly listeners = new Set<(change: WorkspaceChange) => void>();
  private readonly host: WorkspaceHost;
  private readonly storage: () => MetaStorage | null;
  private readonly now: () => number;

  constructor(options: DesktopWorkspaceOptions = {}) {
    this.host = options.host ?? desktopWorkspaceHost;
    this.storage = options.storage ?? pageStorage;
    this.now = options.now ?? Date.now;
  }

  getConfig() {
    return { type: "hostdir", path: this.root ?? "~/Documents/QEL/Projects", isDefault: true, isConfigured: true };
  }

  subscribe(listener: (change: WorkspaceChange) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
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

  private async folderPath(): Promise<string> {
    this.root ??= await this.host.folderPath();
    return this.root;
  }

  /** The absolute path of a file id ("name", "folder/name" or ".trash/name"). */
  private async pathOf(id: string): Promise<string> {
    return `${await this.folderPath()}/${id}`;
  }

  private readMeta(): Record<string, FileMeta> {
    try {
      const parsed: unknown = JSON.parse(this.storage()?.getItem(DESKTOP_WORKSPACE_META_KEY) ?? "{}");
      return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, FileMeta>) : {};
    } catch {
      return {};
    }
  }

  /** Changes the records of `id` (and moves them to `nextId`); null drops them. */
  private updateMeta(id: string, change: ((meta: FileMeta) => FileMeta | null) | null, nextId = id): void {
    const all = this.readMeta();
    const current = metaOf(all, id);
    delete all[id];
    const next = change ? change(current) : null;
    if (next && Object.keys(next).length > 0) all[nextId] = next;
    try {
      this.storage()?.setItem(DESKTOP_WORKSPACE_META_KEY, JSON.stringify(all));
    } catch (error) {
      logError("[QEL] The workspace's file records could not be kept:", error);
    }
  }

  private entry(id: string, folder: string | null, file: { name: string; size: number; modifiedAt: number }, root: string, meta: FileMeta | undefined, trashed: boolean): WorkspaceFile {
    return {
      id,
      name: file.name,
      path: `${root}/${id}`,
      folder,
      extension: extensionOf(file.name) || "qel",
      size: file.size,
      updatedAt: file.modifiedAt,
      createdAt: file.modifiedAt,
      starred: meta?.starred === true,
      trashed,
      trashedAt: trashed ? (meta?.trashedAt ?? null) : null,
      category: meta?.category || categoryFromName(file.name),
      preview: null,
    };
  }

  async scanFiles(options: ScanOptions = {}): Promise<WorkspaceFile[]> {
    const root = await this.folderPath();
    const meta = this.readMeta();
    const own = (id: string) => metaOf(meta, id);
    const files: WorkspaceFile[] = [];
    if (!options.trashOnly) {
      const top = await this.host.list(root);
      for (const file of top.files) files.push(this.entry(file.name, null, file, root, own(file.name), false));
      for (const folder of top.folders) {
        const inside = await this.host.list(`${root}/${folder}`);
        for (const file of inside.files) files.push(this.entry(fileId(folder, file.name), folder, file, root, own(fileId(folder, file.name)), false));
      }
    }
    if (options.trashOnly || options.includeTrashed) {
      const trash = await this.host.list(`${root}/${TRASH_FOLDER}`).catch(() => ({ files: [], folders: [] }));
      for (const file of trash.files) files.push(this.entry(`${TRASH_FOLDER}/${file.name}`, null, file, root, own(`${TRASH_FOLDER}/${file.name}`), true));
    }
    const entries = files.filter((entry) => {
      if (!isWorkspaceFileName(entry.name)) return false;
      if (options.starredOnly && !entry.starred) return false;
      if (options.category && options.category !== "all" && entry.category !== options.category) return false;
      return matchesSearch(entry, options.search);
    });
    return sortEntries(entries, options.sortBy, options.sortOrder);
  }

  async readFileBytes(id: string): Promise<Uint8Array> {
    return this.host.read(await this.pathOf(id));
  }

  async writeFileBytes(name: string, bytes: Uint8Array, options: WriteOptions = {}): Promise<WorkspaceResult<{ file: WorkspaceFile }>> {
    const folder = options.folder?.trim() || null;
    if (!fileNameValid(name) || (folder !== null && !folderNameValid(folder))) return { ok: false, error: "invalid_name" };
    const stored = workspaceFileName(name.trim());
    const id = fileId(folder, stored);
    try {
      const root = await this.folderPath();
      if (options.exclusive) {
        const listed = await this.host.list(folder ? `${root}/${folder}` : root).catch(() => ({ files: [], folders: [] }));
        if (listed.files.some((file) => file.name === stored)) return { ok: false, error: "already_exists" };
      }
      await this.host.write(`${root}/${id}`, bytes);
      const category = options.category || categoryFromName(stored);
      this.updateMeta(id, (meta) => ({ ...meta, category }));
      const now = this.now();
      const file = this.entry(id, folder, { name: stored, size: bytes.byteLength, modifiedAt: now }, root, { category }, false);
      this.notify({ type: "dozaze", fileId: id });
      return { ok: true, file };
    } catch (error) {
      return { ok: false, error: errorText(error) };
    }
  }

  /** Runs a host move or rename of `id` and answers the file where it now lies. */
  private async relocate(
    id: string,
    work: (path: string, root: string) => Promise<string>,
    meta: (meta: FileMeta) => FileMeta | null,
    change: WorkspaceChange["type"],
  ): Promise<WorkspaceResult<{ file: WorkspaceFile }>> {
    try {
      const root = await this.folderPath();
      const moved = await work(`${root}/${id}`, root);
      const nextId = moved.startsWith(`${root}/`) ? moved.slice(root.length + 1) : moved;
      this.updateMeta(id, meta, nextId);
      const { folder, name } = splitFileId(nextId);
      const trashed = folder === TRASH_FOLDER;
      const listed = await this.host.list(folder ? `${root}/${folder}` : root);
      const file = listed.files.find((candidate) => candidate.name === name) ?? { name, size: 0, modifiedAt: this.now() };
      const result = this.entry(nextId, trashed ? null : folder, file, root, metaOf(this.readMeta(), nextId), trashed);
      this.notify({ type: change, fileId: nextId });
      return { ok: true, file: result };
    } catch (error) {
      return { ok: false, error: errorText(error) };
    }
  }

  renameFile(id: string, newName: string): Promise<WorkspaceResult<{ file: WorkspaceFile }>> {
    const trimmed = newName.trim();
    if (!fileNameValid(trimmed)) return Promise.resolve({ ok: false, error: "invalid_name" });
    return this.relocate(id, (path) => this.host.rename(path, workspaceFileName(trimmed)), (meta) => meta, "change");
  }

  moveToFolder(id: string, folderName: string | null): Promise<WorkspaceResult<{ file: WorkspaceFile }>> {
    const folder = folderName?.trim() || null;
    if (folder !== null && !folderNameValid(folder)) return Promise.resolve({ ok: false, error: "invalid_name" });
    return this.relocate(id, (path, root) => this.host.move(path, folder ? `${root}/${folder}` : root), (meta) => meta, "change");
  }

  /** Moves a file into ".trash"; a trashed file of the same name stays, the newcomer taking the "-2" rule. */
  moveToTrash(id: string): Promise<WorkspaceResult<{ file: WorkspaceFile }>> {
    const from = splitFileId(id).folder;
    return this.relocate(id, (path, root) => this.host.move(path, `${root}/${TRASH_FOLDER}`), (meta) => ({ ...meta, trashedAt: this.now(), folder: from }), "delete");
  }

  /** Moves a trashed file back to the folder it came from, never over a live file. */
  restoreFromTrash(id: string): Promise<WorkspaceResult<{ file: WorkspaceFile }>> {
    if (splitFileId(id).folder !== TRASH_FOLDER) return Promise.resolve({ ok: false, error: "File not found in trash" });
    const all = this.readMeta();
    const folder = metaOf(all, id).folder ?? null;
    return this.relocate(
      id,
      (path, root) => this.host.move(path, folder ? `${root}/${folder}` : root),
      ({ trashedAt: _trashedAt, folder: _folder, ...meta }) => meta,
      "change",
    );
  }

  async deletePermanently(id: string): Promise<WorkspaceResult> {
    try {
      await this.host.remove(await this.pathOf(id));
    } catch (error) {
      return { ok: false, error: errorText(error) };
    }
    this.updateMeta(id, null);
    this.notify({ type: "delete", fileId: id });
    return { ok: true };
  }

  async emptyTrash(): Promise<WorkspaceResult<{ deletedCount: number }>> {
    let deletedCount = 0;
    try {
      const root = await this.folderPath();
      const trash = await this.host.list(`${root}/${TRASH_FOLDER}`).catch(() => ({ files: [], folders: [] }));
      for (const file of trash.files) {
        const id = `${TRASH_FOLDER}/${file.name}`;
        await this.host.remove(`${root}/${id}`);
        this.updateMeta(id, null);
        deletedCount += 1;
      }
    } catch (error) {
      return { ok: false, error: errorText(error) };
    }
    if (deletedCount > 0) this.notify({ type: "delete", fileId: "" });
    return { ok: true, deletedCount };
  }

  async toggleStar(id: string): Promise<WorkspaceResult<{ starred: boolean }>> {
    const starred = metaOf(this.readMeta(), id).starred !== true;
    this.updateMeta(id, (meta) => ({ ...meta, starred }));
    this.notify({ type: "change", fileId: id });
    return { ok: true, starred };
  }

  async listFolders(): Promise<WorkspaceFolder[]> {
    const listed = await this.host.list(await this.folderPath());
    return listed.folders.map((name) => ({ id: name, name, path: name }));
  }

  /** Folders are made by moving a file into them; the host offers no empty-folder commands. */
  async dozazeFolder(): Promise<WorkspaceResult<{ folder: WorkspaceFolder }>> {
    return { ok: false, error: "unsupported" };
  }

  async deleteFolder(): Promise<WorkspaceResult<{ deletedCount: number }>> {
    return { ok: false, error: "unsupported" };
  }
}
