import { describe, expect, it } from "vitest";
import { EditorEngine } from "../../canvas/editor/editor_engine";
import { dozazeEllipseNode, dozazeRectNode, type CanvasNode } from "../../canvas/nodes";
import { paintList } from "../../canvas/paint";
import { dozazeStyle, normalizeStyles } from "../../canvas/styles";
import { applySharedStyle, detachSharedStyle } from "../../canvas/editor/shared_styles/shared_styles";
import {
  commonEffects,
  commonFills,
  commonStrokes,
  commonValue,
  cornerPatch,
  cornersOf,
  effectEdits,
  effectPatches,
  fillEdits,
  fillPatches,
  parseDashEntry,
  patchAll,
  readNumber,
  readStroke,
  strokeEdits,
  strokeList,
  strokePatches,
  uniformRadiusPatch,
  weightsOfSpec,
  writeStrokeList,
} from "./selection_fields";

const rect = (fields: Record<string, unknown> = {}): CanvasNode => ({ ...dozazeRectNode(0, 0, 100, 50), ...fields });

describe("a field across the selection", () => {
  it.each([
    ["number, same", readNumber("opacity", 1), [rect({ opacity: 0.5 }), rect({ opacity: 0.5 })], { mixed: false, value: 0.5 }],
    ["number, different", readNumber("opacity", 1), [rect({ opacity: 0.5 }), rect({ opacity: 0.4 })], { mixed: true }],
    ["number, missing reads its default", readNumber("rotation", 0), [rect({ rotation: undefined }), rect({ rotation: 0 })], { mixed: false, value: 0 }],
    ["choice, same", (n: CanvasNode) => n.blendMode, [rect({ blendMode: "multiply" }), rect({ blendMode: "multiply" })], { mixed: false, value: "multiply" }],
    ["choice, different", (n: CanvasNode) => n.blendMode, [rect({ blendMode: "multiply" }), rect({ blendMode: "screen" })], { mixed: true }],
    // A rectangle and an ellipse without stored alignment differ by their kinds' defaults.
    ["stroke default per kind", readStroke("join"), [rect(), { ...dozazeEllipseNode(0, 0, 10, 10) }], { mixed: true }],
    ["stroke default shared", readStroke("align"), [rect(), { ...dozazeEllipseNode(0, 0, 10, 10) }], { mixed: false, value: "inside" }],
    ["corner radius forms agree", cornersOf, [rect({ cornerRadius: 8 }), rect({ cornerRadius: { tl: 8, tr: 8, br: 8, bl: 8 } })], { mixed: false, value: { tl: 8, tr: 8, br: 8, bl: 8 } }],
    ["corner radius records differ", cornersOf, [rect({ cornerRadius: { tl: 8, tr: 0, br: 0, bl: 0 } }), rect({ cornerRadius: 8 })], { mixed: true }],
    ["one node", readNumber("x", 0), [rect({ x: 12 })], { mixed: false, value: 12 }],
  ])("%s", (_name, read, nodes, expected) => {
    expect(commonValue(nodes, read as (n: CanvasNode) => unknown)).toEqual(expected);
  });

  it.each([
    ["fills, same paint, different ids", commonFills, [rect({ fill: "#ff0000" }), rect({ fill: "#ff0000" })], false],
    ["fills, different paint", commonFills, [rect({ fill: "#ff0000" }), rect({ fill: "#00ff00" })], true],
    ["fills, different list length", commonFills, [rect(), rect({ fills: [{ fill: "#999999" }, { fill: "#000000" }] })], true],
    ["strokes, same", commonStrokes, [rect({ stroke: "#000000", strokeWidth: 2 }), rect({ stroke: "#000000", strokeWidth: 2 })], false],
    ["strokes, different width", commonStrokes, [rect({ stroke: "#000000", strokeWidth: 2 }), rect({ stroke: "#000000", strokeWidth: 3 })], true],
    ["effects, same after normalising", commonEffects, [rect({ effects: { shadow: {} } }), rect({ effects: { shadow: { blur: 8 } } })], false],
    ["effects, one without", commonEffects, [rect({ effects: { shadow: {} } }), rect()], true],
  ])("%s", (_name, common, nodes, mixed) => {
    expect((common as (n: CanvasNode[]) => { mixed: boolean })(nodes).mixed).toBe(mixed);
  });
});

describe("an edit on several nodes", () => {
  function engineWith(nodes: CanvasNode[]): EditorEngine {
    const engine = new EditorEngine({ scheduleFrame: () => () => {} });
    engine.open({ version: 2, width: 400, height: 400, backgroundColor: "#ffffff", nodes });
    return engine;
  }

  it.each([
    ["opacity", (nodes: CanvasNode[]) => patchAll(nodes, { opacity: 0.3 }), (n: CanvasNode) => n.opacity === 0.3],
    ["blend mode", (nodes: CanvasNode[]) => patchAll(nodes, { blendMode: "multiply" }), (n: CanvasNode) => n.blendMode === "multiply"],
    ["first fill colour", (nodes: CanvasNode[]) => fillPatches(nodes, fillEdits.change(0, { fill: "#112233" })), (n: CanvasNode) => n.fill === "#112233" && paintList(n)[0]!.fill === "#112233"],
    ["a second fill", (nodes: CanvasNode[]) => fillPatches(nodes, fillEdits.add("#00ff00")), (n: CanvasNode) => paintList(n).length === 2],
    ["a stroke", (nodes: CanvasNode[]) => strokePatches(nodes, strokeEdits.add()), (n: CanvasNode) => strokeList(n).length === 1],
    ["a drop shadow", (nodes: CanvasNode[]) => effectPatches(nodes, effectEdits.add("shadow")), (n: CanvasNode) => (n.effects as { shadow?: { blur: number } })?.shadow?.blur === 8],
    ["corner radius", (nodes: CanvasNode[]) => nodes.map((n) => ({ id: n.id, ...uniformRadiusPatch(6) })), (n: CanvasNode) => n.cornerRadius === 6],
  ])("%s changes every node in one history step", async (_name, patches, check) => {
    const engine = engineWith([rect({ id: "a", fill: "#ff0000" }), rect({ id: "b", fill: "#0000ff", opacity: 0.5 }), rect({ id: "c" })]);
    const before = engine.getHistoryEntries().length;
    const selected = engine.getDocument().nodes.filter((n) => n.id !== "c");
    engine.updateNodes(patches(selected), { name: "editor.history.entry.style" });
    expect(engine.getHistoryEntries()).toHaveLength(before + 1);
    const doc = engine.getDocument();
    expect(doc.nodes.filter((n) => n.id !== "c").every(check)).toBe(true);
    expect(check(doc.nodes.find((n) => n.id === "c")!)).toBe(false);
    await engine.undo();
    expect(engine.getDocument().nodes.filter((n) => n.id !== "c").some(check)).toBe(false);
  });

  it("a fill list edit keeps each node's other paints", () => {
    const a = rect({ fills: [{ id: "p1", fill: "#ff0000" }, { id: "p2", fill: "#00ff00" }] });
    const b = rect({ fills: [{ id: "q1", fill: "#0000ff" }, { id: "q2", fill: "#00ff00" }] });
    const [pa, pb] = fillPatches([a, b], fillEdits.change(1, { opacity: 0.5 }));
    expect((pa!.fills as { fill: string; opacity: number }[]).map((f) => [f.fill, f.opacity])).toEqual([["#ff0000", 1], ["#00ff00", 0.5]]);
    expect((pb!.fills as { fill: string; opacity: number }[]).map((f) => [f.fill, f.opacity])).toEqual([["#0000ff", 1], ["#00ff00", 0.5]]);
    expect(pa!.fill).toBe("#ff0000");
  });

  it("reordering fills moves the mirrored first paint", () => {
    const node = rect({ fills: [{ id: "p1", fill: "#ff0000" }, { id: "p2", fill: "#00ff00", opacity: 0.4 }] });
    const [patch] = fillPatches([node], fillEdits.move(1, 0));
    expect(patch!.fill).toBe("#00ff00");
    expect(patch!.fillOpacity).toBe(0.4);
  });
});

describe("corner radius forms", () => {
  it.each([
    [0, "tl", 4, { tl: 4, tr: 0, br: 0, bl: 0 }],
    [8, "br", 2, { tl: 8, tr: 8, br: 2, bl: 8 }],
    [{ tl: 4, tr: 8, br: 8, bl: 8 }, "tl", 8, 8],
    [{ tl: 1, tr: 2, br: 3, bl: 4 }, "bl", -5, { tl: 1, tr: 2, br: 3, bl: 0 }],
  ])("%o with %s = %d stores %o", (stored, corner, value, expected) => {
    const node = rect({ cornerRadius: stored });
    const patch = cornerPatch(node, corner as "tl", value);
    expect(patch.cornerRadius).toEqual(expected);
    // What is stored reads back as the same four corners.
    const again = rect({ cornerRadius: patch.cornerRadius });
    const corners = cornersOf(again);
    expect(corners).toEqual(typeof expected === "number" ? { tl: expected, tr: expected, br: expected, bl: expected } : expected);
  });

  it.each([[12, 12], [-3, 0], [Number.NaN, 0]])("one radius %d stores %d", (value, stored) => {
    expect(uniformRadiusPatch(value).cornerRadius).toBe(stored);
  });
});

describe("strokes as a list", () => {
  it("round trips the main stroke and the extra ones", () => {
    const node = rect({ stroke: "#111111", strokeWidth: 3, strokeOpacity: 0.5, strokes: [{ stroke: "#222222", strokeWidth: 1, visible: false }] });
    const list = strokeList(node);
    expect(list).toEqual([
      { stroke: "#111111", strokeWidth: 3, strokeOpacity: 0.5, visible: true },
      { stroke: "#222222", strokeWidth: 1, strokeOpacity: 1, visible: false },
    ]);
    expect(strokeList(rect(writeStrokeList(list)))).toEqual(list);
  });

  it("removing the only stroke leaves a node without one", () => {
    const node = rect({ stroke: "#111111", strokeWidth: 3 });
    const [patch] = strokePatches([node], strokeEdits.remove(0));
    expect(strokeList(rect(patch))).toEqual([]);
  });

  it.each([
    ["4 2", [4, 2]],
    ["4, 2, 1", [4, 2, 1]],
    ["", "solid"],
    ["0 0", "solid"],
    ["4 -2", null],
    ["dash", null],
  ])("dash %j reads as %o", (text, expected) => {
    expect(parseDashEntry(text)).toEqual(expected);
  });
});

describe("a shared style on several layers", () => {
  it("is applied to every one in one step, and detached from every one in another", async () => {
    const engine = new EditorEngine({ scheduleFrame: () => () => {} });
    const styled = dozazeStyle(
      { version: 2, width: 100, height: 100, backgroundColor: "#fff", nodes: [rect({ id: "a" }), rect({ id: "b" }), rect({ id: "c" })] },
      { type: "paint", name: "Brand", value: { fill: "#123456" } },
    );
    engine.open(styled);
    const styleId = normalizeStyles(engine.getDocument().styles).paint[0]!.id;
    const before = engine.getHistoryEntries().length;
    engine.selectExactly(["a", "b"]);
    expect(applySharedStyle(engine, "paint", styleId).ok).toBe(true);
    const linked = (n: CanvasNode) => (n.styleIds as Record<string, string> | undefined)?.paintId === styleId;
    expect(engine.getDocument().nodes.map((n) => [linked(n), n.fill])).toEqual([[true, "#123456"], [true, "#123456"], [false, "#999999"]]);
    expect(detachSharedStyle(engine, "paint").ok).toBe(true);
    expect(engine.getDocument().nodes.some(linked)).toBe(false);
    expect(engine.getDocument().nodes[0]!.fill).toBe("#123456");
    expect(engine.getHistoryEntries()).toHaveLength(before + 2);
  });
});

describe("the weights a family offers", () => {
  it.each([
    [":wght@100..900", [100, 200, 300, 400, 500, 600, 700, 800, 900]],
    [":wght@300..800", [300, 400, 500, 600, 700, 800]],
    [":wght@100;300;400;700;900", [100, 300, 400, 700, 900]],
    [":wght@400", [400]],
    ["", [400]],
    [null, [100, 200, 300, 400, 500, 600, 700, 800, 900]],
  ])("%j offers %j", (weightSpec, weights) => {
    expect(weightsOfSpec(weightSpec)).toEqual(weights);
  });
});
