// The stage's painter: the document painter with the shortcuts of large
// pages. While the camera moves, a page whose nodes all paint the same in
// tiles is shown from cached tiles; after motion one exact paint is kept as a
// snapshot that repaints at the same camera reuse, and missing tiles around
// the view are rendered one per call so the next motion finds them ready.
// Tiles meeting the old or new paint bounds of changed nodes are dropped.

import { ancestryOf } from "../../canvas/ancestry";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { samePageFields } from "../document/damage";
import { DocumentPainter } from "../document/document_painter";
import { paintBounds } from "../document/paint_bounds";
import { isTileablePage, paintsSameInTiles } from "../document/simple_documents";
import type { FrameReport, PaintRequest, Painter } from "../painter";
import { paintOverlay } from "../basic/stage_overlay";
import type { BoundsBox } from "../scene/visual_bounds";
import { TILE_BUDGET_BYTES, TILE_BYTES, TILE_MARGIN, TILE_SIZE, TileCache, tileKey, tileScale, tileSpan, tilesMeeting, type Tile } from "./tile_cache";

/** CSS pixels the layers of a drag split reach beyond the stage, so a short drag needs no new layer. */
export const DRAG_MARGIN_PX = 160;

/** Tiles a motion frame renders at most while the last scale's tiles can stand in for the rest. */
const TILE_RENDERS_PER_MOTION_FRAME = 2;

/** Pages with fewer nodes repaint whole faster than tiles pay back. */
export const LARGE_PAGE_NODES = 500;

type Context2D = CanvasRenderingContext2D;

function newCanvas(width: number, height: number): (CanvasImageSource & { width: number; height: number; getContext(id: "2d"): unknown }) | null {
  // A page's own canvas where there is a page: Chromium rasterises clipped strokes on an OffscreenCanvas a little differently from the stage's canvas, and tiles must match the stage.
  if (typeof document === "undefined") return typeof OffscreenCanvas === "function" ? new OffscreenCanvas(width, height) : null;
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

/**
 * The page boxes whose pixels changed between two versions of a page, or
 * "all" when the page's own fields or the order of the surviving nodes
 * changed. A changed container also changes what its members show.
 */
export function changedPaintBoxes(before: CanvasDocument, after: CanvasDocument): BoundsBox[] | "all" {
  if (before === after || before.nodes === after.nodes) return samePageFields(before, after) ? [] : "all";
  if (!samePageFields(before, after)) return "all";
  const old = new Map<string, CanvasNode>();
  for (const node of before.nodes) old.set(node.id, node);
  const present = new Set<string>();
  for (const node of after.nodes) present.add(node.id);
  // The surviving nodes must keep their order, else everything above a moved node may change.
  let i = 0;
  const survivors = before.nodes.filter((n) => present.has(n.id));
  for (const node of after.nodes) {
    if (!old.has(node.id)) continue;
    if (survivors[i++]!.id !== node.id) return "all";
  }
  const boxes: BoundsBox[] = [];
  const changed: CanvasNode[] = [];
  for (const node of after.nodes) {
    const was = old.get(node.id);
    if (was === node) continue;
    boxes.push(paintBounds(node));
    if (was) boxes.push(paintBounds(was));
    changed.push(node);
  }
  for (const node of before.nodes) if (!present.has(node.id)) boxes.push(paintBounds(node));
  const ancestry = ancestryOf(after.nodes);
  const stack = [...changed];
  const seen = new Set<string>();
  while (stack.length > 0) {
    const node = stack.pop()!;
    for (const child of ancestry.childrenByParent.get(node.id) ?? []) {
      if (seen.has(child.id)) continue;
      seen.add(child.id);
      boxes.push(paintBounds(child));
      stack.push(child);
    }
  }
  return boxes;
}

/** The page rectangle the stage shows. */
function visibleBox(request: PaintRequest): BoundsBox {
  const { zoom, panX, panY } = request.viewport;
  return { minX: -panX / zoom, minY: -panY / zoom, maxX: (request.stageWidth - panX) / zoom, maxY: (request.stageHeight - panY) / zoom };
}

interface DragSplit {
  readonly key: string;
  readonly dragged: ReadonlySet<string>;
  /** The moved nodes and any others between them in z. */
  readonly middle: ReadonlySet<string>;
  readonly below: CanvasImageSource;
  readonly above: CanvasImageSource;
  /** The moved nodes as they were when the split was made, when nothing else lies between them. */
  readonly movingLayer: CanvasImageSource | null;
  readonly origin: ReadonlyMap<string, CanvasNode>;
  /**
   * When other nodes lie between the moved ones: the middle's nodes that may
   * reach the stage, in paint order — each still node whose paint box meets
   * the stage, and every moved node with its paint box at the split — so a
   * frame picks what to paint without searching the page.
   */
  readonly reach: readonly MiddleEntry[] | null;
  /** The page rectangle the stage shows, widened by a few pixels. */
  readonly view: BoundsBox;
}

interface MiddleEntry {
  readonly z: number;
  readonly id: string;
  /** For a moved node, its paint box when the split was made; null for a still node. */
  readonly box: BoundsBox | null;
}

/** Device pixels the frame's reach reaches past the stage, beyond the painter's own hairline of slack. */
const REACH_SLACK_PX = 4;

/**
 * The middle's nodes a frame moved by (dx, dy) since the split paints, in
 * paint order; null when the page's order is no longer the split's.
 */
function middleNodes(split: DragSplit, doc: CanvasDocument, dx: number, dy: number): CanvasNode[] | null {
  const { view } = split;
  const out: CanvasNode[] = [];
  for (const entry of split.reach!) {
    const node = doc.nodes[entry.z];
    if (!node || node.id !== entry.id) return null;
    if (node.visible === false) continue;
    const box = entry.box;
    if (box && (box.maxX + dx < view.minX || box.minX + dx > view.maxX || box.maxY + dy < view.minY || box.minY + dy > view.maxY)) continue;
    out.push(node);
  }
  return out;
}

const isDragged = (request: PaintRequest, node: CanvasNode): boolean => request.draggedNodeIds?.has(node.id) === true;

function sameIds(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a.size !== b.size) return false;
  for (const id of a) if (!b.has(id)) return false;
  return true;
}

/** The translation every moved node shares since the split was made; null when one changed otherwise. */
function sharedTranslation(split: DragSplit, doc: CanvasDocument): { dx: number; dy: number } | null {
  let shift: { dx: number; dy: number } | null = null;
  let found = 0;
  for (const node of doc.nodes) {
    const was = split.origin.get(node.id);
    if (!was) continue;
    found++;
    const dx = node.x - was.x;
    const dy = node.y - was.y;
    if (node.width !== was.width || node.height !== was.height) return null;
    if (!shift) shift = { dx, dy };
    else if (shift.dx !== dx || shift.dy !== dy) return null;
    // Anything but the place changed: the layer no longer shows the node.
    if (node !== was && !sameButPlace(node, was)) return null;
  }
  return found === split.origin.size ? shift : null;
}

function sameButPlace(a: CanvasNode, b: CanvasNode): boolean {
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => key === "x" || key === "y" || Object.is(a[key], b[key]));
}

export class StagePainter implements Painter {
  readonly document = new DocumentPainter();
  readonly tiles = new TileCache();
  private shownDoc: CanvasDocument | null = null;
  /** The document the cached tiles show. */
  private tilesDoc: CanvasDocument | null = null;
  /** The tile scale a motion started at, kept while a zoom stays within an octave of it so the cached tiles serve. */
  private motionScale: number | null = null;
  private drag: DragSplit | null = null;
  private snapshot: { key: string; canvas: CanvasImageSource & { width: number; height: number }; ctx: Context2D } | null = null;

  /**
   * Whether the tile shortcuts serve this request: a large page whose nodes
   * all paint the same in tiles, with its background on, every node painted,
   * no node hidden for editing, the grid off, and a stage within the budget.
   */
  tilesServe(request: PaintRequest): boolean {
    if (request.fullResolution || !request.pageBackground || request.hiddenNodeId || request.paintNodeIds || request.overlaysOnly || request.artworkOnly) return false;
    if (request.overlay?.grid?.visible) return false;
    if (request.doc.nodes.length < LARGE_PAGE_NODES) return false;
    if (request.stageWidth * request.stageHeight * request.dpr * request.dpr * 4 > TILE_BUDGET_BYTES) return false;
    return isTileablePage(request.doc);
  }

  paint(ctx: Context2D, request: PaintRequest): FrameReport {
    this.keepUpWith(request.doc);
    const split = this.dragFrame(ctx, request);
    if (split) return split;
    const serve = this.tilesServe(request);
    if (serve && request.cameraMoving && !request.dirtyRects) {
      const report = this.paintFromTiles(ctx, request);
      if (report) return report;
    }
    this.motionScale = null;
    // A repaint of damage alone leaves the last frame's chrome around it: no exact snapshot can be taken of it.
    if (!serve || request.dirtyRects) {
      this.snapshot = null;
      return this.document.paint(ctx, request);
    }
    const key = this.snapshotKey(ctx, request);
    if (this.snapshot?.key === key) {
      this.showSnapshot(ctx, request);
      return { clear: "full", nodesPainted: 0, fullDocumentPaint: false, tilesDrawn: 0, tilesReused: 0 };
    }
    const report = this.document.paint(ctx, { ...request, artworkOnly: true });
    this.keepSnapshot(ctx, key);
    this.overlays(ctx, request);
    return report;
  }

  dispose(): void {
    this.drag = null;
    this.document.dispose();
    this.tiles.clear();
    this.snapshot = null;
    this.shownDoc = null;
    this.tilesDoc = null;
  }

  /**
   * A frame of a preview drag on a large page from the drag split: the nodes below the moved
   * ones and those above them are rendered once into layers reaching
   * DRAG_MARGIN_PX past the stage; each frame draws below, then the moving
   * set (one layer translated when no other node lies between them in z,
   * else those nodes one by one), then above. Null when the split does not
   * serve (no drag, containers, clips or masks on the page, a node reading its
   * backdrop, a moved node changed other than by the shared translation).
   */
  private dragFrame(ctx: Context2D, request: PaintRequest): FrameReport | null {
    const dragged = request.draggedNodeIds;
    // A small page repaints a drag's damage faster than it blits three stage-sized layers.
    if (!dragged || dragged.size === 0 || request.doc.nodes.length < LARGE_PAGE_NODES || !request.previewMotion || request.cameraMoving || request.paintNodeIds || request.hiddenNodeId || request.overlaysOnly || request.artworkOnly || request.fullResolution) {
      this.drag = null;
      return null;
    }
    const width = ctx.canvas.width;
    const height = ctx.canvas.height;
    const key = `${width}x${height}@${request.dpr}:${request.viewport.zoom}:${request.viewport.panX}:${request.viewport.panY}:${request.pageBackground}`;
    let split = this.drag;
    if (!split || split.key !== key || !sameIds(split.dragged, dragged)) {
      split = this.startDrag(request, key, width, height);
      this.drag = split;
      if (!split) return null;
    }
    const shift = sharedTranslation(split, request.doc);
    if (split.movingLayer && !shift) {
      this.drag = null;
      return null;
    }
    const margin = Math.round(DRAG_MARGIN_PX * request.dpr);
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = "copy";
    ctx.drawImage(split.below, -margin, -margin);
    ctx.globalCompositeOperation = "source-over";
    let painted = 0;
    if (split.movingLayer && shift) {
      const s = request.viewport.zoom * request.dpr;
      ctx.drawImage(split.movingLayer, -margin + shift.dx * s, -margin + shift.dy * s);
    } else {
      const middle = shift ? middleNodes(split, request.doc, shift.dx, shift.dy) : null;
      painted = this.document.paintArtwork(ctx, { ...request, paintNodeIds: split.middle, pageBackground: false, overlay: null }, { x: 0, y: 0, width, height }, middle ?? undefined);
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = "source-over";
    ctx.drawImage(split.above, -margin, -margin);
    ctx.restore();
    this.overlays(ctx, request);
    return { clear: "full", nodesPainted: painted, fullDocumentPaint: false, tilesDrawn: 0, tilesReused: 0 };
  }

  private startDrag(request: PaintRequest, key: string, width: number, height: number): DragSplit | null {
    const { doc } = request;
    let lo = -1;
    let hi = -1;
    for (let i = 0; i < doc.nodes.length; i++) {
      const node = doc.nodes[i]!;
      // Containers, clipping runs and masks join nodes across the split; backdrop readers see what lies under them.
      if ((typeof node.parentId === "string" && node.parentId !== "") || (typeof node.clipTo === "string" && node.clipTo !== "") || (typeof node.maskId === "string" && node.maskId !== "") || node.kind === "group" || !paintsSameInTiles(node)) return null;
      if (isDragged(request, node)) {
        if (lo < 0) lo = i;
        hi = i;
      }
    }
    if (lo < 0) return null;
    const below = new Set<string>();
    const middle = new Set<string>();
    const above = new Set<string>();
    let interleaved = false;
    doc.nodes.forEach((node, i) => {
      if (i < lo) below.add(node.id);
      else if (i > hi) above.add(node.id);
      else {
        middle.add(node.id);
        if (!isDragged(request, node)) interleaved = true;
      }
    });
    const margin = Math.round(DRAG_MARGIN_PX * request.dpr);
    const layer = (ids: ReadonlySet<string>, background: boolean) => {
      const canvas = newCanvas(width + 2 * margin, height + 2 * margin);
      const lctx = canvas?.getContext("2d") as Context2D | null | undefined;
      if (!canvas || !lctx) return null;
      const { zoom, panX, panY } = request.viewport;
      const viewport = { zoom, panX: panX + margin / request.dpr, panY: panY + margin / request.dpr };
      this.document.paintArtwork(
        lctx,
        { ...request, viewport, stageWidth: canvas.width / request.dpr, stageHeight: canvas.height / request.dpr, paintNodeIds: ids, pageBackground: background && request.pageBackground, dirtyRects: null, overlay: null },
        { x: 0, y: 0, width: canvas.width, height: canvas.height },
      );
      return canvas;
    };
    const belowLayer = layer(below, true);
    const aboveLayer = layer(above, false);
    if (!belowLayer || !aboveLayer) return null;
    const movingLayer = interleaved ? null : layer(middle, false);
    const origin = new Map<string, CanvasNode>();
    for (const node of doc.nodes) if (middle.has(node.id) && isDragged(request, node)) origin.set(node.id, node);
    const { zoom, panX, panY } = request.viewport;
    const slack = REACH_SLACK_PX / (zoom * request.dpr);
    const view = { minX: -panX / zoom - slack, minY: -panY / zoom - slack, maxX: (width / request.dpr - panX) / zoom + slack, maxY: (height / request.dpr - panY) / zoom + slack };
    let reach: MiddleEntry[] | null = null;
    if (interleaved) {
      reach = [];
      for (let z = lo; z <= hi; z++) {
        const node = doc.nodes[z]!;
        const box = paintBounds(node);
        if (isDragged(request, node)) reach.push({ z, id: node.id, box });
        else if (box.maxX >= view.minX && box.minX <= view.maxX && box.maxY >= view.minY && box.minY <= view.maxY) reach.push({ z, id: node.id, box: null });
      }
    }
    return { key, dragged: new Set(request.draggedNodeIds), middle, below: belowLayer, above: aboveLayer, movingLayer, origin, reach, view };
  }

  /** Renders one tile the view (with a border of one tile) lacks at the current scale; false when none is missing. */
  prefillOne(request: PaintRequest): boolean {
    if (!this.tilesServe(request)) return false;
    this.keepUpWith(request.doc);
    this.tilesShow(request.doc);
    return this.prefillAround(request, tileScale(request.viewport.zoom, request.dpr));
  }

  private prefillAround(request: PaintRequest, scale: number): boolean {
    const range = tilesMeeting(visibleBox(request), scale);
    for (let ty = range.ty0 - 1; ty <= range.ty1 + 1; ty++) {
      for (let tx = range.tx0 - 1; tx <= range.tx1 + 1; tx++) {
        if (this.tiles.has(tileKey(scale, tx, ty))) continue;
        const tile = this.renderTile(request, scale, tx, ty);
        if (tile) this.tiles.put(tile);
        return tile !== null;
      }
    }
    return false;
  }

  /** Drops the snapshot when the document changed; the tiles catch up when next used. */
  private keepUpWith(doc: CanvasDocument): void {
    const before = this.shownDoc;
    this.shownDoc = doc;
    if (before && before !== doc) this.snapshot = null;
  }

  /**
   * Drops the tiles the document's changes since they were last used touched.
   * Done when tiles are used rather than on every frame: a drag changes the
   * page on every pointer move, and one comparison with the page the tiles
   * show finds the same boxes as all the moves' comparisons together.
   */
  private tilesShow(doc: CanvasDocument): void {
    const before = this.tilesDoc;
    this.tilesDoc = doc;
    if (!before || before === doc) return;
    const boxes = changedPaintBoxes(before, doc);
    if (boxes === "all") this.tiles.clear();
    else for (const box of boxes) this.tiles.invalidate(box);
  }

  private snapshotKey(ctx: Context2D, request: PaintRequest): string {
    const { zoom, panX, panY } = request.viewport;
    return `${ctx.canvas.width}x${ctx.canvas.height}@${request.dpr}:${zoom}:${panX}:${panY}`;
  }

  private keepSnapshot(ctx: Context2D, key: string): void {
    const { width, height } = ctx.canvas;
    let snapshot = this.snapshot;
    if (!snapshot || snapshot.canvas.width !== width || snapshot.canvas.height !== height) {
      const canvas = newCanvas(width, height);
      const sctx = canvas?.getContext("2d") as Context2D | null | undefined;
      if (!canvas || !sctx) return;
      snapshot = { key, canvas, ctx: sctx };
    }
    snapshot.ctx.setTransform(1, 0, 0, 1, 0, 0);
    snapshot.ctx.clearRect(0, 0, width, height);
    snapshot.ctx.drawImage(ctx.canvas as CanvasImageSource, 0, 0);
    this.snapshot = { ...snapshot, key };
  }

  private showSnapshot(ctx: Context2D, request: PaintRequest): void {
    const snapshot = this.snapshot!;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = "copy";
    ctx.drawImage(snapshot.canvas, 0, 0);
    ctx.restore();
    this.overlays(ctx, request);
  }

  private overlays(ctx: Context2D, request: PaintRequest): void {
    if (!request.overlay) return;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    paintOverlay({ context: ctx, cssWidth: request.stageWidth, cssHeight: request.stageHeight, devicePixelRatio: request.dpr }, request.overlay);
    ctx.restore();
  }

  private renderTile(request: PaintRequest, scale: number, tx: number, ty: number): Tile | null {
    const side = TILE_SIZE + 2 * TILE_MARGIN;
    const canvas = newCanvas(side, side);
    const ctx = canvas?.getContext("2d") as Context2D | null | undefined;
    if (!canvas || !ctx) return null;
    // The tile keeps the screen's ratio apart from the zoom so that what is sized in screen pixels (the checkerboard) matches the stage.
    const dpr = Math.min(request.dpr > 0 ? request.dpr : 1, 2);
    const zoom = scale / dpr;
    const viewport = { zoom, panX: (-tx * TILE_SIZE + TILE_MARGIN) / dpr, panY: (-ty * TILE_SIZE + TILE_MARGIN) / dpr };
    this.document.paintArtwork(ctx, { ...request, viewport, dpr, stageWidth: side / dpr, stageHeight: side / dpr, dirtyRects: null, overlay: null }, { x: 0, y: 0, width: side, height: side });
    return { key: tileKey(scale, tx, ty), scale, tx, ty, canvas };
  }

  /**
   * The scale of a motion frame's tiles: the quantised zoom, or during a zoom
   * the scale the motion started at while the view is within an octave of it
   * and its tiles fit the budget (the settle paint after is exact anyway).
   */
  private motionTileScale(request: PaintRequest): number {
    const exact = tileScale(request.viewport.zoom, request.dpr);
    const held = this.motionScale;
    if (held !== null && held !== exact) {
      const ratio = (request.viewport.zoom * request.dpr) / held;
      const range = tilesMeeting(visibleBox(request), held);
      const count = (range.tx1 - range.tx0 + 1) * (range.ty1 - range.ty0 + 1);
      if (ratio >= 0.5 && ratio <= 2 && count * TILE_BYTES <= TILE_BUDGET_BYTES) return held;
    }
    this.motionScale = exact;
    return exact;
  }

  /**
   * Draws the page square [x0, y0, x0 + span]² from cached tiles of another
   * scale, clipped to its place on the stage; false (nothing drawn) unless
   * every tile of that scale it needs is cached.
   */
  private drawFromScale(ctx: Context2D, request: PaintRequest, scale: number, x0: number, y0: number, span: number, dest: { x: number; y: number; side: number }): boolean {
    const range = tilesMeeting({ minX: x0, minY: y0, maxX: x0 + span, maxY: y0 + span }, scale);
    const tiles: Tile[] = [];
    for (let ty = range.ty0; ty <= range.ty1; ty++) {
      for (let tx = range.tx0; tx <= range.tx1; tx++) {
        const tile = this.tiles.get(tileKey(scale, tx, ty));
        if (!tile) return false;
        tiles.push(tile);
      }
    }
    const { zoom, panX, panY } = request.viewport;
    const dpr = request.dpr;
    const from = tileSpan(scale);
    const k = (zoom * dpr) / scale;
    ctx.save();
    ctx.beginPath();
    ctx.rect(dest.x, dest.y, dest.side, dest.side);
    ctx.clip();
    for (const tile of tiles) {
      ctx.drawImage(tile.canvas, TILE_MARGIN, TILE_MARGIN, TILE_SIZE, TILE_SIZE, (tile.tx * from * zoom + panX) * dpr, (tile.ty * from * zoom + panY) * dpr, TILE_SIZE * k, TILE_SIZE * k);
    }
    ctx.restore();
    return true;
  }

  /** A motion frame from tiles (rendering the missing ones); null when the view's tiles exceed the budget. */
  paintFromTiles(ctx: Context2D, request: PaintRequest): FrameReport | null {
    this.tilesShow(request.doc);
    const previous = this.motionScale;
    const scale = this.motionTileScale(request);
    const range = tilesMeeting(visibleBox(request), scale);
    const count = (range.tx1 - range.tx0 + 1) * (range.ty1 - range.ty0 + 1);
    if (count * TILE_BYTES > TILE_BUDGET_BYTES) {
      this.motionScale = null;
      return null;
    }
    const { zoom, panX, panY } = request.viewport;
    const dpr = request.dpr;
    const span = tileSpan(scale);
    const k = (zoom * dpr) / scale;
    let drawn = 0;
    let reused = 0;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.globalCompositeOperation = "source-over";
    ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
    ctx.imageSmoothingEnabled = true;
    for (let ty = range.ty0; ty <= range.ty1; ty++) {
      for (let tx = range.tx0; tx <= range.tx1; tx++) {
        const key = tileKey(scale, tx, ty);
        const x = (tx * span * zoom + panX) * dpr;
        const y = (ty * span * zoom + panY) * dpr;
        let tile = this.tiles.get(key);
        if (tile) reused++;
        else {
          // Past this frame's renders a missing tile is shown from the last scale's tiles, when they cover it.
          if (drawn >= TILE_RENDERS_PER_MOTION_FRAME && previous !== null && this.drawFromScale(ctx, request, previous, tx * span, ty * span, span, { x, y, side: TILE_SIZE * k })) {
            reused++;
            continue;
          }
          tile = this.renderTile(request, scale, tx, ty) ?? undefined;
          if (!tile) continue;
          this.tiles.put(tile);
          drawn++;
        }
        ctx.drawImage(tile.canvas, TILE_MARGIN, TILE_MARGIN, TILE_SIZE, TILE_SIZE, x, y, TILE_SIZE * k, TILE_SIZE * k);
      }
    }
    ctx.restore();
    this.overlays(ctx, request);
    // A frame that found all its tiles renders one of the ring around the view, so a steady pan rarely meets a missing one.
    if (drawn === 0 && this.prefillAround(request, scale)) drawn++;
    return { clear: "tiles", nodesPainted: 0, fullDocumentPaint: false, tilesDrawn: drawn, tilesReused: reused };
  }
}
