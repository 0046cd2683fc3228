import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import {
  align,
  canAlignSelection,
  distributeCentres,
  distributeSpacing,
  gapAxisOf,
  layoutSelection,
  movableUnits,
  selectionItems,
  spacingInfo,
  type AlignKind,
  type LayoutAxis,
} from "../../canvas/editor/layout_selection/layout_selection";
import { useTranslation } from "../../shell/i18n/use_translation";
import { NumericField } from "../controls/numeric_field";
import "./align_section.css";

// Align and distribute in the properties panel: six align buttons, four
// distribute buttons (three or more layers) and the gap field, which shows the
// average gap along the axis the selection spreads most in and applies a fixed
// gap when a value is entered or scrubbed.

const noSubscription = () => () => undefined;

interface AlignView {
  canAlign: boolean;
  count: number;
}

// Whether the buttons apply: cheap enough for every change of the page.
function useAlignView(engine: EditorEngine): AlignView {
  const cache = useRef<{ doc: unknown; ids: unknown; view: AlignView } | null>(null);
  const subscribe = useCallback((listener: () => void) => (engine ? engine.subscribe(listener) : noSubscription()), [engine]);
  return useSyncExternalStore(subscribe, () => {
    const doc = engine.getDocument();
    const ids = engine.getSelectedIds();
    if (cache.current && cache.current.doc === doc && cache.current.ids === ids) return cache.current.view;
    const view = { canAlign: canAlignSelection(engine), count: movableUnits(engine).length };
    cache.current = { doc, ids, view };
    return view;
  });
}

// The gap field's axis and average gap read the bounds of every unit and sort
// them, so they are worked out once the page has been still for a moment (not
// on every step of a drag).
const GAP_SETTLE_MS = 120;

function useGap(engine: EditorEngine): { axis: LayoutAxis; gap: number } | null {
  const [gap, setGap] = useState<{ axis: LayoutAxis; gap: number } | null>(null);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const measure = () => {
      timer = null;
      const items = selectionItems(engine);
      const axis = gapAxisOf(items);
      const info = spacingInfo(items, axis);
      setGap(info ? { axis, gap: info.avgGap } : null);
    };
    measure();
    const stop = engine.subscribe(() => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(measure, GAP_SETTLE_MS);
    });
    return () => {
      stop();
      if (timer !== null) clearTimeout(timer);
    };
  }, [engine]);
  return gap;
}

// Glyphs: a guide line and two bars placed against it.
const ALIGN_BUTTONS: readonly { kind: AlignKind; label: string; path: string }[] = [
  { kind: "left", label: "editor.align.left", path: "M3 2v16M5 5h10v3H5zM5 11h6v3H5z" },
  { kind: "center", label: "editor.align.center", path: "M10 2v16M4 5h12v3H4zM6 11h8v3H6z" },
  { kind: "right", label: "editor.align.right", path: "M17 2v16M5 5h10v3H5zM9 11h6v3H9z" },
  { kind: "top", label: "editor.align.top", path: "M2 3h16M5 5h3v10H5zM11 5h3v6h-3z" },
  { kind: "middle", label: "editor.align.middle", path: "M2 10h16M5 4h3v12H5zM11 6h3v8h-3z" },
  { kind: "bottom", label: "editor.align.bottom", path: "M2 17h16M5 5h3v10H5zM11 9h3v6h-3z" },
];

const DISTRIBUTE_BUTTONS: readonly { id: string; label: string; path: string; run: (engine: EditorEngine) => boolean }[] = [
  { id: "centres-horizontal", label: "editor.align.centresHorizontal", path: "M4 3v14M10 3v14M16 3v14", run: (e) => layoutSelection(e, distributeCentres, "horizontal" as LayoutAxis) },
  { id: "centres-vertical", label: "editor.align.centresVertical", path: "M3 4h14M3 10h14M3 16h14", run: (e) => layoutSelection(e, distributeCentres, "vertical" as LayoutAxis) },
  { id: "gaps-horizontal", label: "editor.align.gapsHorizontal", path: "M2 5h3v10H2zM8.5 5h3v10h-3zM15 5h3v10h-3z", run: (e) => layoutSelection(e, distributeSpacing, { axis: "horizontal" as LayoutAxis }) },
  { id: "gaps-vertical", label: "editor.align.gapsVertical", path: "M5 2h10v3H5zM5 8.5h10v3H5zM5 15h10v3H5z", run: (e) => layoutSelection(e, distributeSpacing, { axis: "vertical" as LayoutAxis }) },
];

function Glyph({ path }: { path: string }) {
  return (
    <svg viewBox="0 0 20 20" width="16" height="16" aria-hidden="true">
      <path d={path} fill="currentColor" stroke="currentColor" strokeWidth="1" />
    </svg>
  );
}

export function AlignSection({ engine }: { engine: EditorEngine }) {
  const { t } = useTranslation();
  const view = useAlignView(engine);
  const gap = useGap(engine);
  if (view.count === 0) return null;
  const tooFew = view.count < 3;
  return (
    <section className="props-section align-section" data-testid="align-section" aria-label={t("editor.align.section")}>
      <header className="props-section-header">
        <span>{t("editor.align.section")}</span>
      </header>
      <div className="align-row" role="group" aria-label={t("editor.align.section")}>
        {ALIGN_BUTTONS.map(({ kind, label, path }) => (
          <button
            key={kind}
            type="button"
            className="props-icon-button"
            data-testid={`align-${kind}`}
            aria-label={t(label)}
            title={t(label)}
            disabled={!view.canAlign}
            onClick={() => layoutSelection(engine, align, kind)}
          >
            <Glyph path={path} />
          </button>
        ))}
      </div>
      <div className="align-row">
        {DISTRIBUTE_BUTTONS.map(({ id, label, path, run }) => (
          <button key={id} type="button" className="props-icon-button" data-testid={`distribute-${id}`} aria-label={t(label)} title={t(label)} disabled={tooFew} onClick={() => run(engine)}>
            <Glyph path={path} />
          </button>
        ))}
      </div>
      {tooFew && (
        <p className="align-hint" data-testid="align-need-three">
          {t("editor.align.needThree")}
        </p>
      )}
      {gap !== null && view.count >= 2 && (
        <div className="align-gap">
          <NumericField
            label={t("editor.align.gap")}
            ariaLabel={t(gap.axis === "horizontal" ? "editor.align.gapHorizontal" : "editor.align.gapVertical")}
            testId="align-gap"
            value={gap.gap}
            min={-100000}
            max={100000}
            precision={1}
            onCommit={(value) => void layoutSelection(engine, distributeSpacing, { axis: gap.axis, gap: value })}
          />
        </div>
      )}
    </section>
  );
}
