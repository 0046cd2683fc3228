import { freezeDeep } from "../../immutability";
import type { CanvasDocument, CanvasNode } from "../../nodes";
import { deepEqual } from "../../records";

// Copy and paste of a node's look: paint, stroke, opacity, effects, corners
// and text style, without its content or geometry.

export const TEXT_STYLE_PROPERTIES = [
  "fontFamily", "fontSize", "fontWeight", "fontStyle", "italic", "underline", "strikeThrough", "lineHeight",
  "letterSpacing", "paragraphSpacing", "textAlign", "verticalAlign", "textCase", "textDecoration",
] as const;

export const PAINT_STYLE_PROPERTIES = [
  "fill", "fills", "fillOpacity", "fillBlendMode", "stroke", "strokeFills", "strokeWidth", "strokeOpacity",
  "strokeAlign", "strokeStyle", "strokeDashed", "strokeJoin", "strokeCap", "cornerRadius", "cornerRadii",
] as const;

export const LAYER_STYLE_PROPERTIES = ["opacity", "blendMode", "effects"] as const;

export const STYLE_PROPERTIES: readonly string[] = [...PAINT_STYLE_PROPERTIES, ...LAYER_STYLE_PROPERTIES, ...TEXT_STYLE_PROPERTIES];

/** Kinds that take paint, stroke and corner properties. */
export const PAINTED_KINDS: ReadonlySet<string> = new Set(["rect", "ellipse", "path", "text", "boolean", "image", "group", "frame"]);

/** One per page editor: the style properties copied from a node. */
export type StyleClipboard = Readonly<Record<string, unknown>>;

const TEXT_SET: ReadonlySet<string> = new Set(TEXT_STYLE_PROPERTIES);
const PAINT_SET: ReadonlySet<string> = new Set(PAINT_STYLE_PROPERTIES);

function copiedOneLevel(value: unknown): unknown {
  if (Array.isArray(value)) return [...value];
  if (value !== null && typeof value === "object") return { ...value };
  return value;
}

/** The node's style properties that are set, arrays and records copied one level deep. */
export function copyStyleOf(node: CanvasNode): StyleClipboard {
  const style: Record<string, unknown> = {};
  for (const key of STYLE_PROPERTIES) {
    if (Object.prototype.hasOwnProperty.call(node, key) && node[key] !== undefined) style[key] = copiedOneLevel(node[key]);
  }
  return freezeDeep(style);
}

function appliesTo(key: string, node: CanvasNode): boolean {
  if (TEXT_SET.has(key)) return node.kind === "text";
  if (PAINT_SET.has(key)) return PAINTED_KINDS.has(node.kind);
  return true;
}

/**
 * The document with the style applied to the listed nodes: text properties
 * to text only, paint, stroke and corners to the painted kinds, the rest to
 * any node. Locked nodes are left alone. Null when nothing changed, so that
 * no history entry is made.
 */
export function pasteStyleInto(doc: CanvasDocument, ids: readonly string[], style: StyleClipboard): CanvasDocument | null {
  const targets = new Set(ids);
  let changed = false;
  const nodes = doc.nodes.map((node) => {
    if (!targets.has(node.id) || node.locked === true) return node;
    const patch: Record<string, unknown> = {};
    for (const [key, value] of Object.entries(style)) {
      if (STYLE_PROPERTIES.includes(key) && appliesTo(key, node) && !deepEqual(node[key], value)) patch[key] = copiedOneLevel(value);
    }
    if (Object.keys(patch).length === 0) return node;
    changed = true;
    return freezeDeep({ ...node, ...patch });
  });
  return changed ? freezeDeep({ ...doc, nodes }) : null;
}
