import { describe, expect, it } from "vitest";

import { dozazeRectNode, type CanvasDocument } from "../../nodes";
import { createDesignStore } from "./design_store";
import { createTestWorkspace } from "./page_engine_double";

/** A workspace with pages "page-1", A and B, the camera of page-1 moved. */
function threePages() {
  const ws = createTestWorkspace();
  const s = () => ws.store.getState();
  s().setEditorViewport({ panX: 5, panY: 6, zoom: 2 });
  const a = s().addEditorPage({ label: "A" })!;
  const b = s().addEditorPage({ label: "B" })!;
  s().setDirty(false);
  return { ...ws, s, a, b };
}

describe("addEditorPage", () => {
  it("appends a transparent canvas root page, shows it alone, remembers the left page's camera and fits the new one", () => {
    const { store } = createTestWorkspace();
    store.getState().setEditorViewport({ panX: 5, panY: 6, zoom: 2 });
    const id = store.getState().addEditorPage({ width: 640, height: 480 })!;
    const state = store.getState();
    expect(state.nodes.map((p) => p.id)).toEqual(["page-1", id]);
    expect(state.nodes[1]!.data).toMatchObject({ label: "Untitled", editorDoc: { width: 640, height: 480, backgroundColor: "transparent", isCanvasRoot: true, canvasId: id } });
    expect(state).toMatchObject({ editingNodeId: id, editingNodeIds: [id], pendingArtboardFitId: id, isDirty: true });
    expect(state.editorPageCameras["page-1"]).toEqual({ panX: 5, panY: 6, zoom: 2 });
    expect(state.editorArtboardLayouts[id]).toEqual({ x: 0, y: 0, width: 640, height: 480 });
  });

  it.each([
    [{ width: 0 }],
    [{ height: -5 }],
    [{ width: Number.NaN }],
  ])("refuses the size %j", (size) => {
    const { store } = createTestWorkspace();
    expect(() => store.getState().addEditorPage(size)).toThrow("invalid-page-size");
    expect(store.getState().nodes).toHaveLength(1);
  });

  it("adds nothing while no document is open", () => {
    const store = createDesignStore();
    expect(store.getState().addEditorPage()).toBeNull();
    expect(store.getState().nodes).toEqual([]);
  });
});

describe("duplicateEditorPage", () => {
  it("copies the latest document of the page's editor, after the page, with the localised suffix", () => {
    const { store } = createTestWorkspace();
    const stored = store.getState().nodes[0]!.data.editorDoc;
    const live: CanvasDocument = { ...stored, nodes: [dozazeRectNode(1, 2, 3, 4)] };
    store.getState().setEditorPageDocumentReader((pageId) => (pageId === "page-1" ? live : null));
    const id = store.getState().duplicateEditorPage("page-1", { copySuffix: "副本" })!;
    const state = store.getState();
    expect(state.nodes.map((p) => p.id)).toEqual(["page-1", id]);
    expect(state.nodes[1]!.data.label).toBe("Design 1 副本");
    expect(state.nodes[1]!.data.editorDoc).toEqual({ ...live, canvasId: id });
    expect(state.nodes[1]!.data.editorDoc).not.toBe(live);
    expect(state.nodes[0]!.data.editorDoc).toBe(stored);
    expect(state.isDirty).toBe(true);
    expect(store.getState().duplicateEditorPage("page-x")).toBeNull();
  });

  it("names a copy of an unnamed page with the default label", () => {
    const { store } = createTestWorkspace();
    store.setState({ nodes: store.getState().nodes.map((p) => ({ ...p, data: { ...p.data, label: "" } })) });
    const id = store.getState().duplicateEditorPage("page-1", { defaultLabel: "Seite", copySuffix: "Kopie" });
    expect(store.getState().nodes.find((p) => p.id === id)!.data.label).toBe("Seite Kopie");
  });
});

describe("rename and reorder", () => {
  it.each([
    ["a trimmed new name", (s: ReturnType<typeof threePages>) => s.s().renameEditorPage(s.a, "  Cover "), true, ["Design 1", "Cover", "B"]],
    ["an empty name", (s: ReturnType<typeof threePages>) => s.s().renameEditorPage(s.a, "  "), false, ["Design 1", "A", "B"]],
    ["the same name", (s: ReturnType<typeof threePages>) => s.s().renameEditorPage(s.a, "A"), false, ["Design 1", "A", "B"]],
    ["one step down", (s: ReturnType<typeof threePages>) => s.s().reorderEditorPage(s.a, 1), true, ["Design 1", "B", "A"]],
    ["one step up", (s: ReturnType<typeof threePages>) => s.s().reorderEditorPage(s.a, -1), true, ["A", "Design 1", "B"]],
    ["a step past the end", (s: ReturnType<typeof threePages>) => s.s().reorderEditorPage(s.b, 1), false, ["Design 1", "A", "B"]],
    ["a step past the start", (s: ReturnType<typeof threePages>) => s.s().reorderEditorPage("page-1", -1), false, ["Design 1", "A", "B"]],
  ])("%s", (_case, act, changed, labels) => {
    const ws = threePages();
    expect(act(ws)).toBe(changed);
    expect(ws.s().nodes.map((p) => p.data.label)).toEqual(labels);
    expect(ws.s().isDirty).toBe(changed);
  });
});

describe("deleteEditorPage", () => {
  it("removes the page with its layout and camera, and focuses the next shown page with its camera", () => {
    const ws = threePages();
    ws.s().focusEditorPage(ws.a);
    ws.s().setEditorViewport({ panX: 1, panY: 1, zoom: 1 });
    ws.s().focusEditorPage(ws.b);
    ws.s().setEditorViewport({ panX: 9, panY: 9, zoom: 3 });
    expect(ws.s().editingNodeIds).toEqual([ws.b, ws.a]);
    expect(ws.s().deleteEditorPage(ws.b)).toBe(true);
    const state = ws.s();
    expect(state.nodes.map((p) => p.id)).toEqual(["page-1", ws.a]);
    expect(state.editorArtboardLayouts).not.toHaveProperty(ws.b);
    expect(state.editorPageCameras).not.toHaveProperty(ws.b);
    expect(state).toMatchObject({ editingNodeId: ws.a, editingNodeIds: [ws.a], editorCamera: { panX: 1, panY: 1, zoom: 1 }, isDirty: true });
  });

  it("focuses the first page, fitted, when no other page was shown", () => {
    const ws = threePages();
    ws.s().deleteEditorPage(ws.b);
    expect(ws.s()).toMatchObject({ editingNodeId: "page-1", editingNodeIds: ["page-1"], editorCamera: { panX: 5, panY: 6, zoom: 2 }, pendingArtboardFitId: null });
    const fresh = threePages();
    fresh.store.setState({ editorPageCameras: {} });
    fresh.s().deleteEditorPage(fresh.b);
    expect(fresh.s()).toMatchObject({ editingNodeId: "page-1", pendingArtboardFitId: "page-1" });
  });

  it.each([
    ["the page in view, shown alone", (ws: ReturnType<typeof threePages>) => ws.b, true],
    ["a page not in view", (ws: ReturnType<typeof threePages>) => ws.a, false],
  ])("deleting %s comes back with one undo, before the other page's earlier edits", async (_name, pick, inView) => {
    const ws = threePages();
    const deleted = pick(ws);
    // The other page was edited before the deletion.
    const other = ws.openEditor("page-1");
    other.setDoc({ ...other.getDocument(), nodes: [dozazeRectNode(0, 0, 5, 5)] });
    const otherDoc = other.getDocument();
    ws.clock.now += 1000;
    ws.store.setState(inView ? { editingNodeId: deleted, editingNodeIds: [deleted] } : { editingNodeId: "page-1", editingNodeIds: ["page-1"] });
    expect(ws.s().deleteEditorPage(deleted)).toBe(true);
    expect(ws.s().editingNodeId).toBe("page-1");
    expect(ws.s().undoTarget()).toBe("workspace");
    await ws.s().undo();
    expect(ws.s().nodes.map((p) => p.id)).toContain(deleted);
    expect(other.getDocument()).toBe(otherDoc);
  });

  it("never deletes the only page, nor a page that does not exist", () => {
    const { store } = createTestWorkspace();
    expect(store.getState().deleteEditorPage("page-1")).toBe(false);
    expect(store.getState().deleteEditorPage("page-x")).toBe(false);
    expect(store.getState().nodes).toHaveLength(1);
    expect(store.getState().undoStack).toEqual([]);
  });

  it("is undone while a page it showed is still shown, bringing back the page with its latest document, place, layout and camera", async () => {
    const ws = threePages();
    ws.s().focusEditorPage(ws.a);
    ws.s().focusEditorPage(ws.b);
    const stored = ws.s().nodes[2]!.data.editorDoc;
    const live: CanvasDocument = { ...stored, nodes: [dozazeRectNode(0, 0, 1, 1)] };
    ws.s().setEditorPageDocumentReader((id) => (id === ws.b ? live : null));
    const before = { layout: ws.s().editorArtboardLayouts[ws.b], camera: { panX: 7, panY: 7, zoom: 1 } };
    ws.store.setState({ editorPageCameras: { ...ws.s().editorPageCameras, [ws.b]: before.camera } });
    ws.s().deleteEditorPage(ws.b);
    expect(ws.s().undoTarget()).toBe("workspace");
    await ws.s().undo();
    const state = ws.s();
    expect(state.nodes.map((p) => p.id)).toEqual(["page-1", ws.a, ws.b]);
    expect(state.nodes[2]!.data.editorDoc).toBe(live);
    expect(state.editorArtboardLayouts[ws.b]).toEqual(before.layout);
    expect(state.editorPageCameras[ws.b]).toEqual(before.camera);
    expect(state).toMatchObject({ editingNodeId: ws.b, editingNodeIds: [ws.b, ws.a] });
    await ws.s().redo();
    expect(ws.s().nodes.map((p) => p.id)).toEqual(["page-1", ws.a]);
  });
});

describe("artboard layouts", () => {
  it("records a move on release only, from where the drag began, and undo puts it back", async () => {
    const { store } = createTestWorkspace();
    const s = () => store.getState();
    const start = s().editorArtboardLayouts["page-1"]!;
    s().moveEditorArtboard("page-1", 10.2, 10.7, { record: false });
    s().moveEditorArtboard("page-1", 20.4, 20.6, { record: false });
    expect(s().undoStack).toEqual([]);
    s().moveEditorArtboard("page-1", 30.4, 30.6, { previousLayout: start });
    expect(s().undoStack).toMatchObject([{ actionId: "workflow.editor.moveArtboard", pageId: "page-1", previousLayout: start, nextLayout: { x: 30, y: 31 } }]);
    await s().undo();
    expect(s().editorArtboardLayouts["page-1"]).toEqual(start);
  });

  it("records no move that ends where it began", () => {
    const { store } = createTestWorkspace();
    expect(store.getState().moveEditorArtboard("page-1", 0.3, -0.2)).toBe(false);
    expect(store.getState().undoStack).toEqual([]);
    expect(store.getState().isDirty).toBe(false);
  });

  it.each([
    ["a usable layout", "page-1", { x: 1, y: 2, width: 3, height: 4 }, true],
    ["the same layout", "page-1", { x: 0, y: 0, width: 1200, height: 800 }, false],
    ["a missing page", "page-x", { x: 1, y: 2, width: 3, height: 4 }, false],
    ["a zero width", "page-1", { x: 1, y: 2, width: 0, height: 4 }, false],
    ["an infinite position", "page-1", { x: Number.POSITIVE_INFINITY, y: 2, width: 3, height: 4 }, false],
  ])("sets %s only when it is usable and new", (_case, pageId, layout, applied) => {
    const one = createTestWorkspace().store;
    expect(one.getState().setEditorArtboardLayout(pageId, layout)).toBe(applied);
    const many = createTestWorkspace().store;
    expect(many.getState().setEditorArtboardLayouts({ [pageId]: layout })).toBe(applied);
    for (const store of [one, many]) {
      expect(store.getState().isDirty).toBe(applied);
      if (applied) expect(store.getState().editorArtboardLayouts[pageId]).toEqual(layout);
    }
  });
});
