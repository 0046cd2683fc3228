import { setCanvasToolHost, type CanvasToolEditor, type CanvasToolHost, type NewDocumentRequest } from "../agent/canvas_tools/canvas_editor";
import type { Rect } from "../canvas/cubic_bounds";
import type { EditorPageEngine } from "../canvas/editor/editor_types";
import { editorEngineFor } from "../canvas/editor/engine_registry";
import { designStore, type DesignStore } from "../canvas/editor/store/design_store";
import { nodePageBounds } from "../canvas/node_geometry";
import { initialProjectPages, type PageRecord } from "../canvas/pages";
import { editorHandle, type EditorViewportHandle } from "./editor_handle";

// What the shell lends the canvas tools: a design to work in, the editor of
// the focused page, and the view of it (zoom to a layer, outline a layer).

/** A box in client pixels. */
export interface ScreenBox {
  readonly left: number;
  readonly top: number;
  readonly width: number;
  readonly height: number;
}

export interface AgentCanvasHostParts {
  readonly store: DesignStore;
  readonly engineFor: (pageId: string) => EditorPageEngine | null;
  /** The focused page's view, when its stage is laid out. */
  readonly viewport: () => EditorViewportHandle | null;
  /** Draws the outline of a layer over the stage. */
  readonly outline: (box: ScreenBox) => void;
}

export const HIGHLIGHT_MS = 3500;
const HIGHLIGHT_FADE_MS = 350;

function focusedEditor(parts: AgentCanvasHostParts): CanvasToolEditor | null {
  const pageId = parts.store.getState().editingNodeId;
  return pageId === "" ? null : (parts.engineFor(pageId) as CanvasToolEditor | null);
}

function layerBounds(parts: AgentCanvasHostParts, layerId: string): Rect | null {
  const node = focusedEditor(parts)?.getDocument().nodes.find((n) => n.id === layerId);
  return node ? nodePageBounds(node) : null;
}

/** The client box a page rectangle covers in the view. */
export function screenBoxOf(viewport: EditorViewportHandle, rect: Rect): ScreenBox {
  const a = viewport.toScreenPoint(rect.x, rect.y);
  const b = viewport.toScreenPoint(rect.x + rect.width, rect.y + rect.height);
  return { left: Math.min(a.x, b.x), top: Math.min(a.y, b.y), width: Math.abs(b.x - a.x), height: Math.abs(b.y - a.y) };
}

/**
 * Whether starting over would leave work behind: a document marked dirty, or
 * any open page (suspended tabs included) holding layers or lacking its page
 * document altogether.
 */
export function hasUnsavedWork(store: DesignStore): boolean {
  const state = store.getState();
  const live = (page: PageRecord) => state.editorPageDocumentReader?.(page.id) ?? page.data.editorDoc;
  const holdsWork = (page: PageRecord, read: (page: PageRecord) => PageRecord["data"]["editorDoc"] | null | undefined) => {
    const doc = read(page);
    return !doc || doc.nodes.length > 0;
  };
  if (state.activeDocumentId !== null && (state.isDirty || state.nodes.some((page) => holdsWork(page, live)))) return true;
  return state.openDocuments.some((tab) => tab.saved !== undefined && (tab.saved.isDirty || tab.saved.nodes.some((page) => holdsWork(page, (p) => p.data.editorDoc))));
}

/** A new tab holding one page of the requested size, named after the project. */
function openNewDocument(store: DesignStore, { width, height, name }: NewDocumentRequest): void {
  const page = initialProjectPages().nodes[0]!;
  const sized: PageRecord = { ...page, data: { ...page.data, editorDoc: { ...page.data.editorDoc, width, height } } };
  store.getState().beginDocument();
  store.getState().loadQelProject({ nodes: [sized], editorArtboardLayouts: { [page.id]: { x: 0, y: 0, width, height } }, fileName: `${name}.qel` });
}

export function agentCanvasHost(parts: AgentCanvasHostParts): CanvasToolHost {
  return {
    openDesignForAgent() {
      const state = parts.store.getState();
      // An open document is only brought forward; a new project is made only when there is nothing to edit.
      if (state.activeDocumentId !== null && state.nodes.length > 0) {
        if (state.editingNodeId === "") state.focusEditorPage(state.nodes[0]!.id);
        return;
      }
      state.newQelProject({ label: "Design 1" });
    },
    attachedEditor: () => focusedEditor(parts),
    zoomToLayer(layerId) {
      const bounds = layerBounds(parts, layerId);
      if (bounds) parts.viewport()?.zoomToRects([bounds]);
    },
    highlightLayer(layerId) {
      const bounds = layerBounds(parts, layerId);
      const viewport = parts.viewport();
      if (bounds && viewport) parts.outline(screenBoxOf(viewport, bounds));
    },
    newDocumentForAgent(request) {
      if (!request.force && hasUnsavedWork(parts.store)) return { ok: false, error: "unsaved_changes" };
      openNewDocument(parts.store, request);
      return { ok: true };
    },
  };
}

/** A plain outline in the accent colour over the box, fading out at the end of its time. */
function outlineOnScreen(box: ScreenBox): void {
  const outline = document.createElement("div");
  outline.className = "agent-layer-highlight";
  Object.assign(outline.style, {
    position: "fixed",
    left: `${box.left}px`,
    top: `${box.top}px`,
    width: `${box.width}px`,
    height: `${box.height}px`,
    boxSizing: "border-box",
    border: "1.5px solid var(--accent, #3d8bfd)",
    background: "color-mix(in srgb, var(--accent, #3d8bfd) 7%, transparent)",
    pointerEvents: "none",
    zIndex: "50",
    transition: `opacity ${HIGHLIGHT_FADE_MS}ms ease-out`,
  });
  document.body.append(outline);
  setTimeout(() => (outline.style.opacity = "0"), HIGHLIGHT_MS - HIGHLIGHT_FADE_MS);
  setTimeout(() => outline.remove(), HIGHLIGHT_MS);
}

/** Lends the application's design store and view to the canvas tools; the returned function takes them back. */
export function startAgentCanvasHost(): () => void {
  setCanvasToolHost(
    agentCanvasHost({
      store: designStore,
      engineFor: editorEngineFor,
      viewport: () => editorHandle()?.getViewport() ?? null,
      outline: outlineOnScreen,
    }),
  );
  return () => setCanvasToolHost({});
}
