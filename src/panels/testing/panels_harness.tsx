// A page that mounts the panels on their own, for the browser tests: a numeric
// field owned the way a properties panel owns one, and the history panel over
// an in-page history list with real saved versions in the browser's database.

import { useState } from "react";
import { createRoot } from "react-dom/client";
import type { EditorHistoryView, HistoryEntryView } from "../../canvas/editor/editor_types";
import "../../shell/theme.css";
import { initLocale, loadDeferredDictionary } from "../../shell/i18n/i18n";
import { NumericField } from "../controls/numeric_field";
import { HistoryPanel } from "../history/history_panel";
import type { VersionsAdapter } from "../history/versions_controller";

/** Named entries and an index: the part of an editor history the panel reads. */
class PageHistory implements EditorHistoryView {
  private readonly listeners = new Set<() => void>();
  names: string[] = ["editor.history.entry.open"];
  index = 0;

  push(name: string): void {
    this.names = [...this.names.slice(0, this.index + 1), name];
    this.index = this.names.length - 1;
    this.notify();
  }
  canUndo = () => this.index > 0;
  canRedo = () => this.index < this.names.length - 1;
  undo = () => this.jumpToHistory(this.index - 1);
  redo = () => this.jumpToHistory(this.index + 1);
  jumpToHistory = async (index: number) => {
    if (index < 0 || index >= this.names.length) return;
    this.index = index;
    this.notify();
  };
  getHistoryEntries = (): HistoryEntryView[] =>
    this.names.map((name, index) => ({ id: `h_${index}`, name, timestamp: index, active: index === this.index, future: index > this.index }));
  getCurrentHistoryIndex = () => this.index;
  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

interface HarnessLog {
  live: number[];
  commits: number[];
  restored: string[];
}

const history = new PageHistory();
const log: HarnessLog = { live: [], commits: [], restored: [] };
// Where the browser test reads what the owner saw and pushes history entries.
(window as unknown as { __panels: { history: PageHistory; log: HarnessLog } }).__panels = { history, log };

const versions: VersionsAdapter = {
  documentId: "harness-document",
  capture: () => ({ qelFile: JSON.stringify({ entries: history.names.length }), preview: null, layerCount: history.names.length }),
  restore: (record) => {
    log.restored.push(record.name);
  },
};

function FieldOwner() {
  const [value, setValue] = useState(50);
  return (
    <div data-testid="field-owner" data-value={value} style={{ padding: 40, width: 200 }}>
      <NumericField
        testId="field"
        label="W"
        unit="px"
        ariaLabel="Width"
        value={value}
        min={0}
        max={500}
        onChange={(next) => {
          log.live.push(next);
          setValue(next);
        }}
        onCommit={(next) => {
          log.commits.push(next);
          setValue(next);
          history.push("editor.tool.update");
        }}
      />
    </div>
  );
}

// The history labels live in the deferred dictionary: mount once it is in, so the
// rows the tests read never show a key that is still loading.
async function mount(): Promise<void> {
  await initLocale();
  await loadDeferredDictionary();
  const container = document.getElementById("root");
  if (!container) return;
  createRoot(container).render(
    <div style={{ display: "flex", gap: 24 }}>
      <FieldOwner />
      <div style={{ width: 280, height: 480 }}>
        <HistoryPanel engine={history} versions={versions} />
      </div>
    </div>,
  );
}

void mount();
