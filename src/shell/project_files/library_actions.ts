// What the start screen does with a library entry: open it, star it, trash,
// restore or delete it, empty the trash. Each acts on the workspace file when
// there is one and then on the recent list.

import { logWarning } from "../../base/log/sanitize";
import { duplicateName, type LibraryEntry } from "../../storage/library/library_lists";
import { recentFiles } from "../../storage/library/recent_files";
import { workspaceStorage } from "../../storage/workspace/workspace_storage";
import { WorkspaceFileHandle } from "../../storage/workspace/workspace_file_handle";
import { splitFileId } from "../../storage/workspace/workspace_names";
import { designStore } from "../../canvas/editor/store/design_store";
import type { DocumentFields } from "../../canvas/editor/store/design_state";
import type { WorkspaceFile } from "../../storage/workspace/virtual_workspace";
import { draftCopyStore } from "../../storage/drafts/draft_copies";
import { adoptProjectKey } from "./crash_recovery";
import { openQelProject, type OpenResult } from "./project_files";

/** A failure the start screen shows by its message key. */
export class LibraryActionError extends Error {
  constructor(
    readonly messageKey: string,
    readonly reason = "",
  ) {
    super(reason || messageKey);
  }
}

/** The workspace id an entry's bytes would be under: its own, or for a recent entry its folder and name. */
function workspaceIdOf(entry: LibraryEntry): string {
  if (entry.source === "workspace") return entry.id;
  return entry.folder ? `${entry.folder}/${entry.name}` : entry.name;
}

/**
 * Opens an entry: by path when it has one; an unsaved project from its draft
 * copy, continuing under the same key; else from the workspace (then Save
 * writes it back there).
 */
export async function openLibraryEntry(entry: LibraryEntry): Promise<OpenResult> {
  if (entry.path) return openQelProject({ fileOrPath: entry.path });
  const draft = entry.source === "recent" ? await draftCopyStore.loadDraftCopy(entry.id) : null;
  if (draft) {
    const result = await openQelProject({ fileOrPath: new File([draft.bytes as BlobPart], draft.name || "Untitled.qel") });
    const documentId = designStore.getState().activeDocumentId;
    if ("success" in result && documentId) adoptProjectKey(documentId, entry.id);
    return result;
  }
  const id = workspaceIdOf(entry);
  let bytes: Uint8Array | null = null;
  try {
    bytes = await workspaceStorage().readFileBytes(id);
  } catch (error) {
    logWarning("[QEL] Recent item is not in the workspace, trying its draft copy:", error);
  }
  if (!bytes) throw new LibraryActionError("welcome.recent.draftMissing");
  const { folder, name } = splitFileId(id);
  const handle = new WorkspaceFileHandle(workspaceStorage(), id, name, folder);
  return openQelProject({ fileOrPath: new File([bytes as BlobPart], entry.name || "Untitled.qel"), fileHandle: handle });
}

type EntryOperation = "trash" | "restore" | "delete";

/**
 * The recent entries that stand for a library entry: itself; for a workspace
 * file the pathless ones naming it, and those of its path on disk.
 */
function recentIdsOf(entry: LibraryEntry): string[] {
  if (entry.source === "recent") return [entry.id];
  return recentFiles
    .listRecentFiles({ includeTrashed: true })
    .filter((recent) => (recent.path ? recent.path === entry.path : recent.name === entry.name && (recent.folder ?? null) === entry.folder))
    .map((recent) => recent.id);
}

/** Trashes, restores or deletes an entry in the workspace (when it is there) and in the recent list. */
export async function changeLibraryEntry(entry: LibraryEntry, operation: EntryOperation): Promise<void> {
  const recentIds = recentIdsOf(entry);
  if (entry.source === "workspace") {
    const result =
      operation === "trash" ? await workspaceStorage().moveToTrash(entry.id) : operation === "restore" ? await workspaceStorage().restoreFromTrash(entry.id) : await workspaceStorage().deletePermanently(entry.id);
    if (!result.ok) throw new LibraryActionError("welcome.files.actionFailed", result.error || "operation_failed");
  } else if (!recentFiles.listRecentFiles({ includeTrashed: true }).some((recent) => recent.id === entry.id)) {
    throw new LibraryActionError("welcome.files.actionFailed", "file_not_found");
  }
  for (const id of recentIds) {
    if (operation === "trash") recentFiles.trashRecentFile(id);
    else if (operation === "restore") recentFiles.restoreRecentFile(id);
    else recentFiles.removeRecentFile(id);
  }
}

/** Flips an entry's star in the workspace, or in the recent list for an entry only it holds. */
export async function toggleLibraryStar(entry: LibraryEntry): Promise<void> {
  if (entry.source === "workspace") {
    const result = await workspaceStorage().toggleStar(entry.id);
    if (!result.ok) throw new LibraryActionError("welcome.files.actionFailed", result.error);
    return;
  }
  recentFiles.updateRecentFile(entry.path ?? entry.id, { starred: !entry.starred });
}

/** Empties the workspace's trash, then the recent list's. */
export async function emptyLibraryTrash(): Promise<void> {
  const result = await workspaceStorage().emptyTrash();
  recentFiles.emptyRecentTrash();
  if (!result.ok) throw new LibraryActionError("welcome.files.actionFailed", result.error);
}

/** Copies a workspace entry beside itself under its duplicate name, with its category and cover. */
export async function duplicateLibraryEntry(entry: LibraryEntry): Promise<void> {
  if (entry.source !== "workspace") throw new LibraryActionError("welcome.files.actionFailed", "file_not_found");
  const bytes = await workspaceStorage().readFileBytes(entry.id);
  const taken = new Set((await workspaceStorage().scanFiles({ includeTrashed: true })).map((file) => file.name.toLowerCase()));
  const written = await workspaceStorage().writeFileBytes(duplicateName(entry.name, taken), bytes, { category: entry.category, preview: entry.preview, folder: entry.folder, exclusive: true });
  if (!written.ok) throw new LibraryActionError("welcome.files.actionFailed", written.error);
  recentFiles.addRecentFile({ name: written.file.name, path: written.file.path, category: written.file.category, preservePathless: true });
}

/**
 * Renames a workspace entry (".qel" added when missing); the recent entries
 * naming it and an open project kept in that file follow.
 */
export async function renameLibraryEntry(entry: LibraryEntry, newName: string): Promise<void> {
  const trimmed = newName.trim();
  if (!trimmed) return;
  const name = /\.qel$/i.test(trimmed) ? trimmed : `${trimmed}.qel`;
  if (entry.source !== "workspace") {
    recentFiles.renameRecentFile(entry.id, name);
    return;
  }
  const recentIds = recentIdsOf(entry);
  const renamed = await workspaceStorage().renameFile(entry.id, name);
  if (!renamed.ok) throw new LibraryActionError("welcome.files.actionFailed", renamed.error);
  const onDisk = new Set(recentFiles.listRecentFiles({ includeTrashed: true }).filter((recent) => recent.path && recent.path === entry.path).map((recent) => recent.id));
  // Entries of the file's path on disk follow it to its new path.
  for (const id of recentIds) recentFiles.updateRecentFile(id, onDisk.has(id) ? { name: renamed.file.name, path: renamed.file.path } : { name: renamed.file.name });
  const state = designStore.getState();
  const follow = (fields: Pick<DocumentFields, "fileName" | "filePath" | "fileHandle">) => followRenamedFile(fields, entry, renamed.file);
  designStore.setState({
    ...follow(state),
    // Every other tab holding the file follows it too.
    openDocuments: state.openDocuments.map((doc) => (doc.id === state.activeDocumentId || !doc.saved ? doc : { ...doc, saved: { ...doc.saved, ...follow(doc.saved) } })),
  });
}

/**
 * The file fields of a design after the file it was opened from was renamed:
 * a design kept in the workspace under the entry's id takes the renamed file's
 * handle, one opened from the entry's path takes the new path; any other is
 * left as it is (an empty change).
 */
export function followRenamedFile(
  fields: Pick<DocumentFields, "fileName" | "filePath" | "fileHandle">,
  entry: Pick<LibraryEntry, "id" | "path">,
  renamed: Pick<WorkspaceFile, "id" | "name" | "path" | "folder">,
): Partial<Pick<DocumentFields, "fileName" | "filePath" | "fileHandle">> {
  if (fields.fileHandle instanceof WorkspaceFileHandle && fields.fileHandle.id === entry.id) {
    return { fileName: renamed.name, fileHandle: WorkspaceFileHandle.of(fields.fileHandle.workspace, renamed) };
  }
  if (entry.path && fields.filePath === entry.path) return { fileName: renamed.name, filePath: renamed.path };
  return {};
}
