import { useEffect, useMemo, useRef, useState } from "react";
import { onAppEvent } from "../../base/events/app_events";
import { logError } from "../../base/log/sanitize";
import { editorCommands, executeEditorCommandWhenReady } from "../../canvas/editor/command_table/command_table";
import { getSetting, setSetting } from "../../shell/settings/settings_store";
import { useTranslation } from "../../shell/i18n/use_translation";
import type { StageController } from "../../shell/workspace/stage_controller";
import { OPEN_COMMAND_PALETTE_EVENT } from "../../shell/workspace/workspace_input";
import { paletteActions, keymapShortcut } from "./palette_actions";
import { actionEntries, commandEntries } from "./palette_entries";
import { movedHighlight, paletteRows, ROW_HEIGHT, scrollToShow, visibleRowRange } from "./palette_rows";
import { indexEntries, paletteSections, readRecent, sortedByLabel, withRecent, type PaletteEntry } from "./palette_search";
import "./command_palette.css";

// The command palette: type to find an editor command or a page action, run
// it with Enter or a click. Opens on the palette key with an empty query.

export const RECENT_SETTING = "qel.commandPalette.recent";
const LIST_HEIGHT = 360;
const QUIET_FAILURES = new Set(["NO_SELECTION", "EDITOR_NOT_OPEN"]);

function runEntry(entry: PaletteEntry, stage: StageController | null): void {
  if (entry.kind === "action") {
    entry.run?.();
    return;
  }
  void executeEditorCommandWhenReady(stage?.engine ?? null, entry.sourceId).then((result) => {
    if (!result.ok && !QUIET_FAILURES.has(result.code)) logError("[command-palette] command failed", result.message);
  });
}

export function CommandPalette({ stage }: { stage: StageController | null }) {
  const [open, setOpen] = useState(false);
  useEffect(() => onAppEvent(OPEN_COMMAND_PALETTE_EVENT, () => setOpen(true)), []);
  if (!open) return null;
  return <PaletteDialog stage={stage} onClose={() => setOpen(false)} />;
}

function PaletteDialog({ stage, onClose }: { stage: StageController | null; onClose: () => void }) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const [highlight, setHighlight] = useState(0);
  const [scrollTop, setScrollTop] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  // Entries are made once per opening: the page's actions and labels do not change while it is open.
  const index = useMemo(() => {
    const commands = commandEntries(editorCommands(), t, keymapShortcut);
    const actions = actionEntries(paletteActions(stage), t, keymapShortcut);
    return indexEntries([...sortedByLabel(commands), ...sortedByLabel(actions)]);
  }, [stage, t]);
  const recent = useMemo(() => readRecent(getSetting(RECENT_SETTING)), []);
  const sections = useMemo(() => paletteSections(index, query, recent), [index, query, recent]);
  const rows = useMemo(() => paletteRows(sections), [sections]);
  const entries = useMemo(() => rows.flatMap((row) => (row.kind === "entry" ? [row.entry] : [])), [rows]);

  useEffect(() => input.current?.focus(), []);

  const showRow = (position: number) => {
    const rowIndex = rows.findIndex((row) => row.kind === "entry" && row.position === position);
    const next = scrollToShow(rowIndex, list.current?.scrollTop ?? 0, LIST_HEIGHT);
    if (list.current && next !== list.current.scrollTop) list.current.scrollTop = next;
  };

  const run = (entry: PaletteEntry | undefined) => {
    if (!entry) return;
    setSetting(RECENT_SETTING, withRecent(readRecent(getSetting(RECENT_SETTING)), entry.id));
    // Closed first, so that an action opening another surface is not held back by this one.
    onClose();
    runEntry(entry, stage);
  };

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      onClose();
      return;
    }
    if (event.key === "Enter") {
      event.preventDefault();
      run(entries[highlight]);
      return;
    }
    const next = movedHighlight(event.key, highlight, entries.length);
    if (next === null) return;
    event.preventDefault();
    setHighlight(next);
    showRow(next);
  };

  const { start, end } = visibleRowRange(rows.length, scrollTop, LIST_HEIGHT);
  return (
    <div className="command-palette-backdrop" onPointerDown={onClose}>
      <div className="command-palette" role="dialog" aria-modal="true" aria-label={t("editor.palette.title")} data-testid="command-palette" onPointerDown={(e) => e.stopPropagation()} onKeyDown={onKeyDown}>
        <input
          ref={input}
          className="command-palette-query"
          data-testid="command-palette-query"
          placeholder={t("editor.palette.placeholder")}
          value={query}
          aria-controls="command-palette-list"
          aria-activedescendant={entries[highlight] ? `palette-${entries[highlight].id}` : undefined}
          onChange={(e) => {
            setQuery(e.target.value);
            setHighlight(0);
            setScrollTop(0);
            if (list.current) list.current.scrollTop = 0;
          }}
        />
        {entries.length === 0 ? (
          <div className="command-palette-empty" data-testid="command-palette-empty">
            {t("editor.palette.empty")}
          </div>
        ) : (
          <div id="command-palette-list" ref={list} className="command-palette-list" role="listbox" style={{ maxHeight: LIST_HEIGHT }} onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}>
            <div style={{ height: rows.length * ROW_HEIGHT, position: "relative" }}>
              {rows.slice(start, end).map((row, i) => {
                const top = (start + i) * ROW_HEIGHT;
                if (row.kind === "heading")
                  return (
                    <div key={`h-${row.section}`} className="command-palette-heading" style={{ top, height: ROW_HEIGHT }}>
                      {t(`editor.palette.section.${row.section}`)}
                    </div>
                  );
                const selected = row.position === highlight;
                return (
                  <div
                    key={row.entry.id}
                    id={`palette-${row.entry.id}`}
                    role="option"
                    aria-selected={selected}
                    data-entry-id={row.entry.id}
                    className="command-palette-entry"
                    style={{ top, height: ROW_HEIGHT }}
                    onPointerMove={() => row.position !== highlight && setHighlight(row.position)}
                    onClick={() => run(row.entry)}
                  >
                    <span className="command-palette-label">{row.entry.label}</span>
                    {row.entry.shortcut ? <kbd>{row.entry.shortcut}</kbd> : null}
                  </div>
                );
              })}
            </div>
          </div>
        )}
        <footer className="command-palette-footer">
          <span>{t("editor.palette.footer.navigate")}</span>
          <span>{t("editor.palette.footer.run")}</span>
          <span>{t("editor.palette.footer.close")}</span>
        </footer>
      </div>
    </div>
  );
}
