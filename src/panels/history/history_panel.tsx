import { useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent } from "react";
import type { EditorHistoryView } from "../../canvas/editor/editor_types";
import { editorHandle } from "../../shell/editor_handle";
import { focusedPenHasDraft, onFocusedPenChange } from "../../shell/workspace/stage_pen";
import { useTranslation } from "../../shell/i18n/use_translation";
import { isVersionHistoryEnabled, VERSION_HISTORY_SETTING } from "../../shell/settings/shared_defaults";
import { onSettingChange, watchSetting } from "../../shell/settings/settings_store";
import { versionStore as sessionVersionStore, type VersionRecord, type VersionStore } from "../../storage/versions/version_store";
import { currentPlatformHints, historyRows, undoShortcutHints, type PlatformHints } from "./history_rows";
import { HistorySource } from "./history_source";
import { formatVersionTime } from "./version_time";
import { nameFieldAction, VersionsController, type VersionsAdapter, type VersionsState } from "./versions_controller";
import "./history_panel.css";

export type HistoryPanelTab = "history" | "versions";

export interface HistoryPanelProps {
  /** The focused page's editor engine, or null while no page is open. */
  engine: EditorHistoryView | null;
  /** Saving and restoring versions of the open document; without it there is no "Versions" tab. */
  versions?: VersionsAdapter | null;
  versionStore?: VersionStore;
  platform?: PlatformHints;
  /** The tab shown first; tests and a reopened panel pass it. */
  initialTab?: HistoryPanelTab;
  now?: () => number;
}

function subscribeVersionHistorySetting(listener: () => void): () => void {
  const stopLocal = onSettingChange(VERSION_HISTORY_SETTING, listener);
  const stopScreen = watchSetting(VERSION_HISTORY_SETTING, listener);
  return () => {
    stopLocal();
    stopScreen();
  };
}

function useVersionHistoryEnabled(): boolean {
  return useSyncExternalStore(subscribeVersionHistorySetting, isVersionHistoryEnabled, isVersionHistoryEnabled);
}

export function HistoryPanel({ engine, versions, versionStore, platform, initialTab = "history", now = Date.now }: HistoryPanelProps) {
  const { t } = useTranslation();
  const versionsEnabled = useVersionHistoryEnabled() && Boolean(versions);
  const [tab, setTab] = useState<HistoryPanelTab>(initialTab);
  const shownTab = versionsEnabled ? tab : "history";

  return (
    <section className="history-panel" data-testid="history-panel" aria-label={t("editor.history.title")}>
      {versionsEnabled && (
        <div className="history-panel-tabs" role="tablist">
          {(["history", "versions"] as const).map((name) => (
            <button
              key={name}
              type="button"
              role="tab"
              className="history-panel-tab"
              data-testid={`history-tab-${name}`}
              aria-selected={shownTab === name}
              onClick={() => setTab(name)}
            >
              {t(name === "history" ? "editor.history.title" : "editor.history.versions")}
            </button>
          ))}
        </div>
      )}
      {shownTab === "versions" && versions ? (
        <VersionsTab adapter={versions} store={versionStore ?? sessionVersionStore} now={now} />
      ) : (
        <HistoryTab engine={engine} platform={platform ?? currentPlatformHints()} />
      )}
    </section>
  );
}

function HistoryTab({ engine, platform }: { engine: EditorHistoryView | null; platform: PlatformHints }) {
  const { t } = useTranslation();
  // The buttons undo and redo as the keys and the Edit menu do (a pen draft first).
  const source = useMemo(() => new HistorySource(engine, editorHandle), [engine]);
  const state = useSyncExternalStore(source.subscribe, source.getSnapshot, source.getSnapshot);
  // While a pen draft is open Undo takes back its last anchor and Redo has nothing to do.
  const drafting = useSyncExternalStore(onFocusedPenChange, focusedPenHasDraft, focusedPenHasDraft);
  const rows = historyRows(state.entries, t);
  const hints = undoShortcutHints(platform);

  return (
    <div className="history-tab" data-testid="history-tab">
      <div className="history-actions">
        <button
          type="button"
          className="history-action"
          data-testid="history-undo"
          disabled={!state.canUndo && !drafting}
          title={`${t("editor.history.undo")} (${hints.undo})`}
          onClick={() => void source.undo()}
        >
          <span>{t("editor.history.undo")}</span>
          <kbd className="history-shortcut">{hints.undo}</kbd>
        </button>
        <button
          type="button"
          className="history-action"
          data-testid="history-redo"
          disabled={!state.canRedo || drafting}
          title={`${t("editor.history.redo")} (${hints.redo})`}
          onClick={() => void source.redo()}
        >
          <span>{t("editor.history.redo")}</span>
          <kbd className="history-shortcut">{hints.redo}</kbd>
        </button>
      </div>
      {rows.length === 0 ? (
        <p className="history-empty" data-testid="history-empty">
          {t("editor.history.empty")}
        </p>
      ) : (
        <ol className="history-list" data-testid="history-list">
          {rows.map((row) => (
            <li key={row.id}>
              <button
                type="button"
                className="history-row"
                data-testid="history-row"
                data-index={row.index}
                data-future={row.future || undefined}
                aria-current={row.active ? "step" : undefined}
                onClick={() => void source.jumpTo(row.index)}
              >
                <span className="history-row-index">{row.marker}</span>
                <span className="history-row-label">{row.label}</span>
                <span className="history-row-check" aria-hidden="true">
                  {row.active ? "✓" : ""}
                </span>
              </button>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}

function VersionsTab({ adapter, store, now }: { adapter: VersionsAdapter; store: VersionStore; now: () => number }) {
  // Keyed by the document, so an owner that passes a fresh adapter object on each render
  // does not start the list over; the calls always reach the latest adapter.
  const latest = useRef(adapter);
  useLayoutEffect(() => {
    latest.current = adapter;
  });
  const documentId = adapter.documentId;
  const controller = useMemo(
    () =>
      new VersionsController(
        // eslint-disable-next-line react-hooks/refs -- read only when the user saves or restores, never during render
        { documentId, capture: () => latest.current.capture(), restore: (record) => latest.current.restore(record) },
        store,
      ),
    [documentId, store],
  );
  const state = useSyncExternalStore(controller.subscribe, controller.getSnapshot, controller.getSnapshot);
  useEffect(() => controller.start(), [controller]);
  return (
    <VersionsView
      state={state}
      now={now()}
      onDraftName={(name) => controller.setDraftName(name)}
      onCancelDraft={() => controller.cancelDraft()}
      onSave={() => void controller.saveVersion()}
      onRestore={(record) => void controller.restore(record)}
      onDelete={(id) => void controller.deleteVersion(id)}
    />
  );
}

export interface VersionsViewProps {
  state: VersionsState;
  /** Epoch milliseconds that decide which versions are from today. */
  now: number;
  onDraftName(name: string): void;
  onCancelDraft(): void;
  onSave(): void;
  onRestore(record: VersionRecord): void;
  onDelete(id: string): void;
}

export function VersionsView({ state, now, onDraftName, onCancelDraft, onSave, onRestore, onDelete }: VersionsViewProps) {
  const { t, locale } = useTranslation();

  const onNameKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const action = nameFieldAction(event.key, event.nativeEvent.isComposing);
    if (!action) return;
    event.preventDefault();
    if (action === "save") {
      onSave();
    } else {
      onCancelDraft();
      event.currentTarget.blur();
    }
  };

  return (
    <div className="versions-tab" data-testid="versions-tab">
      <div className="versions-save">
        <input
          type="text"
          className="versions-name"
          data-testid="versions-name"
          placeholder={t("editor.history.versionName")}
          aria-label={t("editor.history.versionName")}
          value={state.draftName}
          onChange={(event) => onDraftName(event.target.value)}
          onKeyDown={onNameKeyDown}
        />
        <button type="button" className="history-action" data-testid="versions-save" disabled={state.saving} onClick={onSave}>
          {t("editor.history.saveVersion")}
        </button>
      </div>
      {state.error && (
        <p className="versions-error" role="alert" data-testid="versions-error">
          {t(state.error)}
        </p>
      )}
      {state.loaded && state.versions.length === 0 ? (
        <p className="history-empty" data-testid="versions-empty">
          {t("editor.history.noVersions")}
        </p>
      ) : (
        <ol className="versions-list" data-testid="versions-list">
          {state.versions.map((record) => (
            <li key={record.id} className="version-row" data-testid="version-row" data-autosave={record.autoSave || undefined}>
              <div className="version-facts">
                <span className="version-name" data-testid="version-name">
                  {record.name}
                </span>
                <span className="version-time" data-testid="version-time">
                  {formatVersionTime(record.createdAt, now, locale)}
                </span>
              </div>
              <button type="button" className="history-action" data-testid="version-restore" onClick={() => onRestore(record)}>
                {t("editor.history.restoreVersion")}
              </button>
              <button
                type="button"
                className="version-delete"
                data-testid="version-delete"
                aria-label={t("editor.history.deleteVersion")}
                title={t("editor.history.deleteVersion")}
                onClick={() => onDelete(record.id)}
              >
                ×
              </button>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}
