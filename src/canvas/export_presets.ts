import { isPlainRecord } from "./records";

// A layer's raster export settings.

export const MAX_EXPORT_PRESETS = 4;
export const EXPORT_QUALITY_CHOICES = [
  { value: "0.6", label: "Low" },
  { value: "0.8", label: "Medium" },
  { value: "0.92", label: "High" },
] as const;
export type ExportType = "image/png" | "image/jpeg" | "image/webp";

export interface ExportPreset {
  id: string;
  type: ExportType;
  scale: 1 | 2 | 3;
  suffix: string;
  transparent?: false;
  quality?: string;
}

let presetCounter = 0;

/** At most four record entries; unknown types read as PNG and quality is kept only for JPEG and WebP. */
export function normalizeExportPresets(raw: unknown): ExportPreset[] {
  if (!Array.isArray(raw)) return [];
  return raw
    .slice(0, MAX_EXPORT_PRESETS)
    .filter(isPlainRecord)
    .map((p) => {
      const type: ExportType = p.type === "image/jpeg" || p.type === "image/webp" ? p.type : "image/png";
      const preset: ExportPreset = {
        id: typeof p.id === "string" && p.id !== "" ? p.id : `preset-${++presetCounter}`,
        type,
        scale: p.scale === 2 || p.scale === 3 ? p.scale : 1,
        suffix: typeof p.suffix === "string" ? p.suffix.slice(0, 32) : "",
      };
      if (p.transparent === false) preset.transparent = false;
      if (type !== "image/png" && p.quality !== undefined && p.quality !== null) preset.quality = String(p.quality);
      return preset;
    });
}

const EXTENSIONS: Record<ExportType, string> = { "image/png": "png", "image/jpeg": "jpg", "image/webp": "webp" };

/** The download name: layer name, the selection count when several, the suffix, then "@2x.png" and the like. */
export function exportPresetFileName(preset: ExportPreset, layerName: unknown, selectedCount = 1): string {
  const name = typeof layerName === "string" && layerName.trim() !== "" ? layerName.trim() : "export";
  const count = selectedCount > 1 ? `-${selectedCount}` : "";
  const suffix = preset.suffix.trim() !== "" ? `-${preset.suffix.trim()}` : "";
  return `${name}${count}${suffix}@${preset.scale}x.${EXTENSIONS[preset.type]}`;
}

/** The encoder quality a preset asks for. */
export function exportPresetQuality(preset: ExportPreset): number {
  const q = preset.quality === undefined ? Number.NaN : Number(preset.quality);
  return Number.isFinite(q) ? q : 0.92;
}
