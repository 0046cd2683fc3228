import { renderToStaticMarkup } from "react-dom/server";
import { afterAll, afterEach, describe, expect, it, vi } from "vitest";
import type { EditorHistoryView, HistoryEntryView } from "../../canvas/editor/editor_types";
import { setLocale } from "../../shell/i18n/i18n";
import { VERSION_HISTORY_SETTING } from "../../shell/settings/shared_defaults";
import { setSetting } from "../../shell/settings/settings_store";
import type { VersionRecord } from "../../storage/versions/version_store";
import { HistoryPanel, VersionsView } from "./history_panel";
import { HistorySource } from "./history_source";
import type { VersionsAdapter, VersionsState } from "./versions_controller";

/** An in-memory history with the engine's list semantics: an index into named entries. */
class ListHistory implements EditorHistoryView {
  private readonly listeners = new Set<() => void>();
  constructor(
    private names: string[],
    private index = names.length - 1,
  ) {}

  push(name: string): void {
    this.names = [...this.names.slice(0, this.index + 1), name];
    this.index = this.names.length - 1;
    this.notify();
  }
  canUndo = () => this.index > 0;
  canRedo = () => this.index < this.names.length - 1;
  undo = async () => this.jumpToHistory(this.index - 1);
  redo = async () => this.jumpToHistory(this.index + 1);
  jumpToHistory = async (index: number) => {
    if (index < 0 || index >= this.names.length || index === this.index) return;
    this.index = index;
    this.notify();
  };
  getHistoryEntries = (): HistoryEntryView[] =>
    this.names.map((name, index) => ({
      id: `h_${index}`,
      name,
      timestamp: index,
      active: index === this.index,
      future: index > this.index,
    }));
  getCurrentHistoryIndex = () => this.index;
  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  private notify(): void {
    for (const listener of this.listeners) listener();
  }
}

const versions: VersionsAdapter = {
  documentId: "doc-a",
  capture: () => ({ qelFile: "{}", preview: null, layerCount: 0 }),
  restore: () => undefined,
};

const LINUX = { platform: "Linux x86_64" };
const MAC = { platform: "MacIntel" };

function rowsOf(markup: string): string[][] {
  return [...markup.matchAll(/<button[^>]*data-testid="history-row"([^>]*)>(.*?)<\/button>/g)].map((match) => {
    const cells = [...match[2]!.matchAll(/<span[^>]*>(.*?)<\/span>/g)].map((cell) => cell[1]!);
    const flags = [/aria-current="step"/.test(match[0]) ? "active" : "", /data-future="true"/.test(match[0]) ? "future" : ""];
    return [...cells, ...flags.filter(Boolean)];
  });
}

afterEach(() => setSetting(VERSION_HISTORY_SETTING, null));
afterAll(() => setLocale("en"));

describe("the history panel", () => {
  it("lists the entries newest first, starring the first, checking the active one and marking the future", async () => {
    await setLocale("en");
    const history = new ListHistory(["editor.history.entry.open", "editor.history.entry.shape", "AI: align the cards", "editor.history.entry.delete"], 1);
    const markup = renderToStaticMarkup(<HistoryPanel engine={history} platform={LINUX} />);
    expect(rowsOf(markup)).toEqual([
      ["3", "Delete", "", "future"],
      ["2", "AI: align the cards", "", "future"],
      ["1", "Shape", "✓", "active"],
      ["★", "Open", ""],
    ]);
  });

  it("follows the engine: after an undo the active row moves and the undone one is dimmed", async () => {
    await setLocale("en");
    const history = new ListHistory(["editor.history.entry.open", "editor.history.entry.crop"]);
    const source = new HistorySource(history);
    const notified: number[] = [];
    source.subscribe(() => notified.push(source.getSnapshot().currentIndex));
    await source.undo();
    expect(notified).toEqual([0]);
    expect(source.getSnapshot()).toMatchObject({ currentIndex: 0, canUndo: false, canRedo: true });
    expect(source.getSnapshot().entries.map((entry) => entry.future)).toEqual([false, true]);
    history.push("editor.history.entry.text");
    expect(source.getSnapshot().entries.map((entry) => entry.name)).toEqual(["editor.history.entry.open", "editor.history.entry.text"]);
  });

  it("undoes and redoes through the shell's steps when they are published (an open pen draft takes them), else through the engine", async () => {
    // The shell's steps as the workspace publishes them: a draft of anchors is taken back first, redo does nothing while it lasts.
    const history = new ListHistory(["editor.history.entry.open", "editor.history.entry.crop", "editor.history.entry.text"]);
    const draft = [1, 2, 3];
    const steps = {
      undo: () => void (draft.length > 0 ? draft.pop() : history.undo()),
      redo: () => void (draft.length > 0 || history.redo()),
    };
    let published: typeof steps | null = steps;
    const source = new HistorySource(history, () => published);
    await source.undo();
    await source.redo();
    await source.undo();
    expect([draft, history.getCurrentHistoryIndex()]).toEqual([[1], 2]);
    await source.undo();
    await source.undo();
    expect([draft, history.getCurrentHistoryIndex()]).toEqual([[], 1]);
    published = null;
    await source.undo();
    await source.redo();
    await source.redo();
    expect(history.getCurrentHistoryIndex()).toBe(2);
  });

  it("logs a failed undo, redo or jump instead of leaving it unhandled", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const history = new ListHistory(["editor.history.entry.open", "editor.history.entry.crop"]);
    const refuse = () => Promise.reject(new Error("the mask flush failed"));
    Object.assign(history, { undo: refuse, redo: refuse, jumpToHistory: refuse });
    const source = new HistorySource(history);
    await expect(source.undo()).resolves.toBeUndefined();
    await expect(source.redo()).resolves.toBeUndefined();
    await expect(source.jumpTo(0)).resolves.toBeUndefined();
    expect(errors.mock.calls.map((call) => call[0])).toEqual([
      "[QEL] History undo failed:",
      "[QEL] History redo failed:",
      "[QEL] History jump failed:",
    ]);
    errors.mockRestore();
  });

  it("keeps the same state object between notifications, as React requires", () => {
    const source = new HistorySource(new ListHistory(["editor.history.entry.open"]));
    expect(source.getSnapshot()).toBe(source.getSnapshot());
  });

  it.each([
    ["en", "No history yet"],
    ["zh", "暂无历史记录"],
  ])("says when there is no history (%s), and with no engine both buttons are off", async (locale, text) => {
    await setLocale(locale);
    const markup = renderToStaticMarkup(<HistoryPanel engine={null} platform={LINUX} />);
    expect(markup).toContain(`data-testid="history-empty">${text}<`);
    expect(markup).toMatch(/<button[^>]*data-testid="history-undo"[^>]*disabled=""/);
    expect(markup).toMatch(/<button[^>]*data-testid="history-redo"[^>]*disabled=""/);
  });

  it.each([
    ["Linux", LINUX, "Ctrl+Z", "Ctrl+Shift+Z"],
    ["macOS", MAC, "⌘Z", "⇧⌘Z"],
  ])("shows the undo and redo shortcuts of %s", async (_system, platform, undo, redo) => {
    await setLocale("en");
    const markup = renderToStaticMarkup(<HistoryPanel engine={new ListHistory(["editor.history.entry.open", "x"], 1)} platform={platform} />);
    expect(markup).toContain(`<span>Undo</span><kbd class="history-shortcut">${undo}</kbd>`);
    expect(markup).toContain(`<span>Redo</span><kbd class="history-shortcut">${redo}</kbd>`);
    expect(markup).not.toMatch(/data-testid="history-undo"[^>]*disabled/);
    expect(markup).toMatch(/<button[^>]*data-testid="history-redo"[^>]*disabled=""/);
  });

  it.each<[string, unknown, boolean]>([
    ["true", true, true],
    ["the text \"true\"", "true", false],
    ["1", 1, false],
    ["false", false, false],
    ["not set", null, false],
  ])("offers the Versions tab only when the setting is exactly true (%s)", async (_case, value, shown) => {
    await setLocale("en");
    setSetting(VERSION_HISTORY_SETTING, value);
    const markup = renderToStaticMarkup(<HistoryPanel engine={null} versions={versions} platform={LINUX} initialTab="versions" />);
    expect(markup.includes('data-testid="history-tab-versions"')).toBe(shown);
    expect(markup.includes('data-testid="versions-tab"')).toBe(shown);
    expect(markup.includes('data-testid="history-tab"')).toBe(!shown);
  });

  it("has no Versions tab for a page without a document to save", () => {
    setSetting(VERSION_HISTORY_SETTING, true);
    const markup = renderToStaticMarkup(<HistoryPanel engine={null} platform={LINUX} initialTab="versions" />);
    expect(markup).not.toContain("history-tab-versions");
    expect(markup).toContain('data-testid="history-tab"');
  });
});

describe("the versions list", () => {
  const now = new Date(2026, 2, 14, 18, 0).getTime();
  const record = (name: string, createdAt: Date, autoSave = false): VersionRecord => ({
    id: `ver-${createdAt.getTime()}-abcdef`,
    documentId: "doc-a",
    name,
    createdAt: createdAt.getTime(),
    qelFile: "{}",
    preview: null,
    layerCount: 2,
    autoSave,
  });
  const state = (patch: Partial<VersionsState>): VersionsState => ({ versions: [], loaded: true, draftName: "", saving: false, error: null, ...patch });
  const ignore = () => undefined;
  const handlers = { onDraftName: ignore, onCancelDraft: ignore, onSave: ignore, onRestore: ignore, onDelete: ignore };

  it("shows each version's name and time, with Restore and delete", async () => {
    await setLocale("en");
    const markup = renderToStaticMarkup(
      <VersionsView
        {...handlers}
        now={now}
        state={state({ versions: [record("Autosave", new Date(2026, 2, 14, 9, 7), true), record("Pitch", new Date(2026, 1, 3, 15, 30))] })}
      />,
    );
    const names = [...markup.matchAll(/data-testid="version-name">([^<]*)</g)].map((match) => match[1]);
    const times = [...markup.matchAll(/data-testid="version-time">([^<]*)</g)].map((match) => match[1]);
    expect(names).toEqual(["Autosave", "Pitch"]);
    expect(times).toEqual(["09:07", "Feb 3, 15:30"]);
    expect(markup.match(/data-testid="version-restore">Restore</g)).toHaveLength(2);
    expect(markup.match(/data-testid="version-delete" aria-label="Delete version"/g)).toHaveLength(2);
    expect(markup).toContain('placeholder="Name current version…"');
    expect(markup).toMatch(/data-testid="versions-save">Save version</);
  });

  it.each([
    ["en", "No saved versions yet", "Could not save the version. Try again."],
    ["zh", "暂无已保存的版本", "无法保存版本，请重试。"],
  ])("in %s, says when there are none and shows a failure", async (locale, empty, failure) => {
    await setLocale(locale);
    const markup = renderToStaticMarkup(<VersionsView {...handlers} now={now} state={state({ error: "editor.history.saveVersionFailed" })} />);
    expect(markup).toContain(`data-testid="versions-empty">${empty}<`);
    expect(markup).toContain(`data-testid="versions-error">${failure}<`);
  });

  it("turns the save button off while a save is running", () => {
    const markup = renderToStaticMarkup(<VersionsView {...handlers} now={now} state={state({ saving: true })} />);
    expect(markup).toMatch(/<button[^>]*data-testid="versions-save"[^>]*disabled=""/);
  });
});
