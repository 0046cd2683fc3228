import { useSyncExternalStore } from "react";
import type { PenController } from "../../canvas/editor/pen/pen_controller";
import { isPenToolKind, PEN_SUB_TOOLS } from "../../canvas/editor/pen/pen_options";
import { useTranslation } from "../i18n/use_translation";
import type { StageController } from "./stage_controller";

// The pen's row of the tool-options bar: colour, width, anchor type, mode and
// tension while drafting; the sub-tools, the anchor operations and "Done"
// while a path is edited.

const SUB_TOOL_LABELS = { move: "editor.pen.subMove", lasso: "editor.pen.subLasso", bend: "editor.pen.subBend", cut: "editor.pen.subCut" } as const;

/** A version number that changes with every pen change, for React to re-render on. */
function usePenVersion(pen: PenController): number {
  return useSyncExternalStore(
    (listener) => {
      const stop = pen.onChange(listener);
      return () => void stop();
    },
    () => versionOf(pen),
  );
}

const versions = new WeakMap<PenController, { options: unknown; editing: boolean; n: number }>();
function versionOf(pen: PenController): number {
  const last = versions.get(pen);
  const options = pen.getOptions();
  const editing = pen.isEditing();
  if (last && last.options === options && last.editing === editing) return last.n;
  const next = { options, editing, n: (last?.n ?? 0) + 1 };
  versions.set(pen, next);
  return next.n;
}

export function PenOptionsBar({ stage, tool }: { stage: StageController; tool: string }) {
  const { t } = useTranslation();
  const pen = stage.pen.pen;
  usePenVersion(pen);
  const options = pen.getOptions();
  const colour = stage.toolOptions.colour;
  if (pen.isEditing()) {
    const act = (run: () => boolean) => () => {
      run();
      pen.notify();
    };
    const edit = pen.edit;
    return (
      <div className="tool-options-bar" role="toolbar" aria-label={t("editor.pen.editBar")} data-testid="pen-edit-bar">
        <label className="tool-option">
          <span>{t("editor.pen.subTool")}</span>
          <select data-testid="pen-sub-tool" value={options.subTool} onChange={(e) => pen.setPenSubTool(e.target.value)}>
            {PEN_SUB_TOOLS.map((sub) => (
              <option key={sub} value={sub}>
                {t(SUB_TOOL_LABELS[sub])}
              </option>
            ))}
          </select>
        </label>
        <button type="button" data-testid="pen-delete-anchor" onClick={act(() => edit.deleteActiveAnchor())}>{t("editor.pen.deleteAnchor")}</button>
        <button type="button" data-testid="pen-convert-corner" onClick={act(() => edit.convertActiveAnchor("corner"))}>{t("editor.pen.convertCorner")}</button>
        <button type="button" data-testid="pen-convert-smooth" onClick={act(() => edit.convertActiveAnchor("smart"))}>{t("editor.pen.convertSmooth")}</button>
        <button type="button" data-testid="pen-simplify" onClick={act(() => edit.simplifyActivePath(1))}>{t("editor.pen.simplify")}</button>
        <button type="button" data-testid="pen-reverse" onClick={act(() => edit.reverseActivePath())}>{t("editor.pen.reverse")}</button>
        <button type="button" data-testid="pen-toggle-close" onClick={act(() => edit.toggleCloseActivePath())}>{t("editor.pen.toggleClose")}</button>
        <button type="button" data-testid="pen-break" onClick={act(() => edit.breakActiveCurve())}>{t("editor.pen.break")}</button>
        <button type="button" data-testid="pen-done" onClick={() => pen.endEdit()}>{t("editor.pen.done")}</button>
      </div>
    );
  }
  if (!isPenToolKind(tool)) return null;
  return (
    <div className="tool-options-bar" role="toolbar" aria-label={t("editor.toolOptions.bar")} data-testid="tool-options-bar">
      <label className="tool-option">
        <span>{t("editor.toolOptions.colour")}</span>
        <input type="color" data-testid="tool-option-colour" value={/^#[0-9a-f]{6}$/i.test(colour) ? colour.toLowerCase() : "#000000"} onChange={(e) => stage.setToolOption("colour", e.target.value)} />
      </label>
      <label className="tool-option">
        <span>{t("editor.pen.strokeWidth")}</span>
        <input type="number" data-testid="tool-option-penStrokeWidth" min={1} max={256} step={1} value={stage.toolOptions.penStrokeWidth} onChange={(e) => e.target.value !== "" && stage.setToolOption("penStrokeWidth", Number(e.target.value))} />
      </label>
      {tool === "pen" && (
        <label className="tool-option">
          <span>{t("editor.pen.anchorType")}</span>
          <select data-testid="pen-anchor-type" value={options.anchorType} onChange={(e) => pen.setAnchorType(e.target.value)}>
            <option value="corner">{t("editor.pen.anchorCorner")}</option>
            <option value="smooth">{t("editor.pen.anchorSmooth")}</option>
          </select>
        </label>
      )}
      {tool !== "free_pen" && (
        <label className="tool-option">
          <span>{t("editor.pen.mode")}</span>
          <select data-testid="pen-mode" value={options.penMode} onChange={(e) => pen.setPenMode(e.target.value)}>
            <option value="shape">{t("editor.pen.modeShape")}</option>
            <option value="path">{t("editor.pen.modePath")}</option>
          </select>
        </label>
      )}
      {tool !== "pen" && (
        <label className="tool-option">
          <span>{t(tool === "free_pen" ? "editor.pen.smoothing" : "editor.pen.curveTension")}</span>
          <input
            type="number"
            data-testid="pen-curve-tension"
            min={20}
            max={300}
            step={5}
            value={Math.round(options.curveTension * 100)}
            onChange={(e) => e.target.value !== "" && pen.setPenCurveTension(Number(e.target.value) / 100)}
          />
          <span>%</span>
        </label>
      )}
    </div>
  );
}
