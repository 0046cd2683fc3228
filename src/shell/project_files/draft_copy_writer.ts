// Draft copies of the active project while it has no file (no path, no
// workspace file, no browser file handle), once it has changed since it was
// made or opened: written under the project's key DRAFT_COPY_DELAY_MS after a
// change, and at once when the page is hidden or unloaded or the window is
// about to close. The recent list names each copy as a draft, so the start
// screen lists it; a save, or the project getting a file, drops both.

import { onAppEvent } from "../../base/events/app_events";
import { logError } from "../../base/log/sanitize";
import { editorEngineFor } from "../../canvas/editor/engine_registry";
import { designStore, type DesignStore } from "../../canvas/editor/store/design_store";
import type { CanvasDocument } from "../../canvas/nodes";
import { draftCopyStore, type DraftCopyStore } from "../../storage/drafts/draft_copies";
import { recentFiles, type RecentFiles } from "../../storage/library/recent_files";
import { HOST_BEFORE_CLOSE_EVENT, type HostBeforeCloseDetail } from "../desktop/host_events";
import { PROJECT_SAVED_EVENT } from "./project_file_events";
import { draftCopyBytes } from "./project_files";

/** How long after a change the copy is written. */
export const DRAFT_COPY_DELAY_MS = 400;
/** How often edits inside an editor (which reach the store only on a page switch) are looked for. */
export const DRAFT_COPY_BEAT_MS = 2000;

export interface DraftCopyWriterOptions {
  store?: DesignStore;
  drafts?: Pick<DraftCopyStore, "saveDraftCopy">;
  recents?: Pick<RecentFiles, "addRecentFile" | "removeRecentFile">;
  keyOf: (documentId: string) => string | null;
  bytesOf?: (store: DesignStore) => Promise<Uint8Array>;
}

export class DraftCopyWriter {
  private readonly store: DesignStore;
  private readonly drafts: Pick<DraftCopyStore, "saveDraftCopy">;
  private readonly recents: Pick<RecentFiles, "addRecentFile" | "removeRecentFile">;
  private readonly bytesOf: (store: DesignStore) => Promise<Uint8Array>;
  /** The documents each project was first seen with, or its last copy was made from. */
  private readonly written = new Map<string, readonly CanvasDocument[]>();
  /** Projects with a copy written by this writer. */
  private readonly copied = new Set<string>();
  private running: Promise<void> = Promise.resolve();

  constructor(private readonly options: DraftCopyWriterOptions) {
    this.store = options.store ?? designStore;
    this.drafts = options.drafts ?? draftCopyStore;
    this.recents = options.recents ?? recentFiles;
    this.bytesOf = options.bytesOf ?? draftCopyBytes;
  }

  /**
   * Remembers what the active project was made or opened with (its page
   * records), which is no draft yet; called on every store change, before
   * any edit can reach it.
   */
  observe(): void {
    const state = this.store.getState();
    const documentId = state.activeDocumentId;
    if (documentId && state.nodes.length > 0 && !this.written.has(documentId)) this.written.set(documentId, state.nodes.map((page) => page.data.editorDoc));
    // A project that got its file drops its copy at once, before its tab can be switched away or closed.
    if (documentId && (state.filePath || state.fileHandle)) this.drop(documentId);
  }

  /** Whether an open project has a file now (the active one's fields, or what another tab saved). */
  private hasFile(documentId: string): boolean {
    const state = this.store.getState();
    const fields = state.activeDocumentId === documentId ? state : state.openDocuments.find((doc) => doc.id === documentId)?.saved;
    return Boolean(fields?.filePath || fields?.fileHandle);
  }

  /** Writes the active project's copy when it has no file and changed since its last copy; writes run one at a time. */
  write(): Promise<void> {
    const next = this.running.then(() => this.writeNow());
    this.running = next.catch((error) => logError("[QEL] Failed to write draft copy:", error));
    return this.running;
  }

  private async writeNow(): Promise<void> {
    const state = this.store.getState();
    const documentId = state.activeDocumentId;
    if (!documentId || state.nodes.length === 0) return;
    if (state.filePath || state.fileHandle) return this.drop(documentId);
    const key = this.options.keyOf(documentId);
    if (!key) return;
    const docs = state.nodes.map((page) => state.editorPageDocumentReader?.(page.id) ?? editorEngineFor(page.id)?.getDocument() ?? page.data.editorDoc);
    this.observe();
    const last = this.written.get(documentId)!;
    if (last.length === docs.length && last.every((doc, index) => doc === docs[index])) return;
    const name = state.fileName || "Untitled.qel";
    const bytes = await this.bytesOf(this.store);
    if (this.hasFile(documentId)) return;
    if (!(await this.drafts.saveDraftCopy(key, bytes, name))) return;
    this.written.set(documentId, docs);
    this.copied.add(documentId);
    this.recents.addRecentFile({ id: key, name, path: null, size: bytes.byteLength, isDraft: true });
    // The project may have got its file while the copy was written.
    if (this.hasFile(documentId)) this.drop(documentId);
  }

  /** A project that has a file now: its copy and draft entry go. */
  private drop(documentId: string): void {
    if (!this.copied.delete(documentId)) return;
    const key = this.options.keyOf(documentId);
    if (key) this.recents.removeRecentFile(key);
  }

  /** After a save: a project that now has a file drops its copy and its draft entry. */
  saved(documentId: string): void {
    const state = this.store.getState();
    if (state.activeDocumentId !== documentId || !(state.filePath || state.fileHandle)) return;
    this.drop(documentId);
  }
}

/** Starts the draft copies of the application's projects. */
export function startDraftCopies(target: Window, keyOf: (documentId: string) => string | null): DraftCopyWriter {
  const writer = new DraftCopyWriter({ keyOf });
  let timer: ReturnType<typeof setTimeout> | null = null;
  const writeNow = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    return writer.write();
  };
  const schedule = () => {
    if (timer === null) timer = setTimeout(writeNow, DRAFT_COPY_DELAY_MS);
  };
  designStore.subscribe(() => {
    writer.observe();
    schedule();
  });
  setInterval(schedule, DRAFT_COPY_BEAT_MS);
  target.document.addEventListener("visibilitychange", () => {
    if (target.document.visibilityState === "hidden") void writeNow();
  });
  target.addEventListener("pagehide", () => void writeNow());
  onAppEvent(HOST_BEFORE_CLOSE_EVENT, (detail) => (detail as Partial<HostBeforeCloseDetail> | undefined)?.waitUntil?.(writeNow()));
  onAppEvent(PROJECT_SAVED_EVENT, () => {
    const documentId = designStore.getState().activeDocumentId;
    if (documentId) writer.saved(documentId);
  });
  return writer;
}
