import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { isDesktopHost } from "../../base/host/host_bridge";
import { logError } from "../../base/log/sanitize";
import type { ExportPreset } from "../../canvas/export_presets";
import { defaultTransparent, exportDocument, type ExportOutput, type ExportRange, type ExportRequest } from "../../render/export/export_document";
import { isExportError } from "../../render/export/export_errors";
import { FORMATS, designExportDimensions, type ExportFormat } from "../../render/export/export_formats";
import { saveExportFiles } from "../../render/export/export_save";
import { useTranslation } from "../../shell/i18n/use_translation";
import { exportBitmapLoader, type ExportSource } from "./export_source";
import { canBecomePreset, presetFileName, presetRequest, selectionPresets, withPresetFromChoices } from "./layer_presets";
import "./export_dialog.css";

// The export dialog: range, format, quality, scale, the resolution it gives,
// transparency, then Export. It renders the choices and runs one export; the
// work itself is the render layer's.

export const QUALITY_STEPS = Array.from({ length: 26 }, (_v, i) => 50 + i * 2);
const SCALES = [1, 2, 3] as const;
const UNSCALED: ReadonlySet<string> = new Set(["svg", "pdf"]);

export interface ExportDialogProps {
  readonly source: ExportSource;
  readonly initialFormat?: string;
  readonly onClose: () => void;
}

export function ExportDialog({ source, initialFormat, onClose }: ExportDialogProps) {
  const { t } = useTranslation();
  const [format, setFormat] = useState<ExportFormat>(FORMATS.some((f) => f.id === initialFormat) ? (initialFormat as ExportFormat) : "png");
  const [range, setRange] = useState<ExportRange>("frame");
  const [quality, setQuality] = useState(92);
  const [scale, setScale] = useState<1 | 2 | 3>(1);
  const [transparent, setTransparent] = useState(() => defaultTransparent(source.doc));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [warnings, setWarnings] = useState<readonly string[]>([]);
  const [presets, setPresets] = useState(() => selectionPresets(source.doc, source.selectedIds));
  const dialogRef = useRef<HTMLDivElement>(null);
  const firstRef = useRef<HTMLSelectElement>(null);
  const running = useRef<AbortController | null>(null);

  const slicesAllowed = source.slices.length > 0 && (format === "png" || format === "jpeg" || format === "webp");
  const effectiveRange: ExportRange = range === "slices" && !slicesAllowed ? "frame" : range;
  const box = effectiveRange === "selection" ? source.selectionBox : source.pageBox;
  const dims = box ? designExportDimensions({ width: box.width, height: box.height, format, scale }) : null;
  const jpeg = format === "jpeg";
  const hasQuality = format === "jpeg" || format === "webp";
  const scaled = !UNSCALED.has(format);

  useEffect(() => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    firstRef.current?.focus();
    return () => {
      running.current?.abort();
      previous?.focus();
    };
  }, []);

  const cancel = useMemo(
    () => () => {
      running.current?.abort();
      onClose();
    },
    [onClose],
  );

  useEffect(() => {
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      event.stopPropagation();
      cancel();
    };
    document.addEventListener("keydown", onKeyDown, true);
    return () => document.removeEventListener("keydown", onKeyDown, true);
  }, [cancel]);

  // Tab stays inside the dialog while it is open.
  const trapTab = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "Tab" || !dialogRef.current) return;
    const focusable = [...dialogRef.current.querySelectorAll<HTMLElement>("button, select, input")].filter((el) => !(el as HTMLInputElement).disabled);
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    if (!first || !last) return;
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };

  /** Runs one export; `rename` gives the file its name when a preset names it. */
  const runExport = async (request: Omit<ExportRequest, "signal" | "loadBitmap" | "name">, rename?: (output: ExportOutput) => ExportOutput) => {
    const controller = new AbortController();
    running.current = controller;
    setBusy(true);
    setError(null);
    setWarnings([]);
    try {
      const exported = await exportDocument(await source.latestDocument(), { ...request, name: source.name, loadBitmap: exportBitmapLoader, signal: controller.signal });
      const output = rename ? rename(exported) : exported;
      if (controller.signal.aborted) return;
      const saved = await saveExportFiles(output.files, { title: t("editor.export.title") });
      if (controller.signal.aborted) return;
      if (output.warnings.length > 0 && saved) {
        setWarnings(output.warnings);
        setBusy(false);
        return;
      }
      // A cancelled save dialog wrote nothing; the dialog stays for another try.
      if (saved) onClose();
      else setBusy(false);
    } catch (caught) {
      if (controller.signal.aborted) return;
      logError("[export] Export failed:", caught);
      setError(isExportError(caught) ? t(`editor.exportError.${caught.code}`) : t("editor.exportError.unknown", { message: caught instanceof Error ? caught.message : String(caught) }));
      setBusy(false);
    } finally {
      if (running.current === controller) running.current = null;
    }
  };

  const run = () =>
    runExport({
      format,
      quality: quality / 100,
      scale: scaled ? scale : 1,
      range: effectiveRange,
      transparent: transparent && !jpeg,
      selectedIds: source.selectedIds,
    });

  const runPreset = (preset: ExportPreset) => {
    if (!presets) return;
    const name = presetFileName(preset, presets.layer.name, presets.count);
    void runExport(presetRequest(preset, source.selectedIds), (output) => ({ ...output, files: output.files.map((file) => ({ ...file, name })) }));
  };

  // The dialog's raster choices become a preset of the layer whose presets it shows (else the first selected).
  const presetLayerId = presets?.layer.id ?? source.selectedIds[0];
  const presetLayer = source.doc.nodes.find((n) => n.id === presetLayerId);
  const nextPresets = presetLayer ? withPresetFromChoices(presets?.presets ?? presetLayer.exportPresets, { format, scale, quality: quality / 100, transparent: transparent && !jpeg }) : null;
  const savePreset = () => {
    if (!presetLayer || !nextPresets || !source.savePresets(presetLayer.id, nextPresets)) return;
    setPresets({ layer: presetLayer, presets: nextPresets, count: presets?.count ?? source.selectedIds.length });
  };
  const presetLabel = (preset: ExportPreset) => {
    const id = preset.type === "image/jpeg" ? "jpeg" : preset.type === "image/webp" ? "webp" : "png";
    const label = t(FORMATS.find((f) => f.id === id)!.labelKey);
    return `${label} ${preset.scale}×${preset.suffix.trim() !== "" ? ` · ${preset.suffix.trim()}` : ""}`;
  };

  const closeOnBackdrop = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) cancel();
  };

  const resolution =
    effectiveRange === "slices" ? t("editor.export.sliceCount", { count: source.slices.length }) : dims ? `${dims.width} × ${dims.height} px` : "—";

  return (
    <div className="export-backdrop" onMouseDown={closeOnBackdrop} data-testid="export-dialog-backdrop">
      <div className="export-dialog" role="dialog" aria-modal="true" aria-labelledby="export-dialog-title" ref={dialogRef} onKeyDown={trapTab} data-testid="export-dialog">
        <h2 id="export-dialog-title" className="export-title">
          {t("editor.export.title")}
        </h2>
        <label className="export-row">
          <span>{t("editor.export.range")}</span>
          <select ref={firstRef} value={effectiveRange} onChange={(e) => setRange(e.target.value as ExportRange)} disabled={busy} data-testid="export-range">
            <option value="frame">{t("editor.export.rangePage")}</option>
            <option value="selection" disabled={!source.selectionBox}>
              {t("editor.export.rangeSelection")}
            </option>
            {slicesAllowed && <option value="slices">{t("editor.export.rangeSlices")}</option>}
          </select>
        </label>
        <label className="export-row">
          <span>{t("editor.export.format")}</span>
          <select value={format} onChange={(e) => setFormat(e.target.value as ExportFormat)} disabled={busy} data-testid="export-format">
            {FORMATS.map((f) => (
              <option key={f.id} value={f.id}>
                {t(f.labelKey)}
              </option>
            ))}
          </select>
        </label>
        {hasQuality && (
          <label className="export-row">
            <span>{t("editor.export.quality")}</span>
            <select value={quality} onChange={(e) => setQuality(Number(e.target.value))} disabled={busy} data-testid="export-quality">
              {QUALITY_STEPS.map((q) => (
                <option key={q} value={q}>{`${q}%`}</option>
              ))}
            </select>
          </label>
        )}
        {scaled && (
          <div className="export-row" role="radiogroup" aria-label={t("editor.export.scale")}>
            <span>{t("editor.export.scale")}</span>
            <div className="export-scales">
              {SCALES.map((s) => (
                <button
                  key={s}
                  type="button"
                  role="radio"
                  aria-checked={scale === s}
                  className={scale === s ? "export-scale is-active" : "export-scale"}
                  onClick={() => setScale(s)}
                  disabled={busy}
                  data-testid={`export-scale-${s}`}
                >
                  {`${s}×`}
                </button>
              ))}
            </div>
          </div>
        )}
        <div className="export-row">
          <span>{t("editor.export.resolution")}</span>
          <output data-testid="export-resolution">{resolution}</output>
        </div>
        <label className="export-check">
          <input type="checkbox" checked={transparent && !jpeg} disabled={jpeg || busy} onChange={(e) => setTransparent(e.target.checked)} data-testid="export-transparent" />
          <span>{t("editor.export.transparent")}</span>
        </label>
        {jpeg && <p className="export-note">{t("editor.export.jpegOpaque")}</p>}
        {source.selectedIds.length > 0 && (
          <section className="export-presets" aria-labelledby="export-presets-title" data-testid="export-presets">
            <h3 id="export-presets-title" className="export-presets-title">
              {t("editor.export.presets")}
            </h3>
            {presets ? (
              <ul className="export-preset-list">
                {presets.presets.map((preset, i) => (
                  <li key={preset.id} className="export-preset">
                    <span>{presetLabel(preset)}</span>
                    <button type="button" onClick={() => runPreset(preset)} disabled={busy} data-testid={`export-preset-run-${i}`}>
                      {t("editor.export.presetRun")}
                    </button>
                  </li>
                ))}
              </ul>
            ) : (
              <p className="export-note">{t("editor.export.presetsNone")}</p>
            )}
            <button type="button" onClick={savePreset} disabled={busy || !canBecomePreset(format) || !nextPresets} data-testid="export-preset-save">
              {t("editor.export.presetSave")}
            </button>
          </section>
        )}
        <p className="export-hint">{isDesktopHost() ? t("editor.export.hintHost") : t("editor.export.hintBrowser")}</p>
        {error && (
          <p className="export-error" role="alert" data-testid="export-error">
            {error}
          </p>
        )}
        {warnings.length > 0 && (
          <div className="export-warnings" role="status" data-testid="export-warnings">
            <p>{t("editor.export.leftOut")}</p>
            <ul>
              {warnings.map((w) => (
                <li key={w}>{w}</li>
              ))}
            </ul>
          </div>
        )}
        <div className="export-buttons">
          <button type="button" onClick={cancel} data-testid="export-cancel">
            {t("editor.export.cancel")}
          </button>
          <button type="button" className="is-primary" onClick={() => void run()} disabled={busy || (effectiveRange !== "slices" && !dims)} data-testid="export-submit">
            {busy ? t("editor.export.working") : effectiveRange === "slices" ? t("editor.export.submitSlices", { count: source.slices.length }) : t("editor.export.submit")}
          </button>
        </div>
      </div>
    </div>
  );
}
