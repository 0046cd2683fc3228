import { ancestryOf } from "../../canvas/ancestry";
import { nodeMatrix, pathScale } from "../../canvas/node_geometry";
import type { CanvasDocument, CanvasNode } from "../../canvas/nodes";
import type { Camera } from "../../canvas/pages";
import { fillKind, paintList } from "../../canvas/paint";
import { isFrameNode } from "../../canvas/queries";
import { textLines } from "../../canvas/text_style";

// Paints a page with plain Canvas 2D shapes: solid fills, strokes, text lines,
// image boxes and path polylines, under a camera. It draws no effects, masks
// or gradients; pages that need them draw through the full renderer.

export interface PaintTarget {
  readonly context: CanvasRenderingContext2D;
  readonly cssWidth: number;
  readonly cssHeight: number;
  readonly devicePixelRatio: number;
}

export interface PaintOptions {
  camera: Camera;
  /** Where the page's origin sits on the board, in document units. */
  origin?: { x: number; y: number };
  selectedIds?: ReadonlySet<string>;
  /** The board's colour; null leaves the board transparent (the element behind shows). */
  boardColor?: string | null;
}

const SELECTION_COLOR = "#3b82f6";
const IMAGE_PLACEHOLDER = "#6b7280";

function solidFill(node: CanvasNode): string | null {
  const first = paintList(node).find((p) => p.visible !== false);
  if (!first || typeof first.fill !== "string" || first.fill === "transparent") return null;
  return fillKind(first.fill) === "solid" ? first.fill : null;
}

function strokeOf(node: CanvasNode): { color: string; width: number } | null {
  const width = typeof node.strokeWidth === "number" ? node.strokeWidth : 0;
  if (width <= 0 || typeof node.stroke !== "string" || node.strokeHidden === true) return null;
  return { color: node.stroke, width };
}

function pathPoints(node: CanvasNode): Array<[number, number]> {
  if (!Array.isArray(node.points)) return [];
  const { sx, sy } = pathScale(node);
  const out: Array<[number, number]> = [];
  for (const p of node.points) {
    if (Array.isArray(p) && typeof p[0] === "number" && typeof p[1] === "number") out.push([p[0] * sx, p[1] * sy]);
  }
  return out;
}

function paintNode(ctx: CanvasRenderingContext2D, node: CanvasNode): void {
  const fill = solidFill(node);
  const stroke = strokeOf(node);
  ctx.globalAlpha = typeof node.opacity === "number" ? Math.max(0, Math.min(1, node.opacity)) : 1;
  ctx.beginPath();
  switch (node.kind) {
    case "ellipse":
      ctx.ellipse(node.width / 2, node.height / 2, Math.abs(node.width / 2), Math.abs(node.height / 2), 0, 0, Math.PI * 2);
      break;
    case "path": {
      const points = pathPoints(node);
      points.forEach(([x, y], i) => (i === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)));
      if (node.closed === true) ctx.closePath();
      if (stroke) {
        ctx.lineWidth = stroke.width;
        ctx.strokeStyle = stroke.color;
        ctx.lineCap = "round";
        ctx.lineJoin = "round";
        ctx.stroke();
      }
      if (fill && node.closed === true) {
        ctx.fillStyle = fill;
        ctx.fill();
      }
      return;
    }
    case "text": {
      const size = typeof node.fontSize === "number" ? node.fontSize : 32;
      const family = typeof node.fontFamily === "string" ? node.fontFamily : "sans-serif";
      ctx.font = `${typeof node.fontWeight === "number" ? node.fontWeight : 400} ${size}px ${family}`;
      ctx.fillStyle = fill ?? "#ffffff";
      ctx.textBaseline = "top";
      textLines({ text: node.text, textCase: node.textCase }).forEach((line, i) => ctx.fillText(line, 0, i * size * 1.2));
      return;
    }
    case "image":
      ctx.rect(0, 0, node.width, node.height);
      ctx.fillStyle = IMAGE_PLACEHOLDER;
      ctx.fill();
      return;
    default:
      ctx.rect(0, 0, node.width, node.height);
  }
  if (fill) {
    ctx.fillStyle = fill;
    ctx.fill();
  }
  if (stroke) {
    ctx.lineWidth = stroke.width;
    ctx.strokeStyle = stroke.color;
    ctx.stroke();
  }
}

/** Paints the whole page: board, artboard background, nodes in order, selection outlines. */
export function paintPage(target: PaintTarget, doc: CanvasDocument, options: PaintOptions): void {
  const { context: ctx, cssWidth, cssHeight, devicePixelRatio: dpr } = target;
  const { camera } = options;
  const origin = options.origin ?? { x: 0, y: 0 };
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.globalAlpha = 1;
  if (options.boardColor === null) {
    ctx.clearRect(0, 0, cssWidth, cssHeight);
  } else {
    ctx.fillStyle = options.boardColor ?? "#525252";
    ctx.fillRect(0, 0, cssWidth, cssHeight);
  }
  const base = new DOMMatrix([camera.zoom * dpr, 0, 0, camera.zoom * dpr, (camera.panX + origin.x * camera.zoom) * dpr, (camera.panY + origin.y * camera.zoom) * dpr]);
  ctx.setTransform(base);
  if (doc.isCanvasRoot !== true && doc.backgroundColor !== "transparent") {
    ctx.fillStyle = doc.backgroundColor;
    ctx.fillRect(0, 0, doc.width, doc.height);
  }
  const ancestry = ancestryOf(doc.nodes);
  for (const node of doc.nodes) {
    const plainGroup = node.kind === "group" && !isFrameNode(node);
    if (node.visible === false || plainGroup || ancestry.flags(node).hidden) continue;
    ctx.setTransform(base.multiply(new DOMMatrix(nodeMatrix(node))));
    ctx.save();
    paintNode(ctx, node);
    ctx.restore();
  }
  const selected = options.selectedIds;
  if (!selected || selected.size === 0) return;
  for (const node of doc.nodes) {
    if (!selected.has(node.id)) continue;
    ctx.setTransform(base.multiply(new DOMMatrix(nodeMatrix(node))));
    ctx.globalAlpha = 1;
    ctx.lineWidth = 1.5 / camera.zoom;
    ctx.strokeStyle = SELECTION_COLOR;
    ctx.strokeRect(0, 0, node.width, node.height);
  }
}
