import type { CanvasNode } from "../../canvas/nodes";
import { isFrameNode } from "../../canvas/queries";

// What the panel suggests for the selected layers: three requests that suit
// their kinds. Picking one adds its text to the draft as a new line.

export type SuggestionId =
  | "referenceImage"
  | "removeBackground"
  | "restyle"
  | "redesign"
  | "layout"
  | "palette"
  | "rewrite"
  | "typography"
  | "translate"
  | "unifyStyle";

type SelectionKind = "image" | "container" | "text" | "shape";

function kindOf(node: CanvasNode): SelectionKind {
  if (node.kind === "image") return "image";
  if (node.kind === "text") return "text";
  if (node.kind === "group" || isFrameNode(node)) return "container";
  return "shape";
}

const BY_KIND: Readonly<Record<SelectionKind, readonly SuggestionId[]>> = {
  image: ["referenceImage", "removeBackground", "restyle"],
  container: ["redesign", "layout", "palette"],
  text: ["rewrite", "typography", "translate"],
  shape: ["palette", "restyle", "layout"],
};

export function selectionSuggestions(selected: readonly CanvasNode[]): readonly SuggestionId[] {
  if (selected.length === 0) return [];
  const kinds = new Set(selected.map(kindOf));
  if (kinds.size > 1) return ["layout", "unifyStyle", "redesign"];
  return BY_KIND[[...kinds][0]!];
}

/** The draft with the suggestion's text on a line of its own, unless the draft already holds it. */
export function withSuggestion(draft: string, text: string): string {
  if (draft.split("\n").some((line) => line.trim() === text)) return draft;
  return draft.trim() ? `${draft.replace(/\s+$/, "")}\n${text}` : text;
}
