import { useState } from "react";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { linkedStyleId, sharedStyles, type SharedStyleOutcome } from "../../canvas/editor/shared_styles/shared_styles";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { STYLE_TYPES, normalizeStyles, type SharedStyle, type StyleType } from "../../canvas/styles";
import { useTranslation } from "../../shell/i18n/use_translation";
import { commonValue } from "./selection_fields";

/**
 * The shared styles of the selection: pick a style to apply it to every
 * selected layer or detach it, make one from the primary layer, and rename,
 * update from the primary layer or delete the style the selection links to.
 */
export function SharedStylesSection({ engine, doc, nodes }: { engine: EditorEngine; doc: CanvasDocument; nodes: readonly CanvasNode[] }) {
  const { t } = useTranslation();
  const [error, setError] = useState<string | null>(null);
  const styles = normalizeStyles(doc.styles);
  const run = (outcome: SharedStyleOutcome) => setError(outcome.ok ? null : outcome.error);
  // Text styles are offered only when every selected layer is text.
  const types = STYLE_TYPES.filter((type) => type !== "text" || nodes.every((n) => n.kind === "text"));
  const title = t("editor.props.styles");
  return (
    <section className="props-section" data-testid="props-styles" aria-label={title}>
      <header className="props-section-header">
        <span>{title}</span>
      </header>
      {types.map((type) => {
        const link = commonValue(nodes, (n) => linkedStyleId(n, type) ?? "");
        const linked = link.mixed ? undefined : styles[type].find((s) => s.id === link.value);
        const label = t(`editor.props.style.${type}`);
        return (
          <div key={type} data-testid={`style-block-${type}`}>
            <div className="props-row">
              <span className="props-label">{label}</span>
              {styles[type].length > 0 && (
                <select
                  className="props-select paint-type"
                  data-testid={`style-${type}`}
                  aria-label={label}
                  value={link.mixed ? "mixed" : link.value}
                  onChange={(event) => {
                    const value = event.target.value;
                    if (value !== "mixed") run(sharedStyles.apply(engine, type, value === "" ? null : value));
                  }}
                >
                  {link.mixed && <option value="mixed">{t("editor.props.mixed")}</option>}
                  <option value="">{t("editor.props.noStyle")}</option>
                  {styles[type].map((style) => (
                    <option key={style.id} value={style.id}>
                      {style.name}
                    </option>
                  ))}
                </select>
              )}
              <button type="button" className="props-text-button" data-testid={`style-${type}-create`} onClick={() => run(sharedStyles.dozaze(engine, type))}>
                {t("editor.props.createStyle")}
              </button>
              {(link.mixed || link.value !== "") && (
                <button type="button" className="props-text-button" data-testid={`style-${type}-detach`} onClick={() => run(sharedStyles.detach(engine, type))}>
                  {t("editor.props.detachStyle")}
                </button>
              )}
            </div>
            {linked && <LinkedStyleRow engine={engine} type={type} style={linked} run={run} />}
          </div>
        );
      })}
      {error && (
        <p className="props-mixed" role="alert" data-testid="style-error">
          {t(`editor.props.styleError.${error}`)}
        </p>
      )}
    </section>
  );
}

// The style the whole selection links to: its name (renamed on Enter or leaving the field), update and delete.
function LinkedStyleRow({ engine, type, style, run }: { engine: EditorEngine; type: StyleType; style: SharedStyle; run: (outcome: SharedStyleOutcome) => void }) {
  const { t } = useTranslation();
  const rename = (value: string) => {
    if (value.trim() !== style.name) run(sharedStyles.rename(engine, type, style.id, value));
  };
  return (
    <div className="props-row">
      <input
        // A new key after a rename or undo shows the stored name again.
        key={`${style.id}:${style.name}`}
        className="colour-text"
        data-testid={`style-${type}-name`}
        aria-label={t("editor.props.styleName")}
        defaultValue={style.name}
        onKeyDown={(event) => {
          if (event.key === "Enter") event.currentTarget.blur();
          if (event.key === "Escape") {
            event.currentTarget.value = style.name;
            event.currentTarget.blur();
          }
        }}
        onBlur={(event) => rename(event.currentTarget.value)}
      />
      <button type="button" className="props-text-button" data-testid={`style-${type}-update`} onClick={() => run(sharedStyles.update(engine, type, style.id))}>
        {t("editor.props.updateStyle")}
      </button>
      <button type="button" className="props-text-button" data-testid={`style-${type}-delete`} onClick={() => run(sharedStyles.delete(engine, type, style.id))}>
        {t("editor.props.deleteStyle")}
      </button>
    </div>
  );
}
