import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { beforeAll, describe, expect, it } from "vitest";

import { serialiseDocument } from "../../document_io";
import { loadGeometryKernel, type GeometryKernel } from "../../geometry_kernel/geometry_kernel";
import { dozazeBooleanNode, dozazeDocument, dozazeEllipseNode, dozazeGroupNode, dozazeRectNode, dozazeTextNode, type CanvasDocument, type CanvasNode } from "../../nodes";
import { EditorEngine } from "../editor_engine";
import { actionRecord } from "../history/action_registry";
import { resyncBooleanNodes } from "./boolean_sync";
import {
  attachTextToPath,
  combineSelected,
  convertSelectedToPath,
  destructiveBoolean,
  detachTextFromPath,
  expandSelectedStroke,
  offsetSelectedPath,
  outlineOf,
  pathToShape,
  typeOnSelectedPath,
} from "./path_operations";

const MODULE_DIR = fileURLToPath(new URL("../../../../public/engine/", import.meta.url));
let kernel: GeometryKernel;
beforeAll(async () => {
  kernel = await loadGeometryKernel({ forceScalar: true, fetchBytes: async (url) => new Uint8Array(await readFile(MODULE_DIR + basename(url))).buffer });
});

const rect = (id: string, x: number, y: number, w = 10, h = 10, extra: Partial<CanvasNode> = {}): CanvasNode => ({ ...dozazeRectNode(x, y, w, h, "#ff0000"), id, ...extra });
const ellipse = (id: string, x: number, y: number, w = 10, h = 10): CanvasNode => ({ ...dozazeEllipseNode(x, y, w, h), id });
const text = (id: string, x: number, y: number, extra: Partial<CanvasNode> = {}): CanvasNode => ({ ...dozazeTextNode(x, y, "Hello"), id, width: 40, height: 20, ...extra });
const penSquare = (id: string, x: number, y: number, size: number, extra: Partial<CanvasNode> = {}): CanvasNode => ({
  ...rect(id, x, y, size, size),
  kind: "path", pen: true, baseWidth: size, baseHeight: size, cornerRadius: undefined,
  points: [[0, 0], [size, 0], [size, size], [0, size]].map(([px, py], i) => ({ x: px!, y: py!, in: null, out: null, ...(i === 3 ? { close: true } : {}) })),
  ...extra,
});

function open(nodes: CanvasNode[], selected: string[]): EditorEngine {
  const engine = new EditorEngine({ scheduleFrame: () => () => {} });
  const doc: CanvasDocument = { ...dozazeDocument(400, 400, "#ffffff"), nodes };
  engine.open(serialiseDocument(doc));
  engine.selectExactly(selected);
  return engine;
}

const entries = (engine: EditorEngine) => engine.getHistoryEntries().map((e) => e.name);
const node = (engine: EditorEngine, id: string) => engine.getDocument().nodes.find((n) => n.id === id);
const ids = (engine: EditorEngine) => engine.getDocument().nodes.map((n) => n.id);
const area = (contours: { x: number; y: number }[][]) =>
  contours.reduce((sum, c) => sum + Math.abs(c.reduce((s, p, i) => s + p.x * c[(i + 1) % c.length]!.y - c[(i + 1) % c.length]!.x * p.y, 0) / 2), 0);

describe("refusals leave the page and its history alone", () => {
  const lockedGroup = { ...dozazeGroupNode(0, 0, 100, 100), id: "g", locked: true };
  it.each<[string, CanvasNode[], string[], (e: EditorEngine) => unknown]>([
    ["convert of a locked rectangle", [rect("a", 0, 0, 10, 10, { locked: true })], ["a"], (e) => convertSelectedToPath(e, kernel)],
    ["convert of a rectangle in a locked group", [lockedGroup, rect("a", 0, 0, 10, 10, { parentId: "g" })], ["a"], (e) => convertSelectedToPath(e, kernel)],
    ["convert of a text", [text("t", 0, 0)], ["t"], (e) => convertSelectedToPath(e, kernel)],
    ["combine of a rectangle and a text", [rect("a", 0, 0), text("t", 5, 5)], ["a", "t"], (e) => combineSelected(e, kernel, "union")],
    ["combine of one rectangle", [rect("a", 0, 0)], ["a"], (e) => combineSelected(e, kernel, "union")],
    ["combine with a locked operand", [rect("a", 0, 0), rect("b", 5, 5, 10, 10, { locked: true })], ["a", "b"], (e) => combineSelected(e, kernel, "union")],
    ["destructive boolean of one node", [rect("a", 0, 0)], ["a"], (e) => destructiveBoolean(e, kernel, "union")],
    ["destructive boolean with an operand in a locked group", [lockedGroup, rect("a", 0, 0), rect("b", 5, 5, 10, 10, { parentId: "g" })], ["a", "b"], (e) => destructiveBoolean(e, kernel, "union")],
    ["subtract by a cover", [rect("a", 10, 10), rect("b", 0, 0, 50, 50)], ["a", "b"], (e) => destructiveBoolean(e, kernel, "subtract")],
    ["intersect of disjoint squares", [rect("a", 0, 0), rect("b", 50, 50)], ["a", "b"], (e) => destructiveBoolean(e, kernel, "intersect")],
    ["expand stroke of two nodes", [rect("a", 0, 0, 10, 10, { strokeWidth: 2 }), rect("b", 20, 0, 10, 10, { strokeWidth: 2 })], ["a", "b"], (e) => expandSelectedStroke(e, kernel)],
    ["expand stroke without a stroke width", [rect("a", 0, 0, 10, 10, { strokeWidth: 0 })], ["a"], (e) => expandSelectedStroke(e, kernel)],
    ["path to shape of a rectangle", [rect("a", 0, 0)], ["a"], (e) => pathToShape(e, "#00ff00")],
    ["attach with two paths", [penSquare("p", 0, 0, 10), penSquare("q", 20, 0, 10)], ["p", "q"], (e) => attachTextToPath(e, kernel)],
    ["attach to a locked text", [penSquare("p", 0, 0, 10), text("t", 0, 0, { locked: true })], ["p", "t"], (e) => attachTextToPath(e, kernel)],
    ["detach of a text without a path", [text("t", 0, 0)], ["t"], (e) => detachTextFromPath(e)],
    ["type on a rectangle", [rect("a", 0, 0)], ["a"], (e) => typeOnSelectedPath(e, kernel)],
  ])("%s", (_name, nodes, selected, run) => {
    const engine = open(nodes, selected);
    const before = engine.getDocument();
    expect(run(engine)).toBe(false);
    expect(engine.getDocument()).toBe(before);
    expect(entries(engine)).toEqual(["editor.history.entry.open"]);
  });
});

describe("outset and inset", () => {
  it.each<[string, CanvasNode, number, string]>([
    ["an open path", penSquare("p", 0, 0, 20, { points: [{ x: 0, y: 0, in: null, out: null }, { x: 20, y: 0, in: null, out: null }, { x: 20, y: 20, in: null, out: null }] }), 4, "OPEN_PATH"],
    ["two anchors", penSquare("p", 0, 0, 20, { points: [{ x: 0, y: 0, in: null, out: null }, { x: 20, y: 0, in: null, out: null, close: true }] }), 4, "TOO_FEW_ANCHORS"],
    ["a zero distance", penSquare("p", 0, 0, 20), 0, "INVALID_DISTANCE"],
    ["an inset past the middle", penSquare("p", 0, 0, 20), -15, "FOLDED"],
    ["a rotated path", penSquare("p", 0, 0, 20, { rotation: 30 }), 4, "TRANSFORMED"],
    ["a rectangle", rect("p", 0, 0, 20, 20), 4, "NOT_PATH"],
  ])("refuses %s with its reason and no entry", (_name, path, distance, reason) => {
    const engine = open([path], ["p"]);
    expect(offsetSelectedPath(engine, kernel, distance)).toBe(reason);
    expect(entries(engine)).toEqual(["editor.history.entry.open"]);
  });

  it("outsets a square by 4 into a 28-wide square with four corners in one pen entry", () => {
    const engine = open([penSquare("p", 10, 10, 20, { strokeWidth: 0 })], ["p"]);
    expect(offsetSelectedPath(engine, kernel, 4)).toBe(true);
    const out = node(engine, "p")!;
    expect(out.points).toHaveLength(4);
    expect(entries(engine)).toEqual(["editor.history.entry.open", "editor.history.entry.pen"]);
    // Box: the anchors' box (28 wide, from 6) grown by half the default stroke of 1.
    expect(out.width).toBeCloseTo(29, 9);
    expect(out.x).toBeCloseTo(5.5, 9);
  });
});

describe("convert to path", () => {
  it("converts every suitable selected shape in one entry and keeps ids and places", () => {
    const engine = open([rect("a", 5, 5, 20, 10, { cornerRadius: { tl: 2, tr: 0, br: 2, bl: 0 } }), ellipse("e", 40, 0), text("t", 0, 40)], ["a", "e", "t"]);
    expect(convertSelectedToPath(engine, kernel)).toBe(true);
    expect(node(engine, "a")).toMatchObject({ kind: "path", pen: true, x: 5, y: 5, baseWidth: 20 });
    expect(node(engine, "a")!.points).toHaveLength(6);
    expect(node(engine, "e")).toMatchObject({ kind: "path", pen: true });
    expect(node(engine, "t")!.kind).toBe("text");
    expect(entries(engine)).toEqual(["editor.history.entry.open", "editor.history.entry.convertToPath"]);
  });

  it("converts only the node named when given one", () => {
    const engine = open([rect("a", 0, 0), rect("b", 20, 0)], ["a", "b"]);
    expect(convertSelectedToPath(engine, kernel, "b")).toBe(true);
    expect(node(engine, "a")!.kind).toBe("rect");
    expect(node(engine, "b")!.kind).toBe("path");
  });
});

describe("combine into a boolean node", () => {
  it("places the boolean at the lowest operand under the common parent, cuts clips across it and selects it", () => {
    const group = { ...dozazeGroupNode(0, 0, 100, 100), id: "g" };
    const engine = open(
      [group, rect("under", 0, 0, 5, 5, { parentId: "g" }), rect("a", 0, 0, 10, 10, { parentId: "g" }), rect("mask", 0, 0, 30, 30, { parentId: "g" }), rect("b", 5, 5, 10, 10, { parentId: "g", clipTo: "mask" })],
      ["b", "a"],
    );
    expect(combineSelected(engine, kernel, "union")).toBe(true);
    const doc = engine.getDocument();
    const boolean = doc.nodes.find((n) => n.kind === "boolean")!;
    expect(ids(engine)).toEqual(["g", "under", boolean.id, "a", "mask", "b"]);
    expect(boolean).toMatchObject({ parentId: "g", operation: "union", x: 0, y: 0, width: 15, height: 15 });
    expect(node(engine, "a")!.parentId).toBe(boolean.id);
    expect(node(engine, "b")).toMatchObject({ parentId: boolean.id, clipTo: null });
    expect(engine.getSelectedIds()).toEqual([boolean.id]);
    expect(area(outlineOf(kernel, boolean))).toBeCloseTo(175, 6);
    expect(entries(engine).at(-1)).toBe("editor.history.entry.boolean");
  });

  it("changes only the operation of one selected boolean", () => {
    const engine = open([rect("a", 0, 0), rect("b", 5, 5)], ["a", "b"]);
    combineSelected(engine, kernel, "union");
    const id = engine.getSelectedIds()[0]!;
    expect(combineSelected(engine, kernel, "intersect")).toBe(true);
    expect(node(engine, id)!.operation).toBe("intersect");
    expect(area(outlineOf(kernel, node(engine, id)!))).toBeCloseTo(25, 6);
    // The same operation again is no change.
    expect(combineSelected(engine, kernel, "intersect")).toBe(false);
    expect(entries(engine)).toHaveLength(3);
  });

  it("follows an operand that moves, and undo brings the boolean back with it", async () => {
    const engine = open([rect("a", 0, 0), rect("b", 5, 5)], ["a", "b"]);
    combineSelected(engine, kernel, "union");
    const id = engine.getSelectedIds()[0]!;
    engine.updateNode("b", { x: 100, y: 100 });
    const moved = node(engine, id)!;
    expect(moved).toMatchObject({ x: 0, y: 0, width: 110, height: 110 });
    // Apart, the union is two squares.
    expect(area(outlineOf(kernel, moved))).toBeCloseTo(200, 6);
    await engine.undo();
    expect(area(outlineOf(kernel, node(engine, id)!))).toBeCloseTo(175, 6);
  });
});

describe("booleans follow their operands", () => {
  it("re-takes a nested boolean before the one holding it when an inner operand moves", () => {
    const engine = open([rect("a", 0, 0), rect("b", 5, 5), rect("c", 40, 0)], ["a", "b"]);
    combineSelected(engine, kernel, "union");
    const inner = engine.getSelectedIds()[0]!;
    engine.selectExactly([inner, "c"]);
    combineSelected(engine, kernel, "union");
    const outer = engine.getSelectedIds()[0]!;
    expect(area(outlineOf(kernel, node(engine, outer)!))).toBeCloseTo(275, 6);
    engine.updateNode("b", { x: 60, y: 60 });
    // a, b and c apart now: three squares, the inner boolean's new box carried up.
    expect(node(engine, inner)).toMatchObject({ x: 0, y: 0, width: 70, height: 70 });
    expect(area(outlineOf(kernel, node(engine, outer)!))).toBeCloseTo(300, 6);
  });

  it("re-takes stale snapshots of a page read without an earlier version, and leaves fresh ones alone", () => {
    const a = rect("a", 0, 0);
    const b = rect("b", 5, 5);
    const boolean = { ...dozazeBooleanNode([a, b], "union"), id: "bool" };
    const fresh: CanvasDocument = { ...dozazeDocument(100, 100), nodes: [boolean, { ...a, parentId: "bool" }, { ...b, parentId: "bool" }] };
    expect(resyncBooleanNodes(fresh)).toBe(fresh);
    const stale: CanvasDocument = { ...fresh, nodes: [boolean, { ...a, parentId: "bool" }, { ...b, parentId: "bool", x: 50 }] };
    const synced = resyncBooleanNodes(stale);
    expect(synced.nodes[0]).toMatchObject({ x: 0, width: 60 });
    expect(area(outlineOf(kernel, synced.nodes[0]!))).toBeCloseTo(200, 6);
  });

  it("finds a boolean that takes the place of a node in a page already read as holding none", () => {
    const a = rect("a", 0, 0);
    const b = rect("b", 5, 5);
    const plain: CanvasDocument = { ...dozazeDocument(100, 100), nodes: [rect("z", 0, 0), a, b] };
    expect(resyncBooleanNodes(plain)).toBe(plain);
    // Same length, the operands kept as they were: only the first node is new, and it is a stale boolean.
    const boolean = { ...dozazeBooleanNode([a, { ...b, x: 50 }], "union"), id: "bool" };
    const patched: CanvasDocument = { ...plain, nodes: [{ ...boolean, sources: [] }, { ...a, parentId: "bool" }, { ...b, parentId: "bool" }] };
    const synced = resyncBooleanNodes(patched, plain.nodes);
    expect(synced).not.toBe(patched);
    expect(synced.nodes[0]).toMatchObject({ x: 0, width: 15 });
    expect(area(outlineOf(kernel, synced.nodes[0]!))).toBeCloseTo(175, 6);
    // A page that reuses every node of the one read as holding none needs no change.
    const copied: CanvasDocument = { ...plain, nodes: [...plain.nodes] };
    expect(resyncBooleanNodes(copied, plain.nodes)).toBe(copied);
  });

  it("goes when its last operand is deleted, and comes back with undo", async () => {
    const engine = open([rect("a", 0, 0), rect("b", 5, 5), rect("c", 40, 0)], ["a", "b"]);
    combineSelected(engine, kernel, "union");
    const id = engine.getSelectedIds()[0]!;
    engine.setDoc({ ...engine.getDocument(), nodes: engine.getDocument().nodes.filter((n) => n.id !== "a" && n.id !== "b") });
    expect(ids(engine)).toEqual(["c"]);
    await engine.undo();
    expect(ids(engine)).toEqual([id, "a", "b", "c"]);
  });
});

describe("destructive booleans", () => {
  it.each([
    ["union", 175, "editor.history.entry.booleanUnion"],
    ["subtract", 75, "editor.history.entry.booleanSubtract"],
    ["intersect", 25, "editor.history.entry.booleanIntersect"],
    ["exclude", 150, "editor.history.entry.booleanExclude"],
  ] as const)("%s replaces the operands by one pen path in an entry of its own", (operation, expected, label) => {
    const engine = open([rect("a", 0, 0), rect("b", 5, 5), rect("other", 50, 50)], ["a", "b"]);
    expect(destructiveBoolean(engine, kernel, operation, 1234, () => 0.5)).toBe(true);
    expect(ids(engine)).toEqual(["bool-1234-5000", "other"]);
    const made = node(engine, "bool-1234-5000")!;
    expect(made).toMatchObject({ kind: "path", pen: true, fill: "#ff0000", rotation: 0 });
    expect(area(outlineOf(kernel, made))).toBeCloseTo(expected, 3);
    expect(engine.getSelectedIds()).toEqual(["bool-1234-5000"]);
    expect(entries(engine).at(-1)).toBe(label);
  });

  it("folds in selection order: the first selected is what the others are taken from", () => {
    const engine = open([rect("a", 0, 0), rect("b", 5, 5)], ["b", "a"]);
    destructiveBoolean(engine, kernel, "subtract", 1, () => 0);
    const made = engine.getDocument().nodes[0]!;
    // b less a: what is left lies right of and below a.
    expect(made.x).toBeGreaterThanOrEqual(5);
    expect(area(outlineOf(kernel, made))).toBeCloseTo(75, 3);
  });

  it("a union with a text gives the rectangle's outline and removes the text", () => {
    const engine = open([rect("a", 0, 0, 10, 10), text("t", 50, 50)], ["a", "t"]);
    expect(destructiveBoolean(engine, kernel, "union", 1, () => 0)).toBe(true);
    expect(ids(engine)).toEqual(["bool-1-0"]);
    expect(area(outlineOf(kernel, node(engine, "bool-1-0")!))).toBeCloseTo(100, 3);
  });

  it("unlinks clips to removed operands, keeps its own clip to others, and removes emptied groups but not frames", () => {
    const emptied = { ...dozazeGroupNode(0, 0, 50, 50), id: "emptied" };
    const frame = { ...dozazeGroupNode(0, 0, 50, 50), id: "frame", frame: true };
    const engine = open(
      [emptied, frame, rect("mask", 0, 0, 80, 80), rect("a", 0, 0, 10, 10, { clipTo: "mask" }), rect("b", 5, 5, 10, 10, { parentId: "emptied" }), rect("c", 3, 3, 10, 10, { parentId: "frame" }), rect("clipped", 0, 0, 5, 5, { clipTo: "b" })],
      ["a", "b", "c"],
    );
    expect(destructiveBoolean(engine, kernel, "union", 7, () => 0)).toBe(true);
    expect(ids(engine)).toEqual(["frame", "mask", "bool-7-0", "clipped"]);
    expect(node(engine, "bool-7-0")).toMatchObject({ parentId: null, clipTo: "mask" });
    expect(node(engine, "clipped")!.clipTo).toBeNull();
  });

  it("reads a shrunk pen square at the origin at its shown size", () => {
    const shrunk = penSquare("p", 0, 0, 100, { width: 50, height: 50 });
    const engine = open([shrunk, rect("b", 25, 25, 50, 50)], ["p", "b"]);
    expect(destructiveBoolean(engine, kernel, "union", 1, () => 0)).toBe(true);
    // 50 × 50 and 50 × 50 overlapping by 25 × 25, not a 100-wide square.
    expect(area(outlineOf(kernel, node(engine, "bool-1-0")!))).toBeCloseTo(4375, 2);
  });
});

describe("expand stroke, path to shape and text on a path", () => {
  it("expands the stroke of a rectangle into a filled ring under its own label", () => {
    const engine = open([rect("a", 10, 10, 20, 20, { stroke: "#00ff00", strokeWidth: 4 })], ["a"]);
    expect(expandSelectedStroke(engine, kernel)).toBe(true);
    expect(node(engine, "a")).toMatchObject({ kind: "path", pen: true, fill: "#00ff00", stroke: "transparent", strokeWidth: 0 });
    expect(entries(engine).at(-1)).toBe("editor.history.entry.expandStroke");
  });

  it("fills a pen path with the current colour, fully opaque", () => {
    const engine = open([penSquare("p", 0, 0, 20, { fill: "transparent", fillOpacity: 0.2 })], ["p"]);
    expect(pathToShape(engine, "#123456")).toBe(true);
    expect(node(engine, "p")).toMatchObject({ fill: "#123456", fillOpacity: 1 });
  });

  it("types along a path, attaches another text and detaches it, each in its own entry", () => {
    const engine = open([penSquare("p", 10, 20, 100), text("t", 0, 0)], ["p"]);
    expect(typeOnSelectedPath(engine, kernel)).toBe(true);
    const typed = engine.getSelectedNodes()[0]!;
    expect(ids(engine)).toEqual(["p", typed.id, "t"]);
    expect(typed).toMatchObject({ kind: "text", name: "Path Text", text: "Type along path...", fontSize: 22, fontFamily: "Inter, sans-serif", fill: "#ffffff" });
    expect(typed.textPath).toMatchObject({ closed: true, startOffset: 0, align: "left", side: "top", reverse: false, baselineOffset: 0 });
    // The anchors are on the page.
    expect((typed.textPath as { points: { x: number }[] }).points[0]).toMatchObject({ x: 10, y: 20 });
    expect(typed.width).toBeGreaterThanOrEqual(20);

    engine.selectExactly(["t", "p"]);
    expect(attachTextToPath(engine, kernel)).toBe(true);
    expect(node(engine, "t")!.textPath).toMatchObject({ align: "left", closed: true });
    expect(detachTextFromPath(engine)).toBe(true);
    expect(node(engine, "t")!.textPath).toBeUndefined();
    expect(entries(engine).slice(1)).toEqual(["editor.history.entry.typeOnPath", "editor.history.entry.attachTextToPath", "editor.history.entry.detachTextFromPath"]);
  });
});

describe("labels of their own", () => {
  it.each(["editor.expand_stroke", "editor.boolean.union", "editor.boolean.exclude", "editor.textOnPath.dozaze", "editor.textOnPath.attach", "editor.textOnPath.detach"])(
    "%s reads as itself, not as a transform",
    (actionId) => {
      const label = actionRecord(actionId).historyLabel;
      expect(label).toMatch(/^editor\.history\.entry\./);
      expect(label).not.toBe("editor.history.entry.transform");
    },
  );
});
