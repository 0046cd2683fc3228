import { describe, expect, it } from "vitest";

import { describeNode, type Translate } from "./describe_node";
import {
  canCombine,
  dozazeAdjustmentNode,
  dozazeBooleanNode,
  dozazeDocument,
  dozazeEllipseNode,
  dozazeGroupNode,
  dozazeModel3dNode,
  dozazePathNode,
  dozazePenNode,
  dozazeRectNode,
  dozazeRegionNode,
  dozazeTextNode,
  dozazeVideoNode,
  syncBooleanNode,
  type CanvasDocument,
  type CanvasNode,
} from "./nodes";
import {
  colourKeyOf,
  findNode,
  groupChildren,
  groupDescendants,
  imageUnderRect,
  isHiddenByGroup,
  isInsideBooleanGroup,
  isLockedByGroup,
  promptLayersOf,
  regionParts,
  regionsOf,
  supportsColour,
  topLevelGroupOf,
} from "./queries";
import { fitPointsToBox, regeneratePolygonPath, unitPolygonPoints } from "./shape_outlines";
import { applyTextCase, textLines } from "./text_style";

function n(id: string, kind: string, fields: Record<string, unknown> = {}): CanvasNode {
  return { id, kind, x: 0, y: 0, width: 10, height: 10, ...fields } as CanvasNode;
}
const doc = (nodes: CanvasNode[], fields: Record<string, unknown> = {}): CanvasDocument =>
  ({ version: 2, width: 200, height: 100, backgroundColor: "transparent", nodes, ...fields }) as CanvasDocument;

describe("dozazeDocument", () => {
  it("makes an empty design document with a trimmed canvas id", () => {
    expect(dozazeDocument(300, 200, undefined, { canvasId: " c1 " })).toEqual({
      version: 2, canvasId: "c1", canvasType: "design", width: 300, height: 200, backgroundColor: "transparent", nodes: [],
    });
    expect(dozazeDocument(1, 1).canvasId).toMatch(/^[0-9a-f-]{36}$/);
  });

  it.each([
    ["options that are a list", [[]], TypeError, "Canvas options must be an object"],
    ["an unknown canvas type", [{ canvasType: "video" }], RangeError, "Unsupported canvas type"],
    ["an empty canvas id", [{ canvasId: " " }], TypeError, "Canvas ID must be a non-empty string"],
    ["a numeric canvas id", [{ canvasId: 4 }], TypeError, "Canvas ID must be a non-empty string"],
  ])("refuses %s", (_label, [options], type, message) => {
    expect(() => dozazeDocument(1, 1, "#000", options)).toThrow(type);
    expect(() => dozazeDocument(1, 1, "#000", options)).toThrow(message);
  });
});

describe("creation functions", () => {
  it("gives every node the common defaults and a fresh id", () => {
    const a = dozazeRectNode(1, 2, 3, 4);
    const b = dozazeRectNode(1, 2, 3, 4);
    expect(a.id).not.toBe(b.id);
    expect(a).toMatchObject({ kind: "rect", fill: "#999999", stroke: "#ffffff", strokeWidth: 0, cornerRadius: 0, opacity: 1, visible: true, blendMode: "source-over", clipTo: null, effects: null, prompt: "" });
    expect(dozazeEllipseNode(0, 0, 1, 1)).not.toHaveProperty("cornerRadius");
  });

  it("stores path points relative to a box grown by half the stroke width", () => {
    const p = dozazePathNode([[10, 20, 0.3], [30, 25]], "#000", 4, 2, { arrow: true, strokeDash: "solid", fill: "#f00" });
    expect(p).toMatchObject({ x: 8, y: 18, width: 24, height: 9, baseWidth: 24, baseHeight: 9, hardness: 1, arrow: true, points: [[2, 2, 0.3], [22, 7]] });
    expect(p).not.toHaveProperty("strokeDash");
    expect(p).not.toHaveProperty("fill");
    expect(dozazePathNode([[5, 5]], "#000", 0)).toMatchObject({ width: 1, height: 1 });
  });

  it("bounds pen paths by their curve extremes, not their handles", () => {
    // A symmetric arch from (0, 0) to (100, 0) with handles 40 px up peaks at y = −30.
    const pen = dozazePenNode([{ x: 0, y: 0, in: null, out: [0, -40] }, { x: 100, y: 0, in: [0, -40], out: null }], "#000", 2);
    expect(pen.x).toBeCloseTo(-1);
    expect(pen.y).toBeCloseTo(-31);
    expect(pen.height).toBeCloseTo(32);
    expect(pen).toMatchObject({ pen: true, fill: "transparent", strokeCap: "round", strokeAlign: "center", strokeMiterLimit: 4 });
  });

  it("makes text, group, region, adjustment, video and 3D nodes with their defaults", () => {
    expect(dozazeTextNode(1, 2, "Hi")).toMatchObject({ fontSize: 32, width: 0, height: 0, boxWidth: 0, lineHeight: 1.25, textCase: "original" });
    expect(dozazeGroupNode(0, 0, 5, 5, { name: "  ", section: true })).toMatchObject({ parentId: null, section: true });
    expect(dozazeGroupNode(0, 0, 5, 5, { name: "  " })).not.toHaveProperty("name");
    expect(dozazeRegionNode(0, 0, 12, 12, { intent: "paint", points: [] })).toMatchObject({ label: "", intent: "place", hostId: null, rotation: 0 });
    expect(dozazeAdjustmentNode()).toMatchObject({ x: 0, width: 0, adjustmentKind: null });
    expect(dozazeVideoNode({ width: 0 })).toMatchObject({ width: 1, height: 180, media: { inPoint: 0, outPoint: null, speed: 1, volume: 1, muted: false, loop: true } });
    expect(dozazeVideoNode({ media: { loop: 0 } }).media).toMatchObject({ loop: true });
    expect(dozazeModel3dNode({ box: { x: 5, width: 10 } })).toMatchObject({ x: 5, width: 32, height: 360, model: { format: "glb", rotation: { x: 14, y: -28, z: 0 } } });
  });

  it("combines shapes into a boolean whose sources are relative to the union box", () => {
    const a = dozazeRectNode(10, 10, 20, 20, "#f00");
    const b = { ...dozazeEllipseNode(25, 5, 10, 10), shear: 5 };
    const bool = dozazeBooleanNode([a, b], "bogus", "g");
    expect(bool).toMatchObject({ x: 10, y: 5, width: 25, height: 25, operation: "union", fill: "#f00", parentId: "g" });
    expect(bool.sources).toEqual([
      { id: a.id, type: "rect", x: 0, y: 5, w: 20, h: 20, rotation: 0, cornerRadius: 0 },
      { id: b.id, type: "ellipse", x: 15, y: 0, w: 10, h: 10, rotation: 0, shear: 5 },
    ]);
    expect(canCombine([a, b])).toBe(true);
    expect(canCombine([a, { ...b, locked: true }])).toBe(false);
    expect(canCombine([a])).toBe(false);
  });
});

describe("polygons and stars", () => {
  it("puts the first vertex at the top and fills the target box exactly", () => {
    const pts = fitPointsToBox(unitPolygonPoints({ sides: 5 }), { x: 0, y: 0, width: 100, height: 80 });
    expect(pts[0]!.y).toBe(0);
    expect(Math.min(...pts.map((p) => p.x))).toBe(0);
    expect(Math.max(...pts.map((p) => p.x))).toBe(100);
    expect(Math.max(...pts.map((p) => p.y))).toBe(80);
  });

  it.each([
    [{ sides: 2 }, 3],
    [{}, 6],
    [{ polyKind: "star", spikes: 1.4 }, 6],
    [{ polyKind: "star" }, 10],
  ])("%j has %d points", (settings, count) => {
    expect(unitPolygonPoints(settings)).toHaveLength(count);
  });

  it("regenerates an edited shape inside the box inset by half the stroke", () => {
    const star = dozazePathNode([[0, 0]], "#000", 4, 1, { poly: true, closed: true, polyKind: "star", spikes: 5 });
    const edited = regeneratePolygonPath({ ...star, x: 0, y: 0, width: 104, height: 104 });
    expect(edited).toMatchObject({ x: 0, y: 0, width: 104, height: 104, baseWidth: 104, baseHeight: 104 });
    const [top] = edited.points as number[][];
    expect(top![0]).toBeCloseTo(52, 9);
    expect(top![1]).toBe(2);
  });
});

describe("queries", () => {
  const nodes = [
    n("g1", "group", { visible: false }),
    n("b1", "boolean", { parentId: "g1" }),
    n("r1", "rect", { parentId: "b1", prompt: " sky " }),
    n("g2", "group", { locked: true }),
    n("t1", "text", { parentId: "g2", text: "A long line of text here" }),
    n("img", "image", { x: 50, y: 50, width: 20, height: 20 }),
    n("loopA", "group", { parentId: "loopB" }),
    n("loopB", "group", { parentId: "loopA" }),
    n("reg", "region", { x: 100, y: 50, label: "Hat\n\n red\n" }),
  ];
  const d = doc(nodes);

  it("answers ancestry questions", () => {
    expect(findNode(d, "t1")?.kind).toBe("text");
    expect(findNode(d, "zz")).toBeNull();
    expect(isHiddenByGroup(d, findNode(d, "r1")!)).toBe(true);
    expect(isInsideBooleanGroup(d, findNode(d, "r1")!)).toBe(true);
    expect(isInsideBooleanGroup(d, findNode(d, "b1")!)).toBe(false);
    expect(isLockedByGroup(d, findNode(d, "t1")!)).toBe(true);
    expect(isHiddenByGroup(d, findNode(d, "loopA")!)).toBe(false);
    expect(topLevelGroupOf(d, findNode(d, "r1")!)?.id).toBe("g1");
    expect(topLevelGroupOf(d, findNode(d, "loopA")!)).toBeNull();
    expect(groupDescendants(d, "g1").map((x) => x.id)).toEqual(["b1", "r1"]);
  });

  it("returns child lists the caller may change without touching the cache", () => {
    const children = groupChildren(d, "g1");
    children.pop();
    expect(groupChildren(d, "g1").map((x) => x.id)).toEqual(["b1"]);
  });

  it("sees a new nodes array as a new document", () => {
    expect(isHiddenByGroup(d, findNode(d, "r1")!)).toBe(true);
    const shown = doc(d.nodes.map((x) => (x.id === "g1" ? { ...x, visible: true } : x)));
    expect(isHiddenByGroup(shown, findNode(shown, "r1")!)).toBe(false);
  });

  it("finds the topmost visible image under a rectangle", () => {
    expect(imageUnderRect(d, { x: 60, y: 60, width: 5, height: 5 })?.id).toBe("img");
    expect(imageUnderRect(d, { x: 70, y: 70, width: 5, height: 5 })).toBeNull();
  });

  it("lists regions and prompt layers in fractions of the page", () => {
    expect(regionsOf(d)).toEqual([{ id: "reg", label: "Hat\n\n red\n", intent: undefined, color: "#FF0000", colorName: "Red", x: 0.5, y: 0.5, width: 0.05, height: 0.1 }]);
    expect(regionParts("Hat\n\n red\n")).toEqual({ name: "Hat", detail: ["red"] });
    expect(promptLayersOf(d)).toEqual([{ kind: "rect", prompt: "sky", x: 0, y: 0, width: 0.05, height: 0.1 }]);
    expect(regionsOf(doc(nodes, { width: 0 }))).toEqual([]);
  });

  it.each([
    ["region", {}, false, "fill"],
    ["adjustment", {}, false, "fill"],
    ["group", {}, false, "fill"],
    ["group", { isFrame: true }, true, "fill"],
    ["group", { containerType: "section" }, true, "fill"],
    ["path", {}, true, "stroke"],
    ["image", {}, true, "fill"],
  ])("a %s %j: colour %s, key %s", (kind, fields, colour, key) => {
    expect(supportsColour(n("x", kind, fields))).toBe(colour);
    expect(colourKeyOf(n("x", kind, fields))).toBe(key);
  });
});

describe("describeNode", () => {
  it("uses the given translator and falls back to its generic label", () => {
    const zh: Translate = (key) => ({ "editor.layer.generic": "图层", "editor.layer.rect": "矩形" })[key] ?? key;
    expect(describeNode(n("x", "rect"), 0, zh)).toBe("矩形");
    expect(describeNode(n("x", "ellipse"), 0, zh)).toBe("图层");
    expect(describeNode(n("x", "video"), 1, zh)).toBe("图层 2");
  });
});

describe("text case", () => {
  it.each([
    ["upper", "hello wORLD", "HELLO WORLD"],
    ["lower", "Hello WORLD", "hello world"],
    ["title", "hello wORLD  x-ray", "Hello World  X-ray"],
    ["original", "Hello", "Hello"],
  ])("%s", (textCase, text, expected) => {
    expect(applyTextCase(text, textCase)).toBe(expected);
  });

  it("splits displayed lines at line feeds after the case transform", () => {
    expect(textLines({ text: "a b\nc", textCase: "upper" })).toEqual(["A B", "C"]);
  });
});

describe("deep hierarchies", () => {
  it("answers ancestry questions on a 20 000-deep parent chain without exhausting the stack", () => {
    const chain = Array.from({ length: 20_000 }, (_, i) => n(`g${i}`, "group", i === 0 ? { visible: false } : { parentId: `g${i - 1}` }));
    const d = doc(chain);
    expect(isHiddenByGroup(d, chain[19_999]!)).toBe(true);
    expect(isHiddenByGroup(d, chain[0]!)).toBe(false);
    expect(groupDescendants(d, "g0")).toHaveLength(19_999);
  });

  it("gives a node in a cycle the flags of the nodes above it, the cycle itself adding none", () => {
    const d = doc([n("a", "group", { parentId: "b", visible: false }), n("b", "boolean", { parentId: "a" })]);
    expect(isHiddenByGroup(d, d.nodes[1]!)).toBe(true);
    expect(isInsideBooleanGroup(d, d.nodes[0]!)).toBe(true);
  });
});

describe("boolean sync", () => {
  it("re-takes the box and snapshots from moved sources, or keeps the box when asked", () => {
    const a = dozazeRectNode(0, 0, 10, 10);
    const b = dozazeEllipseNode(20, 0, 10, 10);
    const bool = dozazeBooleanNode([a, b], "union");
    const moved = { ...b, x: 40 };
    const synced = syncBooleanNode(bool, [a, moved]);
    expect(synced).toMatchObject({ x: 0, width: 50 });
    expect((synced.sources as { x: number }[]).map((s) => s.x)).toEqual([0, 40]);
    const kept = syncBooleanNode({ ...bool, x: -5, width: 100 }, [a, moved], true);
    expect(kept).toMatchObject({ x: -5, width: 100 });
    expect((kept.sources as { x: number }[]).map((s) => s.x)).toEqual([5, 45]);
  });
});
