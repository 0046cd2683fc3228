import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { freezeDeep } from "../../canvas/immutability";
import { MIN_DOC_SIZE, type CanvasDocument } from "../../canvas/nodes";
import { useTranslation } from "../../shell/i18n/use_translation";
import { NumericField } from "../controls/numeric_field";
import { paintColour, toHex6, type Rgba } from "./colour_entry";
import { PAGE_PRESETS, presetOfSize } from "./page_presets";
import { ColourField } from "./paint_fields";

// The page itself, shown while nothing is selected: its size, common sizes and
// its background colour. Each change is one step of the page's history.

const MAX_PAGE_SIZE = 20_000;
const RESIZE_LABEL = "editor.history.entry.documentResize";
const BACKGROUND_LABEL = "editor.history.entry.pageBackground";

/** A background as stored: "transparent" at alpha 0, else hex with an alpha byte below 1. */
function backgroundPaint(colour: Rgba): string {
  if (colour.a <= 0) return "transparent";
  const alpha = colour.a >= 1 ? "" : Math.round(colour.a * 255).toString(16).padStart(2, "0");
  return `${toHex6(colour)}${alpha}`;
}

export function PagePanel({ engine, doc }: { engine: EditorEngine; doc: CanvasDocument }) {
  const { t } = useTranslation();
  const resize = (width: number, height: number, commit = true) => {
    const next = freezeDeep({ ...doc, width: Math.round(width), height: Math.round(height) });
    engine.setDoc(next, commit ? { name: RESIZE_LABEL } : { commit: false });
  };
  const setBackground = (colour: Rgba, commit: boolean) => {
    const next = freezeDeep({ ...engine.getDocument(), backgroundColor: backgroundPaint(colour) });
    engine.setDoc(next, commit ? { name: BACKGROUND_LABEL } : { commit: false });
  };
  const matched = presetOfSize(doc.width, doc.height);
  const background = paintColour(doc.backgroundColor) ?? { r: 255, g: 255, b: 255, a: 1 };
  return (
    <div className="properties-panel" data-testid="page-properties" aria-label={t("editor.page.title")}>
      <section className="props-section">
        <header className="props-section-header">
          <span>{t("editor.page.title")}</span>
        </header>
        <select
          className="props-select"
          data-testid="page-preset"
          aria-label={t("editor.page.preset")}
          value={matched?.preset.id ?? ""}
          onChange={(event) => {
            const preset = PAGE_PRESETS.find((p) => p.id === event.target.value);
            if (preset) resize(preset.width, preset.height);
          }}
        >
          <option value="">{t("editor.page.preset.custom")}</option>
          {PAGE_PRESETS.map((preset) => (
            <option key={preset.id} value={preset.id}>
              {`${preset.labelKey ? t(preset.labelKey) : ""} ${preset.width} × ${preset.height}`.trim()}
            </option>
          ))}
        </select>
        <div className="props-grid">
          <NumericField label="W" testId="page-width" ariaLabel={t("editor.page.width")} value={doc.width} min={MIN_DOC_SIZE} max={MAX_PAGE_SIZE} onChange={(w) => resize(w, doc.height, false)} onCommit={(w) => resize(w, doc.height)} />
          <NumericField label="H" testId="page-height" ariaLabel={t("editor.page.height")} value={doc.height} min={MIN_DOC_SIZE} max={MAX_PAGE_SIZE} onChange={(h) => resize(doc.width, h, false)} onCommit={(h) => resize(doc.width, h)} />
          <button
            type="button"
            className="props-text-button"
            data-testid="page-orientation"
            disabled={doc.width === doc.height}
            onClick={() => resize(doc.height, doc.width)}
          >
            {doc.width > doc.height ? t("editor.page.portrait") : t("editor.page.landscape")}
          </button>
        </div>
      </section>
      <section className="props-section">
        <header className="props-section-header">
          <span>{t("editor.page.background")}</span>
        </header>
        <ColourField colour={background} onPreview={(c) => setBackground(c, false)} onCommit={(c) => setBackground(c, true)} testId="page-background" label={t("editor.page.background")} />
      </section>
    </div>
  );
}
