// The kinds of page the painter takes shortcuts on. "Simple" has two
// meanings here, kept apart by name: a page of plain rectangles only (filled
// in one pass of rectangles), and a page the tile cache may serve, which also
// admits top-level plain text and, beyond that, any node that never reads the
// pixels below it.

import { normalizeBlendMode } from "../../canvas/blend_mode";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { isPlainRecord } from "../../canvas/records";
import { backdropBlur } from "../effects/blur_effects";
import { hasInnerEffects } from "../effects/inner_effects";
import { layerBlur } from "../scene/visual_bounds";

const HEX_COLOUR = /^#[0-9a-f]{6}$/i;
/** The blend modes the 2-D context has no operation for: the custom-blend kernel reads the backdrop for them. */
const CUSTOM_BLEND_MODES = new Set(["dissolve", "linear-burn", "linear-dodge", "vivid-light", "linear-light", "pin-light", "hard-mix", "subtract", "divide"]);

const isZero = (value: unknown): boolean => value === undefined || value === null || value === 0;

function hasEnabledEffect(node: CanvasNode): boolean {
  const effects = node.effects;
  if (Array.isArray(effects)) return effects.some((e) => isPlainRecord(e) && e.enabled !== false);
  if (isPlainRecord(effects)) return Object.values(effects).some((e) => isPlainRecord(e) && e.enabled !== false);
  return false;
}

function hasTransform(node: CanvasNode): boolean {
  return !isZero(node.rotation) || !isZero(node.shear) || node.flipH === true || node.flipV === true;
}

function hasClipOrWarp(node: CanvasNode): boolean {
  return (
    (typeof node.maskId === "string" && node.maskId !== "") ||
    (typeof node.clipTo === "string" && node.clipTo !== "") ||
    node.warp != null ||
    node.perspective != null ||
    node.mesh != null
  );
}

function plainBody(node: CanvasNode): boolean {
  return (
    (typeof node.parentId !== "string" || node.parentId === "") &&
    !hasTransform(node) &&
    !hasClipOrWarp(node) &&
    layerBlur(node) === 0 &&
    backdropBlur(node) === 0 &&
    isZero(node.noise) &&
    !hasEnabledEffect(node) &&
    normalizeBlendMode(node.blendMode) === "source-over"
  );
}

/**
 * A rectangle the plain pass fills: no parent, a "#rrggbb" fill at fill
 * opacity 1, no paint or stroke lists, no stroke, no corner radius, no
 * transform, mask, clip or warp, no blur, noise or enabled effect, normal
 * blending.
 */
export function isPlainRectangle(node: CanvasNode): boolean {
  return (
    node.kind === "rect" &&
    typeof node.fill === "string" &&
    HEX_COLOUR.test(node.fill) &&
    (node.fillOpacity === undefined || node.fillOpacity === 1) &&
    node.fillHidden !== true &&
    node.fills === undefined &&
    node.strokes === undefined &&
    isZero(node.strokeWidth) &&
    isZero(node.cornerRadius) &&
    (node.cornerRadii === undefined || node.cornerRadii === null || (Array.isArray(node.cornerRadii) ? node.cornerRadii.every(isZero) : isPlainRecord(node.cornerRadii) && Object.values(node.cornerRadii).every(isZero))) &&
    (node.fillBlendMode === undefined || normalizeBlendMode(node.fillBlendMode) === "source-over") &&
    plainBody(node)
  );
}

/** Top-level plain text: no transform, effect, clip or custom blending. */
export function isPlainText(node: CanvasNode): boolean {
  return node.kind === "text" && plainBody(node);
}

/** A page-wide answer, kept per node list (documents are immutable: a new list is a new page). */
function perNodeList(test: (node: CanvasNode) => boolean): (doc: CanvasDocument) => boolean {
  const known = new WeakMap<readonly CanvasNode[], boolean>();
  return (doc) => {
    let answer = known.get(doc.nodes);
    if (answer === undefined) {
      answer = doc.nodes.every(test);
      known.set(doc.nodes, answer);
    }
    return answer;
  };
}

/** Every node is a plain rectangle: the page is filled by the plain-rectangle pass. */
export const isPlainRectangleDocument = perNodeList(isPlainRectangle);

/** Every node is a plain rectangle or top-level plain text: the page the tile shortcuts were first made for. */
export const isRectangleAndTextDocument = perNodeList((node) => isPlainRectangle(node) || isPlainText(node));

/**
 * Whether painting the node reads the pixels already below it: a custom
 * blend mode (the kernel blends over the backdrop), a backdrop blur or glass,
 * an adjustment layer. A tile of nodes that never do equals the same part of
 * a whole-stage paint.
 */
export function readsBackdrop(node: CanvasNode): boolean {
  if (node.kind === "adjustment") return true;
  if (backdropBlur(node) > 0) return true;
  if (CUSTOM_BLEND_MODES.has(normalizeBlendMode(node.blendMode)) || CUSTOM_BLEND_MODES.has(normalizeBlendMode(node.fillBlendMode))) return true;
  return Array.isArray(node.fills) && node.fills.some((f) => isPlainRecord(f) && CUSTOM_BLEND_MODES.has(normalizeBlendMode(f.blendMode)));
}

/**
 * A node a tile draws exactly as the whole stage does: it reads no backdrop,
 * and nothing of it is computed in a plane cut at the surface's edge (the
 * layer blur and the inner effects blur such a plane, so a tile edge would
 * show in them).
 */
export function paintsSameInTiles(node: CanvasNode): boolean {
  return !readsBackdrop(node) && layerBlur(node) === 0 && !hasInnerEffects(node);
}

/** The tile cache serves this page: every node paints the same in tiles. */
export const isTileablePage = perNodeList(paintsSameInTiles);
