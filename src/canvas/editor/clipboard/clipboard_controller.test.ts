import { beforeEach, describe, expect, it } from "vitest";
import { serialiseDocument } from "../../document_io";
import { dozazeDocument, dozazeRectNode, type CanvasNode } from "../../nodes";
import { EditorEngine } from "../editor_engine";
import { clearLayerClipboard, currentLayerClipboard, type SystemClipboardWriter } from "./clipboard_controller";
import type { SystemClipboardData } from "./layer_clipboard";

/** The system clipboard as a paste event would later show it. */
class RecordingWriter implements SystemClipboardWriter {
  items: Record<string, string> = {};
  constructor(private readonly accept = true) {}
  async write(items: Readonly<Record<string, string>>): Promise<boolean> {
    if (this.accept) this.items = { ...items };
    return this.accept;
  }
  pasteData(): SystemClipboardData {
    return { types: Object.keys(this.items), getData: (type) => this.items[type] ?? "", hasImage: false };
  }
}

function engineWith(canvasId: string, nodes: CanvasNode[], writer: SystemClipboardWriter) {
  const engine = new EditorEngine({ clipboard: { writer, viewportCenter: () => ({ x: 500, y: 500 }) }, scheduleFrame: () => () => {} });
  engine.open(serialiseDocument({ ...dozazeDocument(1000, 1000, "#fff", { canvasId }), nodes }));
  return engine;
}

const rect = (id: string, x: number, extra: Record<string, unknown> = {}) => ({ ...dozazeRectNode(x, 0, 10, 10), id, ...extra }) as CanvasNode;
const ids = (engine: EditorEngine) => engine.getDocument().nodes.map((n) => n.id);

beforeEach(() => clearLayerClipboard());

describe("layer clipboard through the editor", () => {
  it("copies on one page and pastes on another as one undoable step selecting the copies", async () => {
    const writer = new RecordingWriter();
    const source = engineWith("canvas-a", [rect("a", 0), rect("b", 20, { clipTo: "a" }), rect("c", 40, { clipTo: "x" })], writer);
    source.selectExactly(["b"]);
    expect(await source.clipboard.copy()).toBe(true);
    expect(currentLayerClipboard()?.systemWriteSucceeded).toBe(true);
    const target = engineWith("canvas-b", [rect("x", 0)], writer);
    expect(target.clipboard.paste(writer.pasteData())).toBe(true);
    const pasted = target.getDocument().nodes.at(-1)!;
    expect(pasted.id).not.toBe("b");
    expect(pasted.clipTo ?? null).toBeNull();
    expect(target.getSelectedIds()).toEqual([pasted.id]);
    expect(target.getHistoryEntries().at(-1)?.name).toBe("editor.history.entry.clipboard");
    await target.undo();
    expect(ids(target)).toEqual(["x"]);
  });

  it("names the copied layers for other applications with the translator it was given", async () => {
    const writer = new RecordingWriter();
    const engine = new EditorEngine({
      clipboard: { writer, labels: (key) => (key === "editor.layer.rect" ? "Rechteck" : undefined) },
      scheduleFrame: () => () => {},
    });
    engine.open(serialiseDocument({ ...dozazeDocument(1000, 1000), nodes: [rect("a", 0)] }));
    engine.selectExactly(["a"]);
    await engine.clipboard.copy();
    expect(writer.items).toEqual({ "text/plain": "Rechteck" });
  });

  it("refuses the internal paste once the system clipboard holds something else, unless the write had failed", async () => {
    const writer = new RecordingWriter();
    const engine = engineWith("canvas-a", [rect("a", 0)], writer);
    engine.selectExactly(["a"]);
    await engine.clipboard.copy();
    writer.items = { "text/plain": "copied in another application" };
    expect(engine.clipboard.canPasteFromInternalClipboard(writer.pasteData())).toBe(false);
    expect(engine.clipboard.paste(writer.pasteData())).toBe(false);
    expect(ids(engine)).toEqual(["a"]);

    const failing = new RecordingWriter(false);
    const other = engineWith("canvas-a", [rect("a", 0)], failing);
    other.selectExactly(["a"]);
    await other.clipboard.copy();
    expect(currentLayerClipboard()?.systemWriteSucceeded).toBe(false);
    expect(other.clipboard.paste(writer.pasteData())).toBe(true);
    expect(ids(other)).toHaveLength(2);
  });

  it("cut removes the copied set and clears the selection; delete takes clipped layers along", async () => {
    const writer = new RecordingWriter();
    const engine = engineWith("canvas-a", [rect("a", 0), rect("b", 20, { clipTo: "a" }), rect("c", 40)], writer);
    engine.selectExactly(["a"]);
    expect(await engine.clipboard.cut()).toBe(true);
    expect(ids(engine)).toEqual(["c"]);
    expect(engine.getSelectedIds()).toEqual([]);
    expect(engine.clipboard.paste(writer.pasteData())).toBe(true);
    expect(ids(engine)).toHaveLength(3);
    engine.selectExactly(["c"]);
    expect(engine.clipboard.deleteSelected()).toBe(true);
    expect(ids(engine)).not.toContain("c");
    expect(engine.getHistoryEntries().at(-1)?.name).toBe("editor.history.entry.delete");
  });

  it("duplicate, move the copy by 10, duplicate again: the third copy lands 10 further; once more repeats the step", () => {
    const engine = engineWith("canvas-a", [rect("a", 0)], new RecordingWriter());
    engine.selectExactly(["a"]);
    engine.clipboard.duplicateSelected();
    const first = engine.getSelectedIds()[0]!;
    engine.updateNode(first, { x: 10 });
    engine.clipboard.duplicateSelected();
    const second = engine.getSelected()!;
    expect(second.x).toBe(20);
    engine.clipboard.duplicateSelected();
    expect(engine.getSelected()!.x).toBe(30);
    expect(engine.getHistoryEntries().filter((e) => e.name === "editor.history.entry.clipboard")).toHaveLength(3);
  });

  it.each([
    ["a plain selection", [rect("a", 0), rect("b", 20)], (e: EditorEngine) => e.selectExactly(["a", "b"]), ["a", "b"]],
    ["a group unit", [{ ...rect("g", 0), kind: "group", width: 40 } as CanvasNode, rect("a", 0, { parentId: "g" }), rect("b", 20, { parentId: "g" })], (e: EditorEngine) => e.selectGroup("g"), ["a", "b"]],
  ])("undoing a duplicate of %s brings the selection before it back; redo selects the copies again", async (_name, nodes, select, before) => {
    const engine = engineWith("canvas-a", nodes, new RecordingWriter());
    select(engine);
    expect(engine.clipboard.duplicateSelected()).toBe(true);
    const copies = [...engine.getSelectedIds()];
    expect(copies.some((id) => before.includes(id))).toBe(false);
    await engine.undo();
    expect(engine.getSelectedIds()).toEqual(before);
    await engine.redo();
    expect(engine.getSelectedIds()).toEqual(copies);
    await engine.undo();
    expect(engine.getSelectedIds()).toEqual(before);
  });

  it("pastes style onto the selection as one entry, and selects nodes of the same fill", () => {
    const engine = engineWith("canvas-a", [rect("a", 0, { fill: "#FF0000" }), rect("b", 20, { fill: "#00ff00" }), rect("c", 40, { fill: "#ff0000" })], new RecordingWriter());
    engine.selectExactly(["a"]);
    expect(engine.clipboard.copyStyle()).toBe(true);
    engine.selectExactly(["b"]);
    expect(engine.clipboard.pasteStyle()).toBe(true);
    expect(engine.getDocument().nodes[1]!.fill).toBe("#FF0000");
    expect(engine.getHistoryEntries().at(-1)?.name).toBe("editor.history.entry.pasteStyle");
    expect(engine.clipboard.pasteStyle()).toBe(false);
    engine.selectExactly(["c"]);
    engine.clipboard.selectSame("fill");
    expect([...engine.getSelectedIds()].sort()).toEqual(["a", "b", "c"]);
  });
});

describe("the selection's pictures on the system clipboard", () => {
  const SVG = '<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg"/>';

  class BlobWriter implements SystemClipboardWriter {
    items: Record<string, string | Blob> = {};
    async write(items: Readonly<Record<string, string | Blob>>): Promise<boolean> {
      this.items = { ...items };
      return true;
    }
  }

  it.each([
    ["SVG and PNG", { svg: SVG, png: new Blob([new Uint8Array([0x89, 0x50])], { type: "image/png" }) }, ["text/plain", "text/html", "image/svg+xml", "image/png"]],
    ["SVG alone when the selection cannot be drawn", { svg: SVG, png: null }, ["text/plain", "text/html", "image/svg+xml"]],
  ])("a copy writes %s beside the layers", async (_label, pictures, types) => {
    const writer = new BlobWriter();
    const asked: string[][] = [];
    const engine = new EditorEngine({
      clipboard: { writer, selectionPictures: async (_doc, ids) => (asked.push([...ids]), pictures) },
      scheduleFrame: () => () => {},
    });
    engine.open(serialiseDocument({ ...dozazeDocument(1000, 1000), nodes: [rect("a", 0), rect("b", 20)] }));
    engine.selectExactly(["b"]);
    expect(await engine.clipboard.copy()).toBe(true);
    expect(asked).toEqual([["b"]]);
    expect(Object.keys(writer.items).sort()).toEqual([...types].sort());
    expect(writer.items["text/plain"]).toBe(SVG);
    expect(writer.items["text/html"]).toContain(SVG);
    // Pasting back inside the application still finds its own layers.
    const data: SystemClipboardData = { types: ["text/plain"], getData: () => SVG, hasImage: false };
    expect(engine.clipboard.paste(data)).toBe(true);
  });

  it("a failing picture maker leaves the layers' names as the text", async () => {
    const writer = new BlobWriter();
    const engine = new EditorEngine({
      clipboard: { writer, selectionPictures: async () => Promise.reject(new Error("no canvas")) },
      scheduleFrame: () => () => {},
    });
    engine.open(serialiseDocument({ ...dozazeDocument(1000, 1000), nodes: [rect("a", 0)] }));
    engine.selectExactly(["a"]);
    expect(await engine.clipboard.copy()).toBe(true);
    expect(Object.keys(writer.items)).toEqual(["text/plain"]);
  });

  it("copySelectedSvg writes the SVG types only, and nothing without a selection", async () => {
    const writer = new BlobWriter();
    const engine = new EditorEngine({ clipboard: { writer, selectionPictures: async () => ({ svg: SVG, png: null }) }, scheduleFrame: () => () => {} });
    engine.open(serialiseDocument({ ...dozazeDocument(1000, 1000), nodes: [rect("a", 0)] }));
    expect(await engine.clipboard.copySelectedSvg()).toBe(false);
    expect(await engine.clipboard.getSelectedSvg()).toBeNull();
    engine.selectExactly(["a"]);
    expect(await engine.clipboard.getSelectedSvg()).toBe(SVG);
    expect(await engine.clipboard.copySelectedSvg()).toBe(true);
    expect(Object.keys(writer.items).sort()).toEqual(["image/svg+xml", "text/html", "text/plain"]);
  });
});
