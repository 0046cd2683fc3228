import type { Rect } from "../../canvas/cubic_bounds";
import type { CanvasDocument } from "../../canvas/nodes";
import { nodesExportBounds, nodesWithDescendants, pageExportRect, renderForExport, renderedSize, type ExportRender } from "../../render/export/export_render";
import { selectedIdsOf, type CanvasToolEditor } from "./canvas_editor";
import { layerIdList, optionalLayerId, optionalNumber, type ToolArgs } from "./tool_arguments";
import { LAYER_ID, type CanvasToolDefinition } from "./tool_definition";
import { existingNode } from "./tool_document";
import { CanvasToolError, invalidArgument, TOOL_ERROR } from "./tool_errors";

// Pictures of the canvas for an agent to look at: a capture of the page or a
// layer, downscaled so that what goes back to a model stays small, and an
// export of layers at a scale.

export const DEFAULT_CAPTURE_SIZE = 1024;
const MAX_EXPORT_SCALE = 8;
const PREVIEW_CHARS = 64;
const PNG_PREFIX = "data:image/png;base64,";

/** The longest side a capture may have: the argument rounded (at least 1) when positive, else 1024. */
export function captureMaxSize(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? Math.max(1, Math.round(value)) : DEFAULT_CAPTURE_SIZE;
}

/** The scale that brings the box's longest side down to maxSize; never above 1. */
export function captureScale(box: Pick<Rect, "width" | "height">, maxSize: number): number {
  const longest = Math.max(box.width, box.height);
  return longest > 0 ? Math.min(1, maxSize / longest) : 1;
}

const captureFailed = (detail: string) => new CanvasToolError(TOOL_ERROR.captureFailed, detail);

/** Renders through the export renderer; its failures become agentCaptureFailed, an abort stays an abort. */
async function rendered(work: () => Promise<ExportRender>, signal: AbortSignal | undefined): Promise<{ render: ExportRender; dataUrl: string }> {
  let render: ExportRender;
  try {
    render = await work();
  } catch (error) {
    signal?.throwIfAborted();
    throw captureFailed(error instanceof Error ? error.message : String(error));
  }
  signal?.throwIfAborted();
  const dataUrl = render.canvas.toDataURL("image/png");
  if (!dataUrl.startsWith(PNG_PREFIX)) throw captureFailed("The canvas could not be encoded as PNG");
  return { render, dataUrl };
}

/** An editor that may hold paint and mask pixels outside its document until asked to write them. */
type FlushingEditor = CanvasToolEditor & { flushPendingWrites?(): Promise<void> | void };

/** The page as the board shows it: the pending change committed and held paint and mask pixels written first. */
async function flushedDocument(editor: FlushingEditor, signal: AbortSignal | undefined): Promise<CanvasDocument> {
  try {
    await editor.flushPendingWrites?.();
  } catch (error) {
    throw captureFailed(`The editor's paint or mask pixels could not be written: ${error instanceof Error ? error.message : String(error)}`);
  }
  signal?.throwIfAborted();
  return editor.getDocument();
}

const pageBackground = (doc: CanvasDocument) => (doc.isCanvasRoot !== true && doc.backgroundColor !== "transparent" ? doc.backgroundColor : null);

export const captureCanvas: CanvasToolDefinition = {
  name: "capture_canvas",
  description:
    "Take a PNG picture of the page, or of one layer with its contents (layerId), to check how the design looks. The longest side is at most maxSize pixels (default 1024); smaller work is not enlarged.",
  parameters: {
    type: "object",
    properties: { layerId: LAYER_ID, maxSize: { type: "number", description: "Longest side in pixels (default 1024)." } },
    additionalProperties: false,
  },
  async execute(args, { editor, signal }) {
    const layerId = optionalLayerId(args, "layerId");
    const maxSize = captureMaxSize(args.maxSize);
    const doc = await flushedDocument(editor, signal);
    if (layerId !== undefined) existingNode(doc, layerId);
    const box = layerId !== undefined ? nodesExportBounds(nodesWithDescendants(doc, [layerId])) : pageExportRect(doc);
    if (!box || box.width <= 0 || box.height <= 0) throw captureFailed("Nothing to render");
    const scale = captureScale(box, maxSize);
    const { render, dataUrl } = await rendered(
      () => renderForExport({ doc, rect: box, scale, signal, ...(layerId !== undefined ? { nodeIds: [layerId], background: null } : { background: pageBackground(doc) }) }),
      signal,
    );
    return { ok: true, dataUrl, width: render.width, height: render.height, ...notReadyOf(render) };
  },
};

/** What the picture lacks because it did not load in time, named so the model does not judge a gap as the design. */
function notReadyOf(render: ExportRender): { notReady?: readonly string[] } {
  return render.notReady.length > 0 ? { notReady: render.notReady.map((item) => `${item.kind} ${item.what} (${item.nodeId})`) } : {};
}

function exportScale(args: ToolArgs): number {
  const scale = optionalNumber(args, "scale") ?? 1;
  if (scale <= 0 || scale > MAX_EXPORT_SCALE) throw invalidArgument("scale", `a finite number in (0, ${MAX_EXPORT_SCALE}]`, scale);
  return scale;
}

export const exportLayers: CanvasToolDefinition = {
  name: "export_layers",
  description:
    "Render layers (default: the selection) to one PNG at a scale (default 1, at most 8): one layer alone, several composited and cropped to their union. Returns the size and a 64-character preview, or the whole data URL with includeDataUrl.",
  parameters: {
    type: "object",
    properties: { layerIds: { type: "array", items: { type: "string" } }, scale: { type: "number", exclusiveMinimum: 0, maximum: MAX_EXPORT_SCALE }, includeDataUrl: { type: "boolean" } },
    additionalProperties: false,
  },
  async execute(args, { editor, signal }) {
    const listed = args.layerIds === undefined || args.layerIds === null ? selectedIdsOf(editor) : [...new Set(layerIdList(args, 0))];
    const scale = exportScale(args);
    const doc = await flushedDocument(editor, signal);
    for (const id of listed) existingNode(doc, id);
    const box = listed.length > 0 ? nodesExportBounds(nodesWithDescendants(doc, listed)) : null;
    if (!box || box.width <= 0 || box.height <= 0) throw new CanvasToolError(TOOL_ERROR.nodeNotFound, "Selected layers have no renderable raster to export.");
    const { render, dataUrl } = await rendered(() => renderForExport({ doc, nodeIds: listed, rect: box, scale, background: null, signal }), signal);
    const base64 = dataUrl.slice(PNG_PREFIX.length);
    const size = renderedSize(box, scale);
    return {
      ok: true,
      mime: "image/png",
      width: size.width,
      height: size.height,
      base64Length: base64.length,
      ...(args.includeDataUrl === true ? { dataUrl } : { preview: base64.slice(0, PREVIEW_CHARS) }),
      ...notReadyOf(render),
    };
  },
};
