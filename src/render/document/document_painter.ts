// The document painter: one frame of a page on a 2-D context. In order it
// clears (only the damage when that is small), paints the page's background,
// culls the nodes that put no pixel on the stage, fills a page of plain
// rectangles in one pass or else paints each node in order (containers as one
// unit, frames clipping their content, clipping runs masked by their base),
// and draws the editing overlays on top.

import { ancestryOf, type Ancestry } from "../../canvas/ancestry";
import { normalizeBlendMode } from "../../canvas/blend_mode";
import { resolveCornerRadii } from "../../canvas/corner_radius";
import { nodeMatrix } from "../../canvas/node_geometry";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import type { Rect } from "../../canvas/pages";
import { isFrameNode } from "../../canvas/queries";
import { isFiniteNumber } from "../../canvas/records";
import { logError } from "../../base/log/sanitize";
import { paintNodeLayer } from "../basic/basic_painter";
import { paintOverlay } from "../basic/stage_overlay";
import { compositeUnit } from "../node/custom_blend";
import type { NodePaintFrame } from "../node/node_painter";
import type { FrameReport, PaintRequest, Painter } from "../painter";
import { layerBlur } from "../scene/visual_bounds";
import { unionOf } from "./damage";
import { largestPaintOutset, paintBounds } from "./paint_bounds";
import { isPlainRectangleDocument } from "./simple_documents";

/** A partial clear is made only while the damage covers less than this share of the stage. */
const PARTIAL_CLEAR_SHARE = 0.5;
const CHECKER_SQUARE = 8;
const CHECKER_LIGHT = "#ffffff";
const CHECKER_DARK = "#e3e3e3";

type Context2D = CanvasRenderingContext2D;

interface DeviceRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** An offscreen the members of a container or a clipping run are painted into. */
interface Layer {
  readonly key: string;
  readonly ctx: Context2D;
  /** The frame clip chain applied to it, "" for none. */
  clipKey: string;
  /** What closes it: a container composited with its opacity, or a run masked by its base. */
  readonly container: CanvasNode | null;
  readonly clipBase: CanvasNode | null;
}

const opacityOf = (node: CanvasNode): number => (isFiniteNumber(node.opacity) ? Math.max(0, Math.min(1, node.opacity)) : 1);

/**
 * A group composited as one unit: its opacity is not 1, or it has a clip or a
 * layer blur, or a blend mode other than normal and pass-through (the mode
 * then blends the members together over what lies below).
 */
export function isContainerUnit(node: CanvasNode): boolean {
  if (node.kind !== "group") return false;
  return opacityOf(node) !== 1 || (typeof node.clipTo === "string" && node.clipTo !== "") || layerBlur(node) > 0 || normalizeBlendMode(node.blendMode) !== "source-over";
}

const clipsContent = (node: CanvasNode): boolean => isFrameNode(node) && node.clipContent !== false;

/** The node's ancestors, outermost first (a cycle stops the walk). */
function ancestorsOf(node: CanvasNode, ancestry: Ancestry): CanvasNode[] {
  const chain: CanvasNode[] = [];
  const seen = new Set<string>([node.id]);
  let parentId = node.parentId;
  while (typeof parentId === "string") {
    const parent = ancestry.byId.get(parentId);
    if (!parent || seen.has(parent.id)) break;
    seen.add(parent.id);
    chain.push(parent);
    parentId = parent.parentId;
  }
  return chain.reverse();
}

const maskBaseCache = new WeakMap<readonly CanvasNode[], Set<string>>();

/** The ids other nodes name as their mask: a mask base is drawn through the node it masks, never by itself. */
function maskBases(nodes: readonly CanvasNode[]): Set<string> {
  let bases = maskBaseCache.get(nodes);
  if (bases) return bases;
  bases = new Set();
  for (const node of nodes) if (typeof node.maskId === "string" && node.maskId !== "") bases.add(node.maskId);
  maskBaseCache.set(nodes, bases);
  return bases;
}

function newContext(width: number, height: number): Context2D | null {
  // A page's own canvas where there is a page: Chromium rasterises clipped strokes on an OffscreenCanvas a little differently from the stage's canvas.
  if (typeof document === "undefined") return typeof OffscreenCanvas === "function" ? (new OffscreenCanvas(width, height).getContext("2d") as unknown as Context2D | null) : null;
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas.getContext("2d");
}

/** Turns each pixel's luminance into its alpha (a luminance mask), in place. */
export function luminanceToAlpha(data: Uint8ClampedArray): void {
  for (let i = 0; i < data.length; i += 4) {
    const luminance = 0.2126 * data[i]! + 0.7152 * data[i + 1]! + 0.0722 * data[i + 2]!;
    data[i + 3] = Math.round((luminance * data[i + 3]!) / 255);
    data[i] = data[i + 1] = data[i + 2] = 255;
  }
}

const loggedFailures = new Set<string>();

function logFailureOnce(what: string, error: unknown): void {
  if (loggedFailures.has(what)) return;
  loggedFailures.add(what);
  logError(`[render] ${what} was skipped:`, error);
}

export class DocumentPainter implements Painter {
  private readonly pool: Context2D[] = [];
  private maskContext: Context2D | null = null;
  private checker: CanvasPattern | null = null;

  paint(ctx: Context2D, request: PaintRequest): FrameReport {
    const width = ctx.canvas.width;
    const height = ctx.canvas.height;
    ctx.save();
    try {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      ctx.globalCompositeOperation = "source-over";
      if (request.overlaysOnly) {
        ctx.clearRect(0, 0, width, height);
        this.paintOverlays(ctx, request);
        return { clear: "full", nodesPainted: 0, fullDocumentPaint: false, tilesDrawn: 0, tilesReused: 0 };
      }
      const region = this.damageRegion(request, width, height);
      if (region) {
        ctx.beginPath();
        ctx.rect(region.x, region.y, region.width, region.height);
        ctx.clip();
        ctx.clearRect(region.x, region.y, region.width, region.height);
      } else {
        ctx.clearRect(0, 0, width, height);
      }
      const painted = this.paintArtwork(ctx, request, region ?? { x: 0, y: 0, width, height });
      if (!request.artworkOnly) this.paintOverlays(ctx, request);
      return { clear: region ? "partial" : "full", nodesPainted: painted, fullDocumentPaint: !region && !request.paintNodeIds, tilesDrawn: 0, tilesReused: 0 };
    } finally {
      ctx.restore();
    }
  }

  dispose(): void {
    this.pool.length = 0;
    this.maskContext = null;
    this.checker = null;
  }

  /**
   * Paints the page's background and its nodes into the context (whose
   * device pixels are the stage's), culled to a device rectangle; answers how
   * many nodes were painted. The tile cache paints its tiles through this.
   * `candidates`, when given, are the nodes to paint, in paint order, in
   * place of those culling would find: every node that paints into the
   * rectangle must be among them.
   */
  paintArtwork(ctx: Context2D, request: PaintRequest, visible: DeviceRect, candidates?: readonly CanvasNode[]): number {
    const { doc, viewport: camera, dpr } = request;
    const scale = camera.zoom * dpr;
    const base = new DOMMatrix([scale, 0, 0, scale, camera.panX * dpr, camera.panY * dpr]);
    if (request.pageBackground) this.paintBackground(ctx, doc, base, camera.zoom, visible);
    const plain = isPlainRectangleDocument(doc);
    // A caller that already knows which nodes reach the rectangle (in paint order) spares the search.
    const nodes = candidates ?? this.visibleNodes(request, visible, plain);
    if (plain) {
      ctx.setTransform(base);
      for (const node of nodes) {
        ctx.globalAlpha = opacityOf(node);
        ctx.fillStyle = node.fill as string;
        ctx.fillRect(node.x, node.y, node.width, node.height);
      }
      ctx.globalAlpha = 1;
      return nodes.length;
    }
    return this.generalPass(ctx, request, base, nodes, visible);
  }

  /** The device rectangle of the damage when it is under half the stage, else null (the whole stage is cleared). */
  private damageRegion(request: PaintRequest, width: number, height: number): DeviceRect | null {
    const rects = request.dirtyRects;
    if (!rects || rects.length === 0) return null;
    const union = unionOf(rects)!;
    const { zoom, panX, panY } = request.viewport;
    const s = request.dpr;
    const x0 = Math.max(0, Math.floor((union.x * zoom + panX) * s));
    const y0 = Math.max(0, Math.floor((union.y * zoom + panY) * s));
    const x1 = Math.min(width, Math.ceil(((union.x + union.width) * zoom + panX) * s));
    const y1 = Math.min(height, Math.ceil(((union.y + union.height) * zoom + panY) * s));
    if (x1 <= x0 || y1 <= y0) return { x: 0, y: 0, width: 0, height: 0 };
    const area = (x1 - x0) * (y1 - y0);
    return area < PARTIAL_CLEAR_SHARE * width * height ? { x: x0, y: y0, width: x1 - x0, height: y1 - y0 } : null;
  }

  /** A page is its rounded rectangle in its colour, or the 8 px checkerboard when transparent; the board root fills only a colour. */
  private paintBackground(ctx: Context2D, doc: CanvasDocument, base: DOMMatrix, zoom: number, visible: DeviceRect): void {
    const transparent = typeof doc.backgroundColor !== "string" || doc.backgroundColor === "transparent" || doc.backgroundColor === "";
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    if (doc.isCanvasRoot === true) {
      if (transparent) return;
      ctx.fillStyle = doc.backgroundColor;
      ctx.fillRect(visible.x, visible.y, visible.width, visible.height);
      return;
    }
    ctx.setTransform(base);
    ctx.beginPath();
    const radii = resolveCornerRadii(doc.cornerRadius, doc.width, doc.height).asArray;
    if (radii.some((r) => r > 0)) ctx.roundRect(0, 0, doc.width, doc.height, radii);
    else ctx.rect(0, 0, doc.width, doc.height);
    if (!transparent) {
      ctx.fillStyle = doc.backgroundColor;
      ctx.fill();
      return;
    }
    const pattern = this.checkerPattern(ctx);
    if (!pattern) return;
    // The squares are 8 CSS pixels at any zoom, laid from the page's corner: a pattern pixel is 1/zoom page units.
    pattern.setTransform(new DOMMatrix([1 / zoom, 0, 0, 1 / zoom, 0, 0]));
    ctx.fillStyle = pattern;
    ctx.fill();
  }

  private checkerPattern(ctx: Context2D): CanvasPattern | null {
    if (this.checker) return this.checker;
    const tile = newContext(2 * CHECKER_SQUARE, 2 * CHECKER_SQUARE);
    if (!tile) return null;
    tile.fillStyle = CHECKER_LIGHT;
    tile.fillRect(0, 0, 2 * CHECKER_SQUARE, 2 * CHECKER_SQUARE);
    tile.fillStyle = CHECKER_DARK;
    tile.fillRect(CHECKER_SQUARE, 0, CHECKER_SQUARE, CHECKER_SQUARE);
    tile.fillRect(0, CHECKER_SQUARE, CHECKER_SQUARE, CHECKER_SQUARE);
    this.checker = ctx.createPattern(tile.canvas as CanvasImageSource, "repeat");
    return this.checker;
  }

  /**
   * The nodes to consider, in paint order: not hidden, not left out by the
   * request, and (when culling) with paint bounds meeting the visible
   * rectangle. The index is searched with its visual bounds widened by the
   * largest outset they leave out, then each candidate is checked exactly.
   */
  private visibleNodes(request: PaintRequest, visible: DeviceRect, plain: boolean): CanvasNode[] {
    const { doc, viewport: camera, dpr } = request;
    const only = request.paintNodeIds ?? null;
    const hidden = request.hiddenNodeId ?? null;
    const keep = (node: CanvasNode) => node.visible !== false && node.id !== hidden && (!only || only.has(node.id));
    if (!request.cullOffscreen) return doc.nodes.filter(keep);
    const scale = camera.zoom * dpr;
    // A hairline of antialiasing beyond the visible pixels.
    const slack = 2 / camera.zoom;
    const minX = (visible.x - camera.panX * dpr) / scale - slack;
    const minY = (visible.y - camera.panY * dpr) / scale - slack;
    const maxX = (visible.x + visible.width - camera.panX * dpr) / scale + slack;
    const maxY = (visible.y + visible.height - camera.panY * dpr) / scale + slack;
    const meets = (node: CanvasNode) => {
      const b = plain ? { minX: node.x, minY: node.y, maxX: node.x + node.width, maxY: node.y + node.height } : paintBounds(node);
      return b.minX <= maxX && b.maxX >= minX && b.minY <= maxY && b.maxY >= minY;
    };
    const index = request.spatialIndex;
    if (!index) return doc.nodes.filter((node) => keep(node) && meets(node));
    const grow = largestPaintOutset(doc.nodes);
    const found = index.search({ minX: minX - grow, minY: minY - grow, maxX: maxX + grow, maxY: maxY + grow });
    // The page's own records in its order: an index may hold an earlier copy of a node than the page being painted.
    const ids = new Set<string>();
    for (const item of found) ids.add(item.id);
    const out: CanvasNode[] = [];
    for (const node of doc.nodes) if (ids.has(node.id) && keep(node) && meets(node)) out.push(node);
    return out;
  }

  /** Containers and clipping runs a node is painted inside, outermost first. */
  private layerPath(node: CanvasNode, ancestors: readonly CanvasNode[], ancestry: Ancestry): Array<{ key: string; container: CanvasNode | null; clipBase: CanvasNode | null }> {
    const path: Array<{ key: string; container: CanvasNode | null; clipBase: CanvasNode | null }> = [];
    for (const member of [...ancestors, node]) {
      const baseId = member.clipTo;
      const clipBase = typeof baseId === "string" && baseId !== "" ? ancestry.byId.get(baseId) : undefined;
      if (clipBase && clipBase.visible !== false) path.push({ key: `clip:${clipBase.id}`, container: null, clipBase });
      if (isContainerUnit(member)) path.push({ key: `unit:${member.id}`, container: member, clipBase: null });
    }
    return path;
  }

  private generalPass(ctx: Context2D, request: PaintRequest, base: DOMMatrix, candidates: readonly CanvasNode[], visible: DeviceRect): number {
    const { doc } = request;
    // Offscreens of per-pixel blends are cut to what this frame repaints.
    const frame: NodePaintFrame = { fullResolution: request.fullResolution === true, cameraMoving: request.cameraMoving === true, clipRect: visible };
    const ancestry = ancestryOf(doc.nodes);
    const bases = maskBases(doc.nodes);
    const root: Layer = { key: "", ctx, clipKey: "", container: null, clipBase: null };
    const stack: Layer[] = [root];
    let painted = 0;
    for (const node of candidates) {
      if (node.kind === "group" && !isFrameNode(node)) continue;
      const flags = ancestry.flags(node);
      if (flags.hidden || flags.inBoolean || bases.has(node.id)) continue;
      // Adjustment layers draw through the adjustment pipeline, which this painter is not given.
      if (node.kind === "adjustment") continue;
      const ancestors = ancestorsOf(node, ancestry);
      const path = this.layerPath(node, ancestors, ancestry);
      // Close the layers this node is not in, open the ones it is.
      let shared = 0;
      while (shared < path.length && shared + 1 < stack.length && stack[shared + 1]!.key === path[shared]!.key) shared++;
      while (stack.length > shared + 1) this.closeLayer(stack, request, base);
      for (let i = shared; i < path.length; i++) {
        const layer = this.openLayer(stack.length - 1, ctx.canvas.width, ctx.canvas.height, path[i]!);
        if (!layer) break;
        stack.push(layer);
      }
      const target = stack[stack.length - 1]!;
      this.applyFrameClip(target, ancestors.filter(clipsContent), base);
      // A frame composited as a unit paints its own fill inside the unit at full opacity.
      const own = isContainerUnit(node) ? { ...node, opacity: 1 } : node;
      target.ctx.setTransform(base.multiply(new DOMMatrix(nodeMatrix(node))));
      target.ctx.save();
      try {
        paintNodeLayer(target.ctx, own, request.bitmapOf, frame);
        painted++;
      } catch (error) {
        logFailureOnce(`node ${node.id}`, error);
      } finally {
        target.ctx.restore();
      }
    }
    while (stack.length > 1) this.closeLayer(stack, request, base);
    if (root.clipKey !== "") ctx.restore();
    return painted;
  }

  /** Makes the layer's frame clip the intersection of the frames' shapes; consecutive nodes of one chain share it. */
  private applyFrameClip(layer: Layer, frames: readonly CanvasNode[], base: DOMMatrix): void {
    const key = frames.map((f) => f.id).join("/");
    if (key === layer.clipKey) return;
    if (layer.clipKey !== "") layer.ctx.restore();
    layer.clipKey = key;
    if (key === "") return;
    layer.ctx.save();
    for (const frame of frames) {
      layer.ctx.setTransform(base.multiply(new DOMMatrix(nodeMatrix(frame))));
      layer.ctx.beginPath();
      const radii = resolveCornerRadii(frame.cornerRadii ?? frame.cornerRadius, frame.width, frame.height).asArray;
      if (radii.some((r) => r > 0)) layer.ctx.roundRect(0, 0, frame.width, frame.height, radii);
      else layer.ctx.rect(0, 0, frame.width, frame.height);
      layer.ctx.clip();
    }
  }

  private openLayer(depth: number, width: number, height: number, layer: { key: string; container: CanvasNode | null; clipBase: CanvasNode | null }): Layer | null {
    let ctx = this.pool[depth];
    if (!ctx || ctx.canvas.width !== width || ctx.canvas.height !== height) {
      const made = newContext(width, height);
      if (!made) return null;
      ctx = made;
      this.pool[depth] = ctx;
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = "source-over";
    ctx.clearRect(0, 0, width, height);
    return { key: layer.key, ctx, clipKey: "", container: layer.container, clipBase: layer.clipBase };
  }

  /** Composites the top layer onto the one below: a container with its opacity and blend mode, a run kept only inside its base. */
  private closeLayer(stack: Layer[], request: PaintRequest, base: DOMMatrix): void {
    const layer = stack.pop()!;
    const below = stack[stack.length - 1]!;
    if (layer.clipKey !== "") layer.ctx.restore();
    layer.clipKey = "";
    try {
      if (layer.clipBase) this.maskByBase(layer.ctx, layer.clipBase, request, base);
      const unit = layer.ctx.canvas as CanvasImageSource;
      const container = layer.container;
      try {
        compositeUnit(below.ctx, unit, container?.blendMode, container ? opacityOf(container) : 1);
      } catch (error) {
        // A blend mode nothing can draw: the unit is composited normally.
        logFailureOnce(`the blend of container ${container?.id ?? layer.key}`, error);
        compositeUnit(below.ctx, unit, "normal", container ? opacityOf(container) : 1);
      }
    } catch (error) {
      logFailureOnce(`layer ${layer.key}`, error);
    }
  }

  /** Keeps only what lies inside the base's pixels (by their luminance for a luminance base). */
  private maskByBase(ctx: Context2D, clipBase: CanvasNode, request: PaintRequest, base: DOMMatrix): void {
    const { width, height } = ctx.canvas;
    let mask = this.maskContext;
    if (!mask || mask.canvas.width !== width || mask.canvas.height !== height) {
      mask = newContext(width, height);
      this.maskContext = mask;
      if (!mask) return;
    }
    mask.setTransform(1, 0, 0, 1, 0, 0);
    mask.globalAlpha = 1;
    mask.globalCompositeOperation = "source-over";
    mask.clearRect(0, 0, width, height);
    mask.setTransform(base.multiply(new DOMMatrix(nodeMatrix(clipBase))));
    mask.save();
    paintNodeLayer(mask, clipBase, request.bitmapOf, { fullResolution: request.fullResolution === true });
    mask.restore();
    if (clipBase.maskType === "luminance") {
      mask.setTransform(1, 0, 0, 1, 0, 0);
      const pixels = mask.getImageData(0, 0, width, height);
      luminanceToAlpha(pixels.data);
      mask.putImageData(pixels, 0, 0);
    }
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = "destination-in";
    ctx.drawImage(mask.canvas as CanvasImageSource, 0, 0);
    ctx.restore();
  }

  private paintOverlays(ctx: Context2D, request: PaintRequest): void {
    if (!request.overlay) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    try {
      paintOverlay({ context: ctx, cssWidth: request.stageWidth, cssHeight: request.stageHeight, devicePixelRatio: request.dpr }, request.overlay);
    } catch (error) {
      logFailureOnce("the overlay", error);
    }
  }
}

/** The page's rectangle in device pixels under the request's camera (for tests and region renders). */
export function pageDeviceRect(request: PaintRequest): Rect {
  const { zoom, panX, panY } = request.viewport;
  const s = request.dpr;
  return { x: panX * s, y: panY * s, width: request.doc.width * zoom * s, height: request.doc.height * zoom * s };
}
