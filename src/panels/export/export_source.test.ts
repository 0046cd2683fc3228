import { afterEach, describe, expect, it } from "vitest";
import { serialiseDocument } from "../../canvas/document_io";
import { EditorEngine } from "../../canvas/editor/editor_engine";
import { registerEditorEngine } from "../../canvas/editor/engine_registry";
import { designStore } from "../../canvas/editor/store/design_store";
import { dozazeDocument, dozazeRectNode } from "../../canvas/nodes";
import { exportDocument } from "../../render/export/export_document";
import { isExportError } from "../../render/export/export_errors";
import { currentExportSource, documentWithHeldPixels } from "./export_source";

// The export source reads the focused page's editor right before each render,
// with the pixels its paint and mask work still holds written into the page.

const PAGE_ID = "export-source-page";
const cleanup: (() => void)[] = [];

afterEach(() => {
  for (const undo of cleanup.splice(0)) undo();
});

function focusedEditor(): EditorEngine {
  const engine = new EditorEngine({ pageId: PAGE_ID, scheduleFrame: (cb) => { queueMicrotask(cb); return () => {}; } });
  const doc = dozazeDocument(200, 100, "#ffffff", { canvasId: PAGE_ID });
  engine.open(serialiseDocument({ ...doc, nodes: [{ ...dozazeRectNode(10, 10, 50, 50), id: "shape", fill: "#0000ff" }] }));
  const previous = designStore.getState().editingNodeId;
  designStore.setState({ editingNodeId: PAGE_ID });
  const unregister = registerEditorEngine(PAGE_ID, engine);
  cleanup.push(unregister, () => designStore.setState({ editingNodeId: previous }));
  return engine;
}

/** Paint held outside the document until flushed; `fails` makes its write fail as a full store would. */
function holdPaint(engine: EditorEngine, fill: string, fails = false): void {
  let held = true;
  engine.registerPixelWork({
    hasUncommittedPixels: () => held,
    isDirty: () => held,
    flush: async () => {
      if (fails) throw new Error("store refused");
      if (held) engine.updateNode("shape", { fill }, { name: "paint" });
      held = false;
    },
  });
}

describe("export source", () => {
  it("an SVG exported after opening the dialog carries the paint still held when it opened", async () => {
    const engine = focusedEditor();
    const source = currentExportSource()!;
    holdPaint(engine, "#ff0000");
    expect(source.doc.nodes[0]!.fill).toBe("#0000ff");
    const doc = await source.latestDocument();
    const { files } = await exportDocument(doc, { format: "svg", scale: 1, range: "frame", transparent: false, name: "poster" });
    const svg = new TextDecoder().decode(files[0]!.bytes);
    expect(svg).toContain("#ff0000");
    expect(svg).not.toContain("#0000ff");
    expect(engine.hasUncommittedPixels()).toBe(false);
  });

  it.each([
    ["a failing store", true],
    ["pixels left held after the flush", false],
  ])("%s fails the export with EXPORT_RENDERER_UNAVAILABLE", async (_name, fails) => {
    const engine = focusedEditor();
    if (fails) holdPaint(engine, "#ff0000", true);
    else engine.registerPixelWork({ hasUncommittedPixels: () => true, isDirty: () => true, flush: () => {} });
    const caught = await currentExportSource()!.latestDocument().catch((error: unknown) => error);
    expect(isExportError(caught) && caught.code).toBe("EXPORT_RENDERER_UNAVAILABLE");
  });

  it("the clipboard's pictures flush only the focused editor's own document", async () => {
    const engine = focusedEditor();
    holdPaint(engine, "#00ff00");
    const other = dozazeDocument(10, 10, "#ffffff", { canvasId: "elsewhere" });
    expect(await documentWithHeldPixels(other)).toBe(other);
    expect(engine.hasUncommittedPixels()).toBe(true);
    const flushed = await documentWithHeldPixels(engine.getDocument());
    expect(flushed.nodes[0]!.fill).toBe("#00ff00");
  });
});
