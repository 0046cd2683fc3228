// Raster levels: a large picture shown small is drawn from a copy halved once
// or twice, which both draws faster and aliases less than scaling the whole
// picture down in one step.

import type { ReadyBitmap } from "../basic/bitmap_sources";

/** Pictures shorter than this on their longer side are always drawn whole. */
export const RASTER_LEVEL_MIN_SIDE = 1536;
/** A level whose longer side would fall below this is skipped for the next larger one. */
export const RASTER_LEVEL_FLOOR_SIDE = 384;

/**
 * The level to draw a `width` × `height` picture from at a display scale
 * (node width × zoom × dpr ÷ the picture's width): 0 (whole) from 0.7 up, 1
 * (half) from 0.35, else 2 (quarter); always 0 for full-resolution paints and
 * small pictures.
 */
export function rasterLevelFor(width: number, height: number, displayScale: number, fullResolution = false): 0 | 1 | 2 {
  const longer = Math.max(width, height);
  if (fullResolution || longer < RASTER_LEVEL_MIN_SIDE) return 0;
  let level: 0 | 1 | 2 = displayScale >= 0.7 ? 0 : displayScale >= 0.35 ? 1 : 2;
  while (level > 0 && longer / 2 ** level < RASTER_LEVEL_FLOOR_SIDE) level = (level - 1) as 0 | 1;
  return level;
}

type Surface = HTMLCanvasElement | OffscreenCanvas;

function surface(width: number, height: number): Surface {
  if (typeof OffscreenCanvas !== "undefined") return new OffscreenCanvas(width, height);
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

/**
 * The levels of one picture, made on first use by successive halving with
 * medium smoothing and kept until the picture changes (a new picture gets a
 * new RasterLevels). `image` is `pixelWidth` × `pixelHeight` pixels and
 * stands for a picture `naturalWidth` wide (smaller when it was capped for
 * display): every level says the factor from the natural picture's pixels to
 * its own, so crops given in the picture's pixels land right on any level.
 */
export class RasterLevels {
  private readonly made: Surface[] = [];

  constructor(
    readonly image: CanvasImageSource,
    readonly pixelWidth: number,
    readonly pixelHeight: number,
    readonly naturalWidth: number,
  ) {}

  /** The level to use at a display scale of the natural picture. */
  levelFor(displayScale: number, fullResolution = false): 0 | 1 | 2 {
    // The display scale of the pixels held: the natural picture's times the cap.
    return rasterLevelFor(this.pixelWidth, this.pixelHeight, displayScale * (this.naturalWidth / this.pixelWidth), fullResolution);
  }

  /** The picture to draw at a level, and the factor from the natural picture's pixels to the level's. */
  level(level: 0 | 1 | 2): { image: CanvasImageSource; scale: number } {
    if (level === 0) return { image: this.image, scale: this.pixelWidth / this.naturalWidth };
    while (this.made.length < level) {
      const from = this.made.length === 0 ? this.image : (this.made[this.made.length - 1] as CanvasImageSource);
      const step = this.made.length + 1;
      const width = Math.max(1, Math.round(this.pixelWidth / 2 ** step));
      const height = Math.max(1, Math.round(this.pixelHeight / 2 ** step));
      const next = surface(width, height);
      const ctx = next.getContext("2d") as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
      if (!ctx) return this.level(0);
      ctx.imageSmoothingEnabled = true;
      ctx.imageSmoothingQuality = "medium";
      ctx.drawImage(from, 0, 0, width, height);
      this.made.push(next);
    }
    const image = this.made[level - 1]!;
    return { image: image as CanvasImageSource, scale: image.width / this.naturalWidth };
  }
}

/**
 * The image and scale to draw a picture from at a display scale: its raster
 * level when it has levels, else the picture itself.
 */
export function pictureAtScale(bitmap: ReadyBitmap, displayScale: number, fullResolution = false): { image: CanvasImageSource; scale: number } {
  if (!bitmap.levels) return { image: bitmap.image, scale: 1 };
  return bitmap.levels.level(bitmap.levels.levelFor(displayScale, fullResolution));
}
