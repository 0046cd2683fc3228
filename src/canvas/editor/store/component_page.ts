import { freezeDeep } from "../../immutability";
import type { CanvasDocument } from "../../nodes";
import { DEFAULT_ARTBOARD, newPageId, pageRecord, type PageRecord, type Rect } from "../../pages";
import type { StoreContext } from "./design_state";
import { WORKSPACE_ACTION, pushWorkspaceAction, type WorkspaceActionRecord } from "./workspace_actions";

// Making a component's master its own page beside the page it came from, as
// one workspace action that undo reverts (the page goes, the host page gets
// its earlier document back) and redo re-applies.

export const COMPONENT_PAGE_GAP = 64;

export interface ComponentPageInput {
  /** The host page's document before the component was made. */
  previousDoc: CanvasDocument;
  /** The host page's document with the instance in place of the master's nodes; the store commits it to the host editor. */
  doc: CanvasDocument;
  /** The master's document; its canvas id becomes the new page's id. */
  master: CanvasDocument;
  label?: string;
}

export interface ComponentPageRecord extends WorkspaceActionRecord {
  readonly actionId: typeof WORKSPACE_ACTION.dozazeComponent;
  readonly hostId: string;
  readonly masterId: string;
  readonly label: string;
  readonly previousDoc: CanvasDocument;
  readonly doc: CanvasDocument;
  readonly masterNode: PageRecord;
  readonly masterLayout: Rect;
  /** Where the page sat in the page list. */
  readonly masterIndex: number;
  readonly previousEditingNodeIds: readonly string[];
  readonly nextEditingNodeIds: readonly string[];
  readonly previousLayouts: Readonly<Record<string, Rect>>;
}

export interface ComponentPageActions {
  /** Adds the master as a page right of the host page; returns the new page's id. */
  dozazeComponentPage(hostId: string, input: ComponentPageInput): string;
}

function overlapsWithGap(a: Rect, b: Rect, gap: number): boolean {
  return a.x < b.x + b.width + gap && b.x < a.x + a.width + gap && a.y < b.y + b.height + gap && b.y < a.y + a.height + gap;
}

/**
 * The artboard of a new component page: right of the host with a gap, moved
 * past every artboard it would overlap (gap included). The number of moves is
 * bounded by the number of artboards plus one.
 */
export function placeComponentArtboard(host: Rect, size: { width: number; height: number }, artboards: readonly Rect[]): Rect {
  let rect: Rect = { x: host.x + host.width + COMPONENT_PAGE_GAP, y: host.y, width: size.width, height: size.height };
  for (let moves = 0; moves <= artboards.length; moves += 1) {
    const hit = artboards.find((other) => overlapsWithGap(rect, other, COMPONENT_PAGE_GAP));
    if (!hit) break;
    rect = { ...rect, x: hit.x + hit.width + COMPONENT_PAGE_GAP };
  }
  return rect;
}

export function isComponentPageRecord(record: WorkspaceActionRecord): record is ComponentPageRecord {
  return record.actionId === WORKSPACE_ACTION.dozazeComponent && typeof record.hostId === "string" && typeof record.masterId === "string";
}

function withHostDocument(pages: readonly PageRecord[], hostId: string, doc: CanvasDocument): PageRecord[] {
  return pages.map((page) => (page.id === hostId ? { ...page, data: { ...page.data, editorDoc: doc } } : page));
}

export function createComponentPageActions(ctx: StoreContext): ComponentPageActions {
  return {
    dozazeComponentPage(hostId, { previousDoc, doc, master, label }) {
      const state = ctx.get();
      if (!state.nodes.some((page) => page.id === hostId)) throw new Error(`page-not-found:${hostId}`);
      const masterId = (typeof master.canvasId === "string" && master.canvasId) || (typeof master.id === "string" && master.id) || newPageId();
      if (state.nodes.some((page) => page.id === masterId)) throw new Error(`page-id-taken:${masterId}`);
      const pageLabel = label?.trim() || (typeof master.name === "string" && master.name.trim()) || "Component";
      const masterNode = pageRecord(masterId, pageLabel, freezeDeep({ ...master, canvasId: masterId, isCanvasRoot: true }));
      const masterLayout = placeComponentArtboard(
        state.editorArtboardLayouts[hostId] ?? DEFAULT_ARTBOARD,
        { width: master.width, height: master.height },
        Object.values(state.editorArtboardLayouts),
      );

      // The host editor records the changed document as its own entry (a
      // document it already recorded adds none); the workspace record is
      // linked to that entry so that both undo as one step.
      const engine = ctx.engineFor(hostId);
      let editorEntryId: string | null = null;
      let entryTime = Number.NEGATIVE_INFINITY;
      if (engine) {
        engine.setDoc(doc);
        const entry = engine.getHistoryEntries()[engine.getCurrentHistoryIndex()];
        if (entry) {
          editorEntryId = entry.id;
          entryTime = entry.timestamp;
        }
      }

      const previousEditingNodeIds = state.editingNodeIds;
      const nextEditingNodeIds = [...previousEditingNodeIds, masterId];
      const record: ComponentPageRecord = {
        actionId: WORKSPACE_ACTION.dozazeComponent,
        // Real time, never ahead of it: later editor edits must undo first.
        timestamp: Math.max(ctx.now(), entryTime),
        editorEntryId,
        hostId,
        masterId,
        label: pageLabel,
        previousDoc,
        doc,
        masterNode,
        masterLayout,
        masterIndex: state.nodes.length,
        previousEditingNodeIds,
        nextEditingNodeIds,
        previousLayouts: state.editorArtboardLayouts,
      };
      ctx.set((current) => ({
        nodes: [...withHostDocument(current.nodes, hostId, doc), masterNode],
        editorArtboardLayouts: { ...current.editorArtboardLayouts, [masterId]: masterLayout },
        editingNodeIds: nextEditingNodeIds,
        isDirty: true,
        ...pushWorkspaceAction(current, record),
      }));
      return masterId;
    },
  };
}

/** Workspace undo of a component page: the page goes and the host page gets its earlier document back. */
export async function undoComponentPage(ctx: StoreContext, record: ComponentPageRecord): Promise<void> {
  const { hostId, masterId } = record;
  ctx.set((state) => {
    const nodes = withHostDocument(
      state.nodes.filter((page) => page.id !== masterId),
      hostId,
      record.previousDoc,
    );
    const exists = (id: string) => nodes.some((page) => page.id === id);
    const layouts = { ...state.editorArtboardLayouts };
    delete layouts[masterId];
    // Earlier positions come back; pages added since keep theirs.
    for (const [id, rect] of Object.entries(record.previousLayouts)) if (exists(id)) layouts[id] = rect;
    const cameras = { ...state.editorPageCameras };
    delete cameras[masterId];
    const shown = record.previousEditingNodeIds.filter(exists);
    const editing = exists(state.editingNodeId) ? state.editingNodeId : exists(hostId) ? hostId : (shown[0] ?? nodes[0]?.id ?? "");
    return {
      nodes,
      editorArtboardLayouts: layouts,
      editorPageCameras: cameras,
      editingNodeIds: shown.length > 0 ? shown : editing ? [editing] : [],
      editingNodeId: editing,
      pendingArtboardFitId: state.pendingArtboardFitId === masterId ? null : state.pendingArtboardFitId,
      isDirty: true,
    };
  });
  const engine = ctx.engineFor(hostId);
  if (!engine) return;
  if (engine.canUndo()) await engine.undo();
  else engine.setDoc(record.previousDoc, { commit: false });
}

/** Workspace redo of a component page: the page and the host's changed document come back. */
export async function redoComponentPage(ctx: StoreContext, record: ComponentPageRecord): Promise<void> {
  const { hostId, masterId } = record;
  ctx.set((state) => {
    let nodes = withHostDocument(state.nodes, hostId, record.doc);
    if (!nodes.some((page) => page.id === masterId)) {
      nodes = [...nodes];
      nodes.splice(Math.min(record.masterIndex, nodes.length), 0, record.masterNode);
    }
    const shown = record.nextEditingNodeIds.filter((id) => nodes.some((page) => page.id === id));
    return {
      nodes,
      editorArtboardLayouts: { ...state.editorArtboardLayouts, [masterId]: record.masterLayout },
      editingNodeIds: shown.length > 0 ? shown : state.editingNodeIds,
      isDirty: true,
    };
  });
  const engine = ctx.engineFor(hostId);
  if (!engine) return;
  if (engine.canRedo()) await engine.redo();
  else engine.setDoc(record.doc, { commit: false });
}
