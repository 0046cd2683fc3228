// The page node_paint.test.mjs loads into Chromium: the node painter's steps
// (blend modes through the engine's kernel, layer masks) on canvases of the
// page's own, so the tests read real Canvas 2D pixels.

import { nodeMatrix } from "../../src/canvas/node_geometry";
import type { CanvasNode } from "../../src/canvas/nodes";
import type { ReadyBitmap } from "../../src/render/basic/bitmap_sources";
import { paintNodeLayer } from "../../src/render/basic/basic_painter";
import { loadBlurKernel } from "../../src/render/effects/blur_effects";

interface PaintCase {
  width: number;
  height: number;
  /** A CSS colour filling the canvas first; none leaves it transparent. */
  backdrop?: string;
  /** Device pixels per document unit. */
  scale?: number;
  /** A device rectangle the canvas is clipped to while the nodes paint. */
  clip?: { x: number; y: number; width: number; height: number };
  nodes: CanvasNode[];
  /** Mask bitmaps by key: the left `opaqueColumns` of `width` columns opaque white, the rest transparent. */
  masks?: Record<string, { width: number; height: number; opaqueColumns: number }>;
  /** Give the painter a lookup at all (a missing mask then leaves its node out). */
  lookup?: boolean;
}

let canvas: HTMLCanvasElement | null = null;

function maskBitmap(spec: { width: number; height: number; opaqueColumns: number }): ReadyBitmap {
  const mask = document.createElement("canvas");
  mask.width = spec.width;
  mask.height = spec.height;
  const ctx = mask.getContext("2d")!;
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, spec.opaqueColumns, spec.height);
  return { image: mask, width: spec.width, height: spec.height };
}

const kit = {
  async ready(): Promise<boolean> {
    return loadBlurKernel();
  },

  /** Paints the case's nodes in order; answers the canvas's pixels as plain numbers. */
  paint(c: PaintCase): number[] {
    canvas ??= document.createElement("canvas");
    canvas.width = c.width;
    canvas.height = c.height;
    const ctx = canvas.getContext("2d", { willReadFrequently: true })!;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, c.width, c.height);
    if (c.backdrop) {
      ctx.fillStyle = c.backdrop;
      ctx.fillRect(0, 0, c.width, c.height);
    }
    const masks = new Map(Object.entries(c.masks ?? {}).map(([key, spec]) => [key, maskBitmap(spec)]));
    const lookup = c.lookup === false ? undefined : (key: string) => masks.get(key) ?? null;
    ctx.save();
    if (c.clip) {
      ctx.beginPath();
      ctx.rect(c.clip.x, c.clip.y, c.clip.width, c.clip.height);
      ctx.clip();
    }
    const scale = c.scale ?? 1;
    for (const node of c.nodes) {
      ctx.save();
      ctx.setTransform(new DOMMatrix([scale, 0, 0, scale, 0, 0]).multiply(new DOMMatrix(nodeMatrix(node))));
      paintNodeLayer(ctx, node, lookup, c.clip ? { clipRect: c.clip } : null);
      ctx.restore();
    }
    ctx.restore();
    return Array.from(ctx.getImageData(0, 0, c.width, c.height).data);
  },

  /** The canvas as a PNG data URL, to look at. */
  snapshot(): string {
    return canvas ? canvas.toDataURL("image/png") : "";
  },
};

(window as unknown as { nodeKit: typeof kit }).nodeKit = kit;
