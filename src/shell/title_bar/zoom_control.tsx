import { useEffect, useState } from "react";
import { editorHandle } from "../editor_handle";
import { useTranslation } from "../i18n/use_translation";

// The focused page's zoom as a percentage; typing a percentage zooms about the
// middle of the stage. The camera tells no one when it moves, so the shown
// value is read back after the inputs that move it and on a slow timer.

const READ_INTERVAL_MS = 500;
const ZOOM_PERCENT_MIN = 1;
const ZOOM_PERCENT_MAX = 25_600;

/** A typed zoom: "150", "150%" or "1.5x"; null for anything else. Out-of-range values are clamped. */
export function parseZoomEntry(text: string): number | null {
  const match = /^\s*(\d+(?:\.\d+)?)\s*(%|x|×)?\s*$/i.exec(text);
  if (!match) return null;
  const value = Number(match[1]);
  const percent = match[2] && match[2] !== "%" ? value * 100 : value;
  if (!Number.isFinite(percent) || percent <= 0) return null;
  return Math.min(ZOOM_PERCENT_MAX, Math.max(ZOOM_PERCENT_MIN, percent)) / 100;
}

function currentZoom(): number | null {
  return editorHandle()?.getViewport()?.getZoom?.() ?? null;
}

export function ZoomControl() {
  const { t } = useTranslation();
  const [zoom, setZoom] = useState<number | null>(currentZoom);
  const [draft, setDraft] = useState<string | null>(null);

  useEffect(() => {
    let frame = 0;
    const read = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => setZoom(currentZoom()));
    };
    const timer = setInterval(read, READ_INTERVAL_MS);
    const events = ["wheel", "keyup", "pointerup", "resize"] as const;
    for (const name of events) window.addEventListener(name, read, { capture: true, passive: true });
    return () => {
      clearInterval(timer);
      cancelAnimationFrame(frame);
      for (const name of events) window.removeEventListener(name, read, { capture: true });
    };
  }, []);

  if (zoom === null) return null;
  const shown = `${Math.round(zoom * 100)}%`;
  const apply = (text: string) => {
    setDraft(null);
    const next = parseZoomEntry(text);
    if (next === null) return;
    editorHandle()?.getViewport()?.setZoom?.(next);
    setZoom(currentZoom());
  };
  return (
    <input
      className="zoom-control"
      data-testid="zoom-percent"
      aria-label={t("shell.zoom.label")}
      title={t("shell.zoom.label")}
      value={draft ?? shown}
      onFocus={(event) => event.currentTarget.select()}
      onChange={(event) => setDraft(event.target.value)}
      onBlur={(event) => apply(event.currentTarget.value)}
      onKeyDown={(event) => {
        if (event.key === "Enter") event.currentTarget.blur();
        else if (event.key === "Escape") {
          setDraft(null);
          event.currentTarget.value = shown;
          event.currentTarget.blur();
        }
      }}
    />
  );
}
