// An image node's picture on the node's box: its crop stretched over the box
// (or bent through its warp mesh), drawn from the raster level its display
// scale calls for, inside its rounded corners, or, when the node has a colour
// fill, as that colour where the picture has alpha.

import { resolveCornerRadii } from "../../canvas/corner_radius";
import { imageSourceRect } from "../../canvas/node_geometry";
import type { CanvasNode } from "../../canvas/nodes";
import type { ReadyBitmap } from "../basic/bitmap_sources";
import { scratchContext, transformScale } from "../effects/blur_effects";
import { cachedWarpGrid, drawThroughGrid } from "../node/warp_mesh";
import { pictureAtScale } from "./raster_levels";

/** A fill of the form "#rrggbb" at a fill opacity above 0 tints the picture; anything else leaves it as it is. */
export function pictureTint(node: CanvasNode): { color: string; opacity: number } | null {
  const opacity = typeof node.fillOpacity === "number" ? node.fillOpacity : 1;
  if (typeof node.fill !== "string" || !/^#[0-9a-f]{6}$/i.test(node.fill) || !(opacity > 0) || node.fillHidden === true) return null;
  return { color: node.fill, opacity: Math.min(1, opacity) };
}

export function paintPicture(ctx: CanvasRenderingContext2D, node: CanvasNode, bitmap: ReadyBitmap, fullResolution: boolean): void {
  const source = imageSourceRect(node, bitmap.width, bitmap.height);
  const displayScale = bitmap.width > 0 ? (node.width * transformScale(ctx.getTransform())) / bitmap.width : 1;
  const { image, scale } = pictureAtScale(bitmap, displayScale, fullResolution);
  const radii = resolveCornerRadii(node.cornerRadii ?? node.cornerRadius, node.width, node.height).asArray;
  ctx.save();
  if (radii.some((r) => r > 0)) {
    ctx.beginPath();
    ctx.roundRect(0, 0, node.width, node.height, radii);
    ctx.clip();
  }
  const tint = pictureTint(node);
  const grid = cachedWarpGrid(node, transformScale(ctx.getTransform()));
  const scaled = { x: source.x * scale, y: source.y * scale, width: source.width * scale, height: source.height * scale };
  if (!tint) {
    if (grid) drawThroughGrid(ctx, image, scaled, grid, node.width, node.height);
    else ctx.drawImage(image, scaled.x, scaled.y, scaled.width, scaled.height, 0, 0, node.width, node.height);
    ctx.restore();
    return;
  }
  // The colour kept where the picture has alpha, on a plane of the picture's drawn size on the device.
  const m = ctx.getTransform();
  const k = transformScale(m) || 1;
  const width = Math.max(1, Math.min(4096, Math.ceil(Math.abs(node.width) * k)));
  const height = Math.max(1, Math.min(4096, Math.ceil(Math.abs(node.height) * k)));
  const plane = scratchContext("tint", width, height);
  plane.setTransform(1, 0, 0, 1, 0, 0);
  plane.globalCompositeOperation = "source-over";
  plane.globalAlpha = 1;
  plane.drawImage(image, scaled.x, scaled.y, scaled.width, scaled.height, 0, 0, width, height);
  plane.globalCompositeOperation = "source-in";
  plane.fillStyle = tint.color;
  plane.fillRect(0, 0, width, height);
  ctx.globalAlpha *= tint.opacity;
  if (grid) drawThroughGrid(ctx, plane.canvas as CanvasImageSource, { x: 0, y: 0, width, height }, grid, node.width, node.height);
  else ctx.drawImage(plane.canvas as CanvasImageSource, 0, 0, node.width, node.height);
  ctx.restore();
}
