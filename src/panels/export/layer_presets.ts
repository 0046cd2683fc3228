import { MAX_EXPORT_PRESETS, exportPresetFileName, exportPresetQuality, normalizeExportPresets, type ExportPreset, type ExportType } from "../../canvas/export_presets";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import type { ExportRequest } from "../../render/export/export_document";
import { cutToUtf8Bytes, exportBaseName, type ExportFormat } from "../../render/export/export_formats";

// A layer's export presets as the export dialog shows and runs them: the
// presets of the selection's first layer that has any, the request each
// runs, its file name, and a new preset taken from the dialog's choices.

export interface SelectionPresets {
  /** The layer the presets belong to. */
  readonly layer: CanvasNode;
  readonly presets: readonly ExportPreset[];
  /** How many layers are selected: part of the file name when more than one. */
  readonly count: number;
}

const FORMAT_OF: Record<ExportType, ExportFormat> = { "image/png": "png", "image/jpeg": "jpeg", "image/webp": "webp" };
const TYPE_OF: Partial<Record<string, ExportType>> = { png: "image/png", jpeg: "image/jpeg", webp: "image/webp" };

/** The presets the selection offers, from its first layer (in selection order) that has any; null when none has. */
export function selectionPresets(doc: CanvasDocument, selectedIds: readonly string[]): SelectionPresets | null {
  const byId = new Map(doc.nodes.map((n) => [n.id, n]));
  for (const id of selectedIds) {
    const layer = byId.get(id);
    const presets = layer ? normalizeExportPresets(layer.exportPresets) : [];
    if (layer && presets.length > 0) return { layer, presets, count: selectedIds.length };
  }
  return null;
}

/** The format, scale, quality and background a preset exports the selection with. */
export function presetRequest(preset: ExportPreset, selectedIds: readonly string[]): Pick<ExportRequest, "format" | "scale" | "quality" | "transparent" | "range" | "selectedIds"> {
  const format = FORMAT_OF[preset.type];
  return {
    format,
    scale: preset.scale,
    quality: exportPresetQuality(preset),
    transparent: preset.transparent !== false && format !== "jpeg",
    range: "selection",
    selectedIds,
  };
}

/**
 * The name a preset's file is saved under: the preset's own naming, with the
 * layer's name cleaned as every export name is (no path separators, controls
 * or device names) and cut so that the suffix, scale and extension always fit.
 */
export function presetFileName(preset: ExportPreset, layerName: unknown, count: number): string {
  const whole = exportPresetFileName(preset, layerName, count);
  const tailStart = whole.lastIndexOf("@");
  const tail = whole.slice(tailStart);
  const stem = exportBaseName(whole.slice(0, tailStart));
  const room = Math.max(1, 120 - new TextEncoder().encode(tail).length);
  return `${cutToUtf8Bytes(stem, room).replace(/[. ]+$/, "") || "_"}${tail}`;
}

/** Whether the dialog's format can become a preset (rasters only). */
export function canBecomePreset(format: string): boolean {
  return TYPE_OF[format] !== undefined;
}

/** The layer's presets with one more taken from the dialog's choices; null when the format is no raster or the layer has four. */
export function withPresetFromChoices(existing: unknown, choices: { format: string; scale: number; quality: number; transparent: boolean }): ExportPreset[] | null {
  const type = TYPE_OF[choices.format];
  const presets = normalizeExportPresets(existing);
  if (!type || presets.length >= MAX_EXPORT_PRESETS) return null;
  const added: ExportPreset = {
    id: `preset-${globalThis.crypto?.randomUUID?.() ?? Date.now().toString(36)}`,
    type,
    scale: choices.scale === 2 || choices.scale === 3 ? choices.scale : 1,
    suffix: "",
  };
  if (!choices.transparent && type !== "image/jpeg") added.transparent = false;
  if (type !== "image/png") added.quality = String(Math.round(choices.quality * 100) / 100);
  return normalizeExportPresets([...presets, added]);
}
