import { beforeAll, describe, expect, it } from "vitest";
import type { GeometryKernel } from "../../geometry_kernel/geometry_kernel";
import type { CanvasNode, PenAnchor } from "../../nodes";
import { frame } from "../selection/selection_fixture";
import { corner, historyNames, loadTestKernel, nodeOf, openPenEditor, penNode } from "./pen_fixture";
import { isPenPath, pageAnchorsOf, penAnchorsOf, rebasePenNodeBounds } from "./pen_path";

// The pen's drafting and edit mode driven through their gesture functions on
// a real editor engine and the built geometry kernel.

let kernel: GeometryKernel;
beforeAll(async () => {
  kernel = await loadTestKernel();
});

const P = (x: number, y: number) => ({ x, y });
const PEN_ENTRY = "editor.history.entry.pen";
const newPenNodes = (nodes: readonly CanvasNode[]) => nodes.filter((n) => isPenPath(n));

/** Clicks (press and release without a drag) at each point with the pen. */
function clickPath(pen: ReturnType<typeof openPenEditor>["pen"], points: Array<{ x: number; y: number }>, tool: "pen" | "curvature_pen" = "pen") {
  for (const p of points) {
    pen.drafting.penDown(p, "#ff0000", 2, tool);
    pen.drafting.penUp();
  }
}

function expectClose(got: { x: number; y: number }, want: { x: number; y: number }, digits = 6) {
  expect(got.x).toBeCloseTo(want.x, digits);
  expect(got.y).toBeCloseTo(want.y, digits);
}

describe("drafting with the pen tools", () => {
  it("commits clicked anchors as one filled pen node in one entry, its box the curves' box grown by half the stroke", () => {
    const { engine, pen } = openPenEditor([], kernel);
    const before = historyNames(engine).length;
    clickPath(pen, [P(10, 10), P(110, 10), P(110, 60)]);
    const node = pen.drafting.finishPen()!;
    expect(node).toMatchObject({ kind: "path", pen: true, stroke: "#ff0000", strokeWidth: 2, fill: "#ff0000", fillOpacity: 0.85, strokeCap: "round", strokeJoin: "round" });
    expect([node.x, node.y, node.width, node.height]).toEqual([9, 9, 102, 52]);
    expect(penAnchorsOf(node).map((a) => [a.x, a.y])).toEqual([[1, 1], [101, 1], [101, 51]]);
    expect(historyNames(engine).slice(before)).toEqual([PEN_ENTRY]);
    expect(engine.getSelectedIds()).toEqual([node.id]);
    expect(pen.drafting.getDraft()).toBeNull();
  });

  it.each([
    ["a release on the first anchor closes and commits", [P(3, 2)], true, 3],
    ["a drag of 4 units keeps the close", [P(3, 2), P(4, 0)], true, 3],
    ["a drag past 4 units adds an anchor on the first one and drags its handles", [P(6, 0), P(20, 0)], false, 4],
  ])("closing: %s", (_name, moves, closed, anchorCount) => {
    const { engine, pen } = openPenEditor([], kernel);
    clickPath(pen, [P(0, 0), P(100, 0), P(100, 100)]);
    expect(pen.drafting.penDown(P(2, 1), "#000000", 1, "pen")).toBe("closing");
    for (const m of moves) pen.drafting.penMove(m);
    pen.drafting.penUp();
    if (closed) {
      const node = newPenNodes(engine.getDocument().nodes)[0]!;
      expect(penAnchorsOf(node)).toHaveLength(anchorCount);
      expect(penAnchorsOf(node).at(-1)!.close).toBe(true);
      expect(pen.drafting.getDraft()).toBeNull();
    } else {
      const draft = pen.drafting.getDraft()!;
      expect(draft.anchors).toHaveLength(anchorCount);
      expect(draft.anchors[3]).toMatchObject({ x: 2, y: 1, out: [18, -1], in: [-18, 1] });
      expect(draft.anchors.some((a) => a.close)).toBe(false);
      expect(newPenNodes(engine.getDocument().nodes)).toHaveLength(0);
    }
  });

  it.each([
    ["a plain drag mirrors the handle", false, false, P(130, 40), { out: [30, 40], in: [-30, -40] }],
    ["Alt leaves the in handle alone", true, false, P(130, 40), { out: [30, 40], in: null }],
    ["Shift turns the handle to 45°, keeping its length", false, true, P(130, 38), { out: [Math.hypot(30, 38) * Math.SQRT1_2, Math.hypot(30, 38) * Math.SQRT1_2], in: [-Math.hypot(30, 38) * Math.SQRT1_2, -Math.hypot(30, 38) * Math.SQRT1_2] }],
    ["a drag of 4 units makes no handles", false, false, P(103, 0), { out: null, in: null }],
  ])("handles of a dragged anchor: %s", (_name, independent, constrain, to, handles) => {
    const { pen } = openPenEditor([], kernel);
    clickPath(pen, [P(0, 0)]);
    pen.drafting.penDown(P(100, 0), "#000000", 1, "pen");
    pen.drafting.penMove(to, { independent, constrain });
    const last = pen.drafting.getDraft()!.anchors[1]!;
    const round = (h: [number, number] | null) => h && h.map((v) => Math.round(v * 1e3) / 1e3);
    expect({ out: round(last.out), in: round(last.in) }).toEqual({ out: round(handles.out as [number, number] | null), in: round(handles.in as [number, number] | null) });
  });

  it("Shift constrains a new anchor to 45° from the last, keeping its distance", () => {
    const { pen } = openPenEditor([], kernel);
    clickPath(pen, [P(0, 0)]);
    pen.drafting.penDown(P(100, 10), "#000000", 1, "pen", { constrain: true });
    expectClose(pen.drafting.getDraft()!.anchors[1]!, P(Math.hypot(100, 10), 0));
  });

  it("smooth anchors start with handles a third of the chord", () => {
    const { pen } = openPenEditor([], kernel);
    pen.setAnchorType("smooth");
    clickPath(pen, [P(0, 0), P(90, 30)]);
    expect(pen.drafting.getDraft()!.anchors[1]).toMatchObject({ out: [30, 10], in: [-30, -10] });
  });

  it("the curvature pen's handles run along next − previous, |d| ÷ 6 × tension, none outside the ends", () => {
    const { pen } = openPenEditor([], kernel);
    pen.setPenCurveTension(1.5);
    clickPath(pen, [P(0, 0), P(60, 60), P(120, 0)], "curvature_pen");
    const [a, b, c] = pen.drafting.getDraft()!.anchors;
    expect(a!.in).toBeNull();
    expect(c!.out).toBeNull();
    expect(b!.out![0]).toBeCloseTo((120 / 6) * 1.5, 9);
    expect(b!.out![1]).toBeCloseTo(0, 9);
    expect(b!.in![0]).toBeCloseTo(-30, 9);
  });

  it.each([
    ["a stroke shorter than 6 units leaves one anchor and is dropped", [P(2, 0), P(5, 0)], 0],
    ["a long stroke lays anchors at least 6 apart and commits unfilled", [P(3, 0), P(7, 0), P(14, 2), P(20, 8), P(30, 12)], 1],
  ])("the freeform pen: %s", (_name, moves, committed) => {
    const { engine, pen } = openPenEditor([], kernel);
    const before = historyNames(engine).length;
    pen.drafting.penDown(P(0, 0), "#00ff00", 3, "free_pen");
    for (const m of moves) pen.drafting.penMove(m);
    pen.drafting.penUp();
    const nodes = newPenNodes(engine.getDocument().nodes);
    expect(nodes).toHaveLength(committed);
    expect(historyNames(engine).length - before).toBe(committed);
    if (committed) {
      const anchors = penAnchorsOf(nodes[0]!);
      expect(anchors.map((a) => a.x + nodes[0]!.x)).toEqual([0, 7, 14, 20, 30]);
      expect(anchors[1]!.out).not.toBeNull();
      expect(nodes[0]!.fill).toBe("transparent");
    }
  });

  it("a path mode draft commits without a fill; a frame under the first anchor becomes its parent", () => {
    const { engine, pen } = openPenEditor([frame("board", { x: 0, y: 0, width: 200, height: 200 })], kernel);
    pen.setPenMode("path");
    clickPath(pen, [P(20, 20), P(80, 40)]);
    const node = pen.drafting.finishPen()!;
    expect(node.fill).toBe("transparent");
    expect(node.fillOpacity).toBeUndefined();
    expect(nodeOf(engine, node.id)!.parentId).toBe("board");
  });

  it.each([
    ["no anchors", [] as Array<{ x: number; y: number }>],
    ["one anchor", [P(5, 5)]],
  ])("a draft of %s is dropped without an entry", (_name, points) => {
    const { engine, pen } = openPenEditor([], kernel);
    const before = historyNames(engine);
    clickPath(pen, points);
    expect(pen.drafting.finishPen()).toBeNull();
    expect(historyNames(engine)).toEqual(before);
  });

  it("popDraftAnchor removes the last anchor, clears a pending close and cancels a one-anchor draft", () => {
    const { pen } = openPenEditor([], kernel);
    clickPath(pen, [P(0, 0), P(60, 60), P(120, 0)], "curvature_pen");
    pen.drafting.penDown(P(1, 1), "#000000", 1, "curvature_pen");
    expect(pen.drafting.getDraft()!.maybeClose).toBe(true);
    expect(pen.drafting.popDraftAnchor()).toBe(true);
    expect(pen.drafting.getDraft()).toMatchObject({ maybeClose: false, anchors: [{ x: 0, y: 0 }, { x: 60, y: 60 }] });
    pen.drafting.popDraftAnchor();
    expect(pen.drafting.getDraft()!.anchors).toEqual([{ x: 0, y: 0, in: null, out: null }]);
    pen.drafting.popDraftAnchor();
    expect(pen.drafting.getDraft()).toBeNull();
  });

  it("the second press of a double click finishes the path without an extra anchor", () => {
    const { engine, pen } = openPenEditor([], kernel);
    pen.drafting.penDown(P(0, 0), "#000000", 1, "pen", { time: 0 });
    pen.drafting.penUp();
    pen.drafting.penDown(P(50, 0), "#000000", 1, "pen", { time: 1000 });
    pen.drafting.penUp();
    expect(pen.drafting.penDown(P(50.5, 0), "#000000", 1, "pen", { time: 1200 })).toBe("finished");
    const node = newPenNodes(engine.getDocument().nodes)[0]!;
    expect(penAnchorsOf(node)).toHaveLength(2);
  });
});

/** A 4-anchor open path in a box at (100, 100), handles on anchor 1. */
const zigzag = (extra: Record<string, unknown> = {}) =>
  penNode("zig", [corner(0, 0), corner(50, 50, { in: [-10, 0], out: [20, 0] }), corner(100, 0), corner(150, 50)], { x: 100, y: 100, width: 150, height: 50 }, extra);

describe("editing a pen path", () => {
  it.each([
    ["without Alt the opposite handle mirrors, though it was shorter", false, [-30, -5]],
    ["with Alt the opposite handle stays as it was", true, [-10, 0]],
  ])("dragging a handle: %s", (_name, independent, expectedIn) => {
    const { engine, pen } = openPenEditor([zigzag()], kernel);
    pen.beginEdit("zig");
    const before = historyNames(engine).length;
    // The out handle of anchor 1 ends at page (170, 150).
    expect(pen.edit.editDown(P(170, 150))).toBe("drag");
    pen.edit.editMove(P(180, 155), { independent });
    pen.edit.editUp();
    const a = penAnchorsOf(nodeOf(engine, "zig")!)[1]!;
    expect(a.out).toEqual([30, 5]);
    expect(a.in).toEqual(expectedIn);
    expect(historyNames(engine).slice(before)).toEqual([PEN_ENTRY]);
  });

  it("anchors and handles compete for a press, the closer winning; Alt on an anchor converts it", () => {
    const { engine, pen } = openPenEditor([zigzag()], kernel);
    pen.beginEdit("zig");
    // Anchor 1 at (150, 150) and its in handle end at (140, 150): the press at (143, 150) takes the handle.
    pen.edit.editDown(P(143, 150));
    expect(pen.edit.getEditState()).toMatchObject({ active: 1, dragging: "in" });
    pen.edit.editUp();
    expect(pen.edit.editDown(P(149, 150), { convert: true })).toBe("converted");
    expect(penAnchorsOf(nodeOf(engine, "zig")!)[1]).toMatchObject({ in: null, out: null });
    pen.edit.editDown(P(150, 150), { convert: true });
    expect(penAnchorsOf(nodeOf(engine, "zig")!)[1]!.out).not.toBeNull();
  });

  it("a press on a midpoint splits the segment there; on the closing segment the new anchor goes at the end and takes the close", () => {
    const square = penNode("sq", [corner(0, 0), corner(100, 0), corner(100, 100), corner(0, 100, { close: true })], { x: 0, y: 0, width: 100, height: 100 });
    const { engine, pen } = openPenEditor([square], kernel);
    pen.beginEdit("sq");
    expect(pen.edit.editDown(P(50, 0))).toBe("inserted");
    pen.edit.editUp();
    expect(penAnchorsOf(nodeOf(engine, "sq")!).map((a) => [a.x, a.y])).toEqual([[0, 0], [50, 0], [100, 0], [100, 100], [0, 100]]);
    expect(pen.edit.editDown(P(0, 50))).toBe("inserted");
    pen.edit.editUp();
    const anchors = penAnchorsOf(nodeOf(engine, "sq")!);
    expect(anchors.map((a) => [a.x, a.y, a.close === true])).toEqual([[0, 0, false], [50, 0, false], [100, 0, false], [100, 100, false], [0, 100, false], [0, 50, true]]);
  });

  it("a press on nothing ends editing", () => {
    const { pen } = openPenEditor([zigzag()], kernel);
    pen.beginEdit("zig");
    expect(pen.edit.editDown(P(900, 900))).toBe("ended");
    expect(pen.isEditing()).toBe(false);
  });

  it("deleting every anchor of a 4-anchor path removes only two; a closed path stays closed", () => {
    const square = penNode("sq", [corner(0, 0), corner(100, 0), corner(100, 100), corner(0, 100, { close: true })], { x: 0, y: 0, width: 100, height: 100 });
    const { engine, pen } = openPenEditor([square], kernel);
    pen.beginEdit("sq");
    pen.edit.lassoDown(P(-10, -10));
    pen.edit.lassoMove(P(110, 110));
    expect(pen.edit.lassoUp()).toBe(true);
    expect(pen.edit.getEditState()!.selected).toEqual([0, 1, 2, 3]);
    expect(pen.edit.deleteActiveAnchor()).toBe(true);
    const anchors = penAnchorsOf(nodeOf(engine, "sq")!);
    expect(anchors).toHaveLength(2);
    expect(anchors.at(-1)!.close).toBe(true);
    expect(pen.edit.deleteActiveAnchor()).toBe(false);
  });

  it("the lasso matches anchors where they show on the page, rotation included", () => {
    // Turned 90° about its centre (50, 50): stored (0, 0) shows at (100, 0), stored (100, 0) at (100, 100).
    const turned = penNode("turned", [corner(0, 0), corner(100, 0), corner(100, 100)], { x: 0, y: 0, width: 100, height: 100 }, { rotation: 90 });
    const { pen } = openPenEditor([turned], kernel);
    pen.beginEdit("turned");
    pen.edit.lassoDown(P(90, -10));
    pen.edit.lassoMove(P(110, 10));
    pen.edit.lassoUp();
    expect(pen.edit.getEditState()!.selected).toEqual([0]);
  });

  it.each([
    ["rotated", { rotation: 30 }],
    ["sheared", { shear: 20 }],
    ["rotated, sheared and flipped", { rotation: -50, shear: 15, flipH: true }],
  ])("moving one anchor of a %s path leaves every other anchor where it was on the page", (_name, transform) => {
    const { engine, pen } = openPenEditor([zigzag(transform)], kernel);
    const before = pageAnchorsOf(kernel, nodeOf(engine, "zig")!);
    pen.beginEdit("zig");
    const start = before[3]!;
    expect(pen.edit.editDown(P(start.x, start.y))).toBe("drag");
    pen.edit.editMove(P(start.x + 40, start.y + 25));
    pen.edit.editUp();
    const after = pageAnchorsOf(kernel, nodeOf(engine, "zig")!);
    for (const i of [0, 1, 2]) {
      expect(Math.abs(after[i]!.x - before[i]!.x)).toBeLessThan(1e-6);
      expect(Math.abs(after[i]!.y - before[i]!.y)).toBeLessThan(1e-6);
    }
    expectClose(after[3]!, P(start.x + 40, start.y + 25));
  });

  it.each([
    ["inside the box", P(160, 130), false],
    ["out past the box", P(160, 190), true],
  ])("an anchor moved %s leaves the path in its rebased form, untouched anchors in place", (_name, to, grows) => {
    const { engine, pen } = openPenEditor([zigzag({ rotation: 20 })], kernel);
    const page = pageAnchorsOf(kernel, nodeOf(engine, "zig")!);
    const before = nodeOf(engine, "zig")!;
    pen.beginEdit("zig");
    pen.edit.editDown(P(page[1]!.x, page[1]!.y));
    pen.edit.editMove(P(page[1]!.x + to.x - 150, page[1]!.y + to.y - 150));
    pen.edit.editUp();
    const node = nodeOf(engine, "zig")!;
    expect(node.height !== before.height).toBe(grows);
    // A rebase of what was stored changes nothing: the box is the curves' own.
    const again = rebasePenNodeBounds(kernel, node, penAnchorsOf(node))!;
    for (const key of ["x", "y", "width", "height"] as const) expect(again[key] as number).toBeCloseTo(node[key], 9);
    const after = pageAnchorsOf(kernel, node);
    for (const i of [0, 2, 3]) expectClose(after[i]!, page[i]!);
  });

  it("a layer mask box moves with the change of origin, so the mask stays where it was on the page", () => {
    const masked = zigzag({ maskBox: { dx: 10, dy: 5, width: 60, height: 30 } });
    const { engine, pen } = openPenEditor([masked], kernel);
    pen.beginEdit("zig");
    // Anchor 0 at page (100, 100) dragged up and left grows the box there.
    pen.edit.editDown(P(100, 100));
    pen.edit.editMove(P(80, 90));
    pen.edit.editUp();
    const node = nodeOf(engine, "zig")!;
    expect([node.x, node.y]).toEqual([80, 90]);
    const mask = node.maskBox as { dx: number; dy: number; width: number; height: number };
    expect([node.x + mask.dx, node.y + mask.dy, mask.width, mask.height]).toEqual([110, 105, 60, 30]);
  });

  it("removing the edited node ends editing", async () => {
    const { engine, pen } = openPenEditor([zigzag()], kernel);
    pen.beginEdit("zig");
    engine.setDoc({ ...engine.getDocument(), nodes: [] });
    await expect.poll(() => pen.isEditing()).toBe(false);
  });

  it("cancelEditDrag puts the points back without an entry", () => {
    const { engine, pen } = openPenEditor([zigzag()], kernel);
    const node = nodeOf(engine, "zig")!;
    pen.beginEdit("zig");
    const before = historyNames(engine);
    pen.edit.editDown(P(200, 100));
    pen.edit.editMove(P(260, 160));
    expect(nodeOf(engine, "zig")!.points).not.toEqual(node.points);
    expect(pen.edit.cancelEditDrag()).toBe(true);
    const back = nodeOf(engine, "zig")!;
    expect([back.x, back.y, back.width, back.height, back.points]).toEqual([node.x, node.y, node.width, node.height, node.points]);
    expect(historyNames(engine)).toEqual(before);
  });

  it("bending a segment makes the curve pass through the pointer", () => {
    const line = penNode("line", [corner(0, 0), corner(100, 0)], { x: 0, y: 0, width: 100, height: 1 });
    const { engine, pen } = openPenEditor([line], kernel);
    pen.beginEdit("line");
    pen.setPenSubTool("bend");
    expect(pen.edit.editDown(P(50, 0))).toBe("bend");
    pen.edit.editMove(P(50, 40));
    pen.edit.editUp();
    const node = nodeOf(engine, "line")!;
    const page = pageAnchorsOf(kernel, node);
    const c1 = { x: page[0]!.x + page[0]!.out![0], y: page[0]!.y + page[0]!.out![1] };
    const c2 = { x: page[1]!.x + page[1]!.in![0], y: page[1]!.y + page[1]!.in![1] };
    const mid = { x: (page[0]!.x + 3 * c1.x + 3 * c2.x + page[1]!.x) / 8, y: (page[0]!.y + 3 * c1.y + 3 * c2.y + page[1]!.y) / 8 };
    expectClose(mid, P(50, 40));
  });

  it.each([
    ["a closed path opens at the cut, starting and ending there", true, 1, 6],
    ["an open path becomes two, the second right after the first", false, 2, 3],
  ])("cutting: %s", (_name, closed, pathCount, firstCount) => {
    const anchors: PenAnchor[] = [corner(0, 0), corner(100, 0), corner(100, 100), corner(0, 100, closed ? { close: true } : {})];
    const { engine, pen } = openPenEditor([penNode("p", anchors, { x: 0, y: 0, width: 100, height: 100 }, { locked: false })], kernel);
    pen.beginEdit("p");
    pen.setPenSubTool("cut");
    expect(pen.edit.editDown(P(100, 40))).toBe("cut");
    const paths = newPenNodes(engine.getDocument().nodes);
    expect(paths).toHaveLength(pathCount);
    const first = pageAnchorsOf(kernel, paths[0]!);
    expect(first).toHaveLength(firstCount);
    expect(first.some((a) => a.close)).toBe(false);
    if (closed) {
      expectClose(first[0]!, P(100, 40));
      expectClose(first.at(-1)!, P(100, 40));
    } else {
      expectClose(first.at(-1)!, P(100, 40));
      expectClose(pageAnchorsOf(kernel, paths[1]!)[0]!, P(100, 40));
    }
    expect(pen.isEditing()).toBe(false);
  });
});

describe("anchor operations in edit mode", () => {
  it.each([
    ["corner clears both handles", "corner", 1, { in: null, out: null }],
    ["smooth lays handles a third of the chord from the previous anchor", "smooth", 2, { in: [-50 / 3, 50 / 3], out: [50 / 3, -50 / 3] }],
    ["smooth on the first anchor takes the chord to the next", "smooth", 0, { in: [-50 / 3, -50 / 3], out: [50 / 3, 50 / 3] }],
  ] as const)("converting: %s", (_name, kind, index, handles) => {
    const { engine, pen } = openPenEditor([zigzag()], kernel);
    pen.beginEdit("zig");
    const anchor = pageAnchorsOf(kernel, nodeOf(engine, "zig")!)[index]!;
    pen.edit.editDown(P(anchor.x, anchor.y));
    pen.edit.editUp();
    expect(pen.edit.convertActiveAnchor(kind)).toBe(true);
    const got = penAnchorsOf(nodeOf(engine, "zig")!)[index]!;
    const round = (h: [number, number] | null) => h && h.map((v) => Math.round(v * 1e9) / 1e9);
    expect({ in: round(got.in), out: round(got.out) }).toEqual({ in: round(handles.in as [number, number] | null), out: round(handles.out as [number, number] | null) });
  });

  it("nudging moves the selected anchors by document units on a scaled path, recorded as one entry on the key's release", () => {
    // Stored at half size: 1 document unit is 2 stored units across and 4 down.
    const scaled = penNode("s", [corner(0, 0), corner(100, 0), corner(100, 100)], { x: 0, y: 0, width: 50, height: 25 }, { baseWidth: 100, baseHeight: 100 });
    const { engine, pen } = openPenEditor([scaled], kernel);
    pen.beginEdit("s");
    const before = historyNames(engine).length;
    pen.edit.editDown(P(50, 0));
    pen.edit.editUp();
    expect(pen.edit.nudgeActiveAnchor(1, 0)).toBe(true);
    expect(pen.edit.nudgeActiveAnchor(0, 10)).toBe(true);
    expect(historyNames(engine).length).toBe(before);
    expect(pen.edit.commitNudge()).toBe(true);
    expect(historyNames(engine).length - before).toBe(1);
    expectClose(pageAnchorsOf(kernel, nodeOf(engine, "s")!)[1]!, P(51, 10));
  });

  it.each([
    ["a closed path opens at the active anchor, which starts and ends it", true, 2, 1, 5],
    ["an open path splits in two at an interior anchor", false, 1, 2, 2],
    ["an end anchor of an open path does nothing", false, 0, 1, 4],
  ])("breaking: %s", (_name, closed, active, paths, firstCount) => {
    const anchors: PenAnchor[] = [corner(0, 0), corner(100, 0), corner(100, 100), corner(0, 100, closed ? { close: true } : {})];
    const { engine, pen } = openPenEditor([penNode("p", anchors, { x: 0, y: 0, width: 100, height: 100 })], kernel);
    pen.beginEdit("p");
    const at = anchors[active]!;
    pen.edit.editDown(P(at.x, at.y));
    pen.edit.editUp();
    expect(pen.edit.breakActiveCurve()).toBe(paths > 1 || closed);
    const nodes = newPenNodes(engine.getDocument().nodes);
    expect(nodes).toHaveLength(paths);
    const first = pageAnchorsOf(kernel, nodes[0]!);
    expect(first).toHaveLength(firstCount);
    if (closed) {
      expectClose(first[0]!, at);
      expectClose(first.at(-1)!, at);
      expect(first.some((a) => a.close)).toBe(false);
    }
  });

  it("reversing mirrors the active anchor and keeps a closed path closed on its new last anchor", () => {
    const square = penNode("sq", [corner(0, 0), corner(100, 0), corner(100, 100), corner(0, 100, { close: true })], { x: 0, y: 0, width: 100, height: 100 });
    const { engine, pen } = openPenEditor([square], kernel);
    pen.beginEdit("sq");
    pen.edit.editDown(P(100, 0));
    pen.edit.editUp();
    expect(pen.edit.reverseActivePath()).toBe(true);
    expect(pen.edit.getEditState()!.active).toBe(2);
    const anchors = penAnchorsOf(nodeOf(engine, "sq")!);
    expect(anchors.map((a) => [a.x, a.y])).toEqual([[0, 100], [100, 100], [100, 0], [0, 0]]);
    expect(anchors.at(-1)!.close).toBe(true);
  });
});

describe("whole-path operations", () => {
  it("joining two paths whose ends touch gives one anchor at the join, in one entry, the result on top and selected", () => {
    const a = penNode("a", [corner(0, 0), corner(100, 0)], { x: 0, y: 0, width: 100, height: 1 });
    const b = penNode("b", [corner(1, 0), corner(101, 50)], { x: 100, y: 0, width: 101, height: 50 });
    const { engine, pen } = openPenEditor([a, b], kernel);
    engine.selectExactly(["a", "b"]);
    const before = historyNames(engine).length;
    expect(pen.joinSelectedPaths()).toBe(true);
    const paths = newPenNodes(engine.getDocument().nodes);
    expect(paths.map((n) => n.id)).toEqual(["a"]);
    expect(pageAnchorsOf(kernel, paths[0]!).map((p) => [Math.round(p.x * 1e6) / 1e6, Math.round(p.y * 1e6) / 1e6])).toEqual([[0, 0], [100.5, 0], [201, 50]]);
    expect(historyNames(engine).slice(before)).toEqual([PEN_ENTRY]);
    expect(engine.getSelectedIds()).toEqual(["a"]);
  });

  it.each([
    ["reverse", (pen: ReturnType<typeof openPenEditor>["pen"]) => pen.reverseSelectedPath(), true],
    ["toggle close", (pen: ReturnType<typeof openPenEditor>["pen"]) => pen.toggleCloseSelectedPath(), true],
    ["simplify with nothing to remove", (pen: ReturnType<typeof openPenEditor>["pen"]) => pen.simplifySelectedPath(1), false],
    ["break at an end anchor", (pen: ReturnType<typeof openPenEditor>["pen"]) => pen.breakSelectedPathAtAnchor(), false],
  ])("%s on the selected path", (_name, run, applies) => {
    const { engine, pen } = openPenEditor([zigzag()], kernel);
    engine.selectExactly(["zig"]);
    const before = historyNames(engine).length;
    expect(run(pen)).toBe(applies);
    expect(historyNames(engine).length - before).toBe(applies ? 1 : 0);
  });

  it.each([
    ["nothing selected", [] as string[], {}],
    ["a locked path", ["zig"], { locked: true }],
  ])("operations refuse %s", (_name, selection, extra) => {
    const { engine, pen } = openPenEditor([zigzag(extra)], kernel);
    engine.selectExactly(selection);
    const before = historyNames(engine);
    expect(pen.reverseSelectedPath()).toBe(false);
    expect(pen.toggleCloseSelectedPath()).toBe(false);
    expect(historyNames(engine)).toEqual(before);
  });
});
