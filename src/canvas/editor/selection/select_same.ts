import { ancestryOf } from "../../ancestry";
import type { CanvasDocument, CanvasNode } from "../../nodes";
import { DEFAULT_FONT_SIZE, DEFAULT_TEXT_STYLE } from "../../text_style";
import { isCanvasSelectable } from "./click_units";

// "Select same": the primary node plus every other node that shares one of
// its properties. Candidates are shown and unlocked, as for select-all and
// the marquee; the primary stays last, so it stays the primary.

export const SELECT_SAME_CRITERIA = ["fill", "stroke", "font", "kind"] as const;
export type SelectSameCriterion = (typeof SELECT_SAME_CRITERIA)[number];

const colourKey = (value: unknown): string | null => (typeof value === "string" && value.trim() !== "" ? value.trim().toLowerCase() : null);

/** The colour that identifies a node's fill: its first fill entry's colour, else its single `fill`. */
function fillKey(node: CanvasNode): string | null {
  const fills = node.fills;
  if (Array.isArray(fills) && fills.length > 0) {
    const first: unknown = fills[0];
    if (first !== null && typeof first === "object") return colourKey((first as Record<string, unknown>).fill);
  }
  return colourKey(node.fill);
}

function fontKey(node: CanvasNode): string | null {
  if (node.kind !== "text") return null;
  const family = typeof node.fontFamily === "string" ? node.fontFamily.trim().toLowerCase() : "";
  const size = typeof node.fontSize === "number" ? node.fontSize : DEFAULT_FONT_SIZE;
  const weight = node.fontWeight === undefined ? DEFAULT_TEXT_STYLE.fontWeight : String(node.fontWeight);
  return JSON.stringify([family, size, weight]);
}

const KEYS: Record<SelectSameCriterion, (node: CanvasNode) => string | null> = {
  fill: fillKey,
  stroke: (node) => colourKey(node.stroke),
  font: fontKey,
  kind: (node) => node.kind,
};

/**
 * The ids to select: the matching nodes in document order with the primary
 * last. A primary without the property (no fill colour, not a text) matches
 * only itself; an unknown primary gives an empty list.
 */
export function selectSameIds(doc: CanvasDocument, primaryId: string, criterion: SelectSameCriterion): string[] {
  const primary = ancestryOf(doc.nodes).byId.get(primaryId);
  if (!primary) return [];
  const keyOf = KEYS[criterion];
  const key = keyOf(primary);
  if (key === null) return [primaryId];
  const matches = new Set<string>();
  for (const node of doc.nodes) {
    if (node.id !== primaryId && isCanvasSelectable(doc, node) && keyOf(node) === key) matches.add(node.id);
  }
  return [...matches, primaryId];
}
