import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { dozazeDocument, dozazeGroupNode, dozazeRectNode, type CanvasNode } from "../../canvas/nodes";
import { EditorSessionCache } from "../../canvas/editor/store/editor_session_cache";
import { getSetting, setSetting } from "../settings/settings_store";
import { GRID_SIZE_SETTING, SNAP_TO_GRID_SETTING } from "../settings/shared_defaults";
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
    rememberedCamera: null,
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
