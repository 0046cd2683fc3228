import { describe, expect, it } from "vitest";

import { deserialiseDocument, serialiseDocument } from "./document_io";
import { dozazeDocument, dozazeRectNode, type CanvasDocument } from "./nodes";
import {
  addPage,
  deletePage,
  duplicatePage,
  initialProjectPages,
  moveArtboard,
  newPageId,
  promoteFixedPageToFrame,
  renamePage,
  reorderPage,
} from "./pages";

const quiet = { warn: () => {} };

describe("promoteFixedPageToFrame", () => {
  it("makes a fresh workspace page an empty transparent canvas root without a frame", () => {
    const project = initialProjectPages();
    const doc = project.nodes[0]!.data.editorDoc;
    expect(project.nodes[0]).toMatchObject({ id: "page-1", type: "imageEditor", position: { x: 0, y: 0 }, data: { label: "Design 1", canvasType: "design" } });
    expect(doc).toMatchObject({ isCanvasRoot: true, backgroundColor: "transparent", canvasId: "page-1", nodes: [] });
  });

  it("wraps a page with nodes in a frame with the page's size and look, and loading again changes nothing", () => {
    const rect = dozazeRectNode(5, 5, 10, 10);
    const grouped = { ...dozazeRectNode(1, 1, 1, 1), parentId: "elsewhere" };
    const page = { ...dozazeDocument(640, 480, "#334455", { canvasId: "p" }), nodes: [rect, grouped], strokeWidth: 3, psdDepth: 16 } as CanvasDocument;
    const root = promoteFixedPageToFrame(page)!;
    const [frame, ...rest] = root.nodes;
    expect(root).toMatchObject({ isCanvasRoot: true, backgroundColor: "transparent", stroke: null, strokeWidth: 0, strokeHidden: true, strokes: [] });
    expect(frame).toMatchObject({
      kind: "group", name: "Frame", x: 0, y: 0, width: 640, height: 480, frame: true, isFrame: true, containerType: "frame",
      fill: "#334455", fills: [{ fill: "#334455", opacity: 1, visible: true }], strokeWidth: 3, strokeAlign: "inside", clipContent: true,
      cornerRadius: 0, cornerRadii: null, psdPageFrameId: frame!.id,
    });
    expect(rest.map((n) => n.parentId)).toEqual([frame!.id, "elsewhere"]);
    expect(promoteFixedPageToFrame(root)).toBe(root);
    const reloaded = promoteFixedPageToFrame(deserialiseDocument(serialiseDocument(root, quiet), quiet));
    expect(reloaded?.nodes.map((n) => n.id)).toEqual(root.nodes.map((n) => n.id));
    expect(promoteFixedPageToFrame(null)).toBeNull();
  });
});

describe("page operations", () => {
  it("adds a transparent canvas root page last and edits only it", () => {
    const project = addPage(initialProjectPages(), { width: 300 });
    const page = project.nodes[1]!;
    expect(page.id).toMatch(/^page-[0-9a-z]+-[0-9a-z]+$/);
    expect(page.data).toMatchObject({ label: "Untitled", editorDoc: { width: 300, height: 800, backgroundColor: "transparent", isCanvasRoot: true, canvasId: page.id } });
    expect(project).toMatchObject({ editingNodeId: page.id, editingNodeIds: [page.id], isDirty: true });
  });

  it("numbers page ids with a counter that grows", () => {
    const a = newPageId(0);
    const b = newPageId(0);
    expect(a).not.toBe(b);
    expect(Number.parseInt(b.split("-")[2]!, 36)).toBe(Number.parseInt(a.split("-")[2]!, 36) + 1);
  });

  it("duplicates a page as a deep copy with the suffix, and an empty label counts as Page", () => {
    const base = initialProjectPages();
    const copy = duplicatePage(base, "page-1", "Kopie");
    expect(copy.nodes.map((p) => p.data.label)).toEqual(["Design 1", "Design 1 Kopie"]);
    expect(copy.nodes[1]!.data.editorDoc).toEqual({ ...base.nodes[0]!.data.editorDoc, canvasId: copy.nodes[1]!.id });
    expect(copy.nodes[1]!.data.editorDoc.canvasId).not.toBe(base.nodes[0]!.data.editorDoc.canvasId);
    expect(copy.nodes[1]!.data.editorDoc).not.toBe(base.nodes[0]!.data.editorDoc);
    const unnamed = { ...base, nodes: [{ ...base.nodes[0]!, data: { ...base.nodes[0]!.data, label: "" } }] };
    expect(duplicatePage(unnamed, "page-1").nodes[1]!.data.label).toBe("Page Copy");
    expect(duplicatePage(unnamed, "page-1", "Kopie", "Seite").nodes[1]!.data.label).toBe("Seite Kopie");
  });

  it.each([
    ["  Cover  ", "Cover", true],
    ["   ", "Design 1", false],
    ["Design 1", "Design 1", false],
  ])("renaming to %j gives %j (dirty: %s)", (name, label, dirty) => {
    const project = renamePage(initialProjectPages(), "page-1", name);
    expect(project.nodes[0]!.data.label).toBe(label);
    expect(project.isDirty).toBe(dirty);
  });

  it("reorders by one step and ignores a step past either end", () => {
    const project = addPage(addPage(initialProjectPages()));
    const ids = project.nodes.map((p) => p.id);
    expect(reorderPage(project, ids[0]!, 1).nodes.map((p) => p.id)).toEqual([ids[1], ids[0], ids[2]]);
    expect(reorderPage(project, ids[0]!, -1)).toBe(project);
    expect(reorderPage(project, ids[2]!, 1)).toBe(project);
  });

  it("deletes a page with its layout and camera, and picks the next edited page", () => {
    let project = addPage(addPage(initialProjectPages()));
    const ids = project.nodes.map((p) => p.id);
    project = { ...project, editingNodeId: ids[2]!, editingNodeIds: [ids[2]!, ids[1]!], editorPageCameras: { [ids[2]!]: { panX: 1, panY: 2, zoom: 3 } } };
    const after = deletePage(project, ids[2]!);
    expect(after.nodes.map((p) => p.id)).toEqual([ids[0], ids[1]]);
    expect(after.editorArtboardLayouts).not.toHaveProperty(ids[2]!);
    expect(after.editorPageCameras).toEqual({});
    expect(after.editingNodeId).toBe(ids[1]);
    expect(deletePage({ ...after, editingNodeIds: [] }, ids[1]!).editingNodeId).toBe(ids[0]);
  });

  it("rounds a moved artboard to whole pixels", () => {
    expect(moveArtboard(initialProjectPages(), "page-1", 10.4, -3.6).editorArtboardLayouts["page-1"]).toEqual({ x: 10, y: -4, width: 1200, height: 800 });
  });

  it.each([
    ["a missing page", "page-x", 1, 1],
    ["a position that is not a number", "page-1", Number.NaN, 1],
  ])("leaves the project unchanged when moving %s", (_case, pageId, x, y) => {
    const project = initialProjectPages();
    expect(moveArtboard(project, pageId, x, y)).toBe(project);
  });
});
