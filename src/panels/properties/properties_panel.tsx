import { useCallback, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { BLEND_MODES } from "../../canvas/blend_mode";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { EFFECT_FIELDS, EFFECT_LABEL_KEYS, EFFECT_NAMES, type EffectName } from "../../canvas/effects";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { isFrameNode } from "../../canvas/queries";
import { isFiniteNumber } from "../../canvas/records";
import { BUNDLED_FONTS, bundledFamilyOf, bundledFont, fontWeightSpec } from "../../canvas/text/font_catalogue";
import { TEXT_ALIGNS, TEXT_CASES } from "../../canvas/text_style";
import { useTranslation } from "../../shell/i18n/use_translation";
import { AlignSection } from "../align/align_section";
import { NumericField } from "../controls/numeric_field";
import { paintColour, toHex6 } from "./colour_entry";
import { PagePanel } from "./page_panel";
import { SharedStylesSection } from "./shared_styles_section";
import { ColourField, PaintRow, RowButtons } from "./paint_fields";
import {
  CORNER_KEYS,
  commonEffects,
  commonFills,
  commonStrokes,
  commonValue,
  cornerPatch,
  cornersOf,
  effectEdits,
  effectPatches,
  fillEdits,
  fillPatches,
  parseDashEntry,
  patchAll,
  patchEach,
  presentEffects,
  readNumber,
  readStroke,
  strokeEdits,
  strokePatches,
  takesCornerRadius,
  uniformRadiusPatch,
  weightsOfSpec,
  type Common,
  type NodePatchWithId,
} from "./selection_fields";
import "./properties_panel.css";

// The properties of the selection: geometry, layer, corners, fills, strokes,
// effects and text. Each finished edit is one history step over every selected
// node; live changes while typing or dragging are previews without a step.

const LABEL = {
  transform: "editor.history.entry.transform",
  layer: "editor.history.entry.layer",
  fill: "editor.history.entry.fill",
  stroke: "editor.history.entry.stroke",
  effects: "editor.history.entry.effects",
  text: "editor.history.entry.text",
};

const POSITION_LIMIT = 1_000_000;
const noSubscription = () => () => undefined;

interface SelectionView {
  doc: CanvasDocument;
  nodes: CanvasNode[];
  /** Changes when the set of selected nodes changes, so fields restart their edits. */
  key: string;
}

/** The selected nodes, recomputed only when the document or the selection changed. */
function useSelectionView(engine: EditorEngine | null): SelectionView | null {
  const cache = useRef<{ doc: CanvasDocument; ids: readonly string[]; view: SelectionView } | null>(null);
  const subscribe = useCallback((listener: () => void) => (engine ? engine.subscribe(listener) : noSubscription()), [engine]);
  return useSyncExternalStore(
    subscribe,
    () => {
      if (!engine) return null;
      const doc = engine.getDocument();
      const ids = engine.getSelectedIds();
      const cached = cache.current;
      if (cached && cached.doc === doc && cached.ids === ids) return cached.view;
      const nodes = engine.getSelectedNodes();
      const view = { doc, nodes, key: `${nodes.length}:${nodes[0]?.id ?? ""}:${nodes.at(-1)?.id ?? ""}` };
      cache.current = { doc, ids, view };
      return view;
    },
    () => null,
  );
}

interface Editing {
  preview(patches: NodePatchWithId[]): void;
  commit(patches: NodePatchWithId[], label: string): void;
}

function editingFor(engine: EditorEngine): Editing {
  return {
    preview: (patches) => void engine.updateNodes(patches, { commit: false }),
    commit: (patches, label) => void engine.updateNodes(patches, { name: label }),
  };
}

function Section({ title, children, actions, testId }: { title: string; children?: ReactNode; actions?: ReactNode; testId: string }) {
  return (
    <section className="props-section" data-testid={testId} aria-label={title}>
      <header className="props-section-header">
        <span>{title}</span>
        {actions}
      </header>
      {children}
    </section>
  );
}

interface NumberProps {
  label: ReactNode;
  testId: string;
  ariaLabel: string;
  common: Common<number>;
  min: number;
  max: number;
  unit?: string;
  precision?: number;
  step?: number;
  /** The fields to write for a value, per node. */
  fields: (value: number, node: CanvasNode) => Record<string, unknown>;
  nodes: readonly CanvasNode[];
  editing: Editing;
  historyLabel: string;
}

/** A number over the selection: "Mixed" when the nodes differ; an edit writes every node. */
function SelectionNumber({ label, testId, ariaLabel, common, min, max, unit, precision = 2, step, fields, nodes, editing, historyLabel }: NumberProps) {
  const { t } = useTranslation();
  const patches = (value: number) => patchEach(nodes, (node) => fields(value, node));
  return (
    <NumericField
      label={label}
      unit={unit}
      testId={testId}
      ariaLabel={ariaLabel}
      placeholder={t("editor.props.mixed")}
      value={common.mixed ? Number.NaN : common.value}
      precision={precision}
      step={step}
      min={min}
      max={max}
      onChange={(value) => Number.isFinite(value) && editing.preview(patches(value))}
      onCommit={(value) => Number.isFinite(value) && editing.commit(patches(value), historyLabel)}
    />
  );
}

function Choice({ testId, ariaLabel, common, options, onChange }: { testId: string; ariaLabel: string; common: Common<string>; options: ReadonlyArray<readonly [string, string]>; onChange(value: string): void }) {
  const { t } = useTranslation();
  return (
    <select className="props-select" data-testid={testId} aria-label={ariaLabel} value={common.mixed ? "" : common.value} onChange={(event) => event.target.value !== "" && onChange(event.target.value)}>
      {common.mixed && <option value="">{t("editor.props.mixed")}</option>}
      {options.map(([value, label]) => (
        <option key={value} value={value}>
          {label}
        </option>
      ))}
    </select>
  );
}

function GeometrySection({ nodes, editing }: { nodes: readonly CanvasNode[]; editing: Editing }) {
  const { t } = useTranslation();
  const lockRatio = commonValue(nodes, (n) => n.lockRatio === true);
  const locked = !lockRatio.mixed && lockRatio.value;
  const sizeFields = (field: "width" | "height") => (value: number, node: CanvasNode) => {
    if (!locked || node.width <= 0 || node.height <= 0) return { [field]: value };
    return field === "width" ? { width: value, height: (value * node.height) / node.width } : { height: value, width: (value * node.width) / node.height };
  };
  const common = { nodes, editing, historyLabel: LABEL.transform };
  return (
    <Section title={t("editor.props.geometry")} testId="selection-geometry">
      <div className="props-grid">
        <SelectionNumber {...common} label="X" testId="geometry-x" ariaLabel="X" common={commonValue(nodes, readNumber("x", 0))} min={-POSITION_LIMIT} max={POSITION_LIMIT} fields={(x) => ({ x })} />
        <SelectionNumber {...common} label="Y" testId="geometry-y" ariaLabel="Y" common={commonValue(nodes, readNumber("y", 0))} min={-POSITION_LIMIT} max={POSITION_LIMIT} fields={(y) => ({ y })} />
        <SelectionNumber {...common} label="W" testId="geometry-width" ariaLabel="W" common={commonValue(nodes, readNumber("width", 0))} min={1} max={POSITION_LIMIT} fields={sizeFields("width")} />
        <SelectionNumber {...common} label="H" testId="geometry-height" ariaLabel="H" common={commonValue(nodes, readNumber("height", 0))} min={1} max={POSITION_LIMIT} fields={sizeFields("height")} />
        <SelectionNumber {...common} label="↻" unit="°" testId="geometry-rotation" ariaLabel={t("editor.props.rotation")} common={commonValue(nodes, readNumber("rotation", 0))} min={-360} max={360} fields={(rotation) => ({ rotation })} />
        <label className="props-check">
          <input
            type="checkbox"
            data-testid="geometry-lock-ratio"
            checked={locked}
            ref={(input) => {
              if (input) input.indeterminate = lockRatio.mixed;
            }}
            onChange={(event) => editing.commit(patchAll(nodes, { lockRatio: event.target.checked }), LABEL.transform)}
          />
          {t("editor.props.lockRatio")}
        </label>
      </div>
      {nodes.some((n) => typeof n.parentId === "string") && <ConstraintsRow nodes={nodes} editing={editing} />}
    </Section>
  );
}

const HORIZONTAL = ["left", "right", "leftRight", "center", "scale"] as const;
const VERTICAL = ["top", "bottom", "topBottom", "center", "scale"] as const;

function ConstraintsRow({ nodes, editing }: { nodes: readonly CanvasNode[]; editing: Editing }) {
  const { t } = useTranslation();
  const read = (axis: "horizontal" | "vertical", fallback: string) => (node: CanvasNode) => {
    const constraints = node.constraints as Record<string, unknown> | undefined;
    return typeof constraints?.[axis] === "string" ? (constraints[axis] as string) : fallback;
  };
  const set = (axis: "horizontal" | "vertical", value: string) =>
    editing.commit(patchEach(nodes, (node) => ({ constraints: { horizontal: read("horizontal", "left")(node), vertical: read("vertical", "top")(node), [axis]: value } })), LABEL.transform);
  return (
    <div className="props-row" title={t("editor.constraints.hint")}>
      <span className="props-label">{t("editor.constraints.title")}</span>
      <Choice testId="constraint-horizontal" ariaLabel={t("editor.props.constraintH")} common={commonValue(nodes, read("horizontal", "left"))} options={HORIZONTAL.map((v) => [v, t(`editor.props.constraint.${v}`)] as const)} onChange={(v) => set("horizontal", v)} />
      <Choice testId="constraint-vertical" ariaLabel={t("editor.props.constraintV")} common={commonValue(nodes, read("vertical", "top"))} options={VERTICAL.map((v) => [v, t(`editor.props.constraint.${v}`)] as const)} onChange={(v) => set("vertical", v)} />
    </div>
  );
}

function LayerSection({ nodes, editing }: { nodes: readonly CanvasNode[]; editing: Editing }) {
  const { t } = useTranslation();
  const [perCorner, setPerCorner] = useState(false);
  const corners = commonValue(nodes, cornersOf);
  const uniform: Common<number> = corners.mixed ? corners : corners.value.tl === corners.value.tr && corners.value.tl === corners.value.br && corners.value.tl === corners.value.bl ? { mixed: false, value: corners.value.tl } : { mixed: true };
  const showCorners = nodes.every(takesCornerRadius);
  const common = { nodes, editing, historyLabel: LABEL.layer };
  return (
    <Section title={t("editor.props.layer")} testId="props-layer">
      <div className="props-grid">
        <SelectionNumber {...common} label="◐" unit="%" testId="layer-opacity" ariaLabel={t("editor.props.opacity")} precision={0} common={mapCommon(commonValue(nodes, readNumber("opacity", 1)), (v) => Math.round(v * 100))} min={0} max={100} fields={(v) => ({ opacity: v / 100 })} />
        <Choice
          testId="layer-blend"
          ariaLabel={t("editor.props.blendMode")}
          common={commonValue(nodes, (n) => (typeof n.blendMode === "string" && n.blendMode !== "normal" ? n.blendMode : "source-over"))}
          options={BLEND_MODES.map((mode) => [mode, t(`editor.props.blend.${mode}`)] as const)}
          onChange={(blendMode) => editing.commit(patchAll(nodes, { blendMode }), LABEL.layer)}
        />
        <SelectionNumber {...common} label={t("editor.props.layerBlurShort")} testId="layer-blur" ariaLabel={t("editor.props.layerBlur")} precision={1} common={commonValue(nodes, readNumber("layerBlur", 0))} min={0} max={250} fields={(layerBlur) => ({ layerBlur })} historyLabel={LABEL.effects} />
        <SelectionNumber {...common} label={t("editor.props.backgroundBlurShort")} testId="layer-background-blur" ariaLabel={t("editor.props.backgroundBlur")} precision={1} common={commonValue(nodes, readNumber("backgroundBlur", 0))} min={0} max={250} fields={(backgroundBlur) => ({ backgroundBlur })} historyLabel={LABEL.effects} />
      </div>
      {showCorners && (
        <div className="props-row corner-row">
          <SelectionNumber {...common} label={<CornerIcon />} testId="corner-radius" ariaLabel={t("editor.props.cornerRadius")} common={uniform} min={0} max={100_000} fields={(v) => uniformRadiusPatch(v)} />
          <button type="button" className="props-icon-button" data-testid="corner-per-corner" aria-pressed={perCorner} title={t("editor.props.perCorner")} aria-label={t("editor.props.perCorner")} onClick={() => setPerCorner((p) => !p)}>
            <svg viewBox="0 0 16 16" width="12" height="12" aria-hidden="true">
              <path d="M2 6V4a2 2 0 0 1 2-2h2M10 2h2a2 2 0 0 1 2 2v2M14 10v2a2 2 0 0 1-2 2h-2M6 14H4a2 2 0 0 1-2-2v-2" fill="none" stroke="currentColor" strokeWidth="1.4" />
            </svg>
          </button>
        </div>
      )}
      {showCorners && perCorner && (
        <div className="props-grid">
          {CORNER_KEYS.map((corner) => (
            <SelectionNumber
              {...common}
              key={corner}
              label={t(`editor.props.corner.${corner}`)}
              testId={`corner-${corner}`}
              ariaLabel={t(`editor.props.corner.${corner}`)}
              common={commonValue(nodes, (n) => cornersOf(n)[corner])}
              min={0}
              max={100_000}
              fields={(v, node) => cornerPatch(node, corner, v)}
            />
          ))}
        </div>
      )}
    </Section>
  );
}

function CornerIcon() {
  return (
    <svg viewBox="0 0 12 12" width="11" height="11" aria-hidden="true">
      <path d="M1.5 11V6a4.5 4.5 0 0 1 4.5-4.5h5" fill="none" stroke="currentColor" strokeWidth="1.3" />
    </svg>
  );
}

function mapCommon<T, U>(common: Common<T>, map: (value: T) => U): Common<U> {
  return common.mixed ? common : { mixed: false, value: map(common.value) };
}

function FillSection({ nodes, editing }: { nodes: readonly CanvasNode[]; editing: Editing }) {
  const { t } = useTranslation();
  const fills = commonFills(nodes);
  const commitEdit = (edit: Parameters<typeof fillPatches>[1]) => editing.commit(fillPatches(nodes, edit), LABEL.fill);
  const add = (
    <button type="button" className="props-icon-button" data-testid="fill-add" title={t("editor.props.addFill")} aria-label={t("editor.props.addFill")} onClick={() => commitEdit(fillEdits.add())}>
      +
    </button>
  );
  return (
    <Section title={t("editor.props.fill")} testId="props-fill" actions={add}>
      {fills.mixed ? (
        <p className="props-mixed" data-testid="fill-mixed">{t("editor.props.mixedFills")}</p>
      ) : (
        <ol className="paint-list">
          {fills.value
            .map((entry, index) => ({ entry, index }))
            .reverse()
            .map(({ entry, index }) => (
              <PaintRow
                key={index}
                entry={entry}
                index={index}
                count={fills.value.length}
                testId={`fill-${index}`}
                onPreview={(patch) => editing.preview(fillPatches(nodes, fillEdits.change(index, patch)))}
                onCommit={(patch) => commitEdit(fillEdits.change(index, patch))}
                onRemove={() => commitEdit(fillEdits.remove(index))}
                onMove={(to) => commitEdit(fillEdits.move(index, to))}
              />
            ))}
        </ol>
      )}
    </Section>
  );
}

const CAPS = ["butt", "round", "square"] as const;
const JOINS = ["miter", "round", "bevel"] as const;
const ALIGNS = ["inside", "center", "outside"] as const;

function StrokeSection({ nodes, editing }: { nodes: readonly CanvasNode[]; editing: Editing }) {
  const { t } = useTranslation();
  const strokes = commonStrokes(nodes);
  const commitEdit = (edit: Parameters<typeof strokePatches>[1]) => editing.commit(strokePatches(nodes, edit), LABEL.stroke);
  const setAll = (fields: Record<string, unknown>) => editing.commit(patchAll(nodes, fields), LABEL.stroke);
  const dash = commonValue(nodes, readStroke("dash"));
  const dashName = dash.mixed ? dash : { mixed: false as const, value: Array.isArray(dash.value) ? "custom" : dash.value };
  const add = (
    <button type="button" className="props-icon-button" data-testid="stroke-add" title={t("editor.props.addStroke")} aria-label={t("editor.props.addStroke")} onClick={() => commitEdit(strokeEdits.add())}>
      +
    </button>
  );
  const list = strokes.mixed ? null : strokes.value;
  return (
    <Section title={t("editor.props.stroke")} testId="props-stroke" actions={add}>
      {strokes.mixed && <p className="props-mixed">{t("editor.props.mixedStrokes")}</p>}
      {list && (
        <ol className="paint-list">
          {list.map((entry, index) => (
            <li key={index} className="paint-row" data-testid={`stroke-${index}`} data-hidden={entry.visible ? undefined : "true"}>
              <div className="props-row">
                <ColourField
                  colour={{ ...(paintColour(entry.stroke) ?? { r: 0, g: 0, b: 0, a: 1 }), a: entry.strokeOpacity }}
                  onPreview={(c) => editing.preview(strokePatches(nodes, strokeEdits.change(index, { stroke: toHex6(c), strokeOpacity: c.a })))}
                  onCommit={(c) => commitEdit(strokeEdits.change(index, { stroke: toHex6(c), strokeOpacity: c.a }))}
                  testId={`stroke-${index}-colour`}
                  label={t("editor.props.colour")}
                />
                <RowButtons
                  testId={`stroke-${index}`}
                  visible={entry.visible}
                  index={index}
                  count={list.length}
                  onToggle={() => commitEdit(strokeEdits.change(index, { visible: !entry.visible }))}
                  onRemove={() => commitEdit(strokeEdits.remove(index))}
                  onMove={(to) => commitEdit(strokeEdits.move(index, to))}
                />
              </div>
              <NumericField
                label={t("editor.props.strokeWidthShort")}
                testId={`stroke-${index}-width`}
                ariaLabel={t("editor.props.strokeWidth")}
                value={entry.strokeWidth}
                precision={2}
                min={0}
                max={100_000}
                onChange={(strokeWidth) => editing.preview(strokePatches(nodes, strokeEdits.change(index, { strokeWidth })))}
                onCommit={(strokeWidth) => commitEdit(strokeEdits.change(index, { strokeWidth }))}
              />
            </li>
          ))}
        </ol>
      )}
      {(strokes.mixed || (list && list.length > 0)) && (
        <div className="props-grid">
          <Choice testId="stroke-align" ariaLabel={t("editor.props.strokeAlign")} common={commonValue(nodes, readStroke("align"))} options={ALIGNS.map((v) => [v, t(`editor.props.strokeAlign.${v}`)] as const)} onChange={(strokeAlign) => setAll({ strokeAlign })} />
          <Choice testId="stroke-cap" ariaLabel={t("editor.props.strokeCap")} common={commonValue(nodes, readStroke("cap"))} options={CAPS.map((v) => [v, t(`editor.props.strokeCap.${v}`)] as const)} onChange={(strokeCap) => setAll({ strokeCap })} />
          <Choice testId="stroke-join" ariaLabel={t("editor.props.strokeJoin")} common={commonValue(nodes, readStroke("join"))} options={JOINS.map((v) => [v, t(`editor.props.strokeJoin.${v}`)] as const)} onChange={(strokeJoin) => setAll({ strokeJoin })} />
          <Choice
            testId="stroke-dash"
            ariaLabel={t("editor.props.strokeDash")}
            common={dashName}
            options={(["solid", "dashed", "dotted", "custom"] as const).map((v) => [v, t(`editor.props.strokeDash.${v}`)] as const)}
            onChange={(value) => setAll({ strokeDash: value === "custom" ? [4, 2] : value })}
          />
          {!dash.mixed && Array.isArray(dash.value) && <DashEntry value={dash.value} onCommit={(strokeDash) => setAll({ strokeDash })} />}
        </div>
      )}
    </Section>
  );
}

function DashEntry({ value, onCommit }: { value: number[]; onCommit(dash: number[] | "solid"): void }) {
  const { t } = useTranslation();
  const shown = value.join(" ");
  const [text, setText] = useState<string | null>(null);
  const apply = (input: string) => {
    setText(null);
    const parsed = parseDashEntry(input);
    if (parsed !== null && input.trim() !== shown) onCommit(parsed);
  };
  return (
    <input
      className="colour-text"
      data-testid="stroke-dash-lengths"
      aria-label={t("editor.props.dashLengths")}
      value={text ?? shown}
      onChange={(event) => setText(event.target.value)}
      onBlur={(event) => apply(event.currentTarget.value)}
      onKeyDown={(event) => event.key === "Enter" && event.currentTarget.blur()}
    />
  );
}

function EffectsSection({ nodes, editing }: { nodes: readonly CanvasNode[]; editing: Editing }) {
  const { t } = useTranslation();
  const effects = commonEffects(nodes);
  const commitEdit = (edit: Parameters<typeof effectPatches>[1]) => editing.commit(effectPatches(nodes, edit), LABEL.effects);
  const present = effects.mixed ? [] : presentEffects(effects.value);
  const add = (
    <select className="props-select props-add-select" data-testid="effect-add" aria-label={t("editor.props.addEffect")} value="" onChange={(event) => event.target.value && commitEdit(effectEdits.add(event.target.value as EffectName))}>
      <option value="">+</option>
      {EFFECT_NAMES.filter((name) => !present.includes(name)).map((name) => (
        <option key={name} value={name}>
          {t(EFFECT_LABEL_KEYS[name])}
        </option>
      ))}
    </select>
  );
  return (
    <Section title={t("editor.props.effects")} testId="props-effects" actions={add}>
      {effects.mixed && <p className="props-mixed">{t("editor.props.mixedEffects")}</p>}
      {!effects.mixed &&
        present.map((name) => {
          const values = effects.value[name]!;
          return (
            <div key={name} className="effect-block" data-testid={`effect-${name}`}>
              <div className="props-row">
                <label className="props-check">
                  <input type="checkbox" checked={values.enabled !== false} onChange={(event) => commitEdit(effectEdits.change(name, "enabled", event.target.checked))} />
                  {t(EFFECT_LABEL_KEYS[name])}
                </label>
                <button type="button" className="props-icon-button" data-testid={`effect-${name}-remove`} title={t("editor.props.remove")} aria-label={t("editor.props.remove")} onClick={() => commitEdit(effectEdits.remove(name))}>
                  −
                </button>
              </div>
              <div className="props-grid">
                {Object.entries(EFFECT_FIELDS[name]).map(([field, rule]) => {
                  if (field === "enabled") return null;
                  const key = `effect-${name}-${field}`;
                  const label = t(`editor.props.effectField.${field}`);
                  if (rule.kind === "number")
                    return (
                      <NumericField
                        key={key}
                        label={label}
                        testId={key}
                        ariaLabel={label}
                        value={isFiniteNumber(values[field]) ? values[field] : rule.default}
                        precision={rule.max <= 1 ? 2 : 1}
                        step={rule.max <= 1 ? 0.01 : 1}
                        min={rule.min}
                        max={rule.max}
                        onChange={(value) => editing.preview(effectPatches(nodes, effectEdits.change(name, field, value)))}
                        onCommit={(value) => commitEdit(effectEdits.change(name, field, value))}
                      />
                    );
                  if (rule.kind === "colour")
                    return (
                      <ColourField
                        key={key}
                        colour={{ ...(paintColour(values[field]) ?? { r: 0, g: 0, b: 0, a: 1 }), a: 1 }}
                        onPreview={(c) => editing.preview(effectPatches(nodes, effectEdits.change(name, field, toHex6(c))))}
                        onCommit={(c) => commitEdit(effectEdits.change(name, field, toHex6(c)))}
                        testId={key}
                        label={label}
                      />
                    );
                  if (rule.kind === "boolean")
                    return (
                      <label key={key} className="props-check">
                        <input type="checkbox" data-testid={key} checked={values[field] === true} onChange={(event) => commitEdit(effectEdits.change(name, field, event.target.checked))} />
                        {label}
                      </label>
                    );
                  if (rule.kind === "choice")
                    return (
                      <Choice key={key} testId={key} ariaLabel={label} common={{ mixed: false, value: String(values[field]) }} options={rule.values.map((v) => [v, t(`editor.props.strokeAlign.${v}`)] as const)} onChange={(v) => commitEdit(effectEdits.change(name, field, v))} />
                    );
                  return null;
                })}
              </div>
            </div>
          );
        })}
    </Section>
  );
}

const DECORATIONS = ["none", "underline", "line-through"] as const;

function TextSection({ nodes, editing }: { nodes: readonly CanvasNode[]; editing: Editing }) {
  const { t } = useTranslation();
  const common = { nodes, editing, historyLabel: LABEL.text };
  const setAll = (fields: Record<string, unknown>) => editing.commit(patchAll(nodes, fields), LABEL.text);
  const family = commonValue(nodes, (n) => bundledFamilyOf(n.fontFamily) ?? (typeof n.fontFamily === "string" ? n.fontFamily : ""));
  const families = BUNDLED_FONTS.map((font) => font.family);
  const weight = commonValue(nodes, (n) => String(n.fontWeight === "bold" ? 700 : n.fontWeight === "normal" || n.fontWeight === undefined ? 400 : n.fontWeight));
  const familyOptions = family.mixed || families.includes(family.value) ? families : [family.value, ...families];
  // A bundled family offers the weights it ships; the stored weight stays listed even when it has no face.
  const offered = weightsOfSpec(!family.mixed && bundledFont(family.value) ? fontWeightSpec(family.value) : null);
  const weightOptions = weight.mixed || offered.includes(Number(weight.value)) ? offered : [Number(weight.value), ...offered].sort((a, b) => a - b);
  return (
    <Section title={t("editor.props.text")} testId="props-text">
      <Choice
        testId="text-family"
        ariaLabel={t("editor.props.fontFamily")}
        common={family}
        options={familyOptions.map((f) => [f, f.split(",")[0]!.replace(/['"]/g, "")] as const)}
        onChange={(name) => setAll({ fontFamily: bundledFont(name)?.stack ?? name })}
      />
      <div className="props-grid">
        <Choice testId="text-weight" ariaLabel={t("editor.props.fontWeight")} common={weight} options={weightOptions.map((w) => [String(w), String(w)] as const)} onChange={(w) => setAll({ fontWeight: Number(w) })} />
        <SelectionNumber {...common} label={t("editor.props.fontSizeShort")} testId="text-size" ariaLabel={t("editor.props.fontSize")} common={commonValue(nodes, readNumber("fontSize", 32))} min={1} max={2000} fields={(fontSize) => ({ fontSize })} />
        <SelectionNumber {...common} label={t("editor.props.lineHeightShort")} testId="text-line-height" ariaLabel={t("editor.props.lineHeight")} common={commonValue(nodes, readNumber("lineHeight", 1.25))} min={0.01} max={3} step={0.05} fields={(lineHeight) => ({ lineHeight })} />
        <SelectionNumber {...common} label={t("editor.props.letterSpacingShort")} testId="text-letter-spacing" ariaLabel={t("editor.props.letterSpacing")} common={commonValue(nodes, readNumber("letterSpacing", 0))} min={-10} max={40} step={0.1} fields={(letterSpacing) => ({ letterSpacing })} />
        <Choice testId="text-align" ariaLabel={t("editor.props.textAlign")} common={commonValue(nodes, (n) => (typeof n.textAlign === "string" ? n.textAlign : "left"))} options={TEXT_ALIGNS.map((v) => [v, t(`editor.props.textAlign.${v}`)] as const)} onChange={(textAlign) => setAll({ textAlign })} />
        <Choice testId="text-decoration" ariaLabel={t("editor.props.textDecoration")} common={commonValue(nodes, (n) => (typeof n.textDecoration === "string" ? n.textDecoration : "none"))} options={DECORATIONS.map((v) => [v, t(`editor.props.textDecoration.${v}`)] as const)} onChange={(textDecoration) => setAll({ textDecoration })} />
        <Choice testId="text-case" ariaLabel={t("editor.props.textCase")} common={commonValue(nodes, (n) => (typeof n.textCase === "string" ? n.textCase : "original"))} options={TEXT_CASES.map((v) => [v, t(`editor.props.textCase.${v}`)] as const)} onChange={(textCase) => setAll({ textCase })} />
      </div>
    </Section>
  );
}

const CROP_FIELDS = ["x", "y", "width", "height"] as const;

/** The pixel size of a picture layer's source, when the layer names a loadable source. */
function pictureSize(node: CanvasNode): Promise<{ width: number; height: number } | null> {
  if (typeof node.src !== "string" || node.src === "") return Promise.resolve(null);
  const image = new Image();
  image.src = node.src;
  return image.decode().then(
    () => (image.naturalWidth > 0 ? { width: image.naturalWidth, height: image.naturalHeight } : null),
    () => null,
  );
}

/** Picture layers: how the picture fills the box, and the part of the source it shows. */
function ImageSection({ nodes, editing }: { nodes: readonly CanvasNode[]; editing: Editing }) {
  const { t } = useTranslation();
  const cropOf = (node: CanvasNode) => {
    const crop = node.crop as Record<string, unknown> | null | undefined;
    return crop && typeof crop === "object" ? crop : null;
  };
  const cropped = commonValue(nodes, (n) => cropOf(n) !== null);
  const common = { nodes, editing, historyLabel: "editor.history.entry.crop" };
  return (
    <Section title={t("editor.props.image")} testId="props-image">
      <Choice
        testId="image-scale"
        ariaLabel={t("editor.props.imageScale")}
        common={commonValue(nodes, (n) => (typeof n.imageScaleMode === "string" ? n.imageScaleMode : "fill"))}
        options={(["fill", "fit", "tile"] as const).map((mode) => [mode, t(`editor.props.imageScale.${mode}`)] as const)}
        onChange={(imageScaleMode) => editing.commit(patchAll(nodes, { imageScaleMode }), LABEL.layer)}
      />
      <div className="props-row">
        <span className="props-label">{t("editor.props.crop")}</span>
        {!cropped.mixed && cropped.value ? (
          <button type="button" className="props-text-button" data-testid="image-crop-reset" onClick={() => editing.commit(patchAll(nodes, { crop: null }), "editor.history.entry.crop")}>
            {t("editor.props.cropReset")}
          </button>
        ) : (
          <button
            type="button"
            className="props-text-button"
            data-testid="image-crop-start"
            onClick={async () => {
              // A crop starts as the whole picture: its own size where it can be read, else the layer's box.
              const sizes = await Promise.all(nodes.map((n) => pictureSize(n)));
              editing.commit(
                patchEach(nodes, (n) => {
                  const size = sizes[nodes.indexOf(n)] ?? { width: n.width, height: n.height };
                  return { crop: { x: 0, y: 0, width: Math.max(1, Math.round(size.width)), height: Math.max(1, Math.round(size.height)) } };
                }),
                "editor.history.entry.crop",
              );
            }}
          >
            {t("editor.props.cropStart")}
          </button>
        )}
      </div>
      {!cropped.mixed && cropped.value && (
        <div className="props-grid">
          {CROP_FIELDS.map((field) => (
            <SelectionNumber
              {...common}
              key={field}
              label={t(`editor.props.crop.${field}`)}
              testId={`image-crop-${field}`}
              ariaLabel={t(`editor.props.crop.${field}`)}
              precision={0}
              common={commonValue(nodes, (n) => Number(cropOf(n)?.[field] ?? 0))}
              // The model keeps a crop only with x, y ≥ 0 and a positive size.
              min={field === "width" || field === "height" ? 1 : 0}
              max={1_000_000}
              fields={(value, node) => ({ crop: { ...cropOf(node), [field]: value } })}
            />
          ))}
        </div>
      )}
    </Section>
  );
}

const PAINTED_KINDS = new Set(["rect", "ellipse", "path", "text", "boolean", "image"]);
/** Layers drawn with fills and strokes; a plain group draws none of its own, a frame does. */
const hasPaint = (node: CanvasNode) => PAINTED_KINDS.has(node.kind) || isFrameNode(node);

export interface PropertiesPanelProps {
  engine: EditorEngine | null;
}

/** The selection's properties; with nothing selected, the page's size and background. */
export function PropertiesPanel({ engine }: PropertiesPanelProps) {
  const { t } = useTranslation();
  const view = useSelectionView(engine);
  if (!engine || !view) return null;
  if (view.nodes.length === 0) return <PagePanel engine={engine} doc={view.doc} />;
  const editing = editingFor(engine);
  const { nodes } = view;
  const paints = nodes.every(hasPaint);
  const texts = nodes.every((n) => n.kind === "text");
  return (
    <div className="properties-panel" data-testid="properties-panel" key={view.key} aria-label={t("editor.props.title")}>
      {nodes.length > 1 && (
        <p className="props-count" data-testid="props-count">
          {t("editor.props.selectedCount", { count: nodes.length })}
        </p>
      )}
      <GeometrySection nodes={nodes} editing={editing} />
      <AlignSection engine={engine} />
      <LayerSection nodes={nodes} editing={editing} />
      {texts && <TextSection nodes={nodes} editing={editing} />}
      {nodes.every((n) => n.kind === "image") && <ImageSection nodes={nodes} editing={editing} />}
      {paints && <FillSection nodes={nodes} editing={editing} />}
      {paints && <StrokeSection nodes={nodes} editing={editing} />}
      <EffectsSection nodes={nodes} editing={editing} />
      <SharedStylesSection engine={engine} doc={view.doc} nodes={nodes} />
    </div>
  );
}
