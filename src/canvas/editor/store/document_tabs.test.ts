import { describe, expect, it, vi } from "vitest";

import { dozazeRectNode, type CanvasDocument } from "../../nodes";
import { PER_DOCUMENT_FIELDS, emptyDocumentFields, pickDocumentFields, type DocumentFields } from "./design_state";
import { createDesignStore, type DesignStore } from "./design_store";
import type { EditorSessionEntry } from "./editor_session_cache";

function storeWithProject(): DesignStore {
  const store = createDesignStore();
  store.getState().newQelProject();
  return store;
}

/** Gives every per-document field a value that differs from a fresh document's. */
function distinctiveFields(store: DesignStore): DocumentFields {
  const record = { actionId: "workflow.editor.moveArtboard", timestamp: 1, pageId: "page-1" };
  store.setState({
    edges: [{ id: "e1" }],
    images: [{ id: "i1" }],
    editingGroupId: "group-1",
    editorCamera: { panX: 3, panY: 4, zoom: 0.5 },
    editorPageCameras: { "page-1": { panX: 1, panY: 2, zoom: 3 } },
    editorArtboardLayouts: { "page-1": { x: 7, y: 8, width: 100, height: 50 } },
    pendingArtboardFitId: "page-1",
    filePath: "/home/user/a.qel",
    fileHandle: { kind: "file" },
    fileName: "a.qel",
    figSource: { bytes: 1 },
    psdSource: { bytes: 2 },
    isDirty: true,
    canvasBackgroundColor: "#101010",
    editingPresentationId: "deck-1",
    undoStack: [record],
    redoStack: [record],
  });
  return pickDocumentFields(store.getState());
}

const entry = (session = 1): EditorSessionEntry => ({ session: { current: null, history: { entries: [], currentIndex: 0 }, applied: null }, viewport: null, editorPageSession: session });

describe("tabs", () => {
  it("numbers documents from 1 per store and starts each with empty content and stacks", () => {
    const store = storeWithProject();
    expect(store.getState().activeDocumentId).toBe("document-1");
    distinctiveFields(store);
    const second = store.getState().beginDocument();
    expect(second).toBe("document-2");
    expect(createDesignStore().getState().beginDocument()).toBe("document-1");
    const state = store.getState();
    expect(pickDocumentFields(state)).toEqual(emptyDocumentFields(state.editorPageSession));
    expect(state.openDocuments.map((d) => d.id)).toEqual(["document-1", "document-2"]);
    expect(state.welcomeVisible).toBe(false);
  });

  it("saves exactly the per-document fields of a suspended tab and restores them on switching back", () => {
    const store = storeWithProject();
    const fields = distinctiveFields(store);
    store.getState().beginDocument();
    const saved = store.getState().openDocuments[0]!.saved!;
    expect(Object.keys(saved).sort()).toEqual([...PER_DOCUMENT_FIELDS].sort());
    expect(saved).toEqual(fields);

    store.getState().newQelProject({ label: "Other" });
    expect(store.getState().switchDocument("document-1")).toBe(true);
    const state = store.getState();
    expect(pickDocumentFields(state)).toEqual(fields);
    expect(state.activeDocumentId).toBe("document-1");
    expect(state.openDocuments[0]).toEqual({ id: "document-1" });
    expect(state.openDocuments[1]!.saved!.nodes[0]!.data.label).toBe("Other");
  });

  it("keeps the latest edits of each page's editor in a suspended tab", () => {
    const store = storeWithProject();
    store.getState().addEditorPage({ label: "Second" });
    const [first, second] = store.getState().nodes;
    const live: CanvasDocument = { ...first!.data.editorDoc, nodes: [dozazeRectNode(1, 1, 1, 1)] };
    store.getState().setEditorPageDocumentReader((id) => (id === first!.id ? live : null));
    store.getState().suspendDocument();
    const saved = store.getState().openDocuments[0]!.saved!;
    expect(saved.nodes[0]!.data.editorDoc).toBe(live);
    expect(saved.nodes[1]).toBe(second);
  });

  it("keeps the stored document when an editor cannot be read", () => {
    const store = storeWithProject();
    const stored = store.getState().nodes[0]!;
    store.getState().setEditorPageDocumentReader(() => {
      throw new Error("disposed");
    });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    store.getState().beginDocument();
    expect(log).toHaveBeenCalledWith("[QEL] Could not read the page document:", "page-1", expect.any(Error));
    log.mockRestore();
    expect(store.getState().openDocuments[0]!.saved!.nodes[0]).toBe(stored);
  });

  it("applies a batched camera change before saving a tab", () => {
    const store = storeWithProject();
    let pending = { dx: 0, dy: 0 };
    store.getState().registerCameraBatcher({
      pan: (dx, dy) => void (pending = { dx: pending.dx + dx, dy: pending.dy + dy }),
      flush: () => {
        const camera = store.getState().editorCamera;
        store.getState().setEditorViewport({ panX: camera.panX + pending.dx, panY: camera.panY + pending.dy });
        pending = { dx: 0, dy: 0 };
      },
    });
    store.getState().panEditorCamera(10, 20);
    store.getState().panEditorCamera({ dx: 5, dy: 5 });
    expect(store.getState().editorCamera).toEqual({ panX: 0, panY: 0, zoom: 1 });
    store.getState().beginDocument();
    expect(store.getState().openDocuments[0]!.saved!.editorCamera).toEqual({ panX: 15, panY: 25, zoom: 1 });
  });

  it.each([["an unknown document", "document-9"], ["the active document", "document-1"]])("does not switch to %s", (_case, id) => {
    const store = storeWithProject();
    const before = store.getState();
    expect(store.getState().switchDocument(id)).toBe(false);
    expect(store.getState()).toBe(before);
  });
});

describe("closing", () => {
  /** Two open documents; the second is active. Which of them is dirty is given. */
  function twoDocuments(dirty: { first: boolean; second: boolean }): DesignStore {
    const store = storeWithProject();
    store.getState().setDirty(dirty.first);
    store.getState().beginDocument();
    store.getState().newQelProject({ label: "Second" });
    store.getState().setDirty(dirty.second);
    return store;
  }

  it.each([
    ["a clean active document, without asking", { first: false, second: false }, "document-2", undefined, false, true],
    ["a dirty active document when confirmed", { first: false, second: true }, "document-2", true, true, true],
    ["a dirty active document that is not confirmed stays", { first: false, second: true }, "document-2", false, true, false],
    ["a dirty document without a way to ask stays", { first: false, second: true }, "document-2", null, false, false],
    ["a dirty suspended document when confirmed", { first: true, second: false }, "document-1", true, true, true],
    ["a clean suspended document, without asking", { first: false, second: true }, "document-1", undefined, false, true],
  ])("closes %s", async (_case, dirty, id, answer, asked, closed) => {
    const store = twoDocuments(dirty);
    const confirm = vi.fn(async () => answer === true);
    const result = await store.getState().closeDocument(id, answer === null ? undefined : confirm);
    expect(result).toBe(closed);
    expect(confirm).toHaveBeenCalledTimes(asked ? 1 : 0);
    if (asked) expect(confirm).toHaveBeenCalledWith(id);
    expect(store.getState().openDocuments.map((d) => d.id).includes(id)).toBe(!closed);
  });

  it("makes the last remaining document active when the active one closes", async () => {
    const store = twoDocuments({ first: false, second: false });
    store.getState().beginDocument();
    await store.getState().closeDocument("document-3");
    expect(store.getState().activeDocumentId).toBe("document-2");
    expect(store.getState().nodes[0]!.data.label).toBe("Second");
    await store.getState().closeDocument("document-2");
    expect(store.getState().activeDocumentId).toBe("document-1");
    expect(store.getState().nodes[0]!.data.label).toBe("Design 1");
  });

  it("shows the welcome screen and clears every per-document field when the last document closes", async () => {
    const store = storeWithProject();
    distinctiveFields(store);
    store.setState({ isDirty: false });
    expect(await store.getState().closeDocument("document-1")).toBe(true);
    const state = store.getState();
    expect(state).toMatchObject({ activeDocumentId: null, welcomeVisible: true, openDocuments: [] });
    expect(pickDocumentFields(state)).toEqual(emptyDocumentFields(state.editorPageSession));
  });

  it("does not close a document that was closed while the confirmation was open", async () => {
    const store = twoDocuments({ first: false, second: true });
    let answer: (ok: boolean) => void = () => {};
    const pending = store.getState().closeDocument("document-2", () => new Promise<boolean>((resolve) => (answer = resolve)));
    store.getState().setDirty(false);
    await store.getState().closeDocument("document-2");
    store.getState().beginDocument();
    answer(true);
    expect(await pending).toBe(false);
    expect(store.getState().openDocuments.map((d) => d.id)).toEqual(["document-1", "document-3"]);
  });

  it("drops the editor sessions of closed documents and keeps those of open ones", async () => {
    const store = twoDocuments({ first: false, second: false });
    const cache = store.getState().editorSessionCache;
    cache.put("document-1", "page-1", entry());
    cache.put("document-2", "page-1", entry());
    await store.getState().closeDocument("document-1");
    expect(cache.keys()).toEqual(["document-2:page-1"]);
    await store.getState().closeDocument("document-2");
    expect(cache.keys()).toEqual([]);
  });
});
