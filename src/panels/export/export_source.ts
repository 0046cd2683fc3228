import type { Rect } from "../../canvas/cubic_bounds";
import type { ExportPreset } from "../../canvas/export_presets";
import { editorEngineFor } from "../../canvas/editor/engine_registry";
import type { EditorPageEngine, NodeSelection } from "../../canvas/editor/editor_types";
import { designStore } from "../../canvas/editor/store/design_store";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import type { ReadyBitmap } from "../../render/basic/bitmap_sources";
import { nodesExportBounds, nodesWithDescendants, pageExportRect, urlBitmapLoader, type BitmapLoader } from "../../render/export/export_render";
import { sliceNodes } from "../../render/export/export_document";
import { ExportError } from "../../render/export/export_errors";
import { getImageBlob, isAssetId } from "../../storage/assets/asset_store";
import { flushEditorPendingWrites } from "../../storage/project_file/project_file";

// What the export dialog exports: the focused page as its editor holds it
// (pending edits committed and held paint and mask pixels written first), its
// selection and slices, the name files start from, and pictures looked up in
// the asset store before their URLs.

interface ExportableEngine extends EditorPageEngine {
  getSelection?(): NodeSelection;
  flushPendingToolCommit?(): boolean;
  flushPendingWrites?(): Promise<void> | void;
  hasUncommittedPixels?(): boolean;
}

export interface ExportSource {
  readonly doc: CanvasDocument;
  readonly selectedIds: readonly string[];
  readonly slices: readonly CanvasNode[];
  readonly name: string;
  readonly pageBox: Rect;
  readonly selectionBox: Rect | null;
  /** Gives a layer these export presets, as one undoable change; false when the layer is gone. */
  readonly savePresets: (layerId: string, presets: readonly ExportPreset[]) => boolean;
  /** The page as the board shows it at this moment, read right before each render. */
  readonly latestDocument: () => Promise<CanvasDocument>;
}

function focusedEngine(): ExportableEngine | null {
  const pageId = designStore.getState().editingNodeId;
  return pageId === "" ? null : (editorEngineFor(pageId) as ExportableEngine | null);
}

/**
 * Writes the pixels the editor holds outside its document (paint strokes,
 * masks) and reads the document; an export never draws a page without them,
 * so pixels that cannot be written fail it with EXPORT_RENDERER_UNAVAILABLE.
 */
export async function flushedDocument(engine: ExportableEngine): Promise<CanvasDocument> {
  try {
    await flushEditorPendingWrites(engine);
  } catch (error) {
    throw Object.assign(new ExportError("EXPORT_RENDERER_UNAVAILABLE", "the editor's paint or mask pixels could not be written"), { cause: error });
  }
  return engine.getDocument();
}

/** The given document with the focused editor's held pixels written, when it is that editor's document. */
export async function documentWithHeldPixels(doc: CanvasDocument): Promise<CanvasDocument> {
  const engine = focusedEngine();
  return engine && engine.getDocument() === doc ? flushedDocument(engine) : doc;
}

/** The base name of the project file, else the page's label. */
function exportName(pageLabel: string | undefined): string {
  const file = designStore.getState().fileName;
  const base = typeof file === "string" ? file.replace(/\.qel$/i, "").trim() : "";
  return base !== "" && base !== "Untitled" ? base : (pageLabel ?? base);
}

/** Reads the focused page for an export; null when no page is open. */
export function currentExportSource(): ExportSource | null {
  const engine = focusedEngine();
  if (!engine) return null;
  engine.flushPendingToolCommit?.();
  const doc = engine.getDocument();
  const known = new Set(doc.nodes.map((n) => n.id));
  const selectedIds = (engine.getSelection?.().ids ?? []).filter((id) => known.has(id));
  const state = designStore.getState();
  const page = state.nodes.find((p) => p.id === state.editingNodeId);
  return {
    doc,
    selectedIds,
    slices: sliceNodes(doc),
    name: exportName(page?.data.label),
    pageBox: pageExportRect(doc),
    selectionBox: selectedIds.length > 0 ? nodesExportBounds(nodesWithDescendants(doc, selectedIds)) : null,
    savePresets: (layerId, presets) => {
      const current = engine.getDocument();
      if (!current.nodes.some((n) => n.id === layerId)) return false;
      const nodes = current.nodes.map((n) => (n.id === layerId ? { ...n, exportPresets: presets.map((p) => ({ ...p })) } : n));
      engine.setDoc({ ...current, nodes }, { name: "editor.history.entry.layer" });
      return true;
    },
    latestDocument: () => flushedDocument(engine),
  };
}

async function bitmapOfBlob(blob: Blob): Promise<ReadyBitmap | null> {
  const bitmap = await createImageBitmap(blob);
  return { image: bitmap, width: bitmap.width, height: bitmap.height };
}

/** Asset ids from the asset store, then the node's own URL. */
export const exportBitmapLoader: BitmapLoader = async (key, node) => {
  if (isAssetId(key) && !/^[a-z][a-z0-9+.-]*:/i.test(key)) {
    const blob = await getImageBlob(key).catch(() => null);
    if (blob) return bitmapOfBlob(blob);
  }
  return urlBitmapLoader(key, node);
};
