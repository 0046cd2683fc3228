import type { EditorPageEngine } from "./editor_types";

// The editor engines of the pages that are shown, by page id. The engine
// created last is the current editor: the one agent tools address.

const engines = new Map<string, EditorPageEngine>();
let current: { pageId: string; engine: EditorPageEngine } | null = null;

/** Registers a page's engine; the returned function unregisters exactly this engine. */
export function registerEditorEngine(pageId: string, engine: EditorPageEngine): () => void {
  engines.set(pageId, engine);
  current = { pageId, engine };
  return () => {
    if (engines.get(pageId) === engine) engines.delete(pageId);
    if (current?.engine === engine) current = null;
  };
}

export function editorEngineFor(pageId: string): EditorPageEngine | null {
  return engines.get(pageId) ?? null;
}

export function currentEditorEngine(): EditorPageEngine | null {
  return current?.engine ?? null;
}
