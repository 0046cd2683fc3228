import type { CanvasDocument } from "../../canvas/nodes";
import { svgOfDocument } from "./export_document";
import type { BitmapLoader } from "./export_render";
import { renderForExport } from "./export_render";
import { encodeCanvas } from "./raster_encode";

// The selection as pictures for the system clipboard: its SVG (every picture
// embedded) and a PNG at the board's scale, so that other programs can paste
// it either way.

export interface SelectionPictures {
  readonly svg: string;
  readonly png: Blob | null;
}

/** The SVG text of the selected nodes and their descendants, on their union box; null for an empty selection. */
export async function getSelectedSvg(doc: CanvasDocument, ids: readonly string[], loadBitmap?: BitmapLoader): Promise<string | null> {
  const known = new Set(doc.nodes.map((n) => n.id));
  const wanted = ids.filter((id) => known.has(id));
  if (wanted.length === 0) return null;
  return (await svgOfDocument(doc, { nodeIds: wanted, transparent: true, ...(loadBitmap ? { loadBitmap } : {}) })).svg;
}

/** SVG and PNG of the selection; the PNG is left out when the selection cannot be drawn. */
export async function selectionPictures(doc: CanvasDocument, ids: readonly string[], loadBitmap?: BitmapLoader): Promise<SelectionPictures | null> {
  const svg = await getSelectedSvg(doc, ids, loadBitmap);
  if (svg === null) return null;
  let png: Blob | null = null;
  try {
    const render = await renderForExport({ doc, nodeIds: ids, scale: 1, background: null, ...(loadBitmap ? { loadBitmap } : {}) });
    png = await encodeCanvas(render.canvas, "png");
  } catch {
    // Too large or not drawable: the SVG still goes to the clipboard.
    png = null;
  }
  return { svg, png };
}
