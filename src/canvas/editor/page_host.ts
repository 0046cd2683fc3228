import type { CanvasDocument } from "../nodes";
import type { Camera } from "../pages";
import { EditorEngine, type EditorEngineOptions } from "./editor_engine";
import { registerEditorEngine } from "./engine_registry";
import type { EditorSessionCache } from "./store/editor_session_cache";

// Opens and closes the editor engine of a shown page. A page editor closed
// while its document is still open leaves its history and viewport in the
// session cache, so undo survives page and tab switches.

export const EDITOR_ENGINE_CHANGE_EVENT = "qel:editor-engine-change";

export interface PageEditorPlace {
  documentId: string;
  pageId: string;
  /** The store's project session counter; cached sessions of older projects are not restored. */
  editorPageSession: number;
}

export interface OpenPageEditorOptions extends PageEditorPlace {
  doc: CanvasDocument | null;
  sessions: EditorSessionCache;
  engineOptions?: Omit<EditorEngineOptions, "pageId" | "onChange">;
  /** Whether the page's document is still open when its editor closes. */
  isDocumentOpen: (documentId: string) => boolean;
}

export interface PageEditor {
  readonly engine: EditorEngine;
  /** The viewport restored from the session cache, if any. */
  readonly restoredViewport: Camera | null;
  close(viewport: Camera | null): void;
}

function raiseEngineChange(pageId: string): void {
  if (typeof window === "undefined") return;
  window.dispatchEvent(new CustomEvent(EDITOR_ENGINE_CHANGE_EVENT, { detail: { nodeId: pageId } }));
}

export function openPageEditor(options: OpenPageEditorOptions): PageEditor {
  const { documentId, pageId, editorPageSession, sessions } = options;
  const engine = new EditorEngine({ ...options.engineOptions, pageId, onChange: () => raiseEngineChange(pageId) });
  engine.open(options.doc);
  const cached = sessions.get(documentId, pageId, editorPageSession);
  if (cached) engine.restoreDocumentSession(cached.session);
  const unregister = registerEditorEngine(pageId, engine);
  let closed = false;
  return {
    engine,
    restoredViewport: cached?.viewport ?? null,
    close(viewport) {
      if (closed) return;
      closed = true;
      engine.flushPendingToolCommit();
      if (options.isDocumentOpen(documentId)) {
        sessions.put(documentId, pageId, { session: engine.captureDocumentSession(), viewport, editorPageSession });
      }
      unregister();
      engine.dispose();
    },
  };
}
