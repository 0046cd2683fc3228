// The page node_paint.test.mjs loads into Chromium: the node painter's steps
// (blend modes through the engine's kernel, layer masks) on canvases of the
// page's own, so the tests read real Canvas 2D pixels.

import { nodeMatrix } from "../../src/canvas/node_geometry";
import type { CanvasNode } from "../../src/canvas/nodes";
import type { ReadyBitmap } from "../../src/render/basic/bitmap_sources";
import { paintNodeLayer } from "../../src/render/basic/basic_painter";
import { loadBlurKernel } from "../../src/render/effects/blur_effects";
import { BitmapCache, type PictureEvent } from "../../src/render/images/bitmap_cache";
import { BlendCaches, compositeUnit } from "../../src/render/node/custom_blend";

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

function maskBitmap(shape: { width: number; height: number; opaqueColumns: number }): ReadyBitmap {
  const mask = document.createElement("canvas");
  mask.width = shape.width;
  mask.height = shape.height;
  const ctx = mask.getContext("2d")!;
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, shape.opaqueColumns, shape.height);
  return { image: mask, width: shape.width, height: shape.height };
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
    const masks = new Map(Object.entries(c.masks ?? {}).map(([key, shape]) => [key, maskBitmap(shape)]));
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

  /**
   * The bitmap cache with the browser's own decoders on pictures made here:
   * a size it refuses, a key that fails until it is retried, and a large
   * picture kept at the display cap with its raster levels. Answers what the
   * cache raised and what its lookups give.
   */
  async pictures(): Promise<Record<string, unknown>> {
    const blobOf = async (width: number, height: number, paint: (ctx: OffscreenCanvasRenderingContext2D) => void) => {
      const surface = new OffscreenCanvas(width, height);
      paint(surface.getContext("2d")!);
      return surface.convertToBlob({ type: "image/png" });
    };
    // Left half red, right half blue, so a crop of either half shows which pixels were used.
    const halves = (width: number, height: number) =>
      blobOf(width, height, (ctx) => {
        ctx.fillStyle = "#ff0000";
        ctx.fillRect(0, 0, width / 2, height);
        ctx.fillStyle = "#0000ff";
        ctx.fillRect(width / 2, 0, width / 2, height);
      });
    const blobs = new Map<string, Blob>([
      ["too-wide", await halves(9000, 100)],
      ["wide", await halves(4096, 1024)],
      ["level", await halves(2048, 1536)],
      ["small", await halves(1200, 900)],
      ["broken", new Blob([new Uint8Array([1, 2, 3])], { type: "image/png" })],
    ]);
    const events: Array<{ event: PictureEvent; key: string; code?: string; message?: string }> = [];
    let offline = new Set(["comes-back"]);
    let changes = 0;
    const cache = new BitmapCache({
      load: async (key) => (offline.has(key) ? null : (blobs.get(key) ?? blobs.get("small")!)),
      onChange: () => changes++,
      emit: (event, detail) => events.push({ event, ...detail }),
      sizeOf: () => ({ width: 120, height: 80 }),
    });
    const settle = async () => {
      for (let i = 0; i < 50 && changes < expected; i++) await new Promise((resolve) => setTimeout(resolve, 20));
    };
    let expected = 6;
    cache.want(["too-wide", "wide", "level", "small", "broken", "comes-back"]);
    await settle();
    const placeholder = cache.lookup("too-wide");
    const wide = cache.lookup("wide")!;
    const level = cache.lookup("level")!;
    const small = cache.lookup("small")!;
    const quarter = level.levels!.level(level.levels!.levelFor(0.3));
    // The capped picture's right half (blue), cropped in the picture's own pixels, drawn on a node.
    const canvasOf = (node: CanvasNode, lookup: (key: string) => ReadyBitmap | null) => {
      const c = document.createElement("canvas");
      c.width = 100;
      c.height = 50;
      const ctx = c.getContext("2d", { willReadFrequently: true })!;
      ctx.setTransform(new DOMMatrix(nodeMatrix(node)));
      paintNodeLayer(ctx, node, lookup);
      return (x: number, y: number) => Array.from(ctx.getImageData(x, y, 1, 1).data);
    };
    const lookup = cache.lookup;
    const crop = canvasOf({ id: "i", kind: "image", x: 0, y: 0, width: 100, height: 50, imageId: "wide", crop: { x: 2048, y: 0, width: 2048, height: 1024 } } as unknown as CanvasNode, lookup);
    const rounded = canvasOf({ id: "i", kind: "image", x: 0, y: 0, width: 100, height: 50, imageId: "small", cornerRadius: 20 } as unknown as CanvasNode, lookup);
    const tinted = canvasOf({ id: "i", kind: "image", x: 0, y: 0, width: 100, height: 50, imageId: "small", fill: "#00ff00", fillOpacity: 1 } as unknown as CanvasNode, lookup);
    const missing = canvasOf({ id: "i", kind: "image", x: 0, y: 0, width: 100, height: 50, imageId: "comes-back" } as unknown as CanvasNode, lookup);
    const before = { events: events.map((e) => ({ ...e })), placeholderCentre: missing(50, 25) };
    offline = new Set();
    expected = changes + 1;
    cache.retry("comes-back");
    await settle();
    const restored = canvasOf({ id: "i", kind: "image", x: 0, y: 0, width: 100, height: 50, imageId: "comes-back" } as unknown as CanvasNode, lookup);
    const result = {
      before,
      after: events.slice(before.events.length),
      restoredPixel: restored(10, 25),
      placeholder: placeholder ? { width: placeholder.width, height: placeholder.height } : null,
      wide: { width: wide.width, height: wide.height, stats: cache.stats.bytes >= 0 },
      wideLevel0Scale: wide.levels!.level(0).scale,
      quarter: { width: (quarter.image as OffscreenCanvas).width, height: (quarter.image as OffscreenCanvas).height, scale: quarter.scale },
      smallLevel: small.levels!.levelFor(0.05),
      cropPixel: crop(50, 25),
      roundedCorner: rounded(1, 1),
      roundedInside: rounded(10, 25),
      tintedLeft: tinted(10, 25),
    };
    cache.dispose();
    return result;
  },

  /**
   * One subtract node painted three times with one page editor's caches:
   * over white, then over black with the same backdrop key (the cached result
   * comes back), then with the camera moving 10 px right (the last result,
   * moved). Answers a pixel of each frame.
   */
  cachedBlend(): Record<string, number[]> {
    const caches = new BlendCaches();
    const node = { id: "s", kind: "rect", x: 10, y: 10, width: 20, height: 20, fill: "#cc3333", opacity: 1, visible: true, blendMode: "subtract" } as unknown as CanvasNode;
    const frame = (backdrop: string, panX: number, cameraMoving: boolean, backdropGeneration: number) => {
      canvas ??= document.createElement("canvas");
      canvas.width = 60;
      canvas.height = 40;
      const ctx = canvas.getContext("2d", { willReadFrequently: true })!;
      ctx.fillStyle = backdrop;
      ctx.fillRect(0, 0, 60, 40);
      ctx.setTransform(new DOMMatrix([1, 0, 0, 1, panX, 0]).multiply(new DOMMatrix(nodeMatrix(node))));
      paintNodeLayer(ctx, node, undefined, { caches, cameraMoving, backdropKey: { docVersion: 1, backdropGeneration } });
      const pixel = (x: number, y: number) => Array.from(ctx.getImageData(x, y, 1, 1).data);
      return { inside: pixel(20, 20), moved: pixel(35, 20), left: pixel(12, 20) };
    };
    const first = frame("#ffffff", 0, false, 1);
    const cached = frame("#000000", 0, false, 1);
    const fresh = frame("#000000", 0, false, 2);
    const moving = frame("#ffffff", 10, true, 3);
    return { first: first.inside, cached: cached.inside, fresh: fresh.inside, movingAt: moving.moved, movingLeft: moving.left };
  },

  /**
   * A unit holding two overlapping opaque squares composited onto a
   * half-transparent white target with a blend mode and an opacity; answers
   * pixels of the overlap, of one square alone and of the empty target, or
   * the error raised.
   */
  composite(mode: string, opacity: number): Record<string, unknown> {
    const target = document.createElement("canvas");
    target.width = 60;
    target.height = 40;
    const ctx = target.getContext("2d", { willReadFrequently: true })!;
    ctx.fillStyle = "rgba(255, 255, 255, 0.5)";
    ctx.fillRect(0, 0, 60, 40);
    ctx.setTransform(2, 0, 0, 2, 5, 5);
    const unit = document.createElement("canvas");
    unit.width = 60;
    unit.height = 40;
    const u = unit.getContext("2d")!;
    u.fillStyle = "#cc3333";
    u.fillRect(0, 0, 30, 30);
    u.fillRect(20, 0, 30, 30);
    try {
      compositeUnit(ctx, unit, mode, opacity);
    } catch (error) {
      return { error: (error as Error).message };
    }
    const pixel = (x: number, y: number) => Array.from(ctx.getImageData(x, y, 1, 1).data);
    return { overlap: pixel(25, 10), alone: pixel(5, 10), empty: pixel(55, 35), transform: Array.from(ctx.getTransform().toFloat64Array()) };
  },

  /** A red 100 × 100 picture on a 100 × 100 image node warped by `fields`; answers the pixels. */
  warped(fields: Record<string, unknown>): number[] {
    const picture = document.createElement("canvas");
    picture.width = 100;
    picture.height = 100;
    const p = picture.getContext("2d")!;
    p.fillStyle = "#ff0000";
    p.fillRect(0, 0, 100, 100);
    canvas ??= document.createElement("canvas");
    canvas.width = 100;
    canvas.height = 100;
    const ctx = canvas.getContext("2d", { willReadFrequently: true })!;
    ctx.clearRect(0, 0, 100, 100);
    const node = { id: "w", kind: "image", x: 0, y: 0, width: 100, height: 100, imageId: "pic", opacity: 1, visible: true, ...fields } as unknown as CanvasNode;
    ctx.setTransform(new DOMMatrix(nodeMatrix(node)));
    paintNodeLayer(ctx, node, (key) => (key === "pic" ? { image: picture, width: 100, height: 100 } : null));
    return Array.from(ctx.getImageData(0, 0, 100, 100).data);
  },

  /** The canvas as a PNG data URL, to look at. */
  snapshot(): string {
    return canvas ? canvas.toDataURL("image/png") : "";
  },
};

(window as unknown as { nodeKit: typeof kit }).nodeKit = kit;
