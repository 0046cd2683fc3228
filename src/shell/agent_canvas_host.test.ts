import { afterEach, describe, expect, it, vi } from "vitest";
import { setCanvasToolHost } from "../agent/canvas_tools/canvas_editor";
import { executeCanvasTool } from "../agent/canvas_tools/canvas_tool_registry";
import { serialiseDocument } from "../canvas/document_io";
import { EditorEngine } from "../canvas/editor/editor_engine";
import { docOf, rect } from "../canvas/editor/selection/selection_fixture";
import { createDesignStore, type DesignStore } from "../canvas/editor/store/design_store";
import { PageViewport } from "../canvas/editor/viewport/page_viewport";
import { agentCanvasHost, screenBoxOf, type ScreenBox } from "./agent_canvas_host";
import { presenceText, type AgentPresenceView } from "./agent_presence";
import type { EditorViewportHandle } from "./editor_handle";

// The shell's loan to the canvas tools, with the real design store, real
// editor engines and a real page viewport over an 800 × 600 stage.

afterEach(() => setCanvasToolHost({}));

const STAGE = { left: 0, top: 0, width: 800, height: 600 };

function viewportHandle(): { viewport: PageViewport; handle: EditorViewportHandle } {
  const viewport = new PageViewport({ getStage: () => STAGE, getDocumentBounds: () => null, requestRender: () => {}, notify: () => {}, setTimer: () => () => {} });
  const handle: EditorViewportHandle = {
    zoomToFit: () => void viewport.zoomToFit(),
    zoomToHundred: () => void viewport.zoomToHundred(),
    zoomToRects: (rects) => void viewport.zoomToSelection(rects),
    toScreenPoint: (x, y) => viewport.toScreenPoint(x, y),
  };
  return { viewport, handle };
}

/**
 * A store whose focused page gets a real editor engine as soon as it is
 * focused, as the page stage does when it mounts.
 */
/** A presence that records what it was asked to draw. */
function recordingPresence(outlines: ScreenBox[] = [], shown: unknown[][] = []): AgentPresenceView {
  return { outline: (box) => void outlines.push(box), show: (...args) => void shown.push(args), hide: () => void shown.push(["hide"]) };
}

function workspace(): { store: DesignStore; engines: Map<string, EditorEngine>; outlines: ScreenBox[]; shown: unknown[][]; view: ReturnType<typeof viewportHandle> } {
  const engines = new Map<string, EditorEngine>();
  const store = createDesignStore({ engineFor: (id) => engines.get(id) ?? null });
  store.subscribe((state) => {
    const page = state.nodes.find((p) => p.id === state.editingNodeId);
    if (!page || engines.has(page.id)) return;
    const engine = new EditorEngine({ scheduleFrame: () => () => {} });
    engine.open(serialiseDocument(page.data.editorDoc));
    engines.set(page.id, engine);
  });
  const outlines: ScreenBox[] = [];
  const shown: unknown[][] = [];
  const view = viewportHandle();
  setCanvasToolHost(agentCanvasHost({ store, engineFor: (id) => engines.get(id) ?? null, viewport: () => view.handle, presence: recordingPresence(outlines, shown) }));
  return { store, engines, outlines, shown, view };
}

describe("the agent canvas host", () => {
  it("opens a \"Design 1\" project for a tool called with nothing open, and the tool edits its page", async () => {
    const { store, engines } = workspace();
    expect(store.getState().activeDocumentId).toBeNull();
    const made = (await executeCanvasTool("dozaze_shape", { kind: "rect", x: 10, y: 20, width: 30, height: 40 })) as { layerId: string };
    const state = store.getState();
    expect(state.openDocuments).toHaveLength(1);
    expect(state.nodes.map((page) => page.data.label)).toEqual(["Design 1"]);
    const engine = engines.get(state.editingNodeId)!;
    expect(engine.getDocument().nodes.find((n) => n.id === made.layerId)).toMatchObject({ kind: "rect", x: 10, y: 20 });
  });

  it("brings an open document forward instead of making another", () => {
    const { store } = workspace();
    store.getState().newQelProject({ label: "Mine" });
    const host = agentCanvasHost({ store, engineFor: () => null, viewport: () => null, presence: recordingPresence() });
    host.openDesignForAgent!();
    expect(store.getState().openDocuments).toHaveLength(1);
    expect(store.getState().nodes.map((page) => page.data.label)).toEqual(["Mine"]);
  });

  it("lends the focused page's editor, and none while no page is focused", () => {
    const engines = new Map<string, EditorEngine>();
    const store = createDesignStore();
    const host = agentCanvasHost({ store, engineFor: (id) => engines.get(id) ?? null, viewport: () => null, presence: recordingPresence() });
    expect(host.attachedEditor!()).toBeNull();
    store.getState().newQelProject();
    const engine = new EditorEngine({ scheduleFrame: () => () => {} });
    engines.set(store.getState().editingNodeId, engine);
    expect(host.attachedEditor!()).toBe(engine);
  });

  it("zooms the view until a new frame fills the stage", async () => {
    const { view } = workspace();
    const made = (await executeCanvasTool("dozaze_frame", { x: 2000, y: 1500, width: 400, height: 300, parentId: null })) as { layerId: string };
    expect(made.layerId).toBeTruthy();
    const box = screenBoxOf(view.handle, { x: 2000, y: 1500, width: 400, height: 300 });
    expect(box.left).toBeGreaterThanOrEqual(0);
    expect(box.top).toBeGreaterThanOrEqual(0);
    expect(box.left + box.width).toBeLessThanOrEqual(STAGE.width);
    expect(box.top + box.height).toBeLessThanOrEqual(STAGE.height);
    expect(Math.max(box.width / STAGE.width, box.height / STAGE.height)).toBeGreaterThan(0.5);
  });

  it("outlines the layer a tool touched where the view shows it", async () => {
    const { store, engines, outlines, view } = workspace();
    store.getState().newQelProject();
    const engine = engines.get(store.getState().editingNodeId)!;
    engine.open(serialiseDocument(docOf([rect("badge", { x: 100, y: 50, width: 30, height: 40 })])));
    view.viewport.setViewport({ panX: 10, panY: 20, zoom: 2 });
    await executeCanvasTool("rename_layer", { layerId: "badge", name: "Chip" });
    expect(outlines).toEqual([{ left: 210, top: 120, width: 60, height: 80 }]);
  });

  it("does nothing for a layer the focused page does not hold", () => {
    const { store, engines } = workspace();
    store.getState().newQelProject();
    expect(engines.get(store.getState().editingNodeId)).toBeDefined();
    const outlines: ScreenBox[] = [];
    const zoomToRects = vi.fn();
    const host = agentCanvasHost({ store, engineFor: (id) => engines.get(id) ?? null, viewport: () => ({ ...viewportHandle().handle, zoomToRects }), presence: recordingPresence(outlines) });
    host.highlightLayer!("ghost");
    host.zoomToLayer!("ghost");
    expect([outlines, zoomToRects.mock.calls]).toEqual([[], []]);
  });

  it.each([
    ["a non-numeric width", { width: "wide" }, { ok: false, error: "invalid_size" }],
    ["a zero height", { height: 0 }, { ok: false, error: "invalid_size" }],
  ])("new_document refuses %s as a result, opening nothing", async (_name, args, result) => {
    const { store } = workspace();
    expect(await executeCanvasTool("new_document", args)).toEqual(result);
    expect(store.getState().openDocuments).toHaveLength(0);
  });

  it("new_document opens a page of the asked size in a new tab without waiting for an editor, and refuses to leave work behind unless forced", async () => {
    const { store, engines } = workspace();
    expect(await executeCanvasTool("new_document", { width: 800, height: 600, name: "Poster" })).toEqual({ ok: true, width: 800, height: 600, name: "Poster" });
    const state = store.getState();
    expect([state.openDocuments.length, state.fileName, state.nodes[0]!.data.editorDoc.width, state.nodes[0]!.data.editorDoc.height]).toEqual([1, "Poster.qel", 800, 600]);
    // A fresh page is not work: a second new document needs no force.
    expect(await executeCanvasTool("new_document", {})).toMatchObject({ ok: true, width: 1440, height: 900, name: "Untitled" });
    store.getState().setEditorPageDocumentReader((id) => engines.get(id)?.getDocument() ?? null);
    await executeCanvasTool("dozaze_shape", { kind: "rect", x: 0, y: 0, width: 10, height: 10 });
    expect(await executeCanvasTool("new_document", {})).toEqual({ ok: false, error: "unsaved_changes" });
    expect(store.getState().openDocuments).toHaveLength(2);
    expect(await executeCanvasTool("new_document", { force: true })).toMatchObject({ ok: true });
    expect(store.getState().openDocuments).toHaveLength(3);
  });
  it("moves the agent's cursor onto the layer a tool works on, or to the call's spot with a dashed box, with the tool's status", async () => {
    const { store, engines, shown, view } = workspace();
    store.getState().newQelProject();
    const engine = engines.get(store.getState().editingNodeId)!;
    engine.open(serialiseDocument(docOf([rect("badge", { x: 100, y: 50, width: 30, height: 200 })])));
    view.viewport.setViewport({ panX: 10, panY: 20, zoom: 2 });
    await executeCanvasTool("mutate_layer_style", { layerId: "badge", patch: { fill: "#ff0000" } });
    await executeCanvasTool("dozaze_shape", { kind: "text", x: 5, y: 6, width: 50, height: 10, text: "Hi" });
    await executeCanvasTool("dozaze_frame", { x: 0, y: 0, width: 100, height: 100, parentId: null });
    expect(shown.slice(0, 2)).toEqual([
      // The layer's screen box is (210, 120) 60 × 400: the cursor sits min(w/2, 40), min(h/2, 24) inside it.
      [{ x: 240, y: 144 }, "Styling layer", null, undefined, undefined],
      [{ x: 20, y: 32 }, "Writing text", { left: 20, top: 32, width: 100, height: 20 }, undefined, undefined],
    ]);
    expect(shown[2]![1]).toBe("Creating frame");
  });

  it.each([
    [{ statusKey: "agent.canvas.placingImage" }, "en-GB", "Placing image"],
    [{ statusKey: "agent.canvas.placingImage" }, "zh-CN", "正在放置图片"],
    [{ statusKey: "agent.canvas.drawingShape", label: "绘制图形..." }, "en", "绘制图形..."],
    [{ statusKey: "agent.canvas.somethingNew" }, "en", "agent.canvas.somethingNew"],
  ])("the bubble of %j in %s reads %s", (presence, lang, text) => {
    expect(presenceText(presence, lang)).toBe(text);
  });
  it("keeps an MCP call's label on the cursor for its time while the tool shows its own status, then the status again", async () => {
    const shown: unknown[][] = [];
    let clock = 1000;
    const host = agentCanvasHost({ store: createDesignStore(), engineFor: () => null, viewport: () => null, presence: recordingPresence([], shown), now: () => clock });
    host.showAgentPresence!({ label: "绘制图形...", box: { x: 1, y: 2 }, durationMs: 4000 });
    host.showAgentPresence!({ statusKey: "agent.canvas.drawingShape" });
    clock += 4000;
    host.showAgentPresence!({ statusKey: "agent.canvas.drawingShape" });
    expect(shown.map((call) => call[1])).toEqual(["绘制图形...", "绘制图形...", "Drawing shape"]);
  });
});
