import { ancestryOf } from "../../canvas/ancestry";
import type { Rect } from "../../canvas/cubic_bounds";
import { resolveCornerRadii } from "../../canvas/corner_radius";
import { gradientDrawing, type GradientDrawing } from "../../canvas/gradient";
import { imageSourceRect, isTransformed, nodeMatrix, pathScale } from "../../canvas/node_geometry";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import { fillKind, imagePlacement, imageTransformMatrix, paintList, paintsNothing, type PaintEntry } from "../../canvas/paint";
import { maskRect } from "../../canvas/clipping";
import { isFrameNode, isSectionNode } from "../../canvas/queries";
import { dashPattern, strokeStyle } from "../../canvas/stroke";
import { applyLetterSpacing, textFontSize, textFontString, textLayout, textLineHeight, type TextContext } from "../../canvas/text/text_layout";
import { applyTextCase, normalizeTextShadow } from "../../canvas/text_style";
import { parseMeshGradient } from "../../canvas/mesh_gradient";
import { isPlainRecord, type UnknownRecord } from "../../canvas/records";
import { textOnPath } from "../../canvas/text/text_path";
import { parseTexturePaint, textureTile } from "../../canvas/texture_paint";
import { imageNodeSource, imagePaintSource } from "../basic/bitmap_sources";
import { isSoftBrushPath } from "../basic/soft_brush";
import { layerBlur } from "../scene/visual_bounds";
import { arrowheads, pathSegments, taperedOutline, type Vec } from "../basic/path_ornaments";
import { escapeXmlAttribute, escapeXmlText, safeColour, svgNumber as n } from "./svg_text";

// Writes a page, or a set of its nodes, as an SVG file. Geometry is the
// painter's: each node is drawn in its own box under its page matrix, and
// gradients and pictures are placed with the same functions the painter
// uses, so the file looks like the board. Every picture is embedded as a data
// URL (no blob:, file: or web address ever reaches the file), every text is
// escaped, and what SVG cannot express is embedded as a raster of the node.

/** A picture ready for the file: a data URL and its pixel size. */
export interface SvgBitmap {
  readonly dataUrl: string;
  readonly width: number;
  readonly height: number;
}

/** A node drawn from its raster: the picture and the page box it covers. */
export interface SvgRaster extends SvgBitmap {
  readonly box: Rect;
}

export interface SvgWriterOptions {
  /** The picture of an image node or image paint by its key (asset id or URL); null leaves it out with a warning. */
  readonly bitmapOf?: (key: string) => SvgBitmap | null;
  /** A node's own raster, for what SVG cannot express (conic gradients). */
  readonly rasterOf?: (node: CanvasNode) => SvgRaster | null;
  /** The picture of a mesh gradient paint, stretched over the node's box; null leaves it out with a warning. */
  readonly meshPictureOf?: (paint: string) => SvgBitmap | null;
  /** A boolean node's outline as page-space contours; null leaves it out with a warning. */
  readonly booleanOutlineOf?: (node: CanvasNode) => readonly (readonly Vec[])[] | null;
  /** Measures text the way the painter does; without it lines are not wrapped and widths are estimated. */
  readonly measureCtx?: TextContext | null;
  /** No background rect. */
  readonly transparent?: boolean;
  /** The box the file shows; default the page box. */
  readonly viewBox?: Rect;
  /** Only these nodes (their descendants are added). */
  readonly nodeIds?: readonly string[];
  /** Background colour written under the nodes; default the page's. */
  readonly backgroundColor?: string;
  /** Collects what was left out and why. */
  readonly warnings?: string[];
  /** The canvas a canvas instance shows, by its id; without it instances are left out with a warning. */
  readonly resolveCanvas?: (canvasId: string) => CanvasDocument | null;
}

// Nodes are immutable records, so their paints are read once however often the export asks.
const paintCache = new WeakMap<CanvasNode, { fallback: string; list: PaintEntry[] }>();

/** The node's paint list, read once per node record (the export's passes and the writer share it). */
export function paintsOf(node: CanvasNode, fallback = "transparent"): PaintEntry[] {
  const known = paintCache.get(node);
  if (known && known.fallback === fallback) return known.list;
  const list = paintList(node, fallback);
  paintCache.set(node, { fallback, list });
  return list;
}

/** The kind of a paint; a hex colour, by far the most common, is known at its first character. */
const kindOf = (fill: string) => (fill.charCodeAt(0) === 35 ? "solid" : fillKind(fill));

// Whether a gradient paint is conic, by its text: a page repeats few paints, and
// the painter's own drawing cache is too small to keep a large page's gradients.
const conicPaints = new Map<string, boolean>();
const CONIC_PAINTS_KEPT = 4096;

function isConicGradient(fill: string): boolean {
  let conic = conicPaints.get(fill);
  if (conic === undefined) {
    conic = gradientDrawing(fill, { x: 0, y: 0, width: 1, height: 1 })?.type === "angular";
    if (conicPaints.size >= CONIC_PAINTS_KEPT) conicPaints.clear();
    conicPaints.set(fill, conic);
  }
  return conic;
}

/** Whether the node may draw a picture: an image, a picture paint or a layer mask (the loader then asks exactly which). */
export function mayDrawPictures(node: CanvasNode): boolean {
  if (node.kind === "image" || (typeof node.maskId === "string" && node.maskId !== "")) return true;
  return paintsOf(node).some((p) => p.visible && kindOf(p.fill) === "image");
}

/** Which kinds of paint and node need a raster in the file: conic gradients and soft (stamped) brush strokes. */
export function needsRaster(node: CanvasNode): boolean {
  if (node.kind === "path" && node.pen !== true && Array.isArray(node.points) && Array.isArray(node.points[0]) && isSoftBrushPath(node, brushPoints(node))) return true;
  return paintsOf(node).some((p) => p.visible && kindOf(p.fill) === "gradient" && isConicGradient(p.fill));
}

class Defs {
  private readonly items: string[] = [];
  private readonly byBody = new Map<string, string>();
  private counter = 0;

  /** Adds a definition once per distinct body (or per key, when the caller has one cheaper than the body); returns its id. */
  add(prefix: string, body: (id: string) => string, key?: string): string {
    const probe = key === undefined ? body("\u0000") : `${prefix}\u0000${key}`;
    const known = this.byBody.get(probe);
    if (known) return known;
    const id = `${prefix}${++this.counter}`;
    this.byBody.set(probe, id);
    this.items.push(body(id));
    return id;
  }

  text(): string {
    return this.items.length > 0 ? `<defs>${this.items.join("")}</defs>` : "";
  }
}

/** An attribute the writer composed from its own numbers and keywords: nothing in it needs escaping. */
const ownAttr = (name: string, value: string) => ` ${name}="${value}"`;

const attr = (name: string, value: string | number) => ` ${name}="${typeof value === "number" ? n(value) : escapeXmlAttribute(value)}"`;

function stopsOf(d: GradientDrawing): string {
  return d.stops
    .map((s) => `<stop offset="${n(s.offset * 100)}%"${attr("stop-color", s.color)}${s.alpha < 1 ? attr("stop-opacity", s.alpha) : ""}/>`)
    .join("");
}

function matrixAttr(m: readonly number[]): string {
  return ownAttr("transform", `matrix(${m.map(n).join(" ")})`);
}

/** The transform of a node's local box: a translation when it is neither rotated, sheared nor flipped. */
function nodeTransform(node: CanvasNode): string {
  // Most nodes are neither turned, sheared nor flipped: say so without building their matrix.
  const plain = !node.rotation && !node.shear && (node.kind === "image" || (node.flipH !== true && node.flipV !== true));
  if (plain || !isTransformed(node)) return node.x === 0 && node.y === 0 ? "" : ownAttr("transform", `translate(${n(node.x)} ${n(node.y)})`);
  return matrixAttr(nodeMatrix(node));
}

interface Outline {
  /** The element name and its geometry attributes. */
  tag: string;
  geometry: string;
  /** Whether a path's outline is closed, so that it takes a fill. */
  closedPath: boolean;
  /** The fill rule the painter fills the outline by. */
  fillRule?: string;
}

/** A brush path's points in its local box. */
function brushPoints(node: CanvasNode): { x: number; y: number; pressure: number }[] {
  if (!Array.isArray(node.points)) return [];
  const { sx, sy } = pathScale(node);
  const out: { x: number; y: number; pressure: number }[] = [];
  for (const p of node.points) {
    if (Array.isArray(p) && typeof p[0] === "number" && Number.isFinite(p[0]) && typeof p[1] === "number" && Number.isFinite(p[1])) {
      out.push({ x: p[0] * sx, y: p[1] * sy, pressure: typeof p[2] === "number" && Number.isFinite(p[2]) ? p[2] : 0.5 });
    }
  }
  return out;
}

/**
 * A brush path as the painter traces it: a polygon through its points, or
 * from the first point a quadratic curve through each inner point to the
 * midpoint after it and a line to the last, closed when it says so.
 */
function brushData(node: CanvasNode): { d: string; closed: boolean; rule?: string } | null {
  const pts = brushPoints(node);
  if (pts.length === 0) return null;
  const at = (p: { x: number; y: number }) => `${n(p.x)} ${n(p.y)}`;
  if (node.poly === true) return { d: `${pts.map((p, i) => `${i === 0 ? "M" : "L"}${at(p)}`).join("")}Z`, closed: true, rule: "nonzero" };
  // One point draws as a dot in the stroke colour (see pathOrnaments), nothing of its own.
  if (pts.length === 1) return { d: `M${at(pts[0]!)}`, closed: false };
  const parts = [`M${at(pts[0]!)}`];
  for (let i = 1; i < pts.length - 1; i++) {
    const p = pts[i]!;
    const next = pts[i + 1]!;
    parts.push(`Q${at(p)} ${at({ x: (p.x + next.x) / 2, y: (p.y + next.y) / 2 })}`);
  }
  parts.push(`L${at(pts[pts.length - 1]!)}`);
  const closed = node.closed === true && pts.length > 2;
  if (closed) parts.push("Z");
  return { d: parts.join(""), closed, rule: "nonzero" };
}

function pathData(node: CanvasNode): { d: string; closed: boolean; rule?: string } | null {
  if (!Array.isArray(node.points) || node.points.length === 0) return null;
  const { sx, sy } = pathScale(node);
  const parts: string[] = [];
  if (Array.isArray(node.points[0])) return brushData(node);
  type Anchor = { x: number; y: number; in?: number[] | null; out?: number[] | null; close?: boolean; moveTo?: boolean };
  const anchors = (node.points as unknown[]).filter((a): a is Anchor => typeof a === "object" && a !== null && typeof (a as Anchor).x === "number" && typeof (a as Anchor).y === "number");
  let start = 0;
  anchors.forEach((a, i) => {
    if (i === 0 || a.moveTo) {
      parts.push(`M${n(a.x * sx)} ${n(a.y * sy)}`);
      start = i;
    }
    const next = a.close ? anchors[start] : anchors[i + 1];
    if (next && !(next.moveTo && !a.close) && next !== a) {
      const out = a.out ?? null;
      const inn = next.in ?? null;
      if (out || inn) {
        const c1 = out ? [a.x + out[0]!, a.y + out[1]!] : [a.x, a.y];
        const c2 = inn ? [next.x + inn[0]!, next.y + inn[1]!] : [next.x, next.y];
        parts.push(`C${n(c1[0]! * sx)} ${n(c1[1]! * sy)} ${n(c2[0]! * sx)} ${n(c2[1]! * sy)} ${n(next.x * sx)} ${n(next.y * sy)}`);
      } else {
        parts.push(`L${n(next.x * sx)} ${n(next.y * sy)}`);
      }
    }
    if (a.close) {
      parts.push("Z");
      start = i + 1;
    }
  });
  const closed = anchors.some((a) => a.close === true);
  return { d: parts.join(""), closed };
}

function roundedRectPath(w: number, h: number, [tl, tr, br, bl]: readonly number[]): string {
  return (
    `M${n(tl!)} 0H${n(w - tr!)}A${n(tr!)} ${n(tr!)} 0 0 1 ${n(w)} ${n(tr!)}V${n(h - br!)}A${n(br!)} ${n(br!)} 0 0 1 ${n(w - br!)} ${n(h)}` +
    `H${n(bl!)}A${n(bl!)} ${n(bl!)} 0 0 1 0 ${n(h - bl!)}V${n(tl!)}A${n(tl!)} ${n(tl!)} 0 0 1 ${n(tl!)} 0Z`
  );
}

/** Closed contours as path data, moved by (dx, dy). */
function contoursData(contours: readonly (readonly Vec[])[], dx: number, dy: number): string {
  const parts: string[] = [];
  for (const contour of contours) {
    if (contour.length < 2) continue;
    contour.forEach((p, i) => parts.push(`${i === 0 ? "M" : "L"}${n(p.x - dx)} ${n(p.y - dy)}`));
    parts.push("Z");
  }
  return parts.join("");
}

/** The node's shape in its local box, or null for kinds drawn otherwise. */
function outlineOf(node: CanvasNode, ctx?: WriteContext): Outline | null {
  const w = node.width;
  const h = node.height;
  switch (node.kind) {
    case "boolean": {
      // The kernel gives page-space contours; in the node's own box they take its transform like any shape.
      const contours = ctx?.options.booleanOutlineOf?.(node) ?? null;
      const d = contours ? contoursData(contours, node.x, node.y) : "";
      if (d === "") {
        ctx?.warn(`the combined shape "${node.name ?? node.id}" has no outline and is left out`);
        return null;
      }
      return { tag: "path", geometry: ownAttr("d", d), closedPath: true, fillRule: "evenodd" };
    }
    case "ellipse":
      return { tag: "ellipse", geometry: `${attr("cx", w / 2)}${attr("cy", h / 2)}${attr("rx", Math.abs(w / 2))}${attr("ry", Math.abs(h / 2))}`, closedPath: true };
    case "path": {
      const path = pathData(node);
      if (!path) return null;
      // Pen paths fill even-odd unless they say otherwise, as the painter fills them; brush paths non-zero.
      const rule = path.rule ?? (node.fillRule === "nonzero" ? "nonzero" : "evenodd");
      return { tag: "path", geometry: ownAttr("d", path.d), closedPath: path.closed, ...(rule ? { fillRule: rule } : {}) };
    }
    case "text":
    case "image":
      return null;
    default: {
      const single = node.cornerRadii === undefined || node.cornerRadii === null ? node.cornerRadius : undefined;
      if (single === undefined || single === null || typeof single === "number") {
        // One radius (or none) needs no per-corner fitting: at most half the short side.
        const r = typeof single === "number" && single > 0 ? Math.min(single, Math.max(0, w) / 2, Math.max(0, h) / 2) : 0;
        return { tag: "rect", geometry: `${attr("width", w)}${attr("height", h)}${r > 0 ? attr("rx", r) : ""}`, closedPath: true };
      }
      const radii = resolveCornerRadii(node.cornerRadii ?? node.cornerRadius, w, h);
      if (radii.isUniform) {
        return { tag: "rect", geometry: `${attr("width", w)}${attr("height", h)}${radii.uniformRadius > 0 ? attr("rx", radii.uniformRadius) : ""}`, closedPath: true };
      }
      return { tag: "path", geometry: ownAttr("d", roundedRectPath(w, h, radii.asArray)), closedPath: true };
    }
  }
}

interface WriteContext {
  readonly defs: Defs;
  readonly options: SvgWriterOptions;
  /** The box the file shows, where filters and masks do their work. */
  readonly viewBox: Rect;
  /** The canvases being written, outermost first: an instance of one of them is not expanded again. */
  readonly expanding: readonly string[];
  readonly warn: (message: string) => void;
}

/** The stroke a node draws: colour and width, or null when it draws none. */
function visibleStroke(node: CanvasNode): { colour: string; width: number } | null {
  const width = typeof node.strokeWidth === "number" ? node.strokeWidth : 0;
  const colour = safeColour(node.stroke);
  if (!(width > 0) || colour === null || node.strokeHidden === true || paintsNothing(colour)) return null;
  return { colour, width };
}

const strokeOpacity = (node: CanvasNode, name: string): string =>
  typeof node.strokeOpacity === "number" && node.strokeOpacity < 1 ? attr(name, Math.max(0, node.strokeOpacity)) : "";

function strokeAttrs(node: CanvasNode): string {
  const visible = visibleStroke(node);
  if (!visible) return "";
  const { colour, width } = visible;
  const style = strokeStyle(node);
  const { cap, join } = style;
  let out = `${attr("stroke", colour)}${attr("stroke-width", width)}${attr("stroke-linecap", cap)}${attr("stroke-linejoin", join)}`;
  if (join === "miter") out += attr("stroke-miterlimit", style.miterLimit);
  const dash = dashPattern(style.dash, width);
  if (dash.length > 0) out += attr("stroke-dasharray", dash.map(n).join(" "));
  return out + strokeOpacity(node, "stroke-opacity");
}

const polygonData = (points: readonly Vec[]): string => points.map((p, i) => `${i === 0 ? "M" : "L"}${n(p.x)} ${n(p.y)}`).join("") + "Z";

/** A path's tapered stroke (filled in the stroke colour in place of the stroke) and its arrowheads. */
function pathOrnaments(node: CanvasNode, tapered: boolean): string {
  const stroke = visibleStroke(node);
  if (!stroke) return "";
  const parts: string[] = [];
  const fill = `${attr("fill", stroke.colour)}${strokeOpacity(node, "fill-opacity")}`;
  const points = brushPoints(node);
  if (points.length === 1 && Array.isArray(node.points) && node.points.length === 1) parts.push(`<circle${attr("cx", points[0]!.x)}${attr("cy", points[0]!.y)}${attr("r", stroke.width / 2)}${fill}/>`);
  if (tapered) {
    const outline = taperedOutline(pathSegments(node), stroke.width, strokeStyle(node).profile);
    if (outline.length > 2) parts.push(`<path${ownAttr("d", polygonData(outline))}${fill}/>`);
  }
  for (const head of arrowheads(node)) {
    if (head.kind === "circle") parts.push(`<circle${attr("cx", head.centre.x)}${attr("cy", head.centre.y)}${attr("r", head.radius)}${fill}/>`);
    else if (head.kind === "polygon") parts.push(`<path${ownAttr("d", polygonData(head.points))}${fill}/>`);
    else {
      const [a, tip, b] = head.points;
      parts.push(
        `<path${attr("d", `M${n(a.x)} ${n(a.y)}L${n(tip.x)} ${n(tip.y)}L${n(b.x)} ${n(b.y)}`)} fill="none"${attr("stroke", stroke.colour)}${attr("stroke-width", stroke.width)} stroke-linecap="round" stroke-linejoin="round"${strokeOpacity(node, "stroke-opacity")}/>`,
      );
    }
  }
  return parts.join("");
}

/** The fill attribute of one paint, adding its definition; null when it draws nothing here. */
function fillAttr(ctx: WriteContext, node: CanvasNode, entry: PaintEntry): string | null {
  const kind = kindOf(entry.fill);
  if (kind === "solid") {
    if (paintsNothing(entry.fill)) return null;
    const colour = safeColour(entry.fill);
    if (colour === null) ctx.warn(`a paint of "${node.name ?? node.id}" that is not a colour is left out`);
    return colour === null ? null : attr("fill", colour);
  }
  if (kind === "gradient") {
    const d = gradientDrawing(entry.fill, { x: 0, y: 0, width: node.width, height: node.height });
    if (!d && parseMeshGradient(entry.fill)) {
      // A mesh gradient is a picture stretched over the box, as the painter draws its raster.
      const picture = ctx.options.meshPictureOf?.(entry.fill) ?? null;
      if (!picture) {
        ctx.warn(`a mesh gradient of "${node.name ?? node.id}" has no picture and is left out`);
        return null;
      }
      const id = ctx.defs.add("mesh", (mid) => `<pattern id="${mid}" patternUnits="userSpaceOnUse"${attr("width", node.width)}${attr("height", node.height)}><image preserveAspectRatio="none"${attr("width", node.width)}${attr("height", node.height)}${attr("href", picture.dataUrl)}/></pattern>`);
      return attr("fill", `url(#${id})`);
    }
    if (!d) {
      ctx.warn(`a gradient paint of "${node.name ?? node.id}" that SVG cannot hold is left out`);
      return null;
    }
    // The definition is a function of the paint and the box alone.
    const gradientKey = `${entry.fill}\u0000${node.width}\u0000${node.height}`;
    if (d.type === "linear") {
      const id = ctx.defs.add("g", (gid) => `<linearGradient id="${gid}" gradientUnits="userSpaceOnUse"${attr("x1", d.x0)}${attr("y1", d.y0)}${attr("x2", d.x1)}${attr("y2", d.y1)}>${stopsOf(d)}</linearGradient>`, gradientKey);
      return attr("fill", `url(#${id})`);
    }
    if (d.type === "radial") {
      const id = ctx.defs.add("g", (gid) => `<radialGradient id="${gid}" gradientUnits="userSpaceOnUse" cx="0" cy="0" r="1"${attr("gradientTransform", `translate(${n(d.cx)} ${n(d.cy)}) scale(${n(d.rx)} ${n(d.ry)})`)}>${stopsOf(d)}</radialGradient>`, gradientKey);
      return attr("fill", `url(#${id})`);
    }
    // A conic gradient is written from the node's raster when one is given (see needsRaster).
    ctx.warn(`a conic gradient of "${node.name ?? node.id}" has no picture and is left out`);
    return null;
  }
  const texture = kind === "texture" ? parseTexturePaint(entry.fill) : null;
  if (texture) {
    // Rebuilt from its settings, never copied from the paint text, so nothing else can come in with it.
    const tile = textureTile(texture);
    const id = ctx.defs.add("texture", (tid) => `<pattern id="${tid}" patternUnits="userSpaceOnUse"${attr("width", tile.side)}${attr("height", tile.side)}>${tile.content}</pattern>`);
    return attr("fill", `url(#${id})`);
  }
  ctx.warn(`a ${kind} paint of "${node.name ?? node.id}" cannot be written and is left out`);
  return null;
}

/** An image paint: the picture clipped to the shape, placed as the painter places it. */
function imagePaint(ctx: WriteContext, node: CanvasNode, entry: PaintEntry, outline: Outline): string {
  const key = imagePaintSource(entry);
  const bitmap = key === null ? null : (ctx.options.bitmapOf?.(key) ?? null);
  if (!bitmap) {
    ctx.warn(`a picture of "${node.name ?? node.id}" was not available and is left out`);
    return "";
  }
  const box = { x: 0, y: 0, width: node.width, height: node.height };
  const clip = ctx.defs.add("clip", (id) => `<clipPath id="${id}"><${outline.tag}${outline.geometry}/></clipPath>`);
  const opacity = entry.opacity < 1 ? attr("opacity", entry.opacity) : "";
  const href = attr("href", bitmap.dataUrl);
  const matrix = imageTransformMatrix(entry.imageTransform, box);
  if (matrix) {
    return `<g clip-path="url(#${clip})"${opacity}><image width="1" height="1" preserveAspectRatio="none"${href}${matrixAttr(matrix)}/></g>`;
  }
  const place = imagePlacement(entry.imageScaleMode ?? "fill", entry.imageTileScale, box, bitmap);
  if (place.repeat) {
    const tw = bitmap.width * place.scaleX;
    const th = bitmap.height * place.scaleY;
    const pattern = ctx.defs.add("pat", (id) => `<pattern id="${id}" patternUnits="userSpaceOnUse"${attr("width", tw)}${attr("height", th)}><image preserveAspectRatio="none"${attr("width", tw)}${attr("height", th)}${href}/></pattern>`);
    return `<${outline.tag}${outline.geometry} fill="url(#${pattern})"${opacity}/>`;
  }
  return `<g clip-path="url(#${clip})"${opacity}><image preserveAspectRatio="none"${attr("x", place.offsetX)}${attr("y", place.offsetY)}${attr("width", bitmap.width * place.scaleX)}${attr("height", bitmap.height * place.scaleY)}${href}/></g>`;
}

function shapeBody(ctx: WriteContext, node: CanvasNode, outline: Outline): string {
  const parts: string[] = [];
  const fillable = node.kind !== "path" || outline.closedPath;
  const paints = fillable ? paintsOf(node).filter((p) => p.visible) : [];
  const fills: string[] = [];
  for (const entry of paints) {
    if (kindOf(entry.fill) === "image") {
      fills.push(imagePaint(ctx, node, entry, outline));
      continue;
    }
    const fill = fillAttr(ctx, node, entry);
    if (fill === null) continue;
    fills.push(`<${outline.tag}${outline.geometry}${fill}${entry.opacity < 1 ? attr("fill-opacity", entry.opacity) : ""}/>`);
  }
  // A tapering width profile is drawn as a filled outline in place of the stroke.
  const tapered = node.kind === "path" && strokeStyle(node).profile !== "uniform";
  const stroke = tapered ? "" : strokeAttrs(node);
  const evenOdd = outline.fillRule ? attr("fill-rule", outline.fillRule) : "";
  if (fills.length === 1 && paints.length === 1 && kindOf(paints[0]!.fill) !== "image") {
    // One plain paint and the stroke share one element.
    const only = fills[0]!;
    parts.push(evenOdd === "" && stroke === "" ? only : `${only.slice(0, -2)}${evenOdd}${stroke}/>`);
  } else {
    parts.push(...fills.map((f) => (evenOdd ? `${f.slice(0, -2)}${evenOdd}/>` : f)));
    if (stroke) parts.push(`<${outline.tag}${outline.geometry} fill="none"${stroke}/>`);
  }
  if (node.kind === "path") parts.push(pathOrnaments(node, tapered));
  return parts.join("");
}

function textBody(ctx: WriteContext, node: CanvasNode): string {
  const entry = paintsOf(node, "#ffffff").find((p) => p.visible);
  const kind = entry ? kindOf(entry.fill) : null;
  const fill = entry && kind === "solid" && !paintsNothing(entry.fill) ? safeColour(entry.fill) : null;
  const gradient = entry && kind === "gradient" ? fillAttr(ctx, node, entry) : null;
  const size = textFontSize(node);
  const measure = ctx.options.measureCtx ?? null;
  const layout = measure ? textLayout(measure, node) : null;
  const lineHeight = layout?.lineHeight ?? textLineHeight(node);
  const lines = layout?.lines ?? applyTextCase(typeof node.text === "string" ? node.text : "", node.textCase).split("\n");
  const offsets = layout?.lineOffsets ?? lines.map((_l, i) => i * lineHeight);
  const widths = layout?.widths ?? lines.map((l) => Array.from(l).length * size * 0.55);
  const baseline = layout?.baseline ?? (lineHeight - size) / 2 + size * 0.8;
  const shift = typeof node.baselineShift === "number" ? Math.max(-100, Math.min(100, node.baselineShift)) : 0;
  const boxWidth = node.width > 0 ? node.width : Math.max(0, ...widths);
  const family = typeof node.fontFamily === "string" && node.fontFamily.trim() !== "" ? node.fontFamily : "sans-serif";
  const weight = node.fontWeight === undefined || node.fontWeight === null ? "normal" : String(node.fontWeight);
  let style = `${attr("font-family", family)}${attr("font-size", size)}${attr("font-weight", weight)}`;
  if (node.italic === true) style += ' font-style="italic"';
  if (node.underline === true) style += ' text-decoration="underline"';
  const onPath = isPlainRecord(node.textPath) ? glyphsOnPath(measure, node) : null;
  // Along a path the spacing is already part of each character's advance.
  if (!onPath && typeof node.letterSpacing === "number" && node.letterSpacing !== 0) style += attr("letter-spacing", node.letterSpacing);
  style += gradient ?? (fill ? attr("fill", fill) : ' fill="none"');
  if (entry && entry.opacity < 1) style += attr("fill-opacity", entry.opacity);
  const outline = safeColour(node.stroke);
  if (outline !== null) {
    const width = typeof node.strokeWidth === "number" ? Math.max(0, Math.min(40, node.strokeWidth)) : 2;
    if (width > 0) style += `${attr("stroke", outline)}${attr("stroke-width", width)} stroke-linejoin="round" paint-order="stroke fill"`;
  }
  const shadow = normalizeTextShadow(node.shadow);
  if (shadow?.enabled && safeColour(shadow.color) !== null) {
    style += attr("style", `filter: drop-shadow(${n(shadow.offsetX)}px ${n(shadow.offsetY)}px ${n(shadow.blur / 2)}px ${shadow.color})`);
  }
  if (onPath) return `<g${style}>${onPath}</g>`;
  const out: string[] = [];
  const highlight = safeColour(node.highlight);
  const starts = widths.map((w) => (node.align === "center" ? (boxWidth - w) / 2 : node.align === "right" ? boxWidth - w : 0));
  if (highlight && node.direction !== "vertical") {
    lines.forEach((_l, i) => out.push(`<rect${attr("x", starts[i] ?? 0)}${attr("y", offsets[i] ?? 0)}${attr("width", widths[i] ?? 0)}${attr("height", lineHeight)}${attr("fill", highlight)}/>`));
  }
  if (node.direction === "vertical") {
    const advance = size + (typeof node.letterSpacing === "number" ? node.letterSpacing : 0);
    const spans = lines.flatMap((line, i) =>
      Array.from(line).map((ch, j) => `<tspan${attr("x", (lines.length - 1 - i) * lineHeight)}${attr("y", j * advance + baseline + shift)}>${escapeXmlText(ch)}</tspan>`),
    );
    out.push(`<text${style}>${spans.join("")}</text>`);
    return out.join("");
  }
  const spans = lines.map((line, i) => `<tspan${attr("x", starts[i] ?? 0)}${attr("y", (offsets[i] ?? 0) + baseline + shift)}>${escapeXmlText(line)}</tspan>`);
  out.push(`<text xml:space="preserve"${style}>${spans.join("")}</text>`);
  return out.join("");
}

/**
 * Each character of a text set along its path, centred on its place and
 * turned to the path, as the painter draws it; null when the path is unusable.
 */
function glyphsOnPath(measure: TextContext | null, node: CanvasNode): string | null {
  let width: ((char: string) => number) | undefined;
  // The painter centres each character on the middle of the em box; SVG places the alphabetic baseline.
  let middle = textFontSize(node) * 0.3;
  if (measure) {
    measure.font = textFontString(node);
    applyLetterSpacing(measure, 0);
    // How far the alphabetic baseline lies below the middle one, in this engine's own metrics.
    const saved = measure.textBaseline;
    measure.textBaseline = "alphabetic";
    const fromBaseline = measure.measureText("M").actualBoundingBoxAscent;
    measure.textBaseline = "middle";
    const fromMiddle = measure.measureText("M").actualBoundingBoxAscent;
    measure.textBaseline = saved;
    if (Number.isFinite(fromBaseline) && Number.isFinite(fromMiddle)) middle = fromBaseline - fromMiddle;
    width = (char) => measure.measureText(char).width;
  }
  const placed = textOnPath(node, { x: -node.x, y: -node.y }, width);
  if (!placed) return null;
  return placed.glyphs
    .map((g) => `<text text-anchor="middle"${attr("y", middle)}${attr("transform", `translate(${n(g.x)} ${n(g.y)})${g.angle === 0 ? "" : ` rotate(${n(g.angle)})`}`)}>${escapeXmlText(g.char)}</text>`)
    .join("");
}

function pictureBody(ctx: WriteContext, node: CanvasNode): string {
  const key = imageNodeSource(node);
  const bitmap = key === null ? null : (ctx.options.bitmapOf?.(key) ?? null);
  if (!bitmap) {
    ctx.warn(`the picture of "${node.name ?? node.id}" was not available and is left out`);
    return "";
  }
  const src = imageSourceRect(node, bitmap.width, bitmap.height);
  const whole = src.x === 0 && src.y === 0 && src.width === bitmap.width && src.height === bitmap.height;
  const image = `<image preserveAspectRatio="none"${attr("width", bitmap.width)}${attr("height", bitmap.height)}${attr("href", bitmap.dataUrl)}/>`;
  if (whole) return `<image preserveAspectRatio="none"${attr("width", node.width)}${attr("height", node.height)}${attr("href", bitmap.dataUrl)}/>`;
  // A crop shows part of the picture: an inner viewport whose view box is the crop.
  return `<svg preserveAspectRatio="none"${attr("width", node.width)}${attr("height", node.height)}${attr("viewBox", `${n(src.x)} ${n(src.y)} ${n(src.width)} ${n(src.height)}`)}>${image}</svg>`;
}

function nodeOpacity(node: CanvasNode): string {
  return typeof node.opacity === "number" && node.opacity < 1 ? attr("opacity", Math.max(0, node.opacity)) : "";
}

interface Tree {
  readonly byId: ReadonlyMap<string, CanvasNode>;
  readonly childrenOf: (id: string) => readonly CanvasNode[];
}

function enabledEffect(node: CanvasNode, name: string): UnknownRecord | null {
  if (!isPlainRecord(node.effects)) return null;
  const effect = node.effects[name];
  return isPlainRecord(effect) && effect.enabled !== false ? effect : null;
}

const effectNumber = (record: UnknownRecord, field: string, fallback: number): number => (typeof record[field] === "number" && Number.isFinite(record[field]) ? (record[field] as number) : fallback);

/**
 * The filter of a node's layer blur, outer shadow and glow, or null. It works
 * in page space over the view box grown by what the blur and offsets reach:
 * shadow and glow are the blurred, offset alpha in their colour under the
 * layer (a canvas shadow's blur is twice the deviation), and the layer blur
 * softens all of it, as the painter does.
 */
function effectsFilter(ctx: WriteContext, node: CanvasNode, viewBox: Rect): string | null {
  // Most layers have neither.
  if (node.effects === undefined && node.layerBlur === undefined) return null;
  const blur = layerBlur(node);
  const steps: string[] = [];
  const merged: string[] = [];
  let reach = 3 * blur;
  for (const name of ["shadow", "glow"] as const) {
    const effect = enabledEffect(node, name);
    if (!effect) continue;
    const colour = safeColour(effect.color) ?? (name === "shadow" ? "#000000" : "#ffd166");
    const opacity = Math.min(1, Math.max(0, effectNumber(effect, "opacity", name === "shadow" ? 80 : 100) / 100));
    const radius = Math.max(0, effectNumber(effect, "blur", name === "shadow" ? 8 : 12)) / 2;
    const dx = name === "shadow" ? effectNumber(effect, "offsetX", 4) : 0;
    const dy = name === "shadow" ? effectNumber(effect, "offsetY", 4) : 0;
    const spread = Math.max(0, effectNumber(effect, "spread", 0));
    if (opacity <= 0) continue;
    let source = "SourceAlpha";
    if (spread > 0) {
      steps.push(`<feMorphology in="SourceAlpha" operator="dilate"${attr("radius", spread)} result="${name}Spread"/>`);
      source = `${name}Spread`;
    }
    steps.push(
      `<feGaussianBlur in="${source}"${attr("stdDeviation", radius)}/><feOffset${attr("dx", dx)}${attr("dy", dy)} result="${name}Alpha"/>` +
        `<feFlood${attr("flood-color", colour)}${attr("flood-opacity", opacity)}/><feComposite in2="${name}Alpha" operator="in" result="${name}"/>`,
    );
    merged.push(name);
    reach = Math.max(reach, 3 * radius + spread + Math.abs(dx) + Math.abs(dy) + 3 * blur);
  }
  if (steps.length === 0 && blur <= 0) return null;
  if (merged.length > 0) steps.push(`<feMerge>${[...merged, "SourceGraphic"].map((m) => `<feMergeNode in="${m}"/>`).join("")}</feMerge>`);
  if (blur > 0) steps.push(`<feGaussianBlur${attr("stdDeviation", blur)}/>`);
  const region = `${attr("x", viewBox.x - reach)}${attr("y", viewBox.y - reach)}${attr("width", viewBox.width + 2 * reach)}${attr("height", viewBox.height + 2 * reach)}`;
  return ctx.defs.add("fx", (id) => `<filter id="${id}" filterUnits="userSpaceOnUse" color-interpolation-filters="sRGB"${region}>${steps.join("")}</filter>`);
}

function writeNode(ctx: WriteContext, node: CanvasNode, tree: Tree): string {
  // Mask bases only shape the nodes clipped to them.
  if (node.visible === false || node.maskBase === true) return "";
  const written = writeNodeItself(ctx, node, tree);
  if (written === "") return "";
  const filter = effectsFilter(ctx, node, ctx.viewBox);
  return filter ? `<g filter="url(#${filter})">${written}</g>` : written;
}

function writeNodeItself(ctx: WriteContext, node: CanvasNode, tree: Tree): string {
  const container = node.kind === "group";
  const frame = isFrameNode(node) || isSectionNode(node);
  if (!container && ctx.options.rasterOf) {
    // Asking for the raster first is cheap (few nodes have one); only a node that has one is checked for needing it.
    const raster = ctx.options.rasterOf(node);
    if (raster && needsRaster(node)) {
      const b = raster.box;
      return `<image preserveAspectRatio="none"${attr("x", b.x)}${attr("y", b.y)}${attr("width", b.width)}${attr("height", b.height)}${attr("href", raster.dataUrl)}/>`;
    }
  }
  let body = "";
  const transform = nodeTransform(node);
  if (node.kind === "canvasInstance") return instanceBody(ctx, node, transform);
  if (node.kind === "text") body = textBody(ctx, node);
  else if (node.kind === "image") body = pictureBody(ctx, node);
  else if (!container || frame) {
    const outline = outlineOf(node, ctx);
    if (outline) body = shapeBody(ctx, node, outline);
  }
  if (body !== "" && typeof node.maskId === "string" && node.maskId !== "") body = masked(ctx, node, body);
  const wrap = `${transform}${container ? "" : nodeOpacity(node)}`;
  // A lone element takes the node's transform and opacity itself; anything more is grouped.
  const lone = body.startsWith("<rect") || body.startsWith("<ellipse") || body.startsWith("<path");
  const tagEnd = body.indexOf(" ");
  const own = body === "" ? "" : wrap === "" ? body : lone && tagEnd > 0 && body.indexOf("<", 1) === -1 ? `${body.slice(0, tagEnd)}${wrap}${body.slice(tagEnd)}` : `<g${wrap}>${body}</g>`;
  if (!container) return own;
  const inner = writeList(ctx, tree.childrenOf(node.id), tree);
  let clipped = inner;
  if (frame && node.clipContent !== false && inner !== "") {
    const outline = outlineOf(node, ctx);
    if (outline) {
      const clip = ctx.defs.add("clip", (id) => `<clipPath id="${id}"><${outline.tag}${outline.geometry}${transform}/></clipPath>`);
      clipped = `<g clip-path="url(#${clip})">${inner}</g>`;
    }
  }
  const content = own + clipped;
  if (content === "") return "";
  return `<g${nodeOpacity(node)}${attr("data-name", typeof node.name === "string" ? node.name : node.id)}>${content}</g>`;
}

/**
 * A node's layer mask, in its own box: the node is kept where the mask picture
 * is opaque and everywhere outside the mask box, as the renderer keeps it.
 */
function masked(ctx: WriteContext, node: CanvasNode, body: string): string {
  const picture = ctx.options.bitmapOf?.(node.maskId as string) ?? null;
  if (!picture) {
    ctx.warn(`the layer mask of "${node.name ?? node.id}" was not available; the layer is drawn without it`);
    return body;
  }
  const box = maskRect(node);
  // Far enough around the box for its stroke and shadows, which the mask keeps outside its box.
  const reach = Math.max(Math.abs(node.width), Math.abs(node.height), 100);
  const outside = `M${n(-reach)} ${n(-reach)}H${n(node.width + reach)}V${n(node.height + reach)}H${n(-reach)}Z` + `M${n(box.x)} ${n(box.y)}V${n(box.y + box.height)}H${n(box.x + box.width)}V${n(box.y)}Z`;
  const id = ctx.defs.add(
    "mask",
    (mid) =>
      `<mask id="${mid}" maskUnits="userSpaceOnUse" mask-type="alpha" style="mask-type:alpha"${attr("x", -reach)}${attr("y", -reach)}${attr("width", node.width + 2 * reach)}${attr("height", node.height + 2 * reach)}>` +
      `<path${ownAttr("d", outside)} fill-rule="evenodd" fill="#ffffff"/>` +
      `<image preserveAspectRatio="none"${attr("x", box.x)}${attr("y", box.y)}${attr("width", box.width)}${attr("height", box.height)}${attr("href", picture.dataUrl)}/></mask>`,
  );
  return `<g mask="url(#${id})">${body}</g>`;
}

/**
 * A canvas instance: the canvas it shows, written in place and clipped to the
 * instance's box, stretched over the box ("fill") or at its own size from the
 * box's corner ("fixed"). A canvas already being written is not expanded again.
 */
function instanceBody(ctx: WriteContext, node: CanvasNode, transform: string): string {
  const canvasId = typeof node.sourceCanvasId === "string" ? node.sourceCanvasId : "";
  const label = node.name ?? node.id;
  if (ctx.expanding.includes(canvasId)) {
    ctx.warn(`the instance "${label}" shows a canvas that contains it and is left out`);
    return "";
  }
  const source = canvasId === "" ? null : (ctx.options.resolveCanvas?.(canvasId) ?? null);
  if (!source || !Array.isArray(source.nodes) || !(source.width > 0) || !(source.height > 0)) {
    ctx.warn(`the canvas shown by the instance "${label}" is not available and is left out`);
    return "";
  }
  const fill = isPlainRecord(node.instance) && node.instance.layoutMode === "fill";
  const sx = fill ? node.width / source.width : 1;
  const sy = fill ? node.height / source.height : 1;
  const inner: WriteContext = { ...ctx, expanding: [...ctx.expanding, canvasId] };
  const { byId, childrenByParent } = ancestryOf(source.nodes);
  const tree: Tree = { byId, childrenOf: (id: string) => childrenByParent.get(id) ?? [] };
  const roots = source.nodes.filter((n) => typeof n.parentId !== "string" || !byId.has(n.parentId));
  const content = writeList(inner, roots, tree);
  if (content === "") return "";
  const background = safeColour(source.backgroundColor);
  const backdrop = background && !paintsNothing(background) ? `<rect${attr("width", source.width)}${attr("height", source.height)}${attr("fill", background)}/>` : "";
  const clip = ctx.defs.add("clip", (id) => `<clipPath id="${id}"><rect${attr("width", node.width)}${attr("height", node.height)}/></clipPath>`);
  const scale = sx === 1 && sy === 1 ? "" : ownAttr("transform", `scale(${n(sx)} ${n(sy)})`);
  return `<g${transform}${nodeOpacity(node)}${attr("data-name", typeof node.name === "string" ? node.name : node.id)}><g clip-path="url(#${clip})"><g${scale}>${backdrop}${content}</g></g></g>`;
}

/**
 * The reference that clips a run to its base: the base's outline for an alpha
 * clip of a shape, else a mask drawing the base (by its luminance, or by its
 * alpha for texts and pictures).
 */
function clipRunReference(ctx: WriteContext, base: CanvasNode, tree: Tree): string | null {
  const luminance = base.maskType === "luminance";
  const outline = luminance || base.kind === "text" || base.kind === "image" || base.kind === "group" ? null : outlineOf(base, ctx);
  if (outline) {
    const id = ctx.defs.add("clip", (cid) => `<clipPath id="${cid}"><${outline.tag}${outline.geometry}${nodeTransform(base)}${outline.fillRule ? attr("clip-rule", outline.fillRule) : ""}/></clipPath>`);
    return `clip-path="url(#${id})"`;
  }
  const drawn = writeNodeItself(ctx, { ...base, maskBase: false }, tree);
  if (drawn === "") return null;
  const id = ctx.defs.add("mask", (mid) => `<mask id="${mid}" maskUnits="userSpaceOnUse"${attr("x", ctx.viewBox.x)}${attr("y", ctx.viewBox.y)}${attr("width", ctx.viewBox.width)}${attr("height", ctx.viewBox.height)}${luminance ? "" : ' mask-type="alpha" style="mask-type:alpha"'}>${drawn}</mask>`);
  return `mask="url(#${id})"`;
}

/** Sibling nodes in stacking order; a run of nodes clipped to the same base is drawn through it. */
function writeList(ctx: WriteContext, nodes: readonly CanvasNode[], tree: Tree): string {
  const out: string[] = [];
  for (let i = 0; i < nodes.length; i++) {
    const node = nodes[i]!;
    const base = typeof node.clipTo === "string" ? tree.byId.get(node.clipTo) : undefined;
    if (!base) {
      out.push(writeNode(ctx, node, tree));
      continue;
    }
    let j = i;
    const run: string[] = [];
    while (j < nodes.length && nodes[j]!.clipTo === base.id) run.push(writeNode(ctx, nodes[j++]!, tree));
    i = j - 1;
    const members = run.join("");
    if (members === "") continue;
    const reference = clipRunReference(ctx, base, tree);
    if (reference === null) ctx.warn(`the mask "${base.name ?? base.id}" draws nothing; what it clips is left out`);
    else out.push(`<g ${reference}>${members}</g>`);
  }
  return out.join("");
}

/** The SVG text of a page (or of the nodes asked for, with their descendants). */
export function writeSvg(doc: CanvasDocument, options: SvgWriterOptions = {}): string {
  const warnings = options.warnings;
  const box = options.viewBox ?? { x: 0, y: 0, width: doc.width, height: doc.height };
  const ctx: WriteContext = { defs: new Defs(), options, viewBox: box, expanding: typeof doc.canvasId === "string" ? [doc.canvasId] : [], warn: (m) => warnings?.push(m) };
  const { byId, childrenByParent } = ancestryOf(doc.nodes);
  const tree: Tree = { byId, childrenOf: (id: string) => childrenByParent.get(id) ?? [] };
  let roots: CanvasNode[];
  if (options.nodeIds) {
    const wanted = new Set(options.nodeIds.filter((id) => byId.has(id)));
    // A node whose ancestor is also asked for is written inside that ancestor.
    const hasWantedAncestor = (node: CanvasNode) => {
      for (let p = typeof node.parentId === "string" ? byId.get(node.parentId) : undefined, guard = 0; p && guard < 1000; p = typeof p.parentId === "string" ? byId.get(p.parentId) : undefined, guard++) {
        if (wanted.has(p.id)) return true;
      }
      return false;
    };
    roots = doc.nodes.filter((node) => wanted.has(node.id) && !hasWantedAncestor(node));
  } else {
    roots = doc.nodes.filter((node) => typeof node.parentId !== "string" || !byId.has(node.parentId));
  }
  const body = writeList(ctx, roots, tree);
  const background = safeColour(options.backgroundColor ?? doc.backgroundColor);
  const drawBackground = options.transparent !== true && doc.isCanvasRoot !== true && typeof background === "string" && !paintsNothing(background);
  const backgroundRect = drawBackground ? `<rect${attr("x", box.x)}${attr("y", box.y)}${attr("width", box.width)}${attr("height", box.height)}${attr("fill", background)}/>` : "";
  return (
    '<?xml version="1.0" encoding="UTF-8"?>\n' +
    `<svg xmlns="http://www.w3.org/2000/svg"${attr("width", Math.max(1, Math.round(box.width)))}${attr("height", Math.max(1, Math.round(box.height)))}${attr("viewBox", `${n(box.x)} ${n(box.y)} ${n(box.width)} ${n(box.height)}`)}>` +
    `${ctx.defs.text()}${backgroundRect}${body}</svg>\n`
  );
}
