import { useEffect, useRef, useState, useSyncExternalStore, type CSSProperties, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { useTranslation } from "../../shell/i18n/use_translation";
import { hsvToRgb, parseColourEntry, readColourEntry, rgbToHsl, rgbToHsv, toHex6, type Hsv, type Rgba } from "./colour_entry";
import { recentColours, rememberColour, subscribeRecentColours } from "./recent_colours";

// The colour picker: a saturation/value area, hue and alpha bars, typed entry
// (hex, RGB, HSL) and recent colours. A drag previews on every move and commits
// once on release, so it is one history step.

export interface ColourPickerProps {
  colour: Rgba;
  /** Window position of the picker (it floats over the panels, which scroll). */
  place: CSSProperties;
  onPreview(colour: Rgba): void;
  onCommit(colour: Rgba): void;
  onClose(): void;
}

interface EyeDropperResult {
  sRGBHex: string;
}
type EyeDropperConstructor = new () => { open(): Promise<EyeDropperResult> };

function eyeDropper(): EyeDropperConstructor | null {
  return (globalThis as unknown as { EyeDropper?: EyeDropperConstructor }).EyeDropper ?? null;
}

/** A text field that applies a typed colour on Enter or blur and otherwise shows the stored value. */
export function ColourText({ value, onCommit, testId, ariaLabel, format }: { value: Rgba; onCommit(colour: Rgba): void; testId?: string; ariaLabel: string; format: (c: Rgba) => string }) {
  const shown = format(value);
  // What the person is typing; null shows the stored value.
  const [draft, setDraft] = useState<string | null>(null);
  const apply = (input: string) => {
    setDraft(null);
    const entry = readColourEntry(input);
    // A refused entry puts back what is stored.
    if (!entry || input.trim() === shown) return;
    onCommit(entry.alphaGiven ? entry.colour : { ...entry.colour, a: value.a });
  };
  return (
    <input
      className="colour-text"
      data-testid={testId}
      aria-label={ariaLabel}
      spellCheck={false}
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

/** An area dragged with the pointer: every move reports where it is (0 … 1 each way), the release ends it. */
function DragSurface({ className, testId, style, onMove, onEnd, children }: { className: string; testId: string; style?: CSSProperties; onMove(fx: number, fy: number): void; onEnd(): void; children?: ReactNode }) {
  const dragging = useRef(false);
  const report = (event: ReactPointerEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    onMove(Math.min(1, Math.max(0, (event.clientX - box.left) / box.width)), Math.min(1, Math.max(0, (event.clientY - box.top) / box.height)));
  };
  const finish = () => {
    if (!dragging.current) return;
    dragging.current = false;
    onEnd();
  };
  return (
    <div
      className={className}
      data-testid={testId}
      style={style}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        event.currentTarget.setPointerCapture(event.pointerId);
        dragging.current = true;
        report(event);
      }}
      onPointerMove={(event) => dragging.current && report(event)}
      onPointerUp={finish}
      onLostPointerCapture={finish}
    >
      {children}
    </div>
  );
}

export const hexText = (c: Rgba) => toHex6(c).slice(1).toUpperCase();
const rgbText = (c: Rgba) => `rgb(${c.r}, ${c.g}, ${c.b})`;
const hslText = (c: Rgba) => {
  const { h, s, l } = rgbToHsl(c);
  return `hsl(${Math.round(h)}, ${Math.round(s * 100)}%, ${Math.round(l * 100)}%)`;
};

export function ColourPicker({ colour, place, onPreview, onCommit, onClose }: ColourPickerProps) {
  const { t } = useTranslation();
  // Hue and saturation are kept here so that grey or black keep the hue the person chose;
  // a colour changed from outside the picker replaces them.
  const [local, setLocal] = useState<{ hsv: Hsv; alpha: number }>(() => ({ hsv: rgbToHsv(colour), alpha: colour.a }));
  const inStep = toHex6(hsvToRgb(local.hsv)) === toHex6(colour) && Math.abs(local.alpha - colour.a) < 0.005;
  const hsv = inStep ? local.hsv : rgbToHsv(colour);
  const alpha = inStep ? local.alpha : colour.a;
  const [mode, setMode] = useState<"rgb" | "hsl">("rgb");
  const last = useRef<Rgba | null>(null);
  const recent = useSyncExternalStore(subscribeRecentColours, recentColours, recentColours);
  const rootRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const onDown = (event: PointerEvent) => {
      if (rootRef.current && !rootRef.current.contains(event.target as Node) && !(event.target as Element).closest?.("[data-colour-swatch]")) onClose();
    };
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && onClose();
    window.addEventListener("pointerdown", onDown, true);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("keydown", onKey);
    };
  }, [onClose]);

  const commit = (next: Rgba) => {
    rememberColour(toHex6(next));
    onCommit(next);
  };
  const move = (nextHsv: Hsv, nextAlpha: number) => {
    const rgba = { ...hsvToRgb(nextHsv), a: nextAlpha };
    last.current = rgba;
    setLocal({ hsv: nextHsv, alpha: nextAlpha });
    onPreview(rgba);
  };
  const end = () => {
    const finished = last.current;
    last.current = null;
    if (finished) commit(finished);
  };

  const current: Rgba = { ...hsvToRgb(hsv), a: alpha };
  const hueColour = toHex6(hsvToRgb({ h: hsv.h, s: 1, v: 1 }));
  const Dropper = eyeDropper();

  return (
    <div className="colour-picker" data-testid="colour-picker" data-floating-surface="open" ref={rootRef} style={place} role="dialog" aria-label={t("editor.picker.title")}>
      <DragSurface className="colour-picker-area" testId="colour-picker-area" style={{ backgroundColor: hueColour }} onMove={(fx, fy) => move({ ...hsv, s: fx, v: 1 - fy }, alpha)} onEnd={end}>
        <span className="colour-picker-knob" style={{ left: `${hsv.s * 100}%`, top: `${(1 - hsv.v) * 100}%` }} />
      </DragSurface>
      <DragSurface className="colour-picker-hue" testId="colour-picker-hue" onMove={(fx) => move({ ...hsv, h: fx * 360 }, alpha)} onEnd={end}>
        <span className="colour-picker-thumb" style={{ left: `${(hsv.h / 360) * 100}%` }} />
      </DragSurface>
      <DragSurface className="colour-picker-alpha" testId="colour-picker-alpha" onMove={(fx) => move(hsv, Math.round(fx * 100) / 100)} onEnd={end}>
        <span className="colour-picker-alpha-fill" style={{ background: `linear-gradient(to right, transparent, ${toHex6(current)})` }} />
        <span className="colour-picker-thumb" style={{ left: `${alpha * 100}%` }} />
      </DragSurface>
      <div className="colour-picker-entry">
        <span className="colour-picker-prefix">#</span>
        <ColourText value={current} onCommit={commit} testId="colour-picker-hex" ariaLabel={t("editor.picker.hex")} format={hexText} />
        <span className="colour-picker-alpha-text">{Math.round(alpha * 100)}%</span>
        {Dropper && (
          <button
            type="button"
            className="colour-picker-dropper"
            data-testid="colour-picker-eyedropper"
            title={t("editor.picker.eyedropper")}
            aria-label={t("editor.picker.eyedropper")}
            onClick={() => {
              new Dropper().open().then(
                (result) => {
                  const picked = parseColourEntry(result.sRGBHex);
                  if (picked) commit({ ...picked, a: alpha });
                },
                () => undefined, // the person cancelled
              );
            }}
          >
            <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
              <path d="M10.5 2.5l3 3-1.5 1.5-3-3zM9 4l3 3-6.5 6.5H2.5V10.5z" fill="none" stroke="currentColor" strokeWidth="1.3" strokeLinejoin="round" />
            </svg>
          </button>
        )}
      </div>
      <div className="colour-picker-entry">
        <select className="colour-picker-mode" aria-label={t("editor.picker.model")} value={mode} onChange={(event) => setMode(event.target.value as "rgb" | "hsl")}>
          <option value="rgb">RGB</option>
          <option value="hsl">HSL</option>
        </select>
        <ColourText
          value={current}
          onCommit={commit}
          testId="colour-picker-model"
          ariaLabel={mode === "rgb" ? "RGB" : "HSL"}
          format={mode === "rgb" ? rgbText : hslText}
        />
      </div>
      {recent.length > 0 && (
        <div className="colour-picker-recent" aria-label={t("editor.picker.recent")}>
          {recent.map((hex) => (
            <button
              key={hex}
              type="button"
              className="colour-picker-recent-swatch"
              data-testid="colour-picker-recent"
              title={hex}
              style={{ background: hex }}
              onClick={() => commit({ ...parseColourEntry(hex)!, a: alpha })}
            />
          ))}
        </div>
      )}
    </div>
  );
}
