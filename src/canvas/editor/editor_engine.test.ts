import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { serialiseDocument } from "../document_io";
import { dozazeDocument, dozazeRectNode, type CanvasDocument } from "../nodes";
import { EditorEngine, COALESCE_DELAY_MS } from "./editor_engine";
import type { HistorySnapshot } from "./editor_types";
import { UnreadableHistoryEntryError } from "./history/editor_history";

function pageWithRects(count: number): CanvasDocument {
  const doc = dozazeDocument(800, 600, "#ffffff", { canvasId: "page-test" });
  const nodes = Array.from({ length: count }, (_, i) => ({ ...dozazeRectNode(i * 20, 0, 10, 10), id: `r${i}` }));
  return { ...doc, nodes };
}

function openEngine(count = 3, options: ConstructorParameters<typeof EditorEngine>[0] = {}): EditorEngine {
  const engine = new EditorEngine({ scheduleFrame: (cb) => { queueMicrotask(cb); return () => {}; }, ...options });
  engine.open(serialiseDocument(pageWithRects(count)));
  return engine;
}

const names = (engine: EditorEngine) => engine.getHistoryEntries().map((e) => e.name);
const xOf = (engine: EditorEngine, id: string) => engine.getDocument().nodes.find((n) => n.id === id)?.x;

describe("opening", () => {
  it("starts with one open entry, a clean state and the stored nodes", () => {
    const engine = openEngine();
    expect(names(engine)).toEqual(["editor.history.entry.open"]);
    expect(engine.getDocument().nodes.map((n) => n.id)).toEqual(["r0", "r1", "r2"]);
    expect(engine.isDirty()).toBe(false);
    expect(engine.canUndo()).toBe(false);
  });

  it.each<[string, { src: string; width: number; height: number } | null, number[]]>([
    ["an empty 1024 × 1024 page", null, [1024, 1024]],
    ["a page of the source image's size, the image its first node", { src: "asset://photo", width: 300, height: 200 }, [300, 200]],
  ])("turns a missing document into %s on the default page colour", (_name, sourceImage, size) => {
    const engine = new EditorEngine();
    engine.open(null, { sourceImage });
    const doc = engine.getDocument();
    expect([doc.width, doc.height]).toEqual(size);
    expect(doc.backgroundColor).toBe("#262626");
    expect(doc.nodes.map((n) => [n.kind, n.width, n.height])).toEqual(sourceImage ? [["image", 300, 200]] : []);
  });

  it("counts as unsaved when opened with previewDirty", () => {
    const engine = new EditorEngine();
    engine.open(serialiseDocument(pageWithRects(1)), { previewDirty: true });
    expect(engine.isDirty()).toBe(true);
  });
});

describe("setDoc and labels", () => {
  it("labels a commit by name, then the outermost action, then the active tool, then the fallback", () => {
    let tool: string | null = null;
    const engine = openEngine(3, { activeTool: () => tool });
    engine.updateNode("r0", { x: 1 }, { name: "custom" });
    engine.runAction("editor.layer.add", () => engine.runAction("editor.group.change", () => engine.updateNode("r0", { x: 2 })));
    tool = "rect";
    engine.updateNode("r0", { x: 3 });
    tool = null;
    engine.updateNode("r0", { x: 4 });
    expect(names(engine).slice(1)).toEqual(["custom", "editor.history.entry.addLayer", "editor.history.entry.shape", "editor.history.entry.action"]);
  });

  it("records one entry for a batch of agent edits followed by one final setDoc", () => {
    const engine = openEngine();
    engine.beginBatch();
    for (let i = 0; i < 5; i++) engine.updateNode("r1", { x: 100 + i });
    engine.endBatch();
    engine.runAction("editor.layer.add", () => engine.setDoc(engine.getDocument()));
    expect(names(engine)).toEqual(["editor.history.entry.open", "editor.history.entry.addLayer"]);
    expect(xOf(engine, "r1")).toBe(104);
  });

  it("adds no entry for a muted change or a commit of the unchanged state", () => {
    const engine = openEngine();
    engine.mute(() => engine.updateNode("r0", { x: 50 }));
    expect(names(engine)).toHaveLength(1);
    expect(engine.commit("records the muted change")).toBe(true);
    expect(engine.commit("again")).toBe(false);
    expect(names(engine)).toEqual(["editor.history.entry.open", "records the muted change"]);
  });

  it("never renames a node through a patch, and reports a missing node", () => {
    const engine = openEngine();
    expect(engine.updateNode("r0", { id: "hijack", x: 9 })).toBe(true);
    expect(engine.getDocument().nodes[0]!.id).toBe("r0");
    expect(engine.updateNode("nope", { x: 9 })).toBe(false);
  });

  // Patch lists in page order merge in one walk and any others by id: every order must give the same page.
  it.each<[string, Array<{ id: string; x?: number; fill?: string }>, Record<string, { x: number; fill: string }>]>([
    ["in page order", [{ id: "r0", x: 1 }, { id: "r2", x: 3 }], { r0: { x: 1, fill: "#999999" }, r1: { x: 20, fill: "#999999" }, r2: { x: 3, fill: "#999999" } }],
    ["in reverse order", [{ id: "r2", x: 3 }, { id: "r1", x: 2 }, { id: "r0", x: 1 }], { r0: { x: 1, fill: "#999999" }, r1: { x: 2, fill: "#999999" }, r2: { x: 3, fill: "#999999" } }],
    ["one node twice, the later patch winning", [{ id: "r1", x: 5, fill: "#111111" }, { id: "r2", x: 6 }, { id: "r1", x: 7 }], { r0: { x: 0, fill: "#999999" }, r1: { x: 7, fill: "#111111" }, r2: { x: 6, fill: "#999999" } }],
    ["a missing node first, then page order", [{ id: "gone", x: 9 }, { id: "r0", x: 1 }, { id: "r1", x: 2 }], { r0: { x: 1, fill: "#999999" }, r1: { x: 2, fill: "#999999" }, r2: { x: 40, fill: "#999999" } }],
  ])("merges patches given %s as one entry", (_name, patches, expected) => {
    const engine = openEngine();
    expect(engine.updateNodes(patches, { name: "editor.history.entry.fill" })).toBe(true);
    const nodes = engine.getDocument().nodes;
    expect(nodes.map((n) => n.id)).toEqual(["r0", "r1", "r2"]);
    expect(Object.fromEntries(nodes.map((n) => [n.id, { x: n.x, fill: n.fill }]))).toEqual(expected);
    expect(names(engine)).toEqual(["editor.history.entry.open", "editor.history.entry.fill"]);
    expect(engine.updateNodes([{ id: "gone", x: 1 }, { id: "also-gone", x: 2 }])).toBe(false);
    expect(names(engine)).toHaveLength(2);
  });

  it("a preview replaces the document without an entry and without notifying", async () => {
    const engine = openEngine();
    const seen = vi.fn();
    engine.subscribe(seen);
    await Promise.resolve();
    seen.mockClear();
    const moved = { ...engine.getDocument(), nodes: engine.getDocument().nodes.map((n) => ({ ...n, x: n.x + 1 })) };
    engine.setDoc(moved, { preview: true });
    await Promise.resolve();
    expect(engine.getDocument()).toBe(moved);
    expect(names(engine)).toHaveLength(1);
    expect(seen).not.toHaveBeenCalled();
  });
});

describe("coalesced updates", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("ten calls within the delay make one editor.tool.update entry", () => {
    const engine = openEngine();
    for (let i = 1; i <= 10; i++) {
      engine.updateNodeCoalesced("r0", { x: i });
      vi.advanceTimersByTime(COALESCE_DELAY_MS / 5);
    }
    expect(engine.canUndo()).toBe(true);
    expect(engine.canRedo()).toBe(false);
    expect(engine.isDirty()).toBe(true);
    expect(names(engine)).toHaveLength(1);
    vi.advanceTimersByTime(COALESCE_DELAY_MS);
    expect(names(engine)).toEqual(["editor.history.entry.open", "editor.tool.update"]);
    expect(xOf(engine, "r0")).toBe(10);
  });

  it("a call for another node first commits the pending change", () => {
    const engine = openEngine();
    engine.updateNodeCoalesced("r0", { x: 77 });
    engine.updateNodeCoalesced("r1", { x: 88 });
    expect(names(engine)).toEqual(["editor.history.entry.open", "editor.tool.update"]);
    vi.advanceTimersByTime(COALESCE_DELAY_MS);
    expect(names(engine)).toHaveLength(3);
  });

  it("a committed setDoc records the pending change as its own step first", () => {
    const engine = openEngine();
    engine.updateNodeCoalesced("r0", { x: 77 });
    engine.updateNode("r1", { x: 88 }, { name: "move r1" });
    expect(names(engine).slice(1)).toEqual(["editor.tool.update", "move r1"]);
  });

  it("undo flushes the pending change and undoes it", async () => {
    const engine = openEngine();
    engine.updateNodeCoalesced("r0", { x: 77 });
    await engine.undo();
    expect(xOf(engine, "r0")).toBe(0);
    expect(engine.canRedo()).toBe(true);
  });
});

describe("undo, redo and selection", () => {
  it("undo returns to the selection the user left in that state", async () => {
    const engine = openEngine();
    engine.setSelection(["r0"], null);
    engine.updateNode("r0", { x: 30 });
    engine.setSelection(["r2"], null);
    engine.updateNode("r2", { x: 90 });
    engine.setSelection(["r1"], null);
    await engine.undo();
    expect(engine.getSelection().ids).toEqual(["r2"]);
    await engine.redo();
    expect(engine.getSelection().ids).toEqual(["r1"]);
  });

  it("after deleting a selected node, undo and redo keep only ids that exist", async () => {
    const engine = openEngine();
    engine.setSelection(["r0", "r1"], null);
    engine.setDoc({ ...engine.getDocument(), nodes: engine.getDocument().nodes.filter((n) => n.id !== "r1") });
    expect(engine.getSelection().ids).toEqual(["r0"]);
    engine.setSelection(["r0", "r2"], null);
    await engine.undo();
    expect(engine.getSelection().ids).toEqual(["r0", "r1"]);
    await engine.redo();
    expect(engine.getSelection().ids).toEqual(["r0", "r2"]);
  });

  // Patches keep every node id, so the engine may skip the lookup; these orders must still drop a missing id.
  it.each<[string, (engine: EditorEngine) => void]>([
    ["an unchecked selection naming a missing node, then a patch", (engine) => engine.setSelection(["r0", "gone"], null)],
    ["a checked selection, a patch, then a removal", (engine) => {
      engine.selectExactly(["r0", "r1"]);
      engine.updateNodes([{ id: "r0", fill: "#111111" }]);
      engine.setDoc({ ...engine.getDocument(), nodes: engine.getDocument().nodes.filter((n) => n.id !== "r1") });
    }],
    ["a removal as a preview, then a patch", (engine) => {
      engine.selectExactly(["r0", "r1"]);
      engine.setDoc({ ...engine.getDocument(), nodes: engine.getDocument().nodes.filter((n) => n.id !== "r1") }, { preview: true });
    }],
  ])("keeps only existing ids after %s", (_name, steps) => {
    const engine = openEngine();
    steps(engine);
    engine.updateNodes([{ id: "r0", fill: "#222222" }, { id: "r2", fill: "#222222" }]);
    engine.updateNodes([{ id: "r0", fill: "#333333" }]);
    expect(engine.getSelection().ids).toEqual(["r0"]);
  });

  it("jumps anywhere in range and ignores requests out of range", async () => {
    const engine = openEngine();
    for (let i = 1; i <= 3; i++) engine.updateNode("r0", { x: i * 10 });
    await engine.jumpToHistory(1);
    expect(xOf(engine, "r0")).toBe(10);
    await engine.jumpToHistory(7);
    expect(xOf(engine, "r0")).toBe(10);
    expect(engine.getHistoryEntries().map((e) => [e.active, e.future])).toEqual([[false, false], [true, false], [false, true], [false, true]]);
  });

  it("pixel selections travel by contours name and come back as the same array", async () => {
    const engine = openEngine();
    const contours = [[0, 0, 10, 0, 10, 10]];
    engine.setPixelSelection({ contours, mode: "replace" });
    engine.commit("select pixels");
    engine.setPixelSelection(null);
    engine.updateNode("r0", { x: 5 });
    await engine.undo();
    expect(engine.getPixelSelection()?.contours).toBe(contours);
  });
});

describe("flushing pending writes", () => {
  // Paint work that keeps its strokes outside the document until flushed, as a paint layer does.
  function heldPaint(engine: EditorEngine, nodeId: string, fill: string) {
    let held = true;
    const work = {
      flushes: 0,
      hasUncommittedPixels: () => held,
      isDirty: () => held,
      flush: async () => {
        work.flushes++;
        if (!held) return;
        await Promise.resolve();
        engine.updateNode(nodeId, { fill }, { name: "paint" });
        held = false;
      },
    };
    engine.registerPixelWork(work);
    return work;
  }

  it("commits the pending change and writes held pixels into the document, each as its own entry", async () => {
    vi.useFakeTimers();
    try {
      const engine = openEngine();
      engine.updateNodeCoalesced("r0", { x: 33 });
      const paint = heldPaint(engine, "r1", "#ff0000");
      expect(engine.hasUncommittedPixels()).toBe(true);
      await engine.flushPendingWrites();
      expect(xOf(engine, "r0")).toBe(33);
      expect(engine.getDocument().nodes.find((n) => n.id === "r1")?.fill).toBe("#ff0000");
      expect(engine.hasUncommittedPixels()).toBe(false);
      expect(names(engine).slice(1)).toEqual(["editor.tool.update", "paint"]);
      await engine.flushPendingWrites();
      expect(paint.flushes).toBe(2);
      expect(names(engine)).toHaveLength(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it("with nothing held leaves the document and history as they were", async () => {
    const engine = openEngine();
    const before = engine.getDocument();
    await engine.flushPendingWrites();
    expect(engine.getDocument()).toBe(before);
    expect(engine.hasUncommittedPixels()).toBe(false);
    expect(names(engine)).toEqual(["editor.history.entry.open"]);
  });

  it("a work that fails to flush rejects, leaving its pixels reported as held", async () => {
    const engine = openEngine();
    engine.registerPixelWork({ hasUncommittedPixels: () => true, isDirty: () => true, flush: () => Promise.reject(new Error("disk full")) });
    await expect(engine.flushPendingWrites()).rejects.toThrow("disk full");
    expect(engine.hasUncommittedPixels()).toBe(true);
  });
});

describe("dirty state", () => {
  it("undo back to the saved state is clean; a change and its reversal are clean", async () => {
    const engine = openEngine();
    engine.updateNode("r0", { x: 40 });
    expect(engine.isDirty()).toBe(true);
    await engine.undo();
    expect(engine.isDirty()).toBe(false);
    engine.updateNode("r1", { x: 55 });
    engine.updateNode("r1", { x: 20 });
    expect(engine.isDirty()).toBe(false);
    engine.updateNode("r1", { fill: "#123456" });
    engine.markApplied();
    expect(engine.isDirty()).toBe(false);
    await engine.undo();
    expect(engine.isDirty()).toBe(true);
  });

  it.each([
    ["node added", (d: CanvasDocument) => ({ ...d, nodes: [...d.nodes, { ...dozazeRectNode(0, 0, 1, 1), id: "extra" }] })],
    ["document field changed", (d: CanvasDocument) => ({ ...d, backgroundColor: "#000000" })],
    ["node replaced by an equal copy is clean", (d: CanvasDocument) => ({ ...d, nodes: d.nodes.map((n) => ({ ...n })) }), false],
  ])("%s", (_name, change, dirty = true) => {
    const engine = openEngine();
    engine.setDoc(change(engine.getDocument()));
    expect(engine.isDirty()).toBe(dirty);
  });

  it("after a one-node edit turns only that node into text, never the unchanged ones", () => {
    const engine = openEngine(50);
    engine.updateNode("r7", { x: 400 });
    const stringify = vi.spyOn(JSON, "stringify");
    try {
      expect(engine.isDirty()).toBe(true);
      const nodeIds = stringify.mock.calls.map(([value]) => (value as { id?: unknown; kind?: unknown }))
        .filter((value) => value && typeof value === "object" && "kind" in value).map((value) => value.id);
      expect(nodeIds.length).toBeGreaterThan(0);
      expect(new Set(nodeIds)).toEqual(new Set(["r7"]));
      expect(stringify.mock.calls.some(([value]) => Array.isArray((value as { nodes?: unknown })?.nodes))).toBe(false);
    } finally {
      stringify.mockRestore();
    }
  });
});

describe("sessions and notification", () => {
  it("a captured session restores history, position and saved state in a new engine", async () => {
    const engine = openEngine();
    engine.updateNode("r0", { x: 11 }, { name: "one" });
    engine.updateNode("r0", { x: 22 }, { name: "two" });
    await engine.undo();
    const session = engine.captureDocumentSession();
    engine.dispose();
    const reopened = openEngine();
    reopened.restoreDocumentSession(session);
    expect(names(reopened)).toEqual(["editor.history.entry.open", "one", "two"]);
    expect(reopened.getCurrentHistoryIndex()).toBe(1);
    expect(xOf(reopened, "r0")).toBe(11);
    expect(reopened.isDirty()).toBe(true);
    await reopened.undo();
    expect(reopened.isDirty()).toBe(false);
  });

  // A session whose middle entry ("one") was stored as text that cannot be read back.
  function engineWithUnreadableEntry(currentIndex: number, text: string): EditorEngine {
    const engine = openEngine();
    engine.updateNode("r0", { x: 11 }, { name: "one" });
    engine.updateNode("r0", { x: 22 }, { name: "two" });
    const session = engine.captureDocumentSession();
    session.history.entries[1] = { ...session.history.entries[1]!, snapshot: text };
    session.history.currentIndex = currentIndex;
    session.current = session.history.entries[currentIndex]!.snapshot as HistorySnapshot;
    engine.dispose();
    const reopened = openEngine();
    reopened.restoreDocumentSession(session);
    return reopened;
  }

  it.each([
    ["undo", 2, 22, (e: EditorEngine) => e.undo(), "not JSON", "{broken"],
    ["redo", 0, 0, (e: EditorEngine) => e.redo(), "a document without nodes", JSON.stringify({ doc: { version: 2, width: 1, height: 1, backgroundColor: "#fff" }, pixelSelection: null })],
    ["a jump", 2, 22, (e: EditorEngine) => e.jumpToHistory(1), "nodes that are not a list", JSON.stringify({ doc: { version: 2, width: 1, height: 1, backgroundColor: "#fff", nodes: {} }, pixelSelection: null })],
  ])("%s onto an unreadable entry (%s) rejects, and the index and the document stay", async (_step, index, x, step, _what, text) => {
    const engine = engineWithUnreadableEntry(index, text);
    expect(xOf(engine, "r0")).toBe(x);
    const before = engine.getDocument();
    const error = await step(engine).then(() => null, (e: unknown) => e);
    expect(error).toBeInstanceOf(UnreadableHistoryEntryError);
    expect((error as Error).message).toMatch(/^History entry 1 \("one"\) cannot be restored: \[EditorSnapshotContractError:design\] /);
    expect(engine.getCurrentHistoryIndex()).toBe(index);
    expect(engine.getDocument()).toBe(before);
    expect(engine.getHistoryEntries().map((e) => e.active)).toEqual([0, 1, 2].map((i) => i === index));
  });

  it("notifies once per frame for many changes and at once after a commit", () => {
    const frames: Array<() => void> = [];
    const engine = new EditorEngine({ scheduleFrame: (cb) => { frames.push(cb); return () => frames.splice(frames.indexOf(cb), 1); } });
    engine.open(serialiseDocument(pageWithRects(2)));
    const seen = vi.fn();
    engine.subscribe(seen);
    for (let i = 0; i < 5; i++) engine.updateNode("r0", { x: i }, { commit: false });
    expect(frames).toHaveLength(1);
    frames.shift()!();
    expect(seen).toHaveBeenCalledTimes(1);
    engine.updateNode("r0", { x: 99 }, { commit: false });
    engine.commit("now");
    expect(seen).toHaveBeenCalledTimes(2);
    expect(frames).toHaveLength(0);
  });

  it("tags the current entry with the command that made it", () => {
    const engine = openEngine();
    engine.updateNode("r0", { x: 3 });
    engine.tagLastHistoryEntry("set_position", { id: "r0", x: 3 });
    expect(engine.getHistoryEntries().at(-1)).toMatchObject({ commandId: "set_position", args: { id: "r0", x: 3 } });
  });

  it("keeps documents of every history state for asset retention, as copies", () => {
    const engine = openEngine();
    engine.updateNode("r0", { x: 3 });
    const kept = engine.getAssetRetentionNodes();
    expect(kept).toHaveLength(2);
    expect(kept[0]!.data.editorDoc).not.toBe(engine.getDocument());
  });
});

describe("selection operations", () => {
  function groupedPage(): EditorEngine {
    const doc = dozazeDocument(800, 600, "#ffffff", { canvasId: "page-g" });
    const frame = { ...dozazeRectNode(0, 0, 400, 400), kind: "group", id: "frame", frame: true, isFrame: true, containerType: "frame" };
    const group = { ...dozazeRectNode(10, 10, 100, 100), kind: "group", id: "g", parentId: "frame" };
    const a = { ...dozazeRectNode(10, 10, 10, 10), id: "a", parentId: "g" };
    const b = { ...dozazeRectNode(40, 10, 10, 10), id: "b", parentId: "g" };
    const hidden = { ...dozazeRectNode(300, 300, 10, 10), id: "hidden", visible: false };
    const engine = new EditorEngine({ scheduleFrame: () => () => {} });
    engine.open(serialiseDocument({ ...doc, nodes: [frame, group, a, b, hidden] as CanvasDocument["nodes"] }));
    return engine;
  }

  it("the selected nodes follow every change of the page and of the selection, in page order, each caller with its own list", () => {
    const engine = openEngine(4);
    engine.selectExactly(["r3", "r1"]);
    const first = engine.getSelectedNodes();
    expect(first.map((n) => n.id)).toEqual(["r1", "r3"]);
    first.pop();
    expect(engine.getSelectedNodes().map((n) => n.id)).toEqual(["r1", "r3"]);
    engine.updateNodes([{ id: "r1", x: 77 }]);
    expect(engine.getSelectedNodes().map((n) => n.x)).toEqual([77, 60]);
    engine.selectExactly(["r0"]);
    expect(engine.getSelectedNodes().map((n) => n.id)).toEqual(["r0"]);
  });

  it("a click selects the group's artwork inside a frame; inside the entered group it selects the child", () => {
    const engine = groupedPage();
    engine.select("a");
    expect(engine.getSelectedIds()).toEqual(["a", "b"]);
    expect(engine.getSelectedGroup()?.id).toBe("g");
    engine.setIsolationGroupId("g");
    engine.select("a");
    expect(engine.getSelectedIds()).toEqual(["a"]);
    engine.select(null);
    expect(engine.getIsolationGroupId()).toBeNull();
  });

  it("toggling a node of a fully selected unit removes the unit; selectAll skips hidden, locked and group nodes", () => {
    const engine = groupedPage();
    engine.select("a");
    engine.toggleSelect("b");
    expect(engine.getSelectedIds()).toEqual([]);
    engine.selectAll();
    expect(engine.getSelectedIds()).not.toContain("hidden");
    expect(engine.getSelectedIds()).not.toContain("g");
  });

  it("undo brings back a group unit that was selected in that state", async () => {
    const engine = groupedPage();
    engine.selectGroup("g");
    engine.updateNode("a", { x: 12 });
    engine.updateNode("b", { x: 44 });
    engine.select(null);
    await engine.undo();
    expect(engine.getSelectedIds()).toEqual(["a", "b"]);
    expect(engine.getSelectedGroupId()).toBe("g");
  });
});

