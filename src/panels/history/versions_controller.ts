// The "Versions" tab: the document's saved versions, the name being typed for
// the next one, and the save, restore and delete actions. The panel renders
// this state and forwards the user's input here.

import { logError } from "../../base/log/sanitize";
import { onAppEvent } from "../../base/events/app_events";
import {
  VERSION_CREATED_EVENT,
  VERSION_DELETED_EVENT,
  type VersionCapture,
  type VersionRecord,
  type VersionStore,
} from "../../storage/versions/version_store";

/** How the panel reaches the document: what to save and how to bring a version back. */
export interface VersionsAdapter {
  readonly documentId: string;
  capture(): VersionCapture | Promise<VersionCapture>;
  restore(record: VersionRecord): void | Promise<void>;
}

export type VersionsError =
  | "editor.history.saveVersionFailed"
  | "editor.history.restoreVersionFailed"
  | "editor.history.deleteVersionFailed";

export interface VersionsState {
  readonly versions: readonly VersionRecord[];
  readonly loaded: boolean;
  readonly draftName: string;
  readonly saving: boolean;
  /** The message key of the last failure, cleared by the next action. */
  readonly error: VersionsError | null;
}

export type NameFieldAction = "save" | "cancel" | null;

/** Enter saves the named version; Escape drops the name. */
export function nameFieldAction(key: string, composing = false): NameFieldAction {
  if (composing) return null;
  if (key === "Enter") return "save";
  if (key === "Escape") return "cancel";
  return null;
}

function detailField(detail: unknown, field: string): unknown {
  return typeof detail === "object" && detail !== null ? (detail as Record<string, unknown>)[field] : undefined;
}

export class VersionsController {
  private state: VersionsState = { versions: [], loaded: false, draftName: "", saving: false, error: null };
  private readonly listeners = new Set<() => void>();
  private listRequest = 0;

  constructor(
    private readonly adapter: VersionsAdapter,
    private readonly store: VersionStore,
  ) {}

  readonly getSnapshot = (): VersionsState => this.state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Loads the list and follows versions saved or deleted elsewhere; returns the stop function. */
  start(): () => void {
    const stops = [
      onAppEvent(VERSION_CREATED_EVENT, (detail) => {
        if (detailField(detail, "documentId") === this.adapter.documentId) void this.refresh();
      }),
      onAppEvent(VERSION_DELETED_EVENT, (detail) => {
        const id = detailField(detail, "id");
        if (this.state.versions.some((record) => record.id === id)) void this.refresh();
      }),
    ];
    void this.refresh();
    return () => {
      for (const stop of stops) stop();
      // Answers to listings started before are dropped.
      this.listRequest += 1;
    };
  }

  async refresh(): Promise<void> {
    const request = ++this.listRequest;
    const versions = await this.store.listVersions(this.adapter.documentId);
    if (request !== this.listRequest) return;
    this.update({ versions, loaded: true });
  }

  setDraftName(name: string): void {
    this.update({ draftName: name });
  }

  cancelDraft(): void {
    this.update({ draftName: "" });
  }

  /** Saves the current state under the typed name; the name is kept if saving fails. */
  async saveVersion(): Promise<VersionRecord | null> {
    if (this.state.saving) return null;
    this.update({ saving: true, error: null });
    let saved: VersionRecord | null = null;
    try {
      const captured = await this.adapter.capture();
      saved = await this.store.saveVersion({
        documentId: this.adapter.documentId,
        name: this.state.draftName,
        autoSave: false,
        ...captured,
      });
    } catch (error) {
      logError("[QEL] Failed to save version:", error);
    }
    this.update(saved ? { saving: false, draftName: "" } : { saving: false, error: "editor.history.saveVersionFailed" });
    if (saved) await this.refresh();
    return saved;
  }

  async restore(record: VersionRecord): Promise<boolean> {
    this.update({ error: null });
    try {
      await this.adapter.restore(record);
      return true;
    } catch (error) {
      logError("[QEL] Failed to restore version:", error);
      this.update({ error: "editor.history.restoreVersionFailed" });
      return false;
    }
  }

  async deleteVersion(id: string): Promise<boolean> {
    this.update({ error: null });
    const deleted = await this.store.deleteVersion(id);
    if (!deleted) this.update({ error: "editor.history.deleteVersionFailed" });
    await this.refresh();
    return deleted;
  }

  private update(patch: Partial<VersionsState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }
}
