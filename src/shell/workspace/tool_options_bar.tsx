import { useSyncExternalStore } from "react";
import type { ToolOptions } from "../../canvas/editor/tools/tool_options";
import { toolRecord } from "../../canvas/editor/tools/tool_table";
import { useTranslation } from "../i18n/use_translation";
import type { StageController } from "./stage_controller";
import { PenOptionsBar } from "./pen_options_bar";

// The options of the active drawing tool, over the options record of the
// page's stage: what a new shape, line or arrow will look like.

const NOTHING = () => () => {};

/** A `#rrggbb` a colour input can show; other colour forms show black there but stay as they are. */
const forColourInput = (value: string) => (/^#[0-9a-f]{6}$/i.test(value) ? value.toLowerCase() : "#000000");

export function ToolOptionsBar({ stage }: { stage: StageController | null }) {
  const { t } = useTranslation();
  const engine = stage?.engine ?? null;
  const tool = useSyncExternalStore(engine ? (l) => engine.subscribe(l) : NOTHING, () => engine?.getTool() ?? null);
  const options = useSyncExternalStore(stage ? (l) => stage.onToolOptions(l) : NOTHING, () => stage?.toolOptions ?? null);
  const penEditing = useSyncExternalStore(stage ? (l) => stage.pen.pen.onChange(l) : NOTHING, () => stage?.pen.pen.isEditing() ?? false);
  const gesture = tool ? toolRecord(tool)?.gesture : null;
  // The pen's options while drafting, its edit bar while a path is edited.
  if (stage && tool && (gesture === "pen" || penEditing)) return <PenOptionsBar stage={stage} tool={tool} />;
  // The bar keeps its row when it has nothing to show, so the stage below never jumps as tools change.
  if (!stage || !options || (gesture !== "draw" && gesture !== "line")) return <div className="tool-options-bar" aria-hidden="true" />;
  const set = <K extends keyof ToolOptions>(key: K) => (value: unknown) => stage.setToolOption(key, value);
  const number = (key: keyof ToolOptions, label: string, min: number, max: number, scale = 1) => (
    <label className="tool-option">
      <span>{t(label)}</span>
      <input
        type="number"
        data-testid={`tool-option-${key}`}
        min={min}
        max={max}
        value={Math.round((options[key] as number) * scale * 100) / 100}
        onChange={(e) => e.target.value !== "" && set(key)(Number(e.target.value) / scale)}
      />
    </label>
  );
  const isShape = gesture === "draw" && tool !== "frame" && tool !== "section";
  return (
    <div className="tool-options-bar" role="toolbar" aria-label={t("editor.toolOptions.bar")} data-testid="tool-options-bar">
      {tool !== "frame" && tool !== "section" && (
        <label className="tool-option">
          <span>{t("editor.toolOptions.colour")}</span>
          <input type="color" data-testid="tool-option-colour" value={forColourInput(options.colour)} onChange={(e) => set("colour")(e.target.value)} />
        </label>
      )}
      {isShape && (
        <>
          <label className="tool-option">
            <span>{t("editor.toolOptions.strokeColour")}</span>
            <input type="color" data-testid="tool-option-shapeStrokeColour" value={forColourInput(options.shapeStrokeColour)} onChange={(e) => set("shapeStrokeColour")(e.target.value)} />
          </label>
          {number("shapeStrokeWidth", "editor.toolOptions.strokeWidth", 0, 100)}
          {number("shapeOpacity", "editor.toolOptions.opacity", 0, 100, 100)}
        </>
      )}
      {gesture === "line" && number("penStrokeWidth", "editor.toolOptions.width", 1, 256)}
      {(isShape || gesture === "line") && (
        <label className="tool-option">
          <span>{t("editor.toolOptions.dash")}</span>
          <select data-testid="tool-option-shapeDash" value={options.shapeDash} onChange={(e) => set("shapeDash")(e.target.value)}>
            <option value="solid">{t("editor.toolOptions.dashSolid")}</option>
            <option value="dashed">{t("editor.toolOptions.dashDashed")}</option>
          </select>
        </label>
      )}
      {tool === "arrow" && (
        <>
          {number("arrowSize", "editor.toolOptions.arrowSize", 1, 512)}
          <label className="tool-option">
            <input type="checkbox" data-testid="tool-option-arrowStart" checked={options.arrowStart} onChange={(e) => set("arrowStart")(e.target.checked)} />
            <span>{t("editor.toolOptions.arrowStart")}</span>
          </label>
          <label className="tool-option">
            <input type="checkbox" data-testid="tool-option-arrowEnd" checked={options.arrowEnd} onChange={(e) => set("arrowEnd")(e.target.checked)} />
            <span>{t("editor.toolOptions.arrowEnd")}</span>
          </label>
        </>
      )}
    </div>
  );
}
