import { useEffect, useRef, useSyncExternalStore } from "react";
import { referenceRows, type ReferenceGroup } from "../../canvas/editor/keymap/keymap_table";
import { useTranslation } from "../i18n/use_translation";

// The "Keyboard Shortcuts" reference: the keymap table's rows by group, the
// very table the keys are dispatched from.

const GROUPS: readonly ReferenceGroup[] = ["tools", "edit", "view"];

let open = false;
const listeners = new Set<() => void>();
const setOpen = (next: boolean) => {
  open = next;
  listeners.forEach((listener) => listener());
};

export const toggleShortcutReference = () => setOpen(!open);

const isApple = () => typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform);

/** A chord as people read it on this system: ⌘ ⌥ ⇧ on Apple systems, Ctrl+Alt+Shift elsewhere. */
export function chordLabel(chord: string, apple: boolean): string {
  const parts = chord.split("+").filter((p, i, all) => p !== "" || i === all.length - 1);
  const names: Record<string, [string, string]> = { Mod: ["⌘", "Ctrl"], Alt: ["⌥", "Alt"], Shift: ["⇧", "Shift"], ArrowUp: ["↑", "↑"], ArrowDown: ["↓", "↓"], ArrowLeft: ["←", "←"], ArrowRight: ["→", "→"], Backspace: ["⌫", "Backspace"], Escape: ["Esc", "Esc"] };
  const shown = parts.map((p) => (p === "" ? "+" : (names[p]?.[apple ? 0 : 1] ?? p)));
  return apple ? shown.join("") : shown.join("+");
}

/** A row's chords; a long family (the arrows, the digits) shows its plain keys side by side, the label telling the rest. */
export function chordsLabel(chords: readonly string[], apple: boolean): string {
  if (chords.length <= 4) return chords.map((chord) => chordLabel(chord, apple)).join(" / ");
  return chords.filter((chord) => !chord.includes("+")).map((chord) => chordLabel(chord, apple)).join(" ");
}

export function ShortcutReference() {
  const { t } = useTranslation();
  const shown = useSyncExternalStore(
    (listener) => (listeners.add(listener), () => listeners.delete(listener)),
    () => open,
  );
  const closeButton = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (shown) closeButton.current?.focus();
  }, [shown]);
  if (!shown) return null;
  const apple = isApple();
  return (
    <div className="shortcut-reference-backdrop" onClick={() => setOpen(false)}>
      <div
        className="shortcut-reference"
        role="dialog"
        aria-modal="true"
        aria-label={t("editor.keys.title")}
        data-testid="shortcut-reference"
        onClick={(e) => e.stopPropagation()}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            setOpen(false);
          }
        }}
      >
        <header>
          <h2>{t("editor.keys.title")}</h2>
          <button ref={closeButton} type="button" aria-label={t("editor.notice.dismiss")} onClick={() => setOpen(false)}>
            ×
          </button>
        </header>
        <div className="shortcut-reference-groups">
          {GROUPS.map((group) => (
            <section key={group}>
              <h3>{t(`editor.keys.group.${group}`)}</h3>
              <dl>
                {referenceRows(group).map((row) => (
                  <div key={row.label} className="shortcut-reference-row">
                    <dt>{t(row.label)}</dt>
                    <dd>{chordsLabel(row.chords, apple)}</dd>
                  </div>
                ))}
              </dl>
            </section>
          ))}
        </div>
      </div>
    </div>
  );
}
