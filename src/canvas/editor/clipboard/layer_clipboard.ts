import { ancestryOf } from "../../ancestry";
import { BoundsAccumulator, type Point } from "../../cubic_bounds";
import { describeNode, type Translate } from "../../describe_node";
import { freezeDeep } from "../../immutability";
import type { CanvasDocument, CanvasNode } from "../../nodes";
import { nodePageBounds } from "../../node_geometry";
import { groupDescendants, isContainerNode } from "../../queries";
import type { UnknownRecord } from "../../records";
import { isFrameLike } from "../selection/click_units";
import {
  copySetNodes,
  freshIds,
  indexById,
  movesWithHost,
  parentsWithinSet,
  regionsLast,
  relinkedCopy,
  rootsWithinSet,
  translateRecord,
  withInsertions,
  withSoundClips,
} from "./node_copies";

// The layer clipboard: what copy keeps, what paste makes of it, and the
// check that the system clipboard still carries this copy before an internal
// paste wins over whatever another application put there since.

/** One per application, shared by every page's editor. */
export interface LayerClipboard {
  /** Deep copies of the copied nodes, in document order. */
  readonly nodes: readonly CanvasNode[];
  /** The ids that were copied. */
  readonly setIds: readonly string[];
  readonly sourceCanvasId: string | null;
  /** The SVG written to the system clipboard, or null. */
  readonly svgText: string | null;
  /** The text/plain written to the system clipboard: the SVG, or the layer names while no SVG is made. */
  readonly systemText: string | null;
  /** The copy came from a pixel selection. */
  readonly isPixelSelection: boolean;
  readonly systemWriteSucceeded: boolean;
}

/** The nodes a copy of `unitIds` takes (children and clipped layers included) as deep copies in document order. */
export function copySetOf(doc: CanvasDocument, unitIds: readonly string[]): { nodes: CanvasNode[]; setIds: string[] } {
  const nodes = copySetNodes(doc, unitIds);
  return { nodes: nodes.map((n) => freezeDeep(structuredClone(n) as CanvasNode)), setIds: nodes.map((n) => n.id) };
}

/** A fresh clipboard entry for a layer copy, before anything is written to the system clipboard; null when nothing is copied. */
export function layerClipboardOf(doc: CanvasDocument, unitIds: readonly string[]): LayerClipboard | null {
  const { nodes, setIds } = copySetOf(doc, unitIds);
  if (nodes.length === 0) return null;
  return freezeDeep({
    nodes, setIds, sourceCanvasId: doc.canvasId ?? null, svgText: null, systemText: null, isPixelSelection: false, systemWriteSucceeded: false,
  });
}

/** A clipboard entry for pixels lifted from a pixel selection into a new image node. */
export function pixelClipboardOf(doc: CanvasDocument, imageNode: CanvasNode): LayerClipboard {
  return freezeDeep({
    nodes: [freezeDeep(structuredClone(imageNode) as CanvasNode)], setIds: [imageNode.id], sourceCanvasId: doc.canvasId ?? null,
    svgText: null, systemText: null, isPixelSelection: true, systemWriteSucceeded: false,
  });
}

/** The document without the copied set, as a cut leaves it; null when none of the ids is present. */
export function withoutCopiedSet(doc: CanvasDocument, setIds: readonly string[]): CanvasDocument | null {
  const removed = new Set(setIds);
  const nodes = doc.nodes.filter((n) => !removed.has(n.id));
  return nodes.length === doc.nodes.length ? null : freezeDeep({ ...doc, nodes });
}

// ---------------------------------------------------------------- system clipboard

/** One write to the system clipboard: a single item of several types, and the plain text to fall back on. */
export interface SystemClipboardPayload {
  readonly items: Readonly<Record<string, string>>;
  readonly plainText: string;
}

export const HTML_CLIPBOARD_PREFIX = '<meta charset="utf-8">';

/** The names of the copied top-level layers, one a line: the text other applications receive while no SVG is made. */
export function layerNamesText(clipboard: LayerClipboard, labels: Translate): string {
  const parentOf = parentsWithinSet(clipboard.nodes);
  return clipboard.nodes
    .filter((n) => parentOf.get(n.id) === null)
    .map((n, i) => describeNode(n, i, labels))
    .join("\n");
}

/**
 * What copy writes. `svgText` is the copy rendered as SVG by the exporter,
 * or null while none can be made; then only the layer names go out as text.
 * A PNG of the copy, when one can be made, is added by the caller as
 * "image/png".
 */
export function systemClipboardPayload(svgText: string | null, fallbackText: string): SystemClipboardPayload {
  if (svgText === null) return { items: { "text/plain": fallbackText }, plainText: fallbackText };
  return {
    items: { "text/plain": svgText, "text/html": `${HTML_CLIPBOARD_PREFIX}${svgText}`, "image/svg+xml": svgText },
    plainText: svgText,
  };
}

/** The entry after its system write succeeded; the caller applies it only while the entry is still the current one. */
export function withSystemWrite(clipboard: LayerClipboard, payload: SystemClipboardPayload): LayerClipboard {
  return freezeDeep({
    ...clipboard, svgText: payload.items["image/svg+xml"] ?? null, systemText: payload.plainText, systemWriteSucceeded: true,
  });
}

/** What a paste event offers, in a form a DataTransfer adapts to. */
export interface SystemClipboardData {
  readonly types: readonly string[];
  getData(type: string): string;
  /** An image item or file is present. */
  readonly hasImage: boolean;
}

export function clipboardDataOf(transfer: DataTransfer): SystemClipboardData {
  const items = Array.from(transfer.items ?? []);
  const files = Array.from(transfer.files ?? []);
  return {
    types: Array.from(transfer.types ?? []),
    getData: (type) => transfer.getData(type),
    // Only a file counts: "image/svg+xml" also travels as a plain string item.
    hasImage: items.some((item) => item.kind === "file" && item.type.startsWith("image/")) || files.some((file) => file.type.startsWith("image/")),
  };
}

/**
 * Whether an internal paste may go ahead: always when the system write
 * failed (nothing else to go by); otherwise only while the system clipboard
 * still holds this copy, so that something copied in another application
 * since is pasted instead.
 */
export function systemClipboardStillMatches(clipboard: LayerClipboard, data: SystemClipboardData): boolean {
  if (!clipboard.systemWriteSucceeded) return true;
  const written = clipboard.svgText ?? clipboard.systemText;
  if (clipboard.isPixelSelection || written === null || written === "") return data.hasImage;
  const has = (type: string) => data.types.includes(type);
  if (has("text/plain") && data.getData("text/plain") === written) return true;
  return has("text/html") && data.getData("text/html").includes(written);
}

// ---------------------------------------------------------------- paste

export interface PasteTarget {
  readonly selectedIds: readonly string[];
  /** The centre of the visible part of the page, or null when unknown. */
  readonly viewportCenter: Point | null;
}

export interface PasteResult {
  readonly doc: CanvasDocument;
  /** The copies without a copied parent, in document order: the new selection. */
  readonly rootIds: string[];
}

/** Offset applied when there is no point to centre the paste on. */
export const PASTE_NUDGE = 20;

/** The nearest frame around (or equal to) the single selected node that is not itself being pasted. */
function targetFrame(doc: CanvasDocument, selectedIds: readonly string[], pasted: ReadonlySet<string>): CanvasNode | null {
  if (selectedIds.length !== 1) return null;
  const { byId } = ancestryOf(doc.nodes);
  const seen = new Set<string>();
  let current = byId.get(selectedIds[0]!);
  while (current && !seen.has(current.id)) {
    if (isFrameLike(current) && isContainerNode(current) && !pasted.has(current.id)) return current;
    seen.add(current.id);
    current = typeof current.parentId === "string" ? byId.get(current.parentId) : undefined;
  }
  return null;
}

/** Index of the last node of `id`'s subtree (the node itself and its descendants). */
function subtreeEnd(doc: CanvasDocument, id: string, position: ReadonlyMap<string, number>): number {
  let end = position.get(id) ?? doc.nodes.length - 1;
  for (const d of groupDescendants(doc, id)) end = Math.max(end, position.get(d.id) ?? end);
  return end;
}

/**
 * The document with the clipboard's nodes pasted in: fresh ids, unlocked,
 * links between the copies carried over. The copies are centred on the
 * frame around a single selected node (and parented to it), else on the
 * viewport centre, else nudged by 20, 20. Top-level copies keep their old
 * parent when pasted back into the same canvas and that parent still exists.
 * A clip to a node that was not copied survives only within the same canvas,
 * while the base exists under the same parent. Null when there is nothing to
 * paste.
 */
export function pasteIntoDocument(doc: CanvasDocument, clipboard: LayerClipboard, target: PasteTarget): PasteResult | null {
  const sources = clipboard.nodes;
  if (sources.length === 0) return null;
  const { byId } = ancestryOf(doc.nodes);
  const sameCanvas = clipboard.sourceCanvasId === (doc.canvasId ?? null);
  const frame = targetFrame(doc, target.selectedIds, new Set(clipboard.setIds));
  const anchor = frame ? { x: frame.x + frame.width / 2, y: frame.y + frame.height / 2 } : target.viewportCenter;
  const idMap = freshIds(sources);
  const parentOf = parentsWithinSet(sources);

  const copies: UnknownRecord[] = sources.map((source) => {
    const copy = relinkedCopy(source, idMap);
    copy.locked = false;
    if (parentOf.get(source.id) === null) {
      const kept = sameCanvas && typeof source.parentId === "string" && isContainerNode(byId.get(source.parentId)) ? source.parentId : null;
      const parent = frame ? frame.id : kept;
      if (parent !== null) copy.parentId = parent;
      else delete copy.parentId;
    }
    if (typeof source.clipTo === "string" && !idMap.has(source.clipTo)) {
      const base = byId.get(source.clipTo);
      if (!sameCanvas || !base || (base.parentId ?? null) !== (copy.parentId ?? null)) copy.clipTo = null;
    }
    return copy;
  });

  const bounds = new BoundsAccumulator();
  for (const copy of copies) {
    if (movesWithHost(copy)) continue;
    const r = nodePageBounds(copy as CanvasNode);
    bounds.add(r.x, r.y);
    bounds.add(r.x + r.width, r.y + r.height);
  }
  let dx = PASTE_NUDGE;
  let dy = PASTE_NUDGE;
  if (anchor && !bounds.empty) {
    const r = bounds.rect();
    dx = anchor.x - (r.x + r.width / 2);
    dy = anchor.y - (r.y + r.height / 2);
  }
  for (const copy of copies) if (!movesWithHost(copy)) translateRecord(copy, dx, dy);

  // Each copy enters after the subtree of its top-level copy's parent, or at
  // the end when that parent is not in the document, so that a pasted group
  // stays one contiguous run with its children.
  const position = indexById(doc.nodes);
  const rootOf = rootsWithinSet(sources, parentOf);
  const copyBySource = new Map(sources.map((s, i) => [s.id, copies[i]!]));
  const endOf = new Map<string, number>();
  const after = new Map<number, CanvasNode[]>();
  sources.forEach((source, i) => {
    const parent = copyBySource.get(rootOf.get(source.id)!)!.parentId;
    let at = doc.nodes.length - 1;
    if (typeof parent === "string" && position.has(parent)) {
      if (!endOf.has(parent)) endOf.set(parent, subtreeEnd(doc, parent, position));
      at = endOf.get(parent)!;
    }
    const list = after.get(at);
    const node = freezeDeep(copies[i] as CanvasNode);
    if (list) list.push(node);
    else after.set(at, [node]);
  });

  const newIds = new Set(idMap.values());
  const nodes = withSoundClips(regionsLast(withInsertions(doc.nodes, after)), newIds);
  const rootCopies = new Set(sources.filter((s) => parentOf.get(s.id) === null).map((s) => idMap.get(s.id)!));
  const rootIds = nodes.filter((n) => rootCopies.has(n.id)).map((n) => n.id);
  return { doc: freezeDeep({ ...doc, nodes }), rootIds };
}
