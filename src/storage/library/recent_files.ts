// The recent-files list: files opened or saved (with a path or without one)
// and unsaved drafts, newest first, kept as one JSON array in local storage.
// Pictures never go into it: local storage is small and a full list would
// make every later write fail, settings included, so previews live in the
// database beside the workspace files.

import { logError } from "../../base/log/sanitize";
import { draftCopyStore } from "../drafts/draft_copies";

export const RECENT_FILES_KEY = "qel_design_recent_files";
export const RECENT_FILES_LIMIT = 50;

export type LibraryCategory = "landing" | "mobile" | "slides" | "dashboard" | "web";

export interface RecentFile {
  id: string;
  name: string;
  path: string | null;
  updatedAt: number;
  createdAt: number;
  preview: string | null;
  size: number | null;
  starred: boolean;
  trashed: boolean;
  trashedAt: number | null;
  category: string;
  isDraft: boolean;
  folder?: string | null;
  type: string;
}

export interface AddRecentFileInput {
  /** The entry's id when it is known already (an unsaved project's key): entries are then matched by it. */
  id?: string;
  name?: string | null;
  path?: string | null;
  preview?: string | null;
  size?: number | null;
  category?: string;
  isDraft?: boolean;
  type?: string;
  starred?: boolean;
  preservePathless?: boolean;
}

export type SortField = "updatedAt" | "createdAt" | "name" | "size";

export interface ListRecentOptions {
  includeTrashed?: boolean;
  starredOnly?: boolean;
  draftsOnly?: boolean;
  trashOnly?: boolean;
  category?: string | null;
  search?: string;
  sortBy?: SortField;
  sortOrder?: "asc" | "desc";
}

/** What the list needs of local storage; a test passes a map. */
export type RecentStorage = Pick<Storage, "getItem" | "setItem">;

/** Deletes the draft copy of a pathless entry the list drops. */
export type DraftRemover = (entry: RecentFile) => void | Promise<void>;

/** The category a name implies, first match wins. */
export function categoryFromName(name: string): LibraryCategory {
  const lower = name.toLowerCase();
  if (/landing|home|hero|banner/.test(lower)) return "landing";
  if (/mobile|ios|android|phone|app/.test(lower)) return "mobile";
  if (/slide|deck|presentation|pitch/.test(lower)) return "slides";
  if (/dash|admin|crm|board|metric/.test(lower)) return "dashboard";
  return "web";
}

/** Sorts library entries as every list does: names by locale, other fields as numbers (missing = 0). */
export function sortEntries<T extends { name: string }>(entries: readonly T[], sortBy: string = "updatedAt", sortOrder: "asc" | "desc" = "desc"): T[] {
  const sign = sortOrder === "asc" ? 1 : -1;
  const numeric = (entry: T) => {
    const value = (entry as unknown as Record<string, unknown>)[sortBy];
    return typeof value === "number" && Number.isFinite(value) ? value : 0;
  };
  return [...entries].sort((a, b) => sign * (sortBy === "name" ? a.name.toLowerCase().localeCompare(b.name.toLowerCase()) : numeric(a) - numeric(b)));
}

/** Whether an entry's lower-cased name or category holds the trimmed, lower-cased search text. */
export function matchesSearch(entry: { name: string; category?: string | null }, search: string | undefined): boolean {
  const needle = (search ?? "").trim().toLowerCase();
  if (!needle) return true;
  return entry.name.toLowerCase().includes(needle) || (entry.category ?? "").toLowerCase().includes(needle);
}

function lastSegment(path: string): string {
  return path.split(/[\\/]/).filter(Boolean).pop() ?? path;
}

function newRecentId(now: number): string {
  const random = Array.from({ length: 5 }, () => Math.floor(Math.random() * 36).toString(36)).join("");
  return `qel_doc_${now}_${random}`;
}

function isEntry(value: unknown): value is RecentFile {
  const entry = value as Partial<RecentFile> | null;
  return entry !== null && typeof entry === "object" && typeof entry.id === "string" && typeof entry.name === "string";
}

function matchesKey(entry: RecentFile, key: string): boolean {
  return entry.id === key || entry.path === key || entry.name === key;
}

/** The recent list over one local storage; every call reads the stored list afresh, so tabs and windows agree. */
export class RecentFiles {
  constructor(
    private readonly storage: () => RecentStorage | null,
    private readonly removeDraft: DraftRemover = () => {},
    private readonly now: () => number = Date.now,
  ) {}

  read(): RecentFile[] {
    try {
      const storage = this.storage();
      const text = storage?.getItem(RECENT_FILES_KEY);
      if (!text) return [];
      const parsed: unknown = JSON.parse(text);
      return Array.isArray(parsed) ? parsed.filter(isEntry) : [];
    } catch (error) {
      logError("[QEL] Failed to read recent files from storage:", error);
      return [];
    }
  }

  private write(entries: RecentFile[]): void {
    try {
      this.storage()?.setItem(RECENT_FILES_KEY, JSON.stringify(entries));
    } catch (error) {
      logError("[QEL] Failed to write recent files to storage:", error);
    }
  }

  addRecentFile(input: AddRecentFileInput): RecentFile | null {
    const path = input.path ?? null;
    if (!input.name && !path) return null;
    if (!this.storage()) return null;
    const now = this.now();
    const name = input.name || (path ? lastSegment(path) : "") || "Untitled.qel";
    const list = this.read();
    const matches = (entry: RecentFile) => (input.id ? entry.id === input.id : path ? entry.path === path : !input.preservePathless && entry.name === name && !entry.path);
    const match = list.find(matches);
    const entry: RecentFile = {
      id: input.id ?? match?.id ?? path ?? newRecentId(now),
      name,
      path,
      updatedAt: now,
      createdAt: match?.createdAt ?? now,
      // Pictures stay out of local storage (see the top of this file).
      preview: null,
      size: input.size ?? null,
      starred: match?.starred ?? input.starred ?? false,
      trashed: false,
      trashedAt: null,
      category: input.category ?? match?.category ?? "web",
      isDraft: input.isDraft ?? false,
      folder: match?.folder ?? null,
      type: input.type ?? "design",
    };
    this.write([entry, ...list.filter((other) => !matches(other))].slice(0, RECENT_FILES_LIMIT));
    return entry;
  }

  listRecentFiles(options: ListRecentOptions = {}): RecentFile[] {
    const filtered = this.read().filter((entry) => {
      if (options.trashOnly ? !entry.trashed : entry.trashed && !options.includeTrashed) return false;
      if (options.starredOnly && !entry.starred) return false;
      if (options.draftsOnly && entry.folder) return false;
      if (options.category && options.category !== "all" && entry.category && entry.category !== options.category) return false;
      return matchesSearch(entry, options.search);
    });
    return sortEntries(filtered, options.sortBy, options.sortOrder);
  }

  listRecentDrafts(options: ListRecentOptions = {}): RecentFile[] {
    return this.listRecentFiles({ ...options, draftsOnly: true });
  }

  listRecentStarred(options: ListRecentOptions = {}): RecentFile[] {
    return this.listRecentFiles({ ...options, starredOnly: true });
  }

  listRecentTrash(options: ListRecentOptions = {}): RecentFile[] {
    return this.listRecentFiles({ ...options, trashOnly: true });
  }

  renameRecentFile(key: string, newName: string): RecentFile | null {
    let name = newName.trim();
    if (!name) return null;
    if (!/\.qel$/i.test(name)) name = `${name}.qel`;
    return this.updateRecentFile(key, { name });
  }

  updateRecentFile(key: string, fields: Partial<Omit<RecentFile, "id">> & { id?: string }): RecentFile | null {
    const list = this.read();
    const index = list.findIndex((entry) => matchesKey(entry, key));
    if (index < 0) return null;
    const updated: RecentFile = { ...list[index]!, ...fields, preview: null, updatedAt: this.now() };
    list[index] = updated;
    this.write(list);
    return updated;
  }

  trashRecentFile(key: string): RecentFile[] {
    const now = this.now();
    return this.change((entry) => (matchesKey(entry, key) ? { ...entry, trashed: true, trashedAt: now } : entry));
  }

  restoreRecentFile(key: string): RecentFile[] {
    const now = this.now();
    return this.change((entry) => (matchesKey(entry, key) ? { ...entry, trashed: false, trashedAt: null, updatedAt: now } : entry));
  }

  removeRecentFile(key: string): RecentFile[] {
    return this.drop((entry) => matchesKey(entry, key));
  }

  emptyRecentTrash(): RecentFile[] {
    this.drop((entry) => entry.trashed);
    return [];
  }

  private change(map: (entry: RecentFile) => RecentFile): RecentFile[] {
    const list = this.read().map(map);
    this.write(list);
    return list;
  }

  private drop(dropped: (entry: RecentFile) => boolean): RecentFile[] {
    const list = this.read();
    const kept = list.filter((entry) => !dropped(entry));
    this.write(kept);
    // A pathless entry exists only as its draft copy: that copy goes with it.
    for (const entry of list) if (dropped(entry) && !entry.path) void Promise.resolve(this.removeDraft(entry)).catch((error) => logError("[QEL] Failed to delete a draft copy:", error));
    return kept;
  }
}

function browserLocalStorage(): RecentStorage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/** The application's recent list; a pathless entry it drops takes its draft copy along. */
export const recentFiles = new RecentFiles(browserLocalStorage, (entry) => void draftCopyStore.deleteDraftCopy(entry.id));
