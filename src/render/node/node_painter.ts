// The node painter's steps around a node's own drawing (src/render/basic/
// and src/render/effects/ draw its content and effects): the blend choice,
// then the layer mask, then the node with its effects. Nodes with a
// per-pixel blend mode blend their content alone, without effects, as the
// effects' rules say for those modes.

import type { CanvasNode } from "../../canvas/nodes";
import type { BitmapLookup } from "../basic/bitmap_sources";
import { blendChoice, paintCustomBlend, type BlendFrame } from "./custom_blend";
import { layerMaskKey, paintMasked } from "./layer_mask";

type Paint = (target: CanvasRenderingContext2D) => void;

/** The two ways of drawing a node the steps choose between. */
export interface NodeDrawing {
  /** Fills, strokes, text or picture, without layer effects. */
  readonly content: Paint;
  /** The content with its layer effects (blurs, shadows, overlays). */
  readonly withEffects: Paint;
}

/** What a frame lends the node painter; all optional, so a bare call paints plainly. */
export interface NodePaintFrame extends BlendFrame {
  readonly bitmaps?: BitmapLookup;
  /** Export quality: pictures drawn from their whole pixels, never a raster level. */
  readonly fullResolution?: boolean;
}

/**
 * Paints one node at the context's current transform. A node whose mask is
 * named but not loaded is left out while a lookup is given (the lookup's
 * loader repaints when it arrives), and painted unmasked without one.
 */
export function paintNodeSteps(ctx: CanvasRenderingContext2D, node: CanvasNode, drawing: NodeDrawing, frame?: NodePaintFrame | null): void {
  const choice = blendChoice(node.blendMode);
  const maskKey = layerMaskKey(node);
  const mask = maskKey === null ? null : (frame?.bitmaps?.(maskKey) ?? null);
  if (maskKey !== null && !mask && frame?.bitmaps) return;
  const masked = (paint: Paint): Paint => (mask ? (target) => paintMasked(target, node, mask, paint, frame?.clipRect) : paint);
  if (choice.kind === "custom") {
    if (!paintCustomBlend(ctx, node, choice.mode, masked(drawing.content), frame)) masked(drawing.content)(ctx);
    return;
  }
  if (choice.kind === "native") {
    ctx.save();
    ctx.globalCompositeOperation = choice.operation;
    // A mode the context does not know leaves the operation as it was.
    if (ctx.globalCompositeOperation !== choice.operation) ctx.globalCompositeOperation = "source-over";
    masked(drawing.withEffects)(ctx);
    ctx.restore();
    return;
  }
  masked(drawing.withEffects)(ctx);
}
