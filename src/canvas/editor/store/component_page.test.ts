import { describe, expect, it } from "vitest";

import { dozazeDocument, dozazeRectNode, type CanvasDocument } from "../../nodes";
import type { Rect } from "../../pages";
import { EditorEngine } from "../editor_engine";
import { COMPONENT_PAGE_GAP, placeComponentArtboard, type ComponentPageRecord } from "./component_page";
import { createTestWorkspace } from "./page_engine_double";

const host: Rect = { x: 0, y: 0, width: 1200, height: 800 };
const size = { width: 200, height: 100 };
const right = host.width + COMPONENT_PAGE_GAP; // 1264

describe("placeComponentArtboard", () => {
  it.each<[string, Rect[], number]>([
    ["beside the host when nothing is in the way", [host], right],
    ["past an artboard it would overlap", [host, { x: right, y: 0, width: 300, height: 300 }], right + 300 + 64],
    ["past an artboard that only the gap reaches", [host, { x: right + 200 + 30, y: 0, width: 50, height: 50 }], right + 230 + 50 + 64],
    ["past an artboard below it but inside the vertical gap", [host, { x: right, y: 150, width: 100, height: 100 }], right + 100 + 64],
    ["beside the host when the other artboard is below the gap", [host, { x: right, y: 100 + 64, width: 100, height: 100 }], right],
    [
      "past a chain of artboards listed in any order",
      [host, { x: right + 400, y: 0, width: 100, height: 100 }, { x: right, y: 0, width: 300, height: 100 }],
      right + 400 + 100 + 64,
    ],
  ])("places the artboard %s", (_case, artboards, x) => {
    expect(placeComponentArtboard(host, size, artboards)).toEqual({ x, y: 0, width: 200, height: 100 });
  });
});

function componentFixture() {
  const ws = createTestWorkspace();
  const hostEngine = ws.openEditor("page-1");
  const previousDoc = ws.store.getState().nodes[0]!.data.editorDoc;
  const doc: CanvasDocument = { ...previousDoc, nodes: [dozazeRectNode(0, 0, 10, 10)] };
  const master: CanvasDocument = { ...dozazeDocument(200, 100, "transparent", { canvasId: "component-1" }), name: "Button" };
  return { ...ws, hostEngine, previousDoc, doc, master };
}

describe("dozazeComponentPage", () => {
  it.each([
    ["the given label", "  Card ", "Button", "Card"],
    ["the master's name without a label", undefined, "Button", "Button"],
    ["Component without either", "", undefined, "Component"],
  ])("labels the page with %s", (_case, label, name, expected) => {
    const { store, previousDoc, doc, master } = componentFixture();
    const id = store.getState().dozazeComponentPage("page-1", { previousDoc, doc, master: { ...master, name }, label });
    expect(store.getState().nodes.find((p) => p.id === id)!.data.label).toBe(expected);
  });

  it("adds the master as a canvas root page beside the host and replaces the host document in one editor entry", () => {
    const { store, hostEngine, previousDoc, doc, master, clock } = componentFixture();
    const id = store.getState().dozazeComponentPage("page-1", { previousDoc, doc, master });
    const state = store.getState();
    expect(id).toBe("component-1");
    expect(state.nodes.map((p) => p.id)).toEqual(["page-1", "component-1"]);
    expect(state.nodes[1]!.data.editorDoc).toMatchObject({ canvasId: "component-1", isCanvasRoot: true, width: 200 });
    expect(state.nodes[0]!.data.editorDoc).toBe(doc);
    expect(state.editorArtboardLayouts["component-1"]).toEqual({ x: right, y: 0, width: 200, height: 100 });
    expect(state.editingNodeIds).toEqual(["page-1", "component-1"]);
    expect(state.isDirty).toBe(true);
    expect(hostEngine.getDocument()).toBe(doc);
    expect(hostEngine.getCurrentHistoryIndex()).toBe(1);
    const record = state.undoStack[0] as ComponentPageRecord;
    expect(record).toMatchObject({ actionId: "workflow.editor.dozazeComponent", hostId: "page-1", masterId: "component-1", previousDoc, doc, previousEditingNodeIds: ["page-1"] });
    // Stamped with the real time, not ahead of it, and linked to the host editor's entry.
    expect(record.timestamp).toBe(clock.now);
    expect(record.editorEntryId).toBe(hostEngine.getHistoryEntries()[1]!.id);
  });

  it("does not add a second entry when the host editor already holds the changed document", () => {
    const { store, hostEngine, previousDoc, doc, master } = componentFixture();
    hostEngine.setDoc(doc);
    store.getState().dozazeComponentPage("page-1", { previousDoc, doc, master });
    expect(hostEngine.getCurrentHistoryIndex()).toBe(1);
    expect((store.getState().undoStack[0] as ComponentPageRecord).editorEntryId).toBe(hostEngine.getHistoryEntries()[1]!.id);
  });

  it.each([
    ["a host page that does not exist", "page-x", "page-not-found:page-x"],
    ["a master whose id is already a page", "page-1", "page-id-taken:page-1"],
  ])("refuses %s", (_case, hostOrTaken, message) => {
    const { store, previousDoc, doc, master } = componentFixture();
    const taken = message.startsWith("page-id-taken");
    expect(() =>
      store.getState().dozazeComponentPage(taken ? "page-1" : hostOrTaken, { previousDoc, doc, master: taken ? { ...master, canvasId: hostOrTaken } : master }),
    ).toThrow(message);
    expect(store.getState().nodes).toHaveLength(1);
  });

  it("undo right after creation removes the page and gives the host its earlier document; redo brings both back", async () => {
    const { store, hostEngine, previousDoc, doc, master, clock } = componentFixture();
    store.getState().dozazeComponentPage("page-1", { previousDoc, doc, master });
    clock.now += 10;
    expect(store.getState().undoTarget()).toBe("workspace");
    await store.getState().undo();
    let state = store.getState();
    expect(state.nodes.map((p) => p.id)).toEqual(["page-1"]);
    expect(state.nodes[0]!.data.editorDoc).toBe(previousDoc);
    expect(state.editorArtboardLayouts).not.toHaveProperty("component-1");
    expect(state.editingNodeIds).toEqual(["page-1"]);
    expect(hostEngine.getDocument()).toBe(previousDoc);
    expect(hostEngine.canUndo()).toBe(false);
    expect(state.redoStack).toHaveLength(1);

    expect(state.redoTarget()).toBe("workspace");
    await store.getState().redo();
    state = store.getState();
    expect(state.nodes.map((p) => p.id)).toEqual(["page-1", "component-1"]);
    expect(state.nodes[0]!.data.editorDoc).toBe(doc);
    expect(state.editorArtboardLayouts["component-1"]).toEqual({ x: right, y: 0, width: 200, height: 100 });
    expect(hostEngine.getDocument()).toBe(doc);
    expect(state.undoStack).toHaveLength(1);
    expect(state.redoStack).toHaveLength(0);
  });

  it("undoes an editor edit made 1 s after creation before the page removal, and redoes in the same order", async () => {
    const { store, hostEngine, previousDoc, doc, master, clock } = componentFixture();
    store.getState().dozazeComponentPage("page-1", { previousDoc, doc, master });
    clock.now += 1000;
    const edited: CanvasDocument = { ...doc, nodes: [...doc.nodes, dozazeRectNode(5, 5, 1, 1)] };
    hostEngine.setDoc(edited, { name: "editor.history.entry.shape" });

    await store.getState().undo();
    expect(hostEngine.getDocument()).toBe(doc);
    expect(store.getState().nodes.map((p) => p.id)).toEqual(["page-1", "component-1"]);

    await store.getState().undo();
    expect(hostEngine.getDocument()).toBe(previousDoc);
    expect(store.getState().nodes.map((p) => p.id)).toEqual(["page-1"]);

    await store.getState().redo();
    expect(store.getState().nodes.map((p) => p.id)).toEqual(["page-1", "component-1"]);
    expect(hostEngine.getDocument()).toBe(doc);
    await store.getState().redo();
    expect(hostEngine.getDocument()).toBe(edited);
    expect(store.getState().canRedo()).toBe(false);
  });

  it("redoes the page and the host document in one step when the host editor recorded the change a moment before", async () => {
    const { store, hostEngine, previousDoc, doc, master, clock } = componentFixture();
    hostEngine.setDoc(doc);
    clock.now += 3;
    store.getState().dozazeComponentPage("page-1", { previousDoc, doc, master });
    await store.getState().undo();
    expect(hostEngine.getDocument()).toBe(previousDoc);
    expect(store.getState().redoTarget()).toBe("workspace");
    await store.getState().redo();
    expect(store.getState().nodes.map((p) => p.id)).toEqual(["page-1", "component-1"]);
    expect(hostEngine.getDocument()).toBe(doc);
  });

  it("records a changed document that the host editor held uncommitted as the host's entry", async () => {
    const { store, hostEngine, previousDoc, doc, master } = componentFixture();
    hostEngine.setDoc(doc, { commit: false });
    store.getState().dozazeComponentPage("page-1", { previousDoc, doc, master });
    expect(hostEngine.getCurrentHistoryIndex()).toBe(1);
    expect((store.getState().undoStack[0] as ComponentPageRecord).editorEntryId).toBe(hostEngine.getHistoryEntries()[1]!.id);
    await store.getState().undo();
    expect(hostEngine.getDocument()).toBe(previousDoc);
    expect(store.getState().nodes).toHaveLength(1);
  });

  it("sets the documents uncommitted when the host editor was reopened with nothing to undo or redo", async () => {
    const { store, engines, previousDoc, doc, master, openEditor } = componentFixture();
    store.getState().dozazeComponentPage("page-1", { previousDoc, doc, master });
    const reopened = openEditor("page-1");
    await store.getState().undo();
    expect(reopened.getDocument()).toBe(previousDoc);
    expect(reopened.getCurrentHistoryIndex()).toBe(0);
    const again = openEditor("page-1");
    await store.getState().redo();
    expect(again.getDocument()).toBe(doc);
    expect(again.canUndo()).toBe(false);
    expect(engines.get("page-1")).toBe(again);
  });

  it("works without a host editor", async () => {
    const { store, engines, previousDoc, doc, master } = componentFixture();
    engines.clear();
    store.getState().dozazeComponentPage("page-1", { previousDoc, doc, master });
    expect((store.getState().undoStack[0] as ComponentPageRecord).editorEntryId).toBeNull();
    await store.getState().undo();
    expect(store.getState().nodes.map((p) => p.id)).toEqual(["page-1"]);
    expect(store.getState().nodes[0]!.data.editorDoc).toBe(previousDoc);
    await store.getState().redo();
    expect(store.getState().nodes.map((p) => p.id)).toEqual(["page-1", "component-1"]);
  });

  it("keeps the real order with the application's editor engine as the host editor", async () => {
    const { store, engines, clock, previousDoc, doc, master } = componentFixture();
    const host = new EditorEngine({ pageId: "page-1", now: () => clock.now });
    host.open(previousDoc);
    engines.set("page-1", host);
    store.getState().dozazeComponentPage("page-1", { previousDoc, doc, master });
    clock.now += 1000;
    const edited: CanvasDocument = { ...host.getDocument(), nodes: [...host.getDocument().nodes, dozazeRectNode(5, 5, 1, 1)] };
    host.setDoc(edited);

    await store.getState().undo();
    expect(store.getState().nodes).toHaveLength(2);
    expect(host.getDocument().nodes).toHaveLength(1);
    await store.getState().undo();
    expect(store.getState().nodes).toHaveLength(1);
    expect(host.getDocument().nodes).toEqual(previousDoc.nodes);
    expect(host.canUndo()).toBe(false);
  });
});
