// The project library: one list per start-screen tab, merged from the
// workspace's files and the recent list; creating a project in the workspace
// under a name nobody holds; finding an entry's bytes to open it.

import { logError } from "../../base/log/sanitize";
import type { RecentFile, RecentFiles } from "./recent_files";
import { categoryFromName, matchesSearch } from "./recent_files";
import type { VirtualWorkspace, WorkspaceFile } from "../workspace/virtual_workspace";
import type { DraftCopyStore } from "../drafts/draft_copies";

export type LibraryTab = "recents" | "starred" | "drafts" | "trash" | "folder";
export type LibrarySort = "updatedAt" | "oldest" | "nameAsc" | "nameDesc";

export interface LibraryEntry {
  /** The workspace file's id, or the recent entry's. */
  id: string;
  name: string;
  path: string | null;
  folder: string | null;
  updatedAt: number;
  createdAt: number;
  starred: boolean;
  trashed: boolean;
  category: string;
  isDraft: boolean;
  preview: string | null;
  source: "workspace" | "recent";
}

/** Where an entry lives, for its location label. */
export type LibraryLocation = "onDisk" | "appDraft" | "inApp";

export function entryLocation(entry: LibraryEntry): LibraryLocation {
  if (entry.path) return "onDisk";
  return entry.isDraft ? "appDraft" : "inApp";
}

function fromWorkspace(file: WorkspaceFile, isDraft = false): LibraryEntry {
  return {
    id: file.id,
    name: file.name,
    path: file.path,
    folder: file.folder,
    updatedAt: file.updatedAt,
    createdAt: file.createdAt,
    starred: file.starred,
    trashed: file.trashed,
    category: file.category,
    isDraft,
    preview: file.preview,
    source: "workspace",
  };
}

function fromRecent(entry: RecentFile): LibraryEntry {
  return {
    id: entry.id,
    name: entry.name,
    path: entry.path,
    folder: entry.folder ?? null,
    updatedAt: entry.updatedAt,
    createdAt: entry.createdAt,
    starred: entry.starred,
    trashed: entry.trashed,
    category: entry.category,
    isDraft: entry.isDraft,
    preview: entry.preview,
    source: "recent",
  };
}

/** The key two lists are merged on: the path, else "app:" and the name. */
function mergeKey(entry: { path: string | null; name: string }): string {
  return entry.path ?? `app:${entry.name}`;
}

export function sortLibrary(entries: readonly LibraryEntry[], sort: LibrarySort): LibraryEntry[] {
  const byName = (a: LibraryEntry, b: LibraryEntry) => a.name.toLowerCase().localeCompare(b.name.toLowerCase());
  const compare: Record<LibrarySort, (a: LibraryEntry, b: LibraryEntry) => number> = {
    updatedAt: (a, b) => b.updatedAt - a.updatedAt,
    oldest: (a, b) => a.updatedAt - b.updatedAt,
    nameAsc: byName,
    nameDesc: (a, b) => byName(b, a),
  };
  return [...entries].sort(compare[sort]);
}

export interface LibraryListInput {
  tab: LibraryTab;
  /** The folder the "folder" tab shows. */
  folder?: string | null;
  sort?: LibrarySort;
  /** The workspace scan for the tab (trash only for "trash", starred only for "starred"), or null when it failed. */
  files: readonly WorkspaceFile[] | null;
  /** The recent list for the tab (its trash for "trash", its stars for "starred", its drafts for "drafts"). */
  recents: readonly RecentFile[];
}

/** One tab's list, as the start screen shows it. */
export function buildLibraryList(input: LibraryListInput): LibraryEntry[] {
  const files = input.files ?? [];
  const recents = input.recents;
  let entries: LibraryEntry[];
  switch (input.tab) {
    case "trash": {
      const listed = files.filter((file) => file.trashed).map((file) => fromWorkspace(file));
      const known = new Set(listed.flatMap((entry) => [entry.id, entry.path].filter((key): key is string => key !== null)));
      // A pathless recent entry of a workspace file names it by its name alone.
      const names = new Set(listed.map(mergeKey));
      const shown = (entry: RecentFile) => known.has(entry.id) || (entry.path ? known.has(entry.path) : names.has(mergeKey(entry)));
      entries = [...listed, ...recents.filter((entry) => entry.trashed && !shown(entry)).map(fromRecent)];
      break;
    }
    case "drafts": {
      const listed = files.filter((file) => !file.folder && !file.trashed).map((file) => fromWorkspace(file, true));
      const paths = new Set(listed.map((entry) => entry.path).filter(Boolean));
      const ids = new Set(listed.map((entry) => entry.id));
      const names = new Set(listed.map((entry) => entry.name));
      const drafts = recents.filter((entry) => entry.isDraft && !entry.folder && !entry.trashed && !ids.has(entry.id) && (entry.path ? !paths.has(entry.path) : !names.has(entry.name)));
      entries = [...listed, ...drafts.map(fromRecent)];
      break;
    }
    default: {
      const starredOnly = input.tab === "starred";
      const listed = files.filter((file) => !file.trashed && (!starredOnly || file.starred)).map((file) => fromWorkspace(file));
      const keys = new Set(listed.map(mergeKey));
      const extra: LibraryEntry[] = [];
      for (const entry of recents) {
        if (entry.trashed || (starredOnly && !entry.starred) || keys.has(mergeKey(entry))) continue;
        keys.add(mergeKey(entry));
        extra.push(fromRecent(entry));
      }
      entries = [...listed, ...extra];
    }
  }
  const kept = input.tab === "folder" ? entries.filter((entry) => entry.folder === (input.folder ?? null)) : entries.filter((entry) => !entry.folder);
  return sortLibrary(kept, input.sort ?? "updatedAt");
}

export interface LibrarySources {
  workspace: Pick<VirtualWorkspace, "scanFiles">;
  recents: Pick<RecentFiles, "listRecentFiles">;
  /** The draft copies: the drafts tab lists every one, whether or not the recent list (at most 50) still names it. */
  drafts?: Pick<DraftCopyStore, "listDraftCopies">;
}

/** Scans the workspace and reads the recent list for a tab; a failed scan falls back to the recent list alone. */
export async function loadLibraryList(sources: LibrarySources, tab: LibraryTab, options: { folder?: string | null; sort?: LibrarySort; search?: string } = {}): Promise<LibraryEntry[]> {
  let files: WorkspaceFile[] | null = null;
  try {
    files = await sources.workspace.scanFiles({ trashOnly: tab === "trash", starredOnly: tab === "starred", search: options.search });
  } catch (error) {
    logError("[QEL] reloadFiles failed with workspaceStorage, falling back to recent_files:", error);
  }
  const recents = sources.recents.listRecentFiles({
    trashOnly: tab === "trash",
    starredOnly: tab === "starred",
    draftsOnly: tab === "drafts",
    search: options.search,
  });
  if (sources.drafts) {
    const copies = await sources.drafts.listDraftCopies();
    const kept = new Set(copies.map((copy) => copy.id));
    // A draft entry whose copy is gone (saved, or removed elsewhere) has nothing left to open.
    const live = recents.filter((entry) => !entry.isDraft || entry.path || kept.has(entry.id));
    recents.splice(0, recents.length, ...live);
  }
  if (tab === "drafts" && sources.drafts) {
    const named = new Set(recents.map((entry) => entry.id));
    for (const copy of await sources.drafts.listDraftCopies()) {
      if (named.has(copy.id)) continue;
      const entry: RecentFile = { id: copy.id, name: copy.name, path: null, updatedAt: copy.savedAt, createdAt: copy.savedAt, preview: null, size: copy.size, starred: false, trashed: false, trashedAt: null, category: categoryFromName(copy.name), isDraft: true, folder: null, type: "design" };
      if (matchesSearch(entry, options.search)) recents.push(entry);
    }
  }
  return buildLibraryList({ tab, folder: options.folder, sort: options.sort, files, recents });
}

/**
 * The file name of a new blank project: "Design1.qel", else "Design2.qel",
 * "Design3.qel", … the first that no workspace file or recent entry holds.
 */
export function newProjectName(taken: ReadonlySet<string>, base = "Design1"): string {
  const first = `${base}.qel`;
  if (!taken.has(first.toLowerCase())) return first;
  const stem = base === "Design1" ? "Design" : base;
  for (let n = 2; ; n += 1) {
    const candidate = `${stem}${n}.qel`;
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
}

export interface CreateProjectSources {
  workspace: Pick<VirtualWorkspace, "scanFiles" | "writeFileBytes">;
  recents: Pick<RecentFiles, "listRecentFiles" | "addRecentFile">;
}

export type CreatedProject = { ok: true; file: WorkspaceFile; name: string } | { ok: false; name: string; error: string };

/**
 * Writes a new project file into the workspace under the first free name and
 * records it in the recent list. The write never replaces a file: a name
 * taken meanwhile moves on to the next candidate.
 */
export async function createLibraryProject(sources: CreateProjectSources, bytes: Uint8Array, base = "Design1"): Promise<CreatedProject> {
  const taken = new Set<string>(sources.recents.listRecentFiles({ includeTrashed: true }).map((entry) => entry.name.toLowerCase()));
  for (const file of await sources.workspace.scanFiles({ includeTrashed: true })) taken.add(file.name.toLowerCase());
  for (let attempt = 0; attempt < 20; attempt += 1) {
    const name = newProjectName(taken, base);
    const written = await sources.workspace.writeFileBytes(name, bytes, { category: categoryFromName(name), exclusive: true });
    if (written.ok) {
      sources.recents.addRecentFile({ name, path: null, category: written.file.category, isDraft: false });
      return { ok: true, file: written.file, name };
    }
    if (written.error !== "already_exists") return { ok: false, name, error: written.error };
    taken.add(name.toLowerCase());
  }
  return { ok: false, name: base, error: "already_exists" };
}

/**
 * The name of a duplicate: the original's name without ".qel" and without
 * white space, then " Copy.qel"; when that is taken, "Copy" and 2, 3, … with
 * ".qel" after the same base.
 */
export function duplicateName(original: string, taken: ReadonlySet<string>): string {
  const base = original.replace(/\.qel$/i, "").replace(/\s+/g, "");
  const first = `${base} Copy.qel`;
  if (!taken.has(first.toLowerCase())) return first;
  for (let n = 2; ; n += 1) {
    const candidate = `${base}Copy${n}.qel`;
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
}
