import { beforeAll, describe, expect, it } from "vitest";
import { rect } from "../../canvas/editor/selection/selection_fixture";
import { corner, historyNames, loadTestKernel, nodeOf, openPenEditor, penNode } from "../../canvas/editor/pen/pen_fixture";
import { isPenPath } from "../../canvas/editor/pen/pen_path";
import type { CanvasNode } from "../../canvas/nodes";
import { StagePen } from "./stage_pen";

// The draft's faults as the stage's keys and tool switches reach them, and
// the double click that edits a path (a shape converted first), on a real
// editor engine and the built geometry kernel.

beforeAll(async () => {
  // The stage's own load of the kernel finds this one.
  await loadTestKernel();
});

async function openStagePen(nodes: CanvasNode[] = []) {
  const { engine } = openPenEditor(nodes, await loadTestKernel());
  const stage = new StagePen(engine, () => 1, () => {});
  await expect.poll(() => stage.pen.ready).toBe(true);
  return { engine, stage, pen: stage.pen };
}

const P = (x: number, y: number) => ({ x, y });
function clicks(pen: StagePen["pen"], points: Array<{ x: number; y: number }>) {
  for (const p of points) {
    pen.drafting.penDown(p, "#123456", 1, "pen");
    pen.drafting.penUp();
  }
}
const penPaths = (nodes: readonly CanvasNode[]) => nodes.filter((n) => isPenPath(n));

describe("the draft and the stage's keys", () => {
  it("undo while drafting takes back the last draft anchor and leaves the history alone; redo does nothing", async () => {
    const { engine, stage, pen } = await openStagePen([rect("box", { x: 0, y: 0, width: 10, height: 10 })]);
    engine.runAction("editor.layer.settings", () => engine.updateNode("box", { opacity: 0.5 }));
    const before = historyNames(engine);
    const index = engine.getCurrentHistoryIndex();
    clicks(pen, [P(0, 0), P(50, 0), P(50, 50)]);
    expect(stage.undo()).toBe(true);
    expect(pen.drafting.getDraft()!.anchors.map((a) => [a.x, a.y])).toEqual([[0, 0], [50, 0]]);
    expect(stage.redo()).toBe(true);
    expect(pen.drafting.getDraft()!.anchors).toHaveLength(2);
    expect(historyNames(engine)).toEqual(before);
    expect(engine.getCurrentHistoryIndex()).toBe(index);
    expect(nodeOf(engine, "box")!.opacity).toBe(0.5);
    // With no draft, undo is the history's.
    pen.drafting.cancelPen();
    expect(stage.undo()).toBe(false);
  });

  it.each([
    ["two anchors are finished as Enter would", [P(0, 0), P(80, 40)], 1],
    ["a single anchor is dropped", [P(0, 0)], 0],
  ])("switching to another tool while drafting: %s", async (_name, points, made) => {
    const { engine, pen } = await openStagePen();
    const before = historyNames(engine).length;
    clicks(pen, points);
    engine.setTool("select");
    await expect.poll(() => pen.drafting.getDraft()).toBeNull();
    expect(penPaths(engine.getDocument().nodes)).toHaveLength(made);
    expect(historyNames(engine).length - before).toBe(made);
  });

  it("Delete while drafting takes back an anchor; Escape drops the draft; Enter finishes it", async () => {
    const { engine, stage, pen } = await openStagePen();
    clicks(pen, [P(0, 0), P(50, 0), P(50, 50)]);
    expect(stage.delete()).toBe(true);
    expect(pen.drafting.getDraft()!.anchors).toHaveLength(2);
    expect(stage.enter()).toBe(true);
    expect(penPaths(engine.getDocument().nodes)).toHaveLength(1);
    clicks(pen, [P(200, 0), P(250, 0)]);
    expect(stage.escape()).toBe(true);
    expect(pen.drafting.getDraft()).toBeNull();
    expect(penPaths(engine.getDocument().nodes)).toHaveLength(1);
  });
});

describe("entering edit mode", () => {
  it("a double click with the select tool edits a pen path, and a rectangle after converting it", async () => {
    const path = penNode("p", [corner(0, 0), corner(40, 0)], { x: 0, y: 0, width: 40, height: 1 });
    const { engine, stage, pen } = await openStagePen([path, rect("box", { x: 100, y: 100, width: 60, height: 40 })]);
    engine.setTool("select");
    expect(stage.doubleClick(nodeOf(engine, "p")!)).toBe(true);
    expect(pen.edit.getEditState()).toMatchObject({ nodeId: "p", active: 0, selected: [0] });
    pen.endEdit();
    expect(stage.doubleClick(nodeOf(engine, "box")!)).toBe(true);
    const box = nodeOf(engine, "box")!;
    expect(isPenPath(box)).toBe(true);
    expect(pen.edit.getEditState()!.nodeId).toBe("box");
    expect(engine.getSelectedIds()).toEqual(["box"]);
  });

  it.each([
    ["the rectangle tool ends it", "rect", false],
    ["a pen tool keeps it", "pen", true],
  ])("switching tools while editing: %s", async (_name, tool, keeps) => {
    const path = penNode("p", [corner(0, 0), corner(40, 0), corner(40, 40)], { x: 0, y: 0, width: 40, height: 40 });
    const { engine, stage, pen } = await openStagePen([path]);
    engine.setTool("select");
    engine.selectExactly(["p"]);
    stage.enter();
    engine.setTool(tool);
    await expect.poll(() => pen.isEditing()).toBe(keeps);
  });

  it("Ctrl/⌘+Enter ends editing and finishes a draft, and starts nothing else", async () => {
    const path = penNode("p", [corner(0, 0), corner(40, 0)], { x: 0, y: 0, width: 40, height: 1 });
    const { engine, stage, pen } = await openStagePen([path]);
    engine.selectExactly(["p"]);
    expect(stage.done()).toBe(false);
    expect(pen.isEditing()).toBe(false);
    stage.enter();
    expect(stage.done()).toBe(true);
    expect(pen.isEditing()).toBe(false);
    clicks(pen, [P(100, 0), P(150, 0)]);
    expect(stage.done()).toBe(true);
    expect(penPaths(engine.getDocument().nodes)).toHaveLength(2);
  });

  it("a double click that finishes a draft does not then edit the path it made", async () => {
    const { engine, stage, pen } = await openStagePen();
    clicks(pen, [P(0, 0), P(50, 0)]);
    pen.drafting.penDown(P(50, 50), "#000000", 1, "pen", { time: 0 });
    pen.drafting.penUp();
    expect(pen.drafting.penDown(P(50, 50), "#000000", 1, "pen", { time: 100 })).toBe("finished");
    const [made] = penPaths(engine.getDocument().nodes);
    expect(stage.doubleClick(made!)).toBe(true);
    expect(pen.isEditing()).toBe(false);
  });

  it("a double click with the pen on a pen path edits it, its presses leaving no path behind", async () => {
    const path = penNode("p", [corner(0, 0), corner(40, 0)], { x: 0, y: 0, width: 40, height: 1 });
    const { engine, stage, pen } = await openStagePen([path]);
    const before = historyNames(engine);
    pen.drafting.penDown(P(20, 0), "#000000", 1, "pen", { time: 0 });
    pen.drafting.penUp();
    expect(pen.drafting.penDown(P(20, 0), "#000000", 1, "pen", { time: 100 })).toBe("finished");
    expect(stage.doubleClick(nodeOf(engine, "p")!)).toBe(true);
    expect(pen.edit.getEditState()!.nodeId).toBe("p");
    expect(penPaths(engine.getDocument().nodes)).toHaveLength(1);
    expect(historyNames(engine)).toEqual(before);
  });

  it("Enter edits the one selected pen path; undo ends editing", async () => {
    const path = penNode("p", [corner(0, 0), corner(40, 0), corner(40, 40)], { x: 0, y: 0, width: 40, height: 40 });
    const { engine, stage, pen } = await openStagePen([path]);
    engine.setTool("select");
    engine.selectExactly(["p"]);
    expect(stage.enter()).toBe(true);
    expect(pen.isEditing()).toBe(true);
    expect(pen.edit.deleteActiveAnchor()).toBe(true);
    expect(stage.undo()).toBe(false);
    expect(pen.isEditing()).toBe(false);
  });
});
