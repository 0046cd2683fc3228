import { describe, expect, it } from "vitest";

import { dozazeImageNode, dozazeRegionNode, type CanvasDocument, type CanvasNode } from "../../nodes";
import { deepAndCyclicDocument, docOf, frame, group, idsOf, rect } from "../selection/selection_fixture";
import {
  copySetOf,
  layerClipboardOf,
  layerNamesText,
  pasteIntoDocument,
  pixelClipboardOf,
  systemClipboardPayload,
  systemClipboardStillMatches,
  withSystemWrite,
  withoutCopiedSet,
  type LayerClipboard,
  type SystemClipboardData,
} from "./layer_clipboard";

const boolean = (id: string, fields: Record<string, unknown>): CanvasNode => ({ ...rect(id), kind: "boolean", operation: "union", ...fields }) as CanvasNode;

// F holds a group (a shape and a layer clipped to it) and a boolean whose
// second operand is itself a boolean; two loose shapes sit beside F.
const page = docOf([
  frame("F", { x: 0, y: 0, width: 400, height: 300 }),
  group("G", { parentId: "F", x: 10, y: 10, width: 100, height: 100 }),
  rect("a", { parentId: "G", x: 10, y: 10, width: 40, height: 40, locked: true }),
  rect("clipped", { parentId: "G", x: 20, y: 20, width: 40, height: 40, clipTo: "a" }),
  boolean("B", {
    parentId: "F", x: 200, y: 10, width: 100, height: 100,
    sources: [{ id: "s1", type: "rect", x: 0, y: 0, w: 50, h: 50 }, { id: "s2", type: "boolean", x: 50, y: 50, w: 50, h: 50, booleanSources: [{ id: "s3", type: "rect" }, { id: "elsewhere", type: "rect" }] }],
  }),
  rect("s1", { parentId: "B", x: 200, y: 10, width: 50, height: 50 }),
  boolean("s2", { parentId: "B", x: 250, y: 60, width: 50, height: 50, sources: [{ id: "s3", type: "rect" }] }),
  rect("s3", { parentId: "s2", x: 250, y: 60, width: 50, height: 50 }),
  rect("sibling", { parentId: "F", x: 300, y: 200, width: 10, height: 10 }),
  rect("loose", { x: 500, y: 500, width: 20, height: 20 }),
  rect("looseClipped", { x: 500, y: 500, width: 20, height: 20, clipTo: "loose" }),
]);

const byId = (doc: CanvasDocument, id: string) => doc.nodes.find((n) => n.id === id);
const clipboardOf = (doc: CanvasDocument, units: string[]) => layerClipboardOf(doc, units)!;
const noTarget = { selectedIds: [], viewportCenter: null };

describe("copySetOf", () => {
  it.each([
    ["a group takes its children and the layers clipped to them", ["G"], ["G", "a", "clipped"]],
    ["a shape takes the layers clipped to it", ["a"], ["a", "clipped"]],
    ["a boolean takes its operands, nested ones too", ["B"], ["B", "s1", "s2", "s3"]],
    ["a frame takes its whole subtree; units come out in document order", ["loose", "F"], ["F", "G", "a", "clipped", "B", "s1", "s2", "s3", "sibling", "loose", "looseClipped"]],
    ["missing ids are ignored", ["gone", "sibling"], ["sibling"]],
  ])("%s", (_name, units, expected) => {
    const { nodes, setIds } = copySetOf(page, units);
    expect(setIds).toEqual(expected);
    expect(idsOf(nodes)).toEqual(expected);
  });

  it("holds deep copies, not the document's records", () => {
    const { nodes } = copySetOf(page, ["B"]);
    expect(nodes[0]).toEqual(byId(page, "B"));
    expect(nodes[0]).not.toBe(byId(page, "B"));
    expect(nodes[0]!.sources).not.toBe(byId(page, "B")!.sources);
  });
});

describe("pasteIntoDocument: ids and links", () => {
  const clipboard = clipboardOf(page, ["G", "B"]);
  const { doc, rootIds } = pasteIntoDocument(page, clipboard, noTarget)!;
  const copies = doc.nodes.filter((n) => !page.nodes.includes(n));
  const copyOf = (sourceId: string) => copies[clipboard.setIds.indexOf(sourceId)]!;

  it("gives every copy a fresh id and keeps every original record as it was", () => {
    expect(copies).toHaveLength(7);
    for (const copy of copies) expect(idsOf(page.nodes)).not.toContain(copy.id);
    expect(doc.nodes.filter((n) => page.nodes.includes(n))).toEqual(page.nodes);
  });

  it("carries parent, clip and boolean source links over to the copies", () => {
    expect(copyOf("a").parentId).toBe(copyOf("G").id);
    expect(copyOf("clipped").clipTo).toBe(copyOf("a").id);
    expect(copyOf("s3").parentId).toBe(copyOf("s2").id);
    const sources = copyOf("B").sources as Array<{ id: string; booleanSources?: Array<{ id: string }> }>;
    expect(sources.map((s) => s.id)).toEqual([copyOf("s1").id, copyOf("s2").id]);
    expect(sources[1]!.booleanSources!.map((s) => s.id)).toEqual([copyOf("s3").id, "elsewhere"]);
    expect((copyOf("s2").sources as Array<{ id: string }>)[0]!.id).toBe(copyOf("s3").id);
  });

  it("unlocks the copies and nudges them by 20, 20 without a point to centre on", () => {
    expect(copyOf("a")).toMatchObject({ locked: false, x: 30, y: 30 });
    expect(copyOf("B")).toMatchObject({ x: 220, y: 30 });
  });

  it("keeps the old parent within the same canvas and enters the copies after that parent's subtree", () => {
    expect(copyOf("G").parentId).toBe("F");
    expect(copyOf("B").parentId).toBe("F");
    const at = doc.nodes.indexOf(copyOf("G"));
    expect(doc.nodes[at - 1]!.id).toBe("sibling");
    expect(doc.nodes.slice(at, at + 7)).toEqual(copies);
    expect(rootIds).toEqual([copyOf("G").id, copyOf("B").id]);
  });
});

describe("pasteIntoDocument: clips to nodes that were not copied", () => {
  const other = docOf([...page.nodes], "canvas-b");
  const withoutBase = docOf(page.nodes.filter((n) => n.id !== "a"));
  it.each([
    ["same canvas, base under the same parent: kept", page, noTarget, "a"],
    ["another canvas, even with a node of that id: cleared", other, noTarget, null],
    ["same canvas, base deleted: cleared", withoutBase, noTarget, null],
    ["same canvas, pasted into a frame the base is not in: cleared", page, { selectedIds: ["sibling"], viewportCenter: null }, null],
  ])("%s", (_name, target, pasteTarget, expected) => {
    const result = pasteIntoDocument(target, clipboardOf(page, ["clipped"]), pasteTarget)!;
    expect(byId(result.doc, result.rootIds[0]!)!.clipTo).toBe(expected);
  });

  it("pasting into another canvas leaves the copies without the old parent, at the end", () => {
    const result = pasteIntoDocument(docOf([rect("x")], "canvas-b"), clipboardOf(page, ["clipped"]), noTarget)!;
    expect(result.doc.nodes.map((n) => n.id)).toEqual(["x", result.rootIds[0]]);
    expect(result.doc.nodes[1]!.parentId).toBeUndefined();
  });
});

describe("pasteIntoDocument: where the copies land", () => {
  const board = docOf([
    ...page.nodes,
    frame("F2", { x: 600, y: 600, width: 200, height: 100 }),
    rect("k", { parentId: "F2", x: 610, y: 610, width: 10, height: 10 }),
    frame("F3", { x: 0, y: 800, width: 100, height: 100 }),
  ]);
  it.each([
    ["one selected frame: centred on it and parented to it", ["F2"], null, { x: 690, y: 640, parentId: "F2" }, "k"],
    ["one selected node in a frame: the nearest frame", ["k"], null, { x: 690, y: 640, parentId: "F2" }, "k"],
    ["two selected nodes: the viewport centre", ["k", "F3"], { x: 100, y: 200 }, { x: 90, y: 190, parentId: undefined }, "F3"],
    ["nothing selected: the viewport centre", [], { x: 0, y: 0 }, { x: -10, y: -10, parentId: undefined }, "F3"],
    ["no viewport centre: nudged", [], null, { x: 520, y: 520, parentId: undefined }, "F3"],
  ])("%s", (_name, selectedIds, viewportCenter, placed, follows) => {
    const result = pasteIntoDocument(board, clipboardOf(board, ["loose"]), { selectedIds, viewportCenter })!;
    const copy = byId(result.doc, result.rootIds[0]!)!;
    expect({ x: copy.x, y: copy.y, parentId: copy.parentId }).toEqual(placed);
    expect(result.doc.nodes[result.doc.nodes.indexOf(copy) - 1]!.id).toBe(follows);
  });

  it("skips a selected frame that is itself being pasted", () => {
    const result = pasteIntoDocument(board, clipboardOf(board, ["F2"]), { selectedIds: ["F2"], viewportCenter: { x: 100, y: 100 } })!;
    const copy = byId(result.doc, result.rootIds[0]!)!;
    expect(copy).toMatchObject({ x: 0, y: 50 });
    expect(copy.parentId).toBeUndefined();
  });

  it("keeps regions after every other node", () => {
    const region = dozazeRegionNode(0, 0, 20, 20);
    const doc = docOf([rect("x"), region]);
    const result = pasteIntoDocument(doc, clipboardOf(doc, ["x"]), noTarget)!;
    expect(result.doc.nodes.map((n) => n.id)).toEqual(["x", result.rootIds[0], region.id]);
  });

  it("pastes lifted pixels as an unlocked image node", () => {
    const lifted = { ...dozazeImageNode(40, 40, 10, 10, "asset-1", null, true), id: "lifted" } as CanvasNode;
    const clipboard = pixelClipboardOf(page, lifted);
    expect(clipboard).toMatchObject({ isPixelSelection: true, setIds: ["lifted"], sourceCanvasId: "canvas-a" });
    const result = pasteIntoDocument(page, clipboard, { selectedIds: [], viewportCenter: { x: 0, y: 0 } })!;
    expect(byId(result.doc, result.rootIds[0]!)).toMatchObject({ kind: "image", imageId: "asset-1", locked: false, x: -5, y: -5 });
  });

  it("does nothing with an empty clipboard", () => {
    const empty: LayerClipboard = { ...clipboardOf(page, ["loose"]), nodes: [], setIds: [] };
    expect(pasteIntoDocument(page, empty, noTarget)).toBeNull();
  });
});

describe("system clipboard", () => {
  const copied = clipboardOf(page, ["G", "loose"]);
  const data = (entries: Record<string, string>, hasImage = false): SystemClipboardData => ({
    types: Object.keys(entries),
    getData: (type) => entries[type] ?? "",
    hasImage,
  });

  it("writes the SVG as text, as HTML behind a charset declaration and as SVG; without SVG only the layer names", () => {
    expect(systemClipboardPayload("<svg/>", "names").items).toEqual({
      "text/plain": "<svg/>", "text/html": '<meta charset="utf-8"><svg/>', "image/svg+xml": "<svg/>",
    });
    expect(systemClipboardPayload(null, "names").items).toEqual({ "text/plain": "names" });
    const labels = (key: string) => ({ "editor.layer.group": "Group", "editor.layer.rect": "Rectangle" })[key];
    expect(layerNamesText(copied, labels)).toBe("Group\nRectangle\nRectangle");
  });

  const svgWritten = withSystemWrite(copied, systemClipboardPayload("<svg>copy</svg>", "names"));
  const textWritten = withSystemWrite(copied, systemClipboardPayload(null, "Group\nRectangle"));
  const pixelWritten = { ...withSystemWrite(copied, systemClipboardPayload(null, "")), isPixelSelection: true };
  it.each([
    ["the write failed: the internal copy pastes", copied, data({ "text/plain": "other text" }), true],
    ["the text is still the SVG", svgWritten, data({ "text/plain": "<svg>copy</svg>" }), true],
    ["the HTML still contains the SVG", svgWritten, data({ "text/html": '<meta charset="utf-8"><svg>copy</svg>' }), true],
    ["other text was copied since: refused", svgWritten, data({ "text/plain": "other text" }), false],
    ["the clipboard was emptied: refused", svgWritten, data({}), false],
    ["the layer names are still there", textWritten, data({ "text/plain": "Group\nRectangle" }), true],
    ["other text replaced the layer names: refused", textWritten, data({ "text/plain": "Group" }), false],
    ["a pixel copy needs an image", pixelWritten, data({}, true), true],
    ["a pixel copy without an image: refused", pixelWritten, data({ "text/plain": "x" }), false],
  ])("%s", (_name, clipboard, offered, expected) => {
    expect(systemClipboardStillMatches(clipboard, offered)).toBe(expected);
  });
});

describe("withoutCopiedSet", () => {
  it("removes the copied set as a cut does, and reports when nothing was there", () => {
    const cut = withoutCopiedSet(page, clipboardOf(page, ["G"]).setIds)!;
    expect(idsOf(cut.nodes)).toEqual(["F", "B", "s1", "s2", "s3", "sibling", "loose", "looseClipped"]);
    expect(withoutCopiedSet(page, ["gone"])).toBeNull();
  });
});

describe("damaged hierarchies", () => {
  it("copies and pastes a very deep chain and a parent cycle without hanging, and leaves no cycle in the copies", () => {
    const doc = deepAndCyclicDocument(20_000);
    expect(copySetOf(doc, ["g19999"]).setIds).toHaveLength(20_002);
    const result = pasteIntoDocument(doc, clipboardOf(doc, ["loopA"]), noTarget)!;
    expect(result.rootIds).toHaveLength(1);
    const copies = new Map(result.doc.nodes.filter((n) => !doc.nodes.includes(n)).map((n) => [n.id, n]));
    expect(copies.size).toBe(3);
    for (const copy of copies.values()) {
      const seen = new Set<string>();
      let current: CanvasNode | undefined = copy;
      while (current && !seen.has(current.id)) {
        seen.add(current.id);
        current = typeof current.parentId === "string" ? copies.get(current.parentId) : undefined;
      }
      expect(current).toBeUndefined();
    }
  });
});
