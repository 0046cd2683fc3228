import { useRef, useState, type CSSProperties, type ReactNode } from "react";
import { fillKind, type ImageScaleMode, type PaintEntry } from "../../canvas/paint";
import { formatGradientPaint, parseGradientPaint, type GradientStop, type GradientType } from "../../canvas/gradient";
import { useTranslation } from "../../shell/i18n/use_translation";
import { NumericField } from "../controls/numeric_field";
import { ColourPicker, ColourText, hexText } from "./colour_picker";
import { paintColour, toHex6, type Rgba } from "./colour_entry";

// One paint of a fill or stroke list: a swatch that opens the picker (or the
// gradient editor), the typed colour, its opacity, and its row buttons.

const CHECKER = "repeating-conic-gradient(#c8c8c8 0% 25%, #ffffff 0% 50%) 50% / 8px 8px";

/** The CSS background that shows a paint on a swatch. */
function swatchBackground(paint: string, opacity = 1): string {
  const kind = fillKind(paint);
  if (kind === "gradient" && !paint.trim().toLowerCase().startsWith("url(")) return `${paint}, ${CHECKER}`;
  if (kind === "image" || kind === "texture") return `center / cover no-repeat url("${paint.replace(/"/g, "%22")}"), ${CHECKER}`;
  const colour = paintColour(paint);
  if (!colour) return CHECKER;
  const a = colour.a * opacity;
  return `linear-gradient(rgba(${colour.r}, ${colour.g}, ${colour.b}, ${a}), rgba(${colour.r}, ${colour.g}, ${colour.b}, ${a})), ${CHECKER}`;
}

export interface ColourFieldProps {
  /** The stored paint; a colour with its alpha when the picker can read it. */
  colour: Rgba;
  onPreview(colour: Rgba): void;
  onCommit(colour: Rgba): void;
  testId: string;
  label: string;
  children?: ReactNode;
}

/** A swatch with its picker and the typed hex colour. */
/** Where the picker opens: under the swatch, or above it when the window has no room below. */
function pickerPlace(swatch: DOMRect): CSSProperties {
  const width = 232;
  const height = 300;
  const left = Math.max(4, Math.min(swatch.left, window.innerWidth - width - 8));
  const below = swatch.bottom + 4;
  const top = below + height > window.innerHeight ? Math.max(4, swatch.top - height - 4) : below;
  return { left, top };
}

export function ColourField({ colour, onPreview, onCommit, testId, label, children }: ColourFieldProps) {
  const [open, setOpen] = useState<CSSProperties | null>(null);
  const hex = toHex6(colour);
  return (
    <span className="colour-field" data-testid={testId}>
      <button
        type="button"
        className="paint-swatch"
        data-colour-swatch
        data-testid={`${testId}-swatch`}
        aria-label={label}
        aria-expanded={open !== null}
        style={{ background: swatchBackground(hex, colour.a) }}
        onClick={(event) => {
          const place = pickerPlace(event.currentTarget.getBoundingClientRect());
          setOpen((o) => (o ? null : place));
        }}
      />
      <ColourText value={colour} onCommit={onCommit} testId={`${testId}-hex`} ariaLabel={label} format={hexText} />
      {children}
      {open && <ColourPicker colour={colour} place={open} onPreview={onPreview} onCommit={onCommit} onClose={() => setOpen(null)} />}
    </span>
  );
}

const GRADIENT_TYPES: readonly GradientType[] = ["linear", "radial", "angular"];

/** The paint's kind as the type menu offers it. */
function paintType(paint: string): "solid" | GradientType | "image" {
  const kind = fillKind(paint);
  if (kind === "image" || kind === "texture") return "image";
  if (kind === "gradient") return parseGradientPaint(paint).type;
  return "solid";
}

function stopColour(stop: GradientStop): Rgba {
  return { ...(paintColour(stop.color) ?? { r: 255, g: 255, b: 255, a: 1 }), a: stop.opacity / 100 };
}

/** Type, angle and stops of a gradient paint; each finished change writes the paint once. */
function GradientEditor({ paint, onPreview, onCommit, testId }: { paint: string; onPreview(paint: string): void; onCommit(paint: string): void; testId: string }) {
  const { t } = useTranslation();
  const gradient = parseGradientPaint(paint);
  const [selected, setSelected] = useState(0);
  const dragged = useRef<{ index: number; paint: string | null } | null>(null);
  const write = (stops: GradientStop[], angle = gradient.angle) => formatGradientPaint(gradient.type, angle, stops, gradient.geometry);
  const degrees = Number.parseFloat(gradient.angle) || 0;
  const stop = gradient.stops[Math.min(selected, gradient.stops.length - 1)]!;
  const index = gradient.stops.indexOf(stop);
  const withStop = (patch: Partial<GradientStop>) => gradient.stops.map((s, i) => (i === index ? { ...s, ...patch } : s));
  const fromColour = (colour: Rgba) => withStop({ color: toHex6(colour).toUpperCase(), opacity: Math.round(colour.a * 100) });
  return (
    <div className="gradient-editor" data-testid={`${testId}-gradient`}>
      <div className="gradient-bar" style={{ background: `linear-gradient(to right, ${gradient.stops.map((s) => `${s.color} ${s.position}%`).join(", ")})` }}>
        {gradient.stops.map((s, i) => (
          <button
            key={i}
            type="button"
            className="gradient-stop"
            data-testid={`${testId}-stop`}
            aria-pressed={i === index}
            aria-label={`${t("editor.props.gradientStop")} ${i + 1}`}
            style={{ left: `${s.position}%`, background: s.color }}
            onPointerDown={(event) => {
              if (event.button !== 0) return;
              setSelected(i);
              event.currentTarget.setPointerCapture(event.pointerId);
              dragged.current = { index: i, paint: null };
            }}
            onPointerMove={(event) => {
              const drag = dragged.current;
              const bar = event.currentTarget.parentElement?.getBoundingClientRect();
              if (!drag || drag.index !== i || !bar || bar.width <= 0) return;
              const position = Math.round(Math.min(100, Math.max(0, ((event.clientX - bar.left) / bar.width) * 100)) * 100) / 100;
              drag.paint = write(gradient.stops.map((stop, j) => (j === i ? { ...stop, position } : stop)));
              onPreview(drag.paint);
            }}
            onPointerUp={() => {
              // A drag along the bar is one step; a press without a move only selects the stop.
              const drag = dragged.current;
              dragged.current = null;
              if (drag?.paint) onCommit(drag.paint);
            }}
          />
        ))}
      </div>
      <div className="props-row">
        {gradient.type !== "radial" && (
          <NumericField
            label="∠"
            unit="°"
            testId={`${testId}-angle`}
            ariaLabel={t("editor.props.angle")}
            value={degrees}
            min={-360}
            max={360}
            onChange={(value) => onPreview(write(gradient.stops, `${value}deg`))}
            onCommit={(value) => onCommit(write(gradient.stops, `${value}deg`))}
          />
        )}
        <NumericField
          label="%"
          testId={`${testId}-stop-position`}
          ariaLabel={t("editor.props.stopPosition")}
          value={stop.position}
          min={0}
          max={100}
          onChange={(value) => onPreview(write(withStop({ position: value })))}
          onCommit={(value) => onCommit(write(withStop({ position: value })))}
        />
        <button
          type="button"
          className="props-icon-button"
          title={t("editor.props.addStop")}
          aria-label={t("editor.props.addStop")}
          onClick={() => onCommit(write([...gradient.stops, { ...stop, position: Math.min(100, stop.position + 10) }]))}
        >
          +
        </button>
        <button
          type="button"
          className="props-icon-button"
          title={t("editor.props.removeStop")}
          aria-label={t("editor.props.removeStop")}
          disabled={gradient.stops.length <= 2}
          onClick={() => {
            setSelected(0);
            onCommit(write(gradient.stops.filter((_, i) => i !== index)));
          }}
        >
          −
        </button>
      </div>
      <ColourField
        colour={stopColour(stop)}
        onPreview={(colour) => onPreview(write(fromColour(colour)))}
        onCommit={(colour) => onCommit(write(fromColour(colour)))}
        testId={`${testId}-stop-colour`}
        label={t("editor.props.stopColour")}
      />
    </div>
  );
}

export interface PaintRowProps {
  entry: PaintEntry;
  index: number;
  count: number;
  testId: string;
  onPreview(patch: Partial<PaintEntry>): void;
  onCommit(patch: Partial<PaintEntry>): void;
  onRemove(): void;
  onMove(to: number): void;
}

/** One fill of the list, with its type, colour or gradient, opacity, visibility and order. */
export function PaintRow({ entry, index, count, testId, onPreview, onCommit, onRemove, onMove }: PaintRowProps) {
  const { t } = useTranslation();
  const type = paintType(entry.fill);
  const colour = paintColour(entry.fill);
  const changeType = (next: string) => {
    if (next === type) return;
    const base = colour ? toHex6(colour).toUpperCase() : "#FFFFFF";
    if (next === "solid") {
      const first = parseGradientPaint(entry.fill).stops[0];
      onCommit({ fill: type === "image" ? "#d4d4d4" : (first?.color ?? base).toLowerCase() });
    } else if (next !== "image") {
      const stops = type === "solid" ? [{ color: base, opacity: 100, position: 0 }, { color: "#FFFFFF", opacity: 100, position: 100 }] : parseGradientPaint(entry.fill).stops;
      onCommit({ fill: formatGradientPaint(next as GradientType, "90deg", stops) });
    }
  };
  return (
    <li className="paint-row" data-testid={testId} data-hidden={entry.visible ? undefined : "true"}>
      <div className="props-row">
        <select className="props-select paint-type" aria-label={t("editor.props.paintType")} data-testid={`${testId}-type`} value={type} onChange={(event) => changeType(event.target.value)}>
          <option value="solid">{t("editor.props.solid")}</option>
          {GRADIENT_TYPES.map((g) => (
            <option key={g} value={g}>
              {t(`editor.props.gradient.${g}`)}
            </option>
          ))}
          {type === "image" && <option value="image">{t("editor.props.image")}</option>}
          {(type === "diamond" || type === "mesh") && <option value={type}>{t("editor.props.gradient.other")}</option>}
        </select>
        <RowButtons
          testId={testId}
          visible={entry.visible}
          index={index}
          count={count}
          onToggle={() => onCommit({ visible: !entry.visible })}
          onRemove={onRemove}
          onMove={onMove}
        />
      </div>
      <div className="props-row">
        {type === "solid" && colour && (
          <ColourField
            colour={{ ...colour, a: entry.opacity }}
            onPreview={(c) => onPreview({ fill: toHex6(c), opacity: c.a })}
            onCommit={(c) => onCommit({ fill: toHex6(c), opacity: c.a })}
            testId={`${testId}-colour`}
            label={t("editor.props.colour")}
          />
        )}
        <span className="paint-opacity">
          <NumericField
            unit="%"
            testId={`${testId}-opacity`}
            ariaLabel={t("editor.props.paintOpacity")}
            value={Math.round(entry.opacity * 100)}
            min={0}
            max={100}
            onChange={(value) => onPreview({ opacity: value / 100 })}
            onCommit={(value) => onCommit({ opacity: value / 100 })}
          />
        </span>
      </div>
      {(type === "linear" || type === "radial" || type === "angular") && (
        <GradientEditor paint={entry.fill} onPreview={(fill) => onPreview({ fill })} onCommit={(fill) => onCommit({ fill })} testId={testId} />
      )}
      {type === "image" && (
        <div className="props-row">
          <select
            className="props-select"
            aria-label={t("editor.props.imageScale")}
            data-testid={`${testId}-scale`}
            value={entry.imageScaleMode ?? "fill"}
            onChange={(event) => onCommit({ imageScaleMode: event.target.value as ImageScaleMode })}
          >
            {(["fill", "fit", "tile"] as const).map((mode) => (
              <option key={mode} value={mode}>
                {t(`editor.props.imageScale.${mode}`)}
              </option>
            ))}
          </select>
          {entry.imageScaleMode === "tile" && (
            <NumericField
              unit="×"
              ariaLabel={t("editor.props.tileScale")}
              value={entry.imageTileScale ?? 1}
              min={0.01}
              max={100}
              precision={2}
              step={0.1}
              onCommit={(value) => onCommit({ imageTileScale: value })}
            />
          )}
        </div>
      )}
    </li>
  );
}

/** Show or hide, move up or down, and remove: the buttons every list row has. */
export function RowButtons({ testId, visible, index, count, onToggle, onRemove, onMove }: { testId: string; visible: boolean; index: number; count: number; onToggle(): void; onRemove(): void; onMove(to: number): void }) {
  const { t } = useTranslation();
  return (
    <span className="row-buttons">
      <button type="button" className="props-icon-button" data-testid={`${testId}-visible`} aria-pressed={!visible} title={visible ? t("editor.props.hide") : t("editor.props.show")} aria-label={visible ? t("editor.props.hide") : t("editor.props.show")} onClick={onToggle}>
        {visible ? "◉" : "○"}
      </button>
      <button type="button" className="props-icon-button" title={t("editor.props.moveUp")} aria-label={t("editor.props.moveUp")} disabled={index === count - 1} onClick={() => onMove(index + 1)}>
        ↑
      </button>
      <button type="button" className="props-icon-button" title={t("editor.props.moveDown")} aria-label={t("editor.props.moveDown")} disabled={index === 0} onClick={() => onMove(index - 1)}>
        ↓
      </button>
      <button type="button" className="props-icon-button" data-testid={`${testId}-remove`} title={t("editor.props.remove")} aria-label={t("editor.props.remove")} onClick={onRemove}>
        −
      </button>
    </span>
  );
}
