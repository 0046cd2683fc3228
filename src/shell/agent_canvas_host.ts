import { setCanvasToolHost, type AgentPresence, type CanvasToolEditor, type CanvasToolHost, type NewDocumentRequest } from "../agent/canvas_tools/canvas_editor";
import { logError } from "../base/log/sanitize";
import { newImageId, putImage } from "../storage/assets/asset_store";
import { cursorPointOnBox, domAgentPresence, PRESENCE_MS, presenceText, type AgentPresenceView } from "./agent_presence";
import { startMcpLinkStatus } from "./mcp_link_status";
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
  /** The agent's cursor, drag box and layer outline over the stage. */
  readonly presence: AgentPresenceView;
  /** Keeps a picture's bytes in the asset store under a new id. */
  readonly storeImage?: (bytes: Uint8Array, mime: string) => Promise<string>;
  /** The page's language, for the status texts. */
  readonly lang?: () => string;
  readonly now?: () => number;
}

export const HIGHLIGHT_MS = 3500;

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
  // A label an MCP call brought stays on the cursor for its time, also while the tool then shows its own status.
  let held: { label: string; until: number } | null = null;
  const now = parts.now ?? Date.now;
  const textOf = (presence: AgentPresence) => {
    if (presence.label) held = { label: presence.label, until: now() + (presence.durationMs ?? PRESENCE_MS) };
    else if (held && now() >= held.until) held = null;
    return presenceText(held ? { label: held.label } : presence, parts.lang?.() ?? "en");
  };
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
      if (bounds && viewport) parts.presence.outline(screenBoxOf(viewport, bounds), HIGHLIGHT_MS);
    },
    showAgentPresence(presence) {
      const viewport = parts.viewport();
      const text = textOf(presence);
      const bounds = presence.layerId !== undefined ? layerBounds(parts, presence.layerId) : null;
      const { durationMs, travelMs } = presence;
      if (viewport && bounds) return parts.presence.show(cursorPointOnBox(screenBoxOf(viewport, bounds)), text, null, durationMs, travelMs);
      const box = presence.box;
      if (viewport && box) {
        const sized = box.width !== undefined && box.height !== undefined ? screenBoxOf(viewport, { x: box.x, y: box.y, width: box.width, height: box.height }) : null;
        return parts.presence.show(viewport.toScreenPoint(box.x, box.y), text, sized, durationMs, travelMs);
      }
      parts.presence.show(null, text, null, durationMs, travelMs);
    },
    hideAgentPresence() {
      parts.presence.hide();
    },
    async storeImage(bytes, mime) {
      if (!parts.storeImage) return null;
      try {
        return await parts.storeImage(bytes, mime);
      } catch (error) {
        // The layer still carries the picture as its source, so it is placed all the same.
        logError("[agent] the picture was not kept in the asset store", error);
        return null;
      }
    },
    newDocumentForAgent(request) {
      if (!request.force && hasUnsavedWork(parts.store)) return { ok: false, error: "unsaved_changes" };
      openNewDocument(parts.store, request);
      return { ok: true };
    },
  };
}

/** Lends the application's design store and view to the canvas tools; the returned function takes them back. */
export function startAgentCanvasHost(): () => void {
  const stopLinkStatus = startMcpLinkStatus();
  setCanvasToolHost(
    agentCanvasHost({
      store: designStore,
      engineFor: editorEngineFor,
      viewport: () => editorHandle()?.getViewport() ?? null,
      presence: domAgentPresence(),
      storeImage: async (bytes, mime) => {
        const id = newImageId();
        await putImage(id, new Blob([bytes as Uint8Array<ArrayBuffer>], { type: mime }));
        return id;
      },
      lang: () => document.documentElement.lang,
    }),
  );
  return () => {
    stopLinkStatus();
    setCanvasToolHost({});
  };
}
