import { describe, expect, it } from "vitest";

import { dozazeDocument, dozazeRectNode } from "../../nodes";
import { pageRecord } from "../../pages";
import { createDesignStore } from "./design_store";
import type { EditorSessionEntry } from "./editor_session_cache";
import type { LoadedProject } from "./project_load";

const entry = (editorPageSession: number): EditorSessionEntry => ({ session: { current: null, history: { entries: [], currentIndex: 0 }, applied: null }, viewport: null, editorPageSession });

function parsedProject(): LoadedProject {
  const fixed = { ...dozazeDocument(640, 480, "#223344", { canvasId: "p1" }), nodes: [dozazeRectNode(1, 1, 10, 10)] };
  const root = { ...dozazeDocument(300, 200, "transparent", { canvasId: "p2" }), isCanvasRoot: true };
  return {
    nodes: [pageRecord("p1", "Cover", fixed), pageRecord("p2", "Detail", root)],
    editorArtboardLayouts: { p2: { x: 700, y: 0, width: 300, height: 200 } },
    editorPageCameras: { p1: { panX: 1, panY: 2, zoom: 0.5 }, p2: { panX: 0, panY: 0, zoom: 0 }, gone: { panX: 0, panY: 0, zoom: 1 } },
    fileName: "cover.qel",
    filePath: "/projects/cover.qel",
  };
}

describe("newQelProject", () => {
  it("starts a document when none is open and puts one empty page in it", () => {
    const store = createDesignStore();
    expect(store.getState().welcomeVisible).toBe(true);
    store.getState().newQelProject();
    const state = store.getState();
    expect(state).toMatchObject({ activeDocumentId: "document-1", welcomeVisible: false, fileName: "Untitled.qel", canvasBackgroundColor: "#525252", isDirty: false });
    expect(state.nodes.map((p) => [p.id, p.data.label])).toEqual([["page-1", "Design 1"]]);
    expect(state).toMatchObject({ editingNodeId: "page-1", editingNodeIds: ["page-1"], pendingArtboardFitId: "page-1", editorPageSession: 1 });
  });

  it("replaces the active project: a new session, empty stacks and no stale editor sessions", () => {
    const store = createDesignStore();
    store.getState().newQelProject();
    store.getState().moveEditorArtboard("page-1", 5, 5);
    store.getState().editorSessionCache.put("document-1", "page-1", entry(1));
    store.getState().newQelProject({ label: "Poster" });
    const state = store.getState();
    expect(state).toMatchObject({ editorPageSession: 2, undoStack: [], redoStack: [], isDirty: false });
    expect(state.nodes[0]!.data.label).toBe("Poster");
    expect(state.editorSessionCache.get("document-1", "page-1", 1)).toBeNull();
    expect(state.editorSessionCache.keys()).toEqual([]);
  });
});

describe("loadQelProject", () => {
  it("promotes fixed pages to canvas roots and keeps what the file gave", () => {
    const store = createDesignStore();
    store.getState().newQelProject();
    const project = parsedProject();
    store.getState().loadQelProject(project);
    const state = store.getState();
    const [cover, detail] = state.nodes;
    expect(cover!.data.editorDoc).toMatchObject({ isCanvasRoot: true, backgroundColor: "transparent" });
    expect(cover!.data.editorDoc.nodes[0]).toMatchObject({ kind: "group", isFrame: true, width: 640, height: 480, fill: "#223344" });
    // A page that is already a canvas root is kept as it is.
    expect(detail).toBe(project.nodes[1]);
    expect(state.editorArtboardLayouts).toEqual({ p1: { x: 0, y: 0, width: 640, height: 480 }, p2: { x: 700, y: 0, width: 300, height: 200 } });
    expect(state.editorPageCameras).toEqual({ p1: { panX: 1, panY: 2, zoom: 0.5 } });
    expect(state).toMatchObject({
      editingNodeId: "p1",
      editingNodeIds: ["p1", "p2"],
      pendingArtboardFitId: "p1",
      fileName: "cover.qel",
      filePath: "/projects/cover.qel",
      editorPageSession: 2,
      isDirty: false,
      activeDocumentId: "document-1",
    });
  });

  it("focuses the stored page and uses the stored camera instead of fitting", () => {
    const store = createDesignStore();
    store.getState().loadQelProject({ ...parsedProject(), editingNodeId: "p2", editingNodeIds: ["p2"], editorCamera: { panX: 4, panY: 4, zoom: 2 } });
    expect(store.getState()).toMatchObject({ editingNodeId: "p2", editingNodeIds: ["p2"], editorCamera: { panX: 4, panY: 4, zoom: 2 }, pendingArtboardFitId: null });
  });

  it.each([
    ["a project without pages", { nodes: [] }, "project-has-no-pages"],
    ["a project with a repeated page id", { nodes: [parsedProject().nodes[0]!, parsedProject().nodes[0]!] }, "duplicate-page-id:p1"],
  ])("refuses %s and leaves the open project alone", (_case, project, message) => {
    const store = createDesignStore();
    store.getState().newQelProject();
    const before = store.getState();
    expect(() => store.getState().loadQelProject(project)).toThrow(message);
    expect(store.getState()).toBe(before);
  });
});

describe("loading regions", () => {
  it("attaches a region saved without a host to the picture under its centre", async () => {
    const { dozazeImageNode, dozazeRegionNode } = await import("../../nodes");
    const image = dozazeImageNode(100, 100, 200, 200, "img-1", null);
    const region = dozazeRegionNode(150, 150, 40, 40);
    const outside = dozazeRegionNode(900, 900, 10, 10);
    const doc = { ...dozazeDocument(1000, 1000, "transparent", { canvasId: "p" }), isCanvasRoot: true, nodes: [image, region, outside] };
    const store = createDesignStore();
    store.getState().loadQelProject({ nodes: [pageRecord("p", "P", doc)] });
    const loaded = store.getState().nodes[0]!.data.editorDoc.nodes;
    expect(loaded.find((n) => n.id === region.id)).toMatchObject({ hostId: image.id, x: 50, y: 50 });
    expect(loaded.some((n) => n.id === outside.id)).toBe(false);
  });
});
