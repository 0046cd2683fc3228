import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { onAppEvent } from "../../base/events/app_events";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { useTranslation } from "../../shell/i18n/use_translation";
import type { StageController } from "../../shell/workspace/stage_controller";
import { OPEN_FIND_REPLACE_EVENT } from "../../shell/workspace/workspace_input";
import { clampedCurrent, findMatches, REPLACE_TEXT_LABEL, replaceAll, replaceOne, steppedCurrent } from "./find_model";
import "./find_replace.css";

// The find and replace bar over the stage. It searches the focused page's
// text layers as the query is typed, selects the current match's layer, and
// replaces as one history entry.

const NO_ENGINE = () => () => {};

function useDocument(engine: EditorEngine | null) {
  return useSyncExternalStore(engine ? (listener) => engine.subscribe(listener) : NO_ENGINE, () => engine?.getDocument() ?? null);
}

export function FindReplacePanel({ stage }: { stage: StageController | null }) {
  const [open, setOpen] = useState(false);
  const [focusRequest, setFocusRequest] = useState(0);
  useEffect(
    () =>
      onAppEvent(OPEN_FIND_REPLACE_EVENT, () => {
        setOpen(true);
        setFocusRequest((n) => n + 1);
      }),
    [],
  );
  if (!open || !stage) return null;
  return <FindReplaceBar engine={stage.engine} focusRequest={focusRequest} onClose={() => setOpen(false)} />;
}

function FindReplaceBar({ engine, focusRequest, onClose }: { engine: EditorEngine; focusRequest: number; onClose: () => void }) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const [replacement, setReplacement] = useState("");
  const [matchCase, setMatchCase] = useState(false);
  const [wholeWord, setWholeWord] = useState(false);
  const [current, setCurrent] = useState(0);
  const queryField = useRef<HTMLInputElement>(null);
  const doc = useDocument(engine);
  const matches = useMemo(() => (doc ? findMatches(doc, query, { matchCase, wholeWord }) : []), [doc, query, matchCase, wholeWord]);
  const shown = clampedCurrent(current, matches.length);
  const match = shown >= 0 ? matches[shown]! : null;

  useEffect(() => {
    queryField.current?.focus();
    queryField.current?.select();
  }, [focusRequest]);

  // The current match's layer is selected whenever the current match changes.
  const selectedFor = useRef<string | null>(null);
  useEffect(() => {
    const key = match ? `${match.nodeId}:${match.start}:${shown}` : null;
    if (!match || key === selectedFor.current) return;
    selectedFor.current = key;
    engine.selectExactly([match.nodeId]);
  }, [engine, match, shown]);

  const resetTo = (update: () => void) => {
    update();
    setCurrent(0);
  };
  const step = (by: 1 | -1) => setCurrent(steppedCurrent(shown, matches.length, by));
  const land = (next: ReturnType<typeof replaceAll>) => {
    if (next) engine.setDoc(next, { name: REPLACE_TEXT_LABEL });
  };

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      onClose();
    } else if (event.key === "Enter" && (event.target as HTMLElement).tagName === "INPUT" && (event.target as HTMLInputElement).type === "text") {
      event.preventDefault();
      step(event.shiftKey ? -1 : 1);
    } else if ((event.ctrlKey || event.metaKey) && !event.altKey && (event.code === "KeyG" || event.key.toLowerCase() === "g")) {
      event.preventDefault();
      step(event.shiftKey ? -1 : 1);
    }
  };

  return (
    <div className="find-replace" role="dialog" aria-label={t("editor.find.title")} data-testid="find-replace" onKeyDown={onKeyDown}>
      <div className="find-replace-row">
        <input
          ref={queryField}
          type="text"
          data-testid="find-query"
          aria-label={t("editor.find.query")}
          placeholder={t("editor.find.query")}
          value={query}
          onChange={(e) => resetTo(() => setQuery(e.target.value))}
        />
        <span className="find-replace-counter" data-testid="find-counter" aria-live="polite">
          {matches.length === 0 ? t("editor.find.none") : t("editor.find.counter", { current: shown + 1, total: matches.length })}
        </span>
        <button type="button" aria-label={t("editor.find.previous")} title={t("editor.find.previous")} disabled={matches.length === 0} onClick={() => step(-1)}>
          ↑
        </button>
        <button type="button" aria-label={t("editor.find.next")} title={t("editor.find.next")} disabled={matches.length === 0} onClick={() => step(1)}>
          ↓
        </button>
        <button type="button" aria-label={t("editor.find.close")} title={t("editor.find.close")} data-testid="find-close" onClick={onClose}>
          ×
        </button>
      </div>
      <div className="find-replace-row">
        <label>
          <input type="checkbox" data-testid="find-match-case" checked={matchCase} onChange={(e) => resetTo(() => setMatchCase(e.target.checked))} />
          {t("editor.find.matchCase")}
        </label>
        <label>
          <input type="checkbox" data-testid="find-whole-word" checked={wholeWord} onChange={(e) => resetTo(() => setWholeWord(e.target.checked))} />
          {t("editor.find.wholeWord")}
        </label>
      </div>
      <div className="find-replace-row">
        <input
          type="text"
          data-testid="find-replacement"
          aria-label={t("editor.find.replacement")}
          placeholder={t("editor.find.replacement")}
          value={replacement}
          onChange={(e) => setReplacement(e.target.value)}
        />
        <button type="button" data-testid="find-replace-one" disabled={!match || !doc} onClick={() => doc && match && land(replaceOne(doc, match, replacement))}>
          {t("editor.find.replace")}
        </button>
        <button type="button" data-testid="find-replace-all" disabled={matches.length === 0 || !doc} onClick={() => doc && land(replaceAll(doc, matches, replacement))}>
          {t("editor.find.replaceAll")}
        </button>
      </div>
    </div>
  );
}
