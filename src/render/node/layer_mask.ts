// The node painter's layer-mask step: the node is painted into an offscreen
// over the device region it covers (cut to the target and the frame's clip,
// then split into bounded pieces), the mask bitmap keeps it by its alpha
// inside the mask box (outside the box everything is kept), and the result is
// drawn back with the target's composite operation, so a native blend mode
// blends the masked node as one.

import { maskRect } from "../../canvas/clipping";
import type { CanvasNode } from "../../canvas/nodes";
import type { ReadyBitmap } from "../basic/bitmap_sources";
import { deviceRect, logOnce, nodeBox, paintGrowth, scratchContext, surfaceRect, transformScale, type PixelRect } from "../effects/blur_effects";
import { ANY_DEVICE_RECT, offscreenPieces, offscreenRegion } from "./offscreen_region";

type Paint = (target: CanvasRenderingContext2D) => void;

/** The asset key of a node's layer mask, or null when it has none. */
export function layerMaskKey(node: CanvasNode): string | null {
  return typeof node.maskId === "string" && node.maskId !== "" ? node.maskId : null;
}

/**
 * Paints the node through `paint` kept only where `mask` is opaque inside the
 * node's mask box. A failure is logged once and the node is painted unmasked.
 */
export function paintMasked(ctx: CanvasRenderingContext2D, node: CanvasNode, mask: ReadyBitmap, paint: Paint, clipRect?: PixelRect | null): void {
  try {
    const m = ctx.getTransform();
    const box = nodeBox(ctx, node);
    const region = offscreenRegion(deviceRect(m, box, paintGrowth(node) * transformScale(m) + 1, ANY_DEVICE_RECT), surfaceRect(ctx), clipRect);
    const place = maskRect(node);
    for (const piece of offscreenPieces(region)) {
      const plane = scratchContext("mask", piece.width, piece.height);
      const local = new DOMMatrix([1, 0, 0, 1, -piece.x, -piece.y]).multiply(m);
      plane.setTransform(local);
      plane.globalAlpha = 1;
      plane.globalCompositeOperation = "source-over";
      paint(plane as CanvasRenderingContext2D);
      plane.setTransform(local);
      plane.globalAlpha = 1;
      plane.beginPath();
      plane.rect(place.x, place.y, place.width, place.height);
      plane.clip();
      plane.globalCompositeOperation = "destination-in";
      plane.drawImage(mask.image, place.x, place.y, place.width, place.height);
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      ctx.drawImage(plane.canvas as CanvasImageSource, piece.x, piece.y);
      ctx.restore();
    }
  } catch (error) {
    logOnce("layer mask", error);
    paint(ctx);
  }
}
