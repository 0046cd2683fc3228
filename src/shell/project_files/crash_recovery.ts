// Crash recovery: every open project gets a stable key when it is first seen,
// and once it has changed, all its pages are autosaved as crash drafts under
// that key (a page only when its stored text changed). At start-up each
// crashed project comes back whole, as a tab of its own, still dirty. Its
// drafts are deleted once it is saved or its tab is closed.

import { onAppEvent } from "../../base/events/app_events";
import { logWarning } from "../../base/log/sanitize";
import { serialiseDocument, deserialiseDocument } from "../../canvas/document_io";
import { editorEngineFor } from "../../canvas/editor/engine_registry";
import { designStore, type DesignStore } from "../../canvas/editor/store/design_store";
import type { CanvasDocument } from "../../canvas/nodes";
import { dozazeDocument } from "../../canvas/nodes";
import { pageRecord, type PageRecord, type Rect } from "../../canvas/pages";
import { crashDraftId, crashDraftStore, crashedProjects, type CrashDraft, type CrashDraftStore } from "../../storage/drafts/crash_drafts";
import { HOST_BEFORE_CLOSE_EVENT, type HostBeforeCloseDetail } from "../desktop/host_events";
import { AUTOSAVE_DRAFTS_SETTING } from "../settings/shared_defaults";
import { getSetting, onSettingChange } from "../settings/settings_store";
import { PROJECT_SAVED_EVENT } from "./project_file_events";

/** How long after a change the drafts are written. */
export const EDITOR_AUTOSAVE_DELAY_MS = 600;

interface TrackedProject {
  key: string;
  /** The documents the project had when first seen (or last saved): unchanged pages are no reason to write. */
  baseline: Map<string, CanvasDocument>;
  /** The text last written per page, and the document it was made from. */
  persisted: Map<string, { text: string; doc: CanvasDocument }>;
  changed: boolean;
}

interface OpenProject {
  documentId: string;
  pages: readonly PageRecord[];
  live: (page: PageRecord) => CanvasDocument;
  isDirty: boolean;
  fileName: string;
  filePath: string | null;
  layouts: Readonly<Record<string, Rect>>;
}

function openProjects(store: DesignStore): OpenProject[] {
  const state = store.getState();
  const out: OpenProject[] = [];
  for (const tab of state.openDocuments) {
    if (tab.id === state.activeDocumentId) {
      out.push({
        documentId: tab.id,
        pages: state.nodes,
        live: (page) => state.editorPageDocumentReader?.(page.id) ?? editorEngineFor(page.id)?.getDocument() ?? page.data.editorDoc,
        isDirty: state.isDirty,
        fileName: state.fileName,
        filePath: state.filePath,
        layouts: state.editorArtboardLayouts,
      });
    } else if (tab.saved) {
      const saved = tab.saved;
      out.push({ documentId: tab.id, pages: saved.nodes, live: (page) => page.data.editorDoc, isDirty: saved.isDirty, fileName: saved.fileName, filePath: saved.filePath, layouts: saved.editorArtboardLayouts });
    }
  }
  return out;
}

export interface CrashRecoveryOptions {
  store?: DesignStore;
  drafts?: CrashDraftStore;
  enabled?: () => boolean;
  now?: () => number;
  newKey?: () => string;
}

export class CrashRecovery {
  private readonly store: DesignStore;
  private readonly drafts: CrashDraftStore;
  private readonly enabled: () => boolean;
  private readonly now: () => number;
  private readonly newKey: () => string;
  private readonly projects = new Map<string, TrackedProject>();
  private running: Promise<void> = Promise.resolve();

  constructor(options: CrashRecoveryOptions = {}) {
    this.store = options.store ?? designStore;
    this.drafts = options.drafts ?? crashDraftStore;
    this.enabled = options.enabled ?? (() => true);
    this.now = options.now ?? Date.now;
    this.newKey = options.newKey ?? (() => globalThis.crypto.randomUUID());
  }

  /** The stable key of an open document (made the first time it is asked for). */
  keyOf(documentId: string): string {
    return this.track(documentId, () => []).key;
  }

  /** Gives an open document the key of the project it continues (a draft copy opened again). */
  adoptKey(documentId: string, key: string): void {
    this.track(documentId, () => []).key = key;
  }

  private track(documentId: string, docs: () => [string, CanvasDocument][]): TrackedProject {
    let tracked = this.projects.get(documentId);
    if (!tracked) {
      tracked = { key: this.newKey(), baseline: new Map(docs()), persisted: new Map(), changed: false };
      this.projects.set(documentId, tracked);
    }
    return tracked;
  }

  /**
   * Starts tracking the active project as soon as it has pages, so that its
   * baseline is what it was made or opened with (called on every store change).
   */
  observe(): void {
    const state = this.store.getState();
    const documentId = state.activeDocumentId;
    if (documentId === null || state.nodes.length === 0 || this.projects.has(documentId)) return;
    this.track(documentId, () => state.nodes.map((page) => [page.id, page.data.editorDoc]));
  }

  /** Writes what changed since the last flush; flushes run one after another. */
  flush(): Promise<void> {
    const next = this.running.then(() => this.flushNow());
    this.running = next.catch(() => {});
    return next;
  }

  private async flushNow(): Promise<void> {
    const open = openProjects(this.store);
    const openIds = new Set(open.map((p) => p.documentId));
    // A closed tab was discarded (a saved one has no drafts left): its drafts go with it.
    for (const [documentId, tracked] of [...this.projects]) {
      if (openIds.has(documentId)) continue;
      this.projects.delete(documentId);
      await this.drafts.deleteProject(tracked.key);
    }
    if (!this.enabled()) return;
    const writes: { tracked: TrackedProject; draft: CrashDraft; doc: CanvasDocument }[] = [];
    const removals: { tracked: TrackedProject; pageIds: string[] }[] = [];
    const savedAt = this.now();
    for (const project of open) {
      const docs = project.pages.map((page) => [page.id, project.live(page)] as [string, CanvasDocument]);
      // The stored page records are what the project was opened or made with: a live document that differs is an edit.
      const tracked = this.track(project.documentId, () => project.pages.map((page) => [page.id, page.data.editorDoc]));
      if (!tracked.changed) tracked.changed = project.isDirty || docs.length !== tracked.baseline.size || docs.some(([id, doc]) => tracked.baseline.get(id) !== doc);
      if (!tracked.changed) continue;
      project.pages.forEach((page, pageIndex) => {
        const doc = docs[pageIndex]![1];
        const last = tracked.persisted.get(page.id);
        if (last?.doc === doc) return;
        let stored: Record<string, unknown>;
        try {
          stored = serialiseDocument(doc, { warn: () => {} });
        } catch {
          return;
        }
        const text = JSON.stringify(stored);
        if (last?.text === text) return;
        writes.push({
          tracked,
          doc,
          draft: {
            id: crashDraftId(tracked.key, page.id),
            projectKey: tracked.key,
            pageId: page.id,
            pageIndex,
            pageLabel: page.data.label,
            savedAt,
            fileName: project.fileName,
            filePath: project.filePath,
            document: stored,
            layout: project.layouts[page.id] ?? null,
          },
        });
      });
      const gone = [...tracked.persisted.keys()].filter((id) => !project.pages.some((page) => page.id === id));
      if (gone.length > 0) removals.push({ tracked, pageIds: gone });
    }
    if (writes.length > 0) await this.drafts.save(writes.map((w) => w.draft));
    for (const { tracked, draft, doc } of writes) tracked.persisted.set(draft.pageId, { text: JSON.stringify(draft.document), doc });
    for (const { tracked, pageIds } of removals) {
      await this.drafts.deleteProject(tracked.key, pageIds);
      for (const id of pageIds) tracked.persisted.delete(id);
    }
  }

  /** After a save: the project's drafts are deleted and its current pages become the baseline. */
  async projectSaved(documentId: string): Promise<void> {
    await this.running;
    const tracked = this.projects.get(documentId);
    const project = openProjects(this.store).find((p) => p.documentId === documentId);
    if (!tracked || !project) return;
    tracked.baseline = new Map(project.pages.map((page) => [page.id, project.live(page)]));
    tracked.persisted.clear();
    tracked.changed = false;
    await this.drafts.deleteProject(tracked.key);
  }

  /** Brings every crashed project back as a tab of its own, marked dirty, under its old key. Returns how many. */
  async restore(): Promise<number> {
    const projects = crashedProjects(await this.drafts.list());
    for (const crashed of projects) {
      const nodes = crashed.pages.map((draft) => pageRecord(draft.pageId, draft.pageLabel, deserialiseDocument(draft.document, { warn: () => {} }) ?? dozazeDocument(1200, 800)));
      const layouts: Record<string, Rect> = {};
      for (const draft of crashed.pages) if (draft.layout) layouts[draft.pageId] = draft.layout;
      const newest = crashed.pages.reduce((a, b) => (b.savedAt > a.savedAt ? b : a));
      const state = this.store.getState();
      const documentId = state.beginDocument();
      try {
        this.store.getState().loadQelProject({ nodes, editorArtboardLayouts: layouts, fileName: newest.fileName || "Untitled.qel", filePath: newest.filePath });
      } catch (error) {
        logWarning("[QEL] A crashed project could not be restored:", error);
        continue;
      }
      this.store.getState().setDirty(true);
      const loaded = this.store.getState().nodes;
      this.projects.set(documentId, {
        key: crashed.projectKey,
        baseline: new Map(loaded.map((page) => [page.id, page.data.editorDoc])),
        persisted: new Map(loaded.map((page, i) => [page.id, { text: JSON.stringify(crashed.pages[i]!.document), doc: page.data.editorDoc }])),
        changed: true,
      });
    }
    return projects.length;
  }
}

let runningRecovery: CrashRecovery | null = null;

/** The running recovery's key of an open document, or null before it started. */
export function projectKeyOf(documentId: string): string | null {
  return runningRecovery?.keyOf(documentId) ?? null;
}

/** Lets an open document continue under an earlier project's key. */
export function adoptProjectKey(documentId: string, key: string): void {
  runningRecovery?.adoptKey(documentId, key);
}

/**
 * Starts crash recovery for the application: restores crashed projects, then
 * autosaves every EDITOR_AUTOSAVE_DELAY_MS while the setting allows, and at
 * once when the page is hidden, unloaded or the host is about to close it.
 */
export async function startCrashRecovery(target: Window = window): Promise<CrashRecovery> {
  const enabled = () => getSetting(AUTOSAVE_DRAFTS_SETTING) !== false;
  const recovery = new CrashRecovery({ enabled });
  runningRecovery = recovery;
  const flush = () => recovery.flush().catch((error) => logWarning("[QEL] Crash draft autosave failed:", error));
  let timer: ReturnType<typeof setTimeout> | null = null;
  const schedule = () => {
    if (timer !== null) return;
    timer = setTimeout(() => {
      timer = null;
      void flush();
    }, EDITOR_AUTOSAVE_DELAY_MS);
  };
  designStore.subscribe(() => {
    recovery.observe();
    schedule();
  });
  // Edits inside an editor do not touch the store until a page switch; a steady beat picks them up.
  setInterval(schedule, EDITOR_AUTOSAVE_DELAY_MS);
  onSettingChange(AUTOSAVE_DRAFTS_SETTING, schedule);
  target.document.addEventListener("visibilitychange", () => {
    if (target.document.visibilityState === "hidden") void flush();
  });
  target.addEventListener("pagehide", () => void flush());
  onAppEvent(HOST_BEFORE_CLOSE_EVENT, (detail) => {
    const done = flush();
    (detail as Partial<HostBeforeCloseDetail> | undefined)?.waitUntil?.(done);
  });
  onAppEvent(PROJECT_SAVED_EVENT, () => {
    const documentId = designStore.getState().activeDocumentId;
    if (documentId) void recovery.projectSaved(documentId);
  });
  // Projects made while the drafts are read are already watched. Embedded in another page, this page is not the application and restores nothing.
  if (target.top === target) await recovery.restore();
  return recovery;
}
