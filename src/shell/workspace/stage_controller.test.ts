import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { dozazeDocument, dozazeEllipseNode, dozazeGroupNode, dozazePathNode, dozazeRectNode, type CanvasNode } from "../../canvas/nodes";
import { EditorSessionCache } from "../../canvas/editor/store/editor_session_cache";
import { getSetting, setSetting } from "../settings/settings_store";
import { GRID_SIZE_SETTING, SNAP_TO_GRID_SETTING } from "../settings/shared_defaults";
import { bindingFor } from "../../canvas/editor/keymap/keymap_table";
import { deleteFromKeyboard, runCommand } from "./workspace_input";
import { StageController } from "./stage_controller";

// Groups are told apart by the model's frame predicate: a frame is hit by its
// own box, a plain group only through its children.

const stages: StageController[] = [];
beforeEach(() => {
  // No canvas is attached, so nothing is painted; frames are only asked for.
  vi.stubGlobal("requestAnimationFrame", () => 1);
  vi.stubGlobal("cancelAnimationFrame", () => {});
});
afterEach(() => {
  for (const stage of stages.splice(0)) stage.dispose();
  vi.unstubAllGlobals();
});

function stageWith(nodes: CanvasNode[]): StageController {
  const doc = { ...dozazeDocument(1000, 1000, "#ffffff", { canvasId: "page" }), nodes };
  const stage = new StageController({
    documentId: "doc",
    pageId: "page",
    editorPageSession: 1,
    doc,
    sessions: new EditorSessionCache(),
    isDocumentOpen: () => true,
    // Zoom 1 with no pan and no canvas: client points are document points.
    rememberedCamera: { panX: 0, panY: 0, zoom: 1 },
    boardColor: () => "#000000",
    onEngineChange: () => {},
  });
  stages.push(stage);
  return stage;
}

const group = (id: string, x: number, fields: Record<string, unknown>): CanvasNode => ({ ...dozazeGroupNode(x, 0, 200, 200), id, ...fields });
const child = (id: string, parentId: string, x: number): CanvasNode => ({ ...dozazeRectNode(x, 150, 40, 40), id, parentId });

describe("stage hit testing", () => {
  it.each([
    ["a frame known only by its container type", { containerType: "frame" }, "g"],
    ["a frame flagged frame", { frame: true }, "g"],
    ["a frame flagged isFrame", { isFrame: true }, "g"],
    ["a plain group (hit through its children only)", {}, null],
  ])("an empty spot inside %s", (_name, fields, hit) => {
    const stage = stageWith([group("g", 0, fields), child("c", "g", 150)]);
    expect(stage.hitTest(50, 50)?.id ?? null).toBe(hit);
    expect(stage.hitTest(160, 160)?.id).toBe("c");
  });
});

describe("the page editor's grid and the settings", () => {
  afterEach(() => {
    setSetting(SNAP_TO_GRID_SETTING, null);
    setSetting(GRID_SIZE_SETTING, null);
  });

  it("opens with snap to grid and the size the settings hold, and only the stage keeps changes for the next page", () => {
    setSetting(SNAP_TO_GRID_SETTING, true);
    setSetting(GRID_SIZE_SETTING, 16);
    const stage = stageWith([]);
    expect(stage.engine.getGrid()).toMatchObject({ enabled: true, size: 16, visible: false });

    // The page's editor changes its own grid and leaves the user's settings alone.
    stage.engine.setGrid({ size: 24, enabled: false });
    expect([getSetting(SNAP_TO_GRID_SETTING), getSetting(GRID_SIZE_SETTING)]).toEqual([true, 16]);

    stage.toggleGrid();
    expect(stage.engine.getGrid()).toMatchObject({ enabled: false, size: 24, visible: true });
    expect([getSetting(SNAP_TO_GRID_SETTING), getSetting(GRID_SIZE_SETTING)]).toEqual([false, 24]);
    expect(stageWith([]).engine.getGrid()).toMatchObject({ enabled: false, size: 24 });
  });
});

/** A pointer event as the stage reads it. */
const pointer = (clientX: number, clientY: number, fields: Partial<PointerEvent> = {}) =>
  ({ button: 0, pointerId: 1, clientX, clientY, shiftKey: false, altKey: false, ctrlKey: false, metaKey: false, ...fields }) as PointerEvent;

/** Presses at the first point, moves through the others and ends with `end` (a release, a cancel, a lost capture). */
function gesture(stage: StageController, points: Array<[number, number]>, fields: Partial<PointerEvent> = {}, end: "up" | "cancel" = "up") {
  const [first, ...rest] = points;
  stage.onPointerDown(pointer(first![0], first![1], fields));
  for (const [x, y] of rest) stage.onPointerMove(pointer(x, y, fields));
  const last = points.at(-1)!;
  if (end === "up") stage.onPointerUp(pointer(last[0], last[1], fields));
  else stage.onPointerUp(pointer(last[0], last[1], { ...fields, type: "pointercancel" } as Partial<PointerEvent>));
}

const rectAt = (id: string, x: number, y = 0, size = 100): CanvasNode => ({ ...dozazeRectNode(x, y, size, size), id });
const entries = (stage: StageController) => stage.engine.getHistoryEntries().length;
const xOf = (stage: StageController, id: string) => stage.engine.getDocument().nodes.find((n) => n.id === id)!.x;

describe("the stage's hit test follows the drawn shape", () => {
  it.each([
    ["an ellipse's empty box corner", { ...dozazeEllipseNode(100, 100, 200, 200), id: "n" }, [110, 110], null],
    ["an ellipse's centre", { ...dozazeEllipseNode(100, 100, 200, 200), id: "n" }, [200, 200], "n"],
    ["a box turned 45°, corner of its bounds", { ...rectAt("n", 100, 100, 200), rotation: 45 }, [70, 70], null],
    ["a box turned 45°, its left tip", { ...rectAt("n", 100, 100, 200), rotation: 45 }, [65, 200], "n"],
    ["a sheared box, the corner its slant leaves empty", { ...rectAt("n", 100, 100, 200), shear: 40 }, [295, 105], null],
    ["a thin line, 3 px beside it", { ...dozazePathNode([[100, 300], [400, 300]], "#fff", 1, 1, { line: true }), id: "n" }, [250, 303], "n"],
    ["a thin line, 8 px beside it", { ...dozazePathNode([[100, 300], [400, 300]], "#fff", 1, 1, { line: true }), id: "n" }, [250, 308], null],
  ])("%s", (_name, node, [x, y], hit) => {
    expect(stageWith([node as CanvasNode]).hitTest(x!, y!)?.id ?? null).toBe(hit);
  });

  it("a click in an ellipse's empty corner takes the node below it", () => {
    const stage = stageWith([rectAt("below", 100, 100, 50), { ...dozazeEllipseNode(100, 100, 200, 200), id: "above" }]);
    expect(stage.hitTest(110, 110)?.id).toBe("below");
    expect(stage.hitTest(200, 200)?.id).toBe("above");
  });
});

describe("select tool gestures on the stage", () => {
  it.each([
    [3, false],
    [4, true],
  ])("a drag of %i px moves the node: %s", (distance, moves) => {
    const stage = stageWith([rectAt("a", 0)]);
    // Snapping would pull a short move back to the page edge.
    stage.engine.setSnappingEnabled(false);
    const before = entries(stage);
    gesture(stage, [[50, 50], [50 + distance, 50]]);
    expect(xOf(stage, "a") !== 0).toBe(moves);
    expect(entries(stage) - before).toBe(moves ? 1 : 0);
  });

  it("a click without movement on one node of a multi-selection narrows it to that node; a drag moves them all", () => {
    const stage = stageWith([rectAt("a", 0), rectAt("b", 200)]);
    stage.engine.selectExactly(["a", "b"]);
    gesture(stage, [[50, 50], [60, 50]]);
    expect([xOf(stage, "a"), xOf(stage, "b"), stage.engine.getSelectedIds()]).toEqual([10, 210, ["a", "b"]]);
    gesture(stage, [[60, 50]]);
    expect(stage.engine.getSelectedIds()).toEqual(["a"]);
  });

  it("a shift-click adds to the selection and keeps it", () => {
    const stage = stageWith([rectAt("a", 0), rectAt("b", 200)]);
    gesture(stage, [[50, 50]]);
    gesture(stage, [[250, 50]], { shiftKey: true });
    expect(stage.engine.getSelectedIds()).toEqual(["a", "b"]);
  });

  it("Shift on a selected node takes it out on a click, but a Shift-drag keeps it and moves on one axis", () => {
    const stage = stageWith([rectAt("a", 0), rectAt("b", 200)]);
    stage.engine.setSnappingEnabled(false);
    stage.engine.selectExactly(["a", "b"]);
    gesture(stage, [[50, 50], [80, 60]], { shiftKey: true });
    expect([stage.engine.getSelectedIds(), xOf(stage, "a"), stage.engine.getDocument().nodes[0]!.y]).toEqual([["a", "b"], 30, 0]);
    gesture(stage, [[80, 50]], { shiftKey: true });
    expect(stage.engine.getSelectedIds()).toEqual(["b"]);
  });

  it.each(["up", "cancel"] as const)("a moved drag ending by %s lands as one entry, never a preview", (end) => {
    const stage = stageWith([rectAt("a", 0)]);
    const before = entries(stage);
    gesture(stage, [[50, 50], [90, 50]], {}, end);
    expect(xOf(stage, "a")).toBe(40);
    expect(entries(stage)).toBe(before + 1);
    // A second end of the same pointer (a capture lost after the release) changes nothing.
    stage.onPointerUp(pointer(90, 50));
    expect(entries(stage)).toBe(before + 1);
  });

  it("Escape during a drag puts the node back with no entry", () => {
    const stage = stageWith([rectAt("a", 0)]);
    const before = entries(stage);
    stage.onPointerDown(pointer(50, 50));
    stage.onPointerMove(pointer(90, 50));
    expect(stage.cancelDrag()).toBe(true);
    stage.onPointerUp(pointer(90, 50));
    expect([xOf(stage, "a"), entries(stage)]).toEqual([0, before]);
  });

  it("a drag on the empty board selects what the marquee touches, adding to the selection with Shift", () => {
    const stage = stageWith([rectAt("a", 0), rectAt("b", 200), rectAt("c", 400)]);
    const before = entries(stage);
    gesture(stage, [[150, 150], [170, 150], [250, 90]]);
    expect(stage.marqueeRect).toBeNull();
    expect(stage.engine.getSelectedIds()).toEqual(["b"]);
    gesture(stage, [[350, 150], [450, 90]], { shiftKey: true });
    expect(stage.engine.getSelectedIds()).toEqual(["b", "c"]);
    gesture(stage, [[150, 150], [180, 140]]);
    expect(stage.engine.getSelectedIds()).toEqual([]);
    // Nothing moved, so nothing was recorded.
    expect(entries(stage)).toBe(before);
    expect(stage.engine.getDocument().nodes.map((n) => n.x)).toEqual([0, 200, 400]);
  });

  it("Escape during a marquee puts the selection before it back", () => {
    const stage = stageWith([rectAt("a", 0), rectAt("b", 200)]);
    stage.engine.selectExactly(["a"]);
    stage.onPointerDown(pointer(150, 150, { shiftKey: true }));
    stage.onPointerMove(pointer(250, 90, { shiftKey: true }));
    expect(stage.engine.getSelectedIds()).toEqual(["a", "b"]);
    stage.cancelDrag();
    expect(stage.engine.getSelectedIds()).toEqual(["a"]);
  });
});

describe("Delete from the keyboard", () => {
  it("after a click on the empty board deletes nothing; the page goes only when the page itself is selected", () => {
    const stage = stageWith([rectAt("a", 0)]);
    const deletedPages: string[] = [];
    const deletePage = () => deletedPages.push("page") > 0;
    gesture(stage, [[50, 50]]);
    gesture(stage, [[500, 500]]);
    expect(deleteFromKeyboard(stage.engine, deletePage)).toBe(false);
    expect([deletedPages, stage.engine.getDocument().nodes.length]).toEqual([[], 1]);

    gesture(stage, [[50, 50]]);
    expect(deleteFromKeyboard(stage.engine, deletePage)).toBe(true);
    expect([deletedPages, stage.engine.getDocument().nodes.length]).toEqual([[], 0]);

    stage.engine.selectBackground();
    expect(deleteFromKeyboard(stage.engine, deletePage)).toBe(true);
    expect(deletedPages).toEqual(["page"]);
  });
});

describe("drawing tools on the stage", () => {
  const lastNode = (stage: StageController) => stage.engine.getDocument().nodes.at(-1)!;

  it.each([
    ["rect", [[100, 100], [130, 120], [160, 180]], {}, { kind: "rect", x: 100, y: 100, width: 60, height: 80 }],
    ["ellipse", [[100, 100], [160, 130]], { shiftKey: true }, { kind: "ellipse", x: 100, y: 100, width: 60, height: 60 }],
    ["frame", [[100, 100], [300, 250]], {}, { kind: "group", containerType: "frame", width: 200, height: 150 }],
  ] as const)("%s: the drag sizes the node; one draw entry selects it and the tool returns to select", (tool, points, fields, expected) => {
    const stage = stageWith([rectAt("a", 600, 600)]);
    stage.engine.setSnappingEnabled(false);
    stage.engine.selectExactly(["a"]);
    const before = stage.engine.getHistoryEntries().length;
    stage.engine.setTool(tool);
    gesture(stage, points as unknown as Array<[number, number]>, fields);
    const node = lastNode(stage);
    expect(node).toMatchObject(expected);
    expect(stage.engine.getSelectedIds()).toEqual([node.id]);
    expect(stage.engine.getHistoryEntries().map((e) => e.name).slice(before)).toEqual(["editor.history.entry.shape"]);
    expect(stage.engine.getTool()).toBe("select");
  });

  it("Alt pressed during the drag draws from the centre; Alt at the press picks a colour and draws nothing", () => {
    const stage = stageWith([]);
    stage.engine.setTool("rect");
    stage.onPointerDown(pointer(100, 100));
    stage.onPointerMove(pointer(120, 110));
    stage.onPointerMove(pointer(130, 120, { altKey: true }));
    stage.onPointerUp(pointer(130, 120, { altKey: true }));
    expect(lastNode(stage)).toMatchObject({ kind: "rect", x: 70, y: 80, width: 60, height: 40 });
    const before = entries(stage);
    stage.engine.setTool("rect");
    gesture(stage, [[300, 300], [360, 380]], { altKey: true });
    expect([stage.engine.getDocument().nodes.length, entries(stage), stage.engine.getTool()]).toEqual([1, before, "rect"]);
  });

  it("a line follows the drag, in 45° steps with Shift", () => {
    const stage = stageWith([]);
    stage.engine.setTool("line");
    gesture(stage, [[100, 100], [300, 110]], { shiftKey: true });
    const line = lastNode(stage);
    expect([line.kind, line.line, line.height]).toEqual(["path", true, 1]);
    expect(line.width).toBeCloseTo(Math.hypot(200, 10) + 1, 6);
  });

  it.each([
    ["rect", [[100, 100], [103, 200]]],
    ["ellipse", [[100, 100], [300, 103.5]]],
    ["frame", [[100, 100]]],
    ["line", [[100, 100], [102, 102]]],
  ] as const)("a %s below the minimum size is discarded: document, selection and history as before", (tool, points) => {
    const stage = stageWith([rectAt("a", 600, 600)]);
    stage.engine.selectExactly(["a"]);
    const doc = stage.engine.getDocument();
    const entriesBefore = stage.engine.getHistoryEntries();
    stage.engine.setTool(tool);
    gesture(stage, points as unknown as Array<[number, number]>);
    expect(stage.engine.getDocument()).toBe(doc);
    expect(stage.engine.getSelectedIds()).toEqual(["a"]);
    expect(stage.engine.getHistoryEntries()).toEqual(entriesBefore);
  });

  it("Escape while drawing puts the document and the selection back", () => {
    const stage = stageWith([rectAt("a", 600, 600)]);
    stage.engine.selectExactly(["a"]);
    const doc = stage.engine.getDocument();
    stage.engine.setTool("rect");
    stage.onPointerDown(pointer(100, 100));
    stage.onPointerMove(pointer(200, 200));
    expect(stage.engine.getDocument().nodes).toHaveLength(2);
    stage.cancelDrag();
    expect([stage.engine.getDocument(), stage.engine.getSelectedIds()]).toEqual([doc, ["a"]]);
  });

  it("undo after drawing brings back the selection before it; redo selects the drawn node", async () => {
    const stage = stageWith([rectAt("a", 600, 600)]);
    stage.engine.selectExactly(["a"]);
    stage.engine.setTool("rect");
    gesture(stage, [[100, 100], [200, 200]]);
    const drawn = lastNode(stage).id;
    await stage.engine.undo();
    expect(stage.engine.getSelectedIds()).toEqual(["a"]);
    await stage.engine.redo();
    expect(stage.engine.getSelectedIds()).toEqual([drawn]);
  });

  it.each([
    ["the hand tool", "hand", 0],
    ["the middle button with the select tool", "select", 1],
  ] as const)("a drag with %s pans the view and leaves the document alone", (_name, tool, button) => {
    const stage = stageWith([rectAt("a", 0)]);
    stage.engine.setTool(tool);
    const doc = stage.engine.getDocument();
    gesture(stage, [[50, 50], [80, 90]], { button });
    expect(stage.viewport.getViewport()).toMatchObject({ panX: 30, panY: 40 });
    expect(stage.engine.getDocument()).toBe(doc);
  });
});

describe("a gesture cut short", () => {
  it.each([
    ["a move", "select", [[50, 50], [90, 50]], 1],
    ["a drawing", "rect", [[300, 300], [400, 400]], 1],
  ] as const)("%s running when the stage closes is recorded as one entry", (_name, tool, points, added) => {
    const stage = stageWith([rectAt("a", 0)]);
    stage.engine.setSnappingEnabled(false);
    stage.engine.setTool(tool);
    const before = entries(stage);
    stage.onPointerDown(pointer(points[0][0], points[0][1]));
    stage.onPointerMove(pointer(points[1][0], points[1][1]));
    const engine = stage.engine;
    stage.dispose();
    stages.splice(stages.indexOf(stage), 1);
    expect(engine.getHistoryEntries().length - before).toBe(added);
  });
});

describe("moving with the select tool", () => {
  it("Shift keeps a move on the axis of its larger component", () => {
    const stage = stageWith([rectAt("a", 300, 300)]);
    stage.engine.setSnappingEnabled(false);
    gesture(stage, [[350, 350], [390, 360]], { shiftKey: false });
    stage.engine.select(null);
    gesture(stage, [[390, 360], [400, 400]], { shiftKey: true });
    const a = stage.engine.getDocument().nodes[0]!;
    expect([a.x, a.y]).toEqual([340, 350]);
  });

  it("a selected ellipse is dragged from its box's empty corner; unselected, the corner starts a marquee", () => {
    const stage = stageWith([{ ...dozazeEllipseNode(100, 100, 200, 200), id: "e" }]);
    stage.engine.setSnappingEnabled(false);
    gesture(stage, [[110, 110], [150, 150]]);
    expect([stage.engine.getDocument().nodes[0]!.x, stage.engine.getSelectedIds()]).toEqual([100, ["e"]]);
    gesture(stage, [[110, 110], [150, 110]]);
    expect(stage.engine.getDocument().nodes[0]!.x).toBe(140);
  });
});

describe("handles and copies with the select tool", () => {
  const nodeOf = (stage: StageController, id: string) => stage.engine.getDocument().nodes.find((n) => n.id === id)!;
  const boxOf = (stage: StageController, id: string) => {
    const n = nodeOf(stage, id);
    return [n.x, n.y, n.width, n.height].map((v) => Math.round(v * 1000) / 1000);
  };
  const selected = (node: CanvasNode, stage: StageController) => {
    stage.engine.setSnappingEnabled(false);
    stage.engine.selectExactly([node.id]);
    return stage;
  };

  it.each([
    ["se with Shift by (40, 0)", [300, 250], [340, 250], { shiftKey: true }, [200, 200, 140, 70]],
    ["se past the opposite corner stops at 4", [300, 250], [100, 100], {}, [200, 200, 4, 4]],
    ["w with Alt by (−10, 0) grows both sides", [200, 225], [190, 225], { altKey: true }, [190, 200, 120, 50]],
    ["the bottom edge away from its handle", [230, 252], [230, 282], {}, [200, 200, 100, 80]],
  ])("a resize: %s, one entry", (_name, from, to, keys, box) => {
    const stage = selected({ ...dozazeRectNode(200, 200, 100, 50), id: "a" } as CanvasNode, stageWith([{ ...dozazeRectNode(200, 200, 100, 50), id: "a" }]));
    const before = entries(stage);
    gesture(stage, [from as [number, number], to as [number, number]], keys);
    expect(boxOf(stage, "a")).toEqual(box);
    expect(entries(stage)).toBe(before + 1);
  });

  it("a multi-resize scales both nodes within their box", () => {
    const stage = stageWith([rectAt("a", 0, 0, 100), rectAt("b", 200, 0, 100)]);
    stage.engine.setSnappingEnabled(false);
    stage.engine.selectExactly(["a", "b"]);
    gesture(stage, [[300, 100], [600, 100]]);
    expect([boxOf(stage, "a"), boxOf(stage, "b")]).toEqual([[0, 0, 200, 100], [400, 0, 200, 100]]);
  });

  it.each([
    ["a sweep of 92° pulls to 90°", 92, {}, 90],
    ["a sweep of 97° stays", 97, {}, 97],
    ["with Shift 97° rounds to 90°", 97, { shiftKey: true }, 90],
  ])("turning from the rotation zone: %s", (_name, sweep, keys, rotation) => {
    const stage = selected({ ...dozazeRectNode(200, 200, 100, 100), id: "a" } as CanvasNode, stageWith([{ ...dozazeRectNode(200, 200, 100, 100), id: "a" }]));
    // 20 px out from the se corner along the diagonal, then round the centre (250, 250).
    const r = Math.hypot(70, 70);
    const at = (deg: number): [number, number] => [250 + r * Math.cos(((45 + deg) * Math.PI) / 180), 250 + r * Math.sin(((45 + deg) * Math.PI) / 180)];
    const before = entries(stage);
    gesture(stage, [at(0), at(sweep / 2), at(sweep)], keys);
    expect(nodeOf(stage, "a").rotation).toBeCloseTo(rotation, 6);
    expect(entries(stage)).toBe(before + 1);
  });

  it("Escape during a resize puts back the box, with no entry", () => {
    const stage = selected({ ...dozazeRectNode(200, 200, 100, 50), id: "a" } as CanvasNode, stageWith([{ ...dozazeRectNode(200, 200, 100, 50), id: "a" }]));
    const before = entries(stage);
    stage.onPointerDown(pointer(300, 250));
    stage.onPointerMove(pointer(360, 290));
    stage.cancelDrag();
    expect([boxOf(stage, "a"), entries(stage)]).toEqual([[200, 200, 100, 50], before]);
  });

  it("Alt-dragging leaves the source and moves a selected copy as one entry; undo leaves the source selected", async () => {
    const stage = stageWith([rectAt("a", 0)]);
    stage.engine.setSnappingEnabled(false);
    gesture(stage, [[50, 50]]);
    const before = entries(stage);
    gesture(stage, [[50, 50], [60, 50], [150, 50]], { altKey: true });
    const nodes = stage.engine.getDocument().nodes;
    expect(nodes.map((n) => n.x)).toEqual([0, 100]);
    expect(stage.engine.getSelectedIds()).toEqual([nodes[1]!.id]);
    expect(entries(stage)).toBe(before + 1);
    await stage.engine.undo();
    expect([stage.engine.getDocument().nodes.length, stage.engine.getSelectedIds()]).toEqual([1, ["a"]]);
  });

  it("the corner-radius handle rounds a large rectangle's corners", () => {
    const stage = selected({ ...dozazeRectNode(100, 100, 200, 200), id: "a" } as CanvasNode, stageWith([{ ...dozazeRectNode(100, 100, 200, 200), id: "a" }]));
    // The handle rests 18 px in from the corner along the diagonal.
    gesture(stage, [[118, 118], [130, 130], [144, 144]]);
    expect(nodeOf(stage, "a").cornerRadius).toBe(30);
  });
});

describe("the text tool on the stage", () => {
  const textNodes = (stage: StageController) => stage.engine.getDocument().nodes.filter((n) => n.kind === "text");
  const measured = (stage: StageController) => textNodes(stage)[0]!;

  it("placing and typing makes one entry, selects the text and returns to select", async () => {
    const stage = stageWith([rectAt("a", 500)]);
    stage.engine.select("a");
    const before = entries(stage);
    stage.engine.setTool("text");
    gesture(stage, [[100, 100]]);
    expect(stage.textEdit?.node()?.kind).toBe("text");
    stage.textEdit!.setText("Poster 2026");
    stage.textEdit!.setText("Poster 2027");
    // Typing is shown, not recorded.
    expect(entries(stage)).toBe(before);
    stage.endTextEdit();
    expect(textNodes(stage).map((n) => n.text)).toEqual(["Poster 2027"]);
    expect(entries(stage)).toBe(before + 1);
    expect(stage.engine.getSelectedIds()).toEqual([measured(stage).id]);
    expect(stage.engine.getTool()).toBe("select");
    await stage.engine.undo();
    expect([textNodes(stage).length, stage.engine.getSelectedIds()]).toEqual([0, ["a"]]);
  });

  it("an empty new text leaves nothing, not even an entry", () => {
    const stage = stageWith([]);
    const before = entries(stage);
    stage.engine.setTool("text");
    gesture(stage, [[100, 100]]);
    stage.textEdit!.setText("   ");
    stage.endTextEdit();
    expect([textNodes(stage).length, entries(stage)]).toEqual([0, before]);
  });

  it("a horizontal drag of 4 px or more gives the text a fixed width", () => {
    const stage = stageWith([]);
    stage.engine.setTool("text");
    gesture(stage, [[100, 100], [180, 104], [260, 102]]);
    expect(measured(stage).boxWidth).toBe(160);
    stage.endTextEdit();
  });

  it("editing an existing text is one text entry; a tool switch ends the edit", async () => {
    // Listeners hear of changes on the next frame, which this test lets come.
    vi.stubGlobal("requestAnimationFrame", (callback: () => void) => setTimeout(callback, 0));
    const stage = stageWith([]);
    stage.engine.setTool("text");
    gesture(stage, [[100, 100]]);
    stage.textEdit!.setText("One");
    stage.endTextEdit();
    const before = entries(stage);
    expect(stage.editSelectedText()).toBe(true);
    stage.textEdit!.setText("One two");
    stage.engine.setTool("rect");
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(stage.textEdit).toBeNull();
    expect(measured(stage).text).toBe("One two");
    expect(stage.engine.getHistoryEntries().at(-1)?.name).toBe("editor.history.entry.text");
    expect(entries(stage)).toBe(before + 1);
  });
});

describe("the drawing tools' options", () => {
  it("new shapes take the colour, stroke and opacity; lines the colour and pen width; a selected path takes a new colour as one entry", () => {
    const stage = stageWith([]);
    stage.setToolOption("colour", "#FF0000");
    stage.setToolOption("shapeStrokeWidth", 3);
    stage.setToolOption("shapeOpacity", 0.5);
    stage.setToolOption("penStrokeWidth", 4);
    stage.engine.setTool("rect");
    gesture(stage, [[100, 100], [200, 200]]);
    stage.engine.setTool("line");
    gesture(stage, [[300, 100], [400, 100]]);
    const [rect, line] = stage.engine.getDocument().nodes;
    expect([rect!.fill, rect!.strokeWidth, rect!.opacity]).toEqual(["#FF0000", 3, 0.5]);
    expect([line!.stroke, line!.strokeWidth]).toEqual(["#FF0000", 4]);
    const before = entries(stage);
    stage.setToolOption("colour", "#00FF00");
    expect(stage.engine.getDocument().nodes[1]!.stroke).toBe("#00FF00");
    expect(stage.engine.getHistoryEntries().at(-1)?.name).toBe("editor.history.entry.brush");
    expect(entries(stage)).toBe(before + 1);
  });
});

describe("a line's ends", () => {
  it("dragging one end moves it and keeps the other; Shift keeps 45° steps; one entry", () => {
    const line = { ...dozazePathNode([[100, 300], [300, 300]], "#fff", 2, 1, { line: true }), id: "l" } as CanvasNode;
    const stage = stageWith([line]);
    stage.engine.setSnappingEnabled(false);
    stage.engine.selectExactly(["l"]);
    const before = entries(stage);
    gesture(stage, [[300, 300], [320, 400], [330, 500]], { shiftKey: true });
    const moved = stage.engine.getDocument().nodes[0]!;
    const pts = (moved.points as number[][]).map(([x, y]) => [Math.round(moved.x + x!), Math.round(moved.y + y!)]);
    expect(pts[0]).toEqual([100, 300]);
    // The drag to (330, 500), 41° from (100, 300), lands on the 45° ray.
    expect(pts[1]![0]! - 100).toBeGreaterThan(200);
    expect(Math.abs(pts[1]![0]! - 100 - (pts[1]![1]! - 300))).toBeLessThanOrEqual(1);
    expect(entries(stage)).toBe(before + 1);
  });
});

describe("click selection rules", () => {
  // A frame holding a group of two rectangles, and a rectangle stacked over the first one.
  const nodes = (): CanvasNode[] => [
    { ...dozazeGroupNode(0, 0, 400, 400), id: "F", frame: true, isFrame: true, containerType: "frame" },
    { ...dozazeGroupNode(50, 50, 200, 100), id: "G", parentId: "F" },
    { ...dozazeRectNode(50, 50, 100, 100), id: "r1", parentId: "G" },
    { ...dozazeRectNode(150, 50, 100, 100), id: "r2", parentId: "G" },
    { ...dozazeRectNode(60, 60, 40, 40), id: "top", parentId: "F" },
  ];
  it.each([
    ["a plain click selects the click unit (the group)", [], { }, ["r1", "r2"]],
    ["Ctrl selects the exact node", [], { ctrlKey: true }, ["r2"]],
    ["Ctrl+Shift toggles the exact node into the selection", ["top"], { ctrlKey: true, shiftKey: true }, ["top", "r2"]],
    ["Ctrl+Alt cycles to the next node under the pointer", [], { ctrlKey: true, altKey: true }, ["r2"]],
  ] as const)("%s", (_name, before, keys, after) => {
    const stage = stageWith(nodes());
    stage.engine.selectExactly(before);
    gesture(stage, [[200, 100]], keys);
    expect([...stage.engine.getSelectedIds()].sort()).toEqual([...after].sort());
  });

  it("Ctrl+Alt steps round the stack under the pointer", () => {
    const stage = stageWith(nodes());
    const picks: string[] = [];
    for (let i = 0; i < 3; i++) {
      // Clear of the selected rectangle's corner-radius handle, which a press there would take.
      gesture(stage, [[90, 90]], { ctrlKey: true, altKey: true });
      picks.push(...stage.engine.getSelectedIds());
    }
    expect(picks).toEqual(["top", "r1", "F"]);
  });

  it("a drag on a node inside the selected frame moves the frame; a click there selects the node's unit", () => {
    const stage = stageWith(nodes());
    stage.engine.setSnappingEnabled(false);
    stage.engine.selectExactly(["F"]);
    gesture(stage, [[200, 100], [230, 100]]);
    expect([xOf(stage, "F"), xOf(stage, "r2"), stage.engine.getSelectedIds()]).toEqual([30, 180, ["F"]]);
    gesture(stage, [[230, 100]]);
    expect([...stage.engine.getSelectedIds()].sort()).toEqual(["r1", "r2"]);
  });
});

describe("Enter and Escape on the stage", () => {
  const press = (stage: StageController, key: string) => {
    const event = { key, code: key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false } as KeyboardEvent;
    return runCommand(bindingFor(event, false)!, event, stage);
  };

  it("Enter goes into the selected group; Escape leaves it with the group selected, then clears the selection, then does nothing", () => {
    const stage = stageWith([group("g", 0, {}), child("c1", "g", 0), child("c2", "g", 100)]);
    stage.engine.select("c1");
    expect(stage.engine.getSelectedGroupId()).toBe("g");
    expect(press(stage, "Enter")).toBe(true);
    expect([stage.engine.getIsolationGroupId(), stage.engine.getSelectedIds()]).toEqual(["g", ["c1"]]);
    expect(press(stage, "Escape")).toBe(true);
    expect([stage.engine.getIsolationGroupId(), stage.engine.getSelectedGroupId()]).toEqual([null, "g"]);
    expect(press(stage, "Escape")).toBe(true);
    expect(stage.engine.getSelectedIds()).toEqual([]);
    expect(press(stage, "Escape")).toBe(false);
  });
});

describe("the rotation grip", () => {
  const sweepTo = (deg: number): [number, number] => [250 + 74 * Math.cos((deg * Math.PI) / 180), 250 + 74 * Math.sin((deg * Math.PI) / 180)];
  it.each([
    ["a rectangle turns from the grip above it", { ...dozazeRectNode(200, 200, 100, 100), id: "n" }, 45],
    ["a frame has no grip: the press there turns nothing", { ...dozazeGroupNode(200, 200, 100, 100), id: "n", frame: true, isFrame: true, containerType: "frame" }, 0],
  ])("%s", (_name, node, rotation) => {
    const stage = stageWith([node as CanvasNode]);
    stage.engine.selectExactly(["n"]);
    gesture(stage, [[250, 176], sweepTo(-70), sweepTo(-45)]);
    expect(stage.engine.getDocument().nodes[0]!.rotation ?? 0).toBeCloseTo(rotation, 6);
  });
});

describe("drawing a frame snaps its moving corner", () => {
  it.each([
    ["3 px short of a neighbour's left edge: the edge", [597, 300], true, 500],
    ["the same with snapping off: where the pointer is", [597, 300], false, 497],
  ])("%s", (_name, to, snapping, width) => {
    const stage = stageWith([rectAt("a", 600, 600)]);
    stage.engine.setSnappingEnabled(snapping as boolean);
    stage.engine.setTool("frame");
    gesture(stage, [[100, 100], [400, 200], to as [number, number]]);
    expect(stage.engine.getDocument().nodes.at(-1)!.width).toBe(width);
  });
});
