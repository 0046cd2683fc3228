// The start screen, shown while no design is open: a new design, Open, and
// the project library's tabs (recents, starred, drafts, trash and the
// workspace's folders) with search and sorting.

import { useCallback, useEffect, useRef, useState } from "react";
import { dispatchAppEvent, onAppEvent } from "../../base/events/app_events";
import { isDesktopHost } from "../../base/host/host_bridge";
import { logError } from "../../base/log/sanitize";
import { entryLocation, loadLibraryList, type LibraryEntry, type LibrarySort, type LibraryTab } from "../../storage/library/library_lists";
import { draftCopyStore } from "../../storage/drafts/draft_copies";
import { recentFiles } from "../../storage/library/recent_files";
import type { WorkspaceFolder } from "../../storage/workspace/virtual_workspace";
import { applyFirstRunWorkspace, WORKSPACE_CHANGED_EVENT, workspaceStorage } from "../../storage/workspace/workspace_storage";
import { getSetting, setSetting } from "../settings/settings_store";
import { useTranslation } from "../i18n/use_translation";
import { FILE_OPEN_EVENT, PROJECT_OPENED_EVENT } from "../project_files/project_file_events";
import { LibraryActionError, changeLibraryEntry, duplicateLibraryEntry, emptyLibraryTrash, openLibraryEntry, renameLibraryEntry, toggleLibraryStar } from "../project_files/library_actions";
import { newWorkspaceProject } from "../project_files/project_files";
import { loadCover } from "./cover_loader";
import "./start_screen.css";

const TABS: readonly Exclude<LibraryTab, "folder">[] = ["recents", "starred", "drafts", "trash"];
const SORTS: readonly LibrarySort[] = ["updatedAt", "oldest", "nameAsc", "nameDesc"];

interface StartScreenProps {
  /** Starts a design kept in memory (the desktop window, whose first save asks where). */
  onNewDocument: () => void;
}

/**
 * Starts a new design as the start screen's "New design" does: the desktop
 * window keeps it in memory (`inMemory`; its first save asks where), a
 * browser keeps it in its own workspace under the next free "Design<n>.qel".
 */
export async function startNewDesign(inMemory: () => void): Promise<void> {
  if (isDesktopHost()) return inMemory();
  await newWorkspaceProject();
}

function failureMessage(t: (key: string, values?: Record<string, string>) => string, error: unknown): string {
  if (error instanceof LibraryActionError) return t(error.messageKey, { reason: error.reason });
  return t("welcome.recent.openFailed", { reason: error instanceof Error ? error.message : String(error) });
}

function useLibrary(tab: LibraryTab, folder: string | null, sort: LibrarySort, search: string) {
  const [entries, setEntries] = useState<LibraryEntry[] | null>(null);
  const [folders, setFolders] = useState<WorkspaceFolder[]>([]);
  const rebuild = useRef(0);
  const reload = useCallback(() => {
    // Rebuilds may overlap: only the newest one's result is kept.
    const number = ++rebuild.current;
    const workspace = workspaceStorage();
    void loadLibraryList({ workspace, recents: recentFiles, drafts: draftCopyStore }, tab, { folder, sort, search }).then(
      (list) => number === rebuild.current && setEntries(list),
      (error) => logError("[QEL] The project library could not be listed:", error),
    );
    void workspace.listFolders().then(
      (list) => number === rebuild.current && setFolders(list),
      () => number === rebuild.current && setFolders([]),
    );
  }, [tab, folder, sort, search]);
  useEffect(() => {
    reload();
    const offs = [workspaceStorage().subscribe(reload), onAppEvent(WORKSPACE_CHANGED_EVENT, reload)];
    window.addEventListener("storage", reload);
    return () => {
      offs.forEach((off) => off());
      window.removeEventListener("storage", reload);
    };
  }, [reload]);
  return { entries, folders, reload };
}

/** An entry's cover: its own preview, else the cover kept for its path. */
function EntryCover({ entry }: { entry: LibraryEntry }) {
  const [kept, setKept] = useState<string | null>(null);
  useEffect(() => {
    if (entry.preview || !entry.path) return;
    let live = true;
    void loadCover(entry.path, entry.updatedAt).then((cover) => live && setKept(cover));
    return () => {
      live = false;
    };
  }, [entry.preview, entry.path, entry.updatedAt]);
  const cover = entry.preview ?? kept;
  return <span className="start-screen-cover" aria-hidden="true">{cover ? <img src={cover} alt="" /> : <span className="start-screen-cover-empty" />}</span>;
}

function formatTime(time: number, locale: string): string {
  if (!time) return "";
  return new Intl.DateTimeFormat(locale === "zh" ? "zh-CN" : "en", { dateStyle: "medium", timeStyle: "short" }).format(new Date(time));
}

/** Stores the first-run workspace once, telling the bus and the window. */
function useFirstRunWorkspace(): void {
  useEffect(() => {
    applyFirstRunWorkspace({ get: getSetting, set: setSetting }, isDesktopHost(), Date.now(), (detail) => {
      dispatchAppEvent(WORKSPACE_CHANGED_EVENT, detail);
      window.dispatchEvent(new CustomEvent(WORKSPACE_CHANGED_EVENT, { detail }));
    });
  }, []);
}

export function StartScreen({ onNewDocument }: StartScreenProps) {
  useFirstRunWorkspace();
  const { t, locale } = useTranslation();
  const [tab, setTab] = useState<LibraryTab>("recents");
  const [folder, setFolder] = useState<string | null>(null);
  const [sort, setSort] = useState<LibrarySort>("updatedAt");
  const [search, setSearch] = useState("");
  const [message, setMessage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const { entries, folders, reload } = useLibrary(tab, folder, sort, search);

  const act = async (work: () => Promise<unknown>) => {
    if (busy) return;
    setBusy(true);
    setMessage(null);
    try {
      await work();
    } catch (error) {
      logError("[QEL] A library action failed:", error);
      setMessage(failureMessage(t, error));
    } finally {
      setBusy(false);
      reload();
    }
  };

  const newDesign = () => void act(() => startNewDesign(onNewDocument));

  const open = (entry: LibraryEntry) =>
    act(async () => {
      const result = await openLibraryEntry(entry);
      if ("success" in result) dispatchAppEvent(PROJECT_OPENED_EVENT, { fileName: result.fileName, filePath: result.filePath });
    });

  const chooseTab = (next: LibraryTab, nextFolder: string | null = null) => {
    setTab(next);
    setFolder(nextFolder);
    setMessage(null);
  };

  return (
    <main className="editor-area start-screen" data-testid="start-screen">
      <header className="start-screen-header">
        <div>
          <h1 className="start-screen-title">{t("welcome.title")}</h1>
          <p className="start-screen-subtitle">{t("shell.editor.empty.title")}</p>
        </div>
        <div className="start-screen-actions">
          <button type="button" className="start-screen-primary" data-testid="new-document" onClick={newDesign} disabled={busy}>
            {t("shell.editor.newDocument")}
          </button>
          <button type="button" data-testid="start-open" onClick={() => dispatchAppEvent(FILE_OPEN_EVENT, {})} disabled={busy}>
            {t("welcome.open")}
          </button>
        </div>
      </header>
      <div className="start-screen-body">
        <nav className="start-screen-tabs" role="tablist" aria-label={t("welcome.library")}>
          {TABS.map((name) => (
            <button key={name} type="button" role="tab" aria-selected={tab === name} data-testid={`start-tab-${name}`} onClick={() => chooseTab(name)}>
              {t(`welcome.tabs.${name}`)}
            </button>
          ))}
          {folders.length > 0 && <p className="start-screen-folders-title">{t("welcome.folders.title")}</p>}
          {folders.map((entry) => (
            <button key={entry.id} type="button" role="tab" aria-selected={tab === "folder" && folder === entry.name} data-testid="start-tab-folder" onClick={() => chooseTab("folder", entry.name)}>
              {entry.name}
            </button>
          ))}
        </nav>
        <section className="start-screen-list" aria-live="polite">
          <div className="start-screen-filters">
            <input type="search" value={search} placeholder={t("welcome.search")} aria-label={t("welcome.search")} data-testid="start-search" onChange={(event) => setSearch(event.target.value)} />
            <select value={sort} aria-label={t("welcome.sort.label")} data-testid="start-sort" onChange={(event) => setSort(event.target.value as LibrarySort)}>
              {SORTS.map((name) => (
                <option key={name} value={name}>
                  {t(`welcome.sort.${name}`)}
                </option>
              ))}
            </select>
            {tab === "trash" && (entries?.length ?? 0) > 0 && (
              <button type="button" data-testid="start-empty-trash" onClick={() => void act(emptyLibraryTrash)} disabled={busy}>
                {t("welcome.actions.emptyTrash")}
              </button>
            )}
          </div>
          {message && (
            <p className="start-screen-message" role="alert" data-testid="start-message">
              {message}
            </p>
          )}
          {entries && entries.length === 0 && <p className="start-screen-empty">{t(tab === "folder" ? "welcome.empty.folder" : `welcome.empty.${tab}`)}</p>}
          <ul className="start-screen-entries">
            {entries?.map((entry) => (
              <li key={`${entry.source}:${entry.id}`} className="start-screen-entry" data-testid="start-entry" data-name={entry.name}>
                <button type="button" className="start-screen-entry-open" disabled={busy || entry.trashed} onClick={() => void open(entry)} title={entry.path ?? entry.name}>
                  <EntryCover entry={entry} />
                  <span className="start-screen-entry-name" data-testid="start-entry-name">
                    {entry.name}
                  </span>
                  <span className="start-screen-entry-meta">
                    {t(`welcome.location.${entryLocation(entry)}`)} · {formatTime(entry.updatedAt, locale)}
                  </span>
                </button>
                <span className="start-screen-entry-actions">
                  {entry.trashed ? (
                    <>
                      <button type="button" data-testid="start-entry-restore" onClick={() => void act(() => changeLibraryEntry(entry, "restore"))} disabled={busy}>
                        {t("welcome.actions.restore")}
                      </button>
                      <button type="button" data-testid="start-entry-delete" onClick={() => void act(() => changeLibraryEntry(entry, "delete"))} disabled={busy}>
                        {t("welcome.actions.deletePermanently")}
                      </button>
                    </>
                  ) : (
                    <>
                      <button type="button" aria-pressed={entry.starred} data-testid="start-entry-star" onClick={() => void act(() => toggleLibraryStar(entry))} disabled={busy}>
                        {t(entry.starred ? "welcome.actions.unstar" : "welcome.actions.star")}
                      </button>
                      {entry.source === "workspace" && (
                        <>
                          <button
                            type="button"
                            data-testid="start-entry-rename"
                            onClick={() => {
                              const name = window.prompt(t("welcome.actions.renamePrompt"), entry.name);
                              if (name !== null) void act(() => renameLibraryEntry(entry, name));
                            }}
                            disabled={busy}
                          >
                            {t("welcome.actions.rename")}
                          </button>
                          <button type="button" data-testid="start-entry-duplicate" onClick={() => void act(() => duplicateLibraryEntry(entry))} disabled={busy}>
                            {t("welcome.actions.duplicate")}
                          </button>
                        </>
                      )}
                      <button type="button" data-testid="start-entry-trash" onClick={() => void act(() => changeLibraryEntry(entry, "trash"))} disabled={busy}>
                        {t("welcome.actions.trash")}
                      </button>
                    </>
                  )}
                </span>
              </li>
            ))}
          </ul>
        </section>
      </div>
    </main>
  );
}
