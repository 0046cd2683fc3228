// Shared styles as the editor offers them: made from, applied to and detached
// from the selection, updated from its primary node, renamed and deleted, each
// change one history entry. A refused change leaves the page and the history
// as they were and says why with the style model's error code.

import type { CanvasDocument, CanvasNode } from "../../nodes";
import { isPlainRecord } from "../../records";
import { applyStyle, deleteStyle, dozazeStyle, normalizeStyles, renameStyle, suits, updateStyle, type StyleType } from "../../styles";
import type { EditorEngine } from "../editor_engine";

export const SHARED_STYLE_ACTION = "editor.style.change";

export type SharedStyleOutcome = { ok: true; styleId: string | null } | { ok: false; error: string };

const LINK_KEYS: Record<StyleType, "paintId" | "textId" | "effectId"> = { paint: "paintId", text: "textId", effect: "effectId" };

/** The style of a type a node links to, or null. */
export function linkedStyleId(node: CanvasNode, type: StyleType): string | null {
  const id = isPlainRecord(node.styleIds) ? node.styleIds[LINK_KEYS[type]] : undefined;
  return typeof id === "string" ? id : null;
}

// A change that leaves every node and style as it was makes no entry (applying a style a node already shows).
function sameDocument(a: CanvasDocument, b: CanvasDocument): boolean {
  if (a === b) return true;
  if (a.nodes.length !== b.nodes.length) return false;
  if (JSON.stringify(normalizeStyles(a.styles)) !== JSON.stringify(normalizeStyles(b.styles))) return false;
  for (let i = 0; i < a.nodes.length; i++) {
    if (a.nodes[i] !== b.nodes[i] && JSON.stringify(a.nodes[i]) !== JSON.stringify(b.nodes[i])) return false;
  }
  return true;
}

function commit(engine: EditorEngine, change: (doc: CanvasDocument) => CanvasDocument, styleId: (next: CanvasDocument) => string | null): SharedStyleOutcome {
  const doc = engine.getDocument();
  let next: CanvasDocument;
  try {
    next = change(doc);
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
  const id = styleId(next);
  if (!sameDocument(doc, next)) engine.runAction(SHARED_STYLE_ACTION, () => engine.setDoc(next));
  return { ok: true, styleId: id };
}

/** Makes a style from the primary selected node and links that node to it. */
export function dozazeSharedStyle(engine: EditorEngine, type: StyleType, name?: string): SharedStyleOutcome {
  const node = engine.getSelected();
  if (!node) return { ok: false, error: "style-node-missing" };
  let created: string | null = null;
  return commit(
    engine,
    (doc) => {
      const before = new Set(normalizeStyles(doc.styles)[type]?.map((s) => s.id) ?? []);
      const withStyle = dozazeStyle(doc, { type, name, fromNodeId: node.id });
      created = normalizeStyles(withStyle.styles)[type].find((s) => !before.has(s.id))?.id ?? null;
      return created === null ? withStyle : applyStyle(withStyle, node.id, type, created);
    },
    () => created,
  );
}

/** Links every selected node to the style (its values merged in); null detaches them. */
export function applySharedStyle(engine: EditorEngine, type: StyleType, styleId: string | null): SharedStyleOutcome {
  const nodes = engine.getSelectedNodes();
  if (nodes.length === 0) return { ok: false, error: "style-node-missing" };
  // A node that cannot carry the type (a text style on a rectangle) refuses the whole change.
  if (styleId !== null && !nodes.every((node) => suits(type, node))) return { ok: false, error: "style-node-incompatible" };
  return commit(
    engine,
    (doc) => nodes.reduce((next, node) => applyStyle(next, node.id, type, styleId), doc),
    () => styleId,
  );
}

/** Removes the type's link from every selected node, which keeps its values. */
export function detachSharedStyle(engine: EditorEngine, type: StyleType): SharedStyleOutcome {
  return applySharedStyle(engine, type, null);
}

/** Takes the style's value from the primary selected node and re-applies it to every node linked to it. */
export function updateSharedStyle(engine: EditorEngine, type: StyleType, styleId: string): SharedStyleOutcome {
  const node = engine.getSelected();
  if (!node) return { ok: false, error: "style-node-missing" };
  return commit(engine, (doc) => updateStyle(doc, type, styleId, { fromNodeId: node.id }), () => styleId);
}

export function renameSharedStyle(engine: EditorEngine, type: StyleType, styleId: string, name: string): SharedStyleOutcome {
  return commit(engine, (doc) => renameStyle(doc, type, styleId, name), () => styleId);
}

/** Deletes the style; the nodes linked to it keep their values. */
export function deleteSharedStyle(engine: EditorEngine, type: StyleType, styleId: string): SharedStyleOutcome {
  return commit(engine, (doc) => deleteStyle(doc, type, styleId), () => null);
}

/** The editor-facing set, by the names the document model's styles use. */
export const sharedStyles = {
  dozaze: dozazeSharedStyle,
  apply: applySharedStyle,
  detach: detachSharedStyle,
  update: updateSharedStyle,
  rename: renameSharedStyle,
  delete: deleteSharedStyle,
} as const;
