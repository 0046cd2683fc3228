import { describe, expect, it } from "vitest";

import type { CanvasNode } from "../../nodes";
import {
  clickSelection,
  clickUnitOf,
  existingSelection,
  idsWithinRect,
  idsWithinRectAmong,
  isFrameLike,
  selectAllIds,
  selectedGroupOf,
  selectionUnits,
  toggledUnitSelection,
  unitSelectionIds,
} from "./click_units";
import { deepAndCyclicDocument, docOf, ellipse, frame, group, rect } from "./selection_fixture";

// A frame holding a group of two shapes and a nested group, a nested frame
// inside the group, a boolean with an operand, and loose nodes.
const page = docOf([
  frame("F"),
  group("G", { parentId: "F" }),
  rect("a", { parentId: "G" }),
  group("H", { parentId: "G" }),
  rect("b", { parentId: "H" }),
  frame("innerFrame", { parentId: "G" }),
  rect("c", { parentId: "innerFrame" }),
  rect("d", { parentId: "G" }),
  { ...rect("bool"), kind: "boolean" } as CanvasNode,
  rect("operand", { parentId: "bool" }),
  rect("loose"),
  rect("orphan", { parentId: "gone" }),
  rect("underRect", { parentId: "loose" }),
  group("top"),
  rect("e", { parentId: "top" }),
  group("sec", { section: true }),
  group("inSec", { parentId: "sec" }),
  rect("f", { parentId: "inSec" }),
  group("emptyGroup"),
]);
const node = (id: string) => page.nodes.find((n) => n.id === id)!;

describe("isFrameLike", () => {
  it.each([
    ["frame flag", { frame: true }, true],
    ["isFrame flag", { isFrame: true }, true],
    ["isSection flag", { isSection: true }, true],
    ["section flag (as sections are created)", { section: true }, true],
    ["containerType frame", { containerType: "frame" }, true],
    ["containerType section", { containerType: "section" }, true],
    ["kind frame", { kind: "frame" }, true],
    ["kind section", { kind: "section" }, true],
    ["plain group", {}, false],
    ["containerType group", { containerType: "group" }, false],
  ])("%s", (_name, fields, expected) => {
    expect(isFrameLike(group("x", fields))).toBe(expected);
  });
});

describe("clickUnitOf", () => {
  it.each([
    ["a node in a group in a frame gives the group", "a", null, "G"],
    ["a node in a nested group climbs to the group below the frame", "b", null, "G"],
    ["a node in a nested frame stops below that frame", "c", null, "c"],
    ["a nested frame inside a group climbs to the group", "innerFrame", null, "G"],
    ["an operand gives its boolean", "operand", null, "bool"],
    ["a loose node is its own unit", "loose", null, "loose"],
    ["a missing parent leaves the node itself", "orphan", null, "orphan"],
    ["a parent of another kind leaves the node itself", "underRect", null, "underRect"],
    ["a top-level group", "e", null, "top"],
    ["a section ends the walk like a frame", "f", null, "inSec"],
    ["isolation in G selects G's child unit", "b", "G", "H"],
    ["isolation in G, a direct child", "a", "G", "a"],
    ["isolation in H selects the child itself", "b", "H", "b"],
    ["a node outside the entered group follows the ordinary rule", "e", "G", "top"],
  ])("%s", (_name, id, isolation, expected) => {
    expect(clickUnitOf(page, node(id), isolation)).toBe(expected);
  });

  it("stops at a repeated id", () => {
    const doc = docOf([group("p", { parentId: "q" }), group("q", { parentId: "p" }), rect("r", { parentId: "p" })]);
    expect(clickUnitOf(doc, doc.nodes[2]!, null)).toBe("r");
    expect(clickUnitOf(doc, doc.nodes[2]!, "elsewhere")).toBe("r");
  });
});

describe("unit ids and click selection", () => {
  it.each([
    ["a group gives its artwork in document order, nested frame as one leaf, nested group opened", "G", ["a", "b", "innerFrame", "d"]],
    ["a frame gives itself", "F", ["F"]],
    ["a boolean gives itself", "bool", ["bool"]],
    ["a leaf gives itself", "loose", ["loose"]],
    ["an empty group stays selectable as itself", "emptyGroup", ["emptyGroup"]],
  ])("%s", (_name, id, expected) => {
    expect(unitSelectionIds(page, node(id))).toEqual(expected);
  });

  it("clicking a node inside a group inside a frame selects the group's artwork, not the frame; after entering the group, the child unit", () => {
    expect(clickSelection(page, node("b"), null)).toEqual({ ids: ["a", "b", "innerFrame", "d"], groupId: "G" });
    expect(clickSelection(page, node("b"), "G")).toEqual({ ids: ["b"], groupId: "H" });
    expect(clickSelection(page, node("c"), null)).toEqual({ ids: ["c"], groupId: null });
  });
});

describe("toggledUnitSelection", () => {
  it.each([
    ["a fully selected group unit leaves as a whole", ["loose", "a", "b", "innerFrame", "d"], "b", ["loose"]],
    ["a partly selected unit gets its missing ids appended", ["loose", "b"], "a", ["loose", "b", "a", "innerFrame", "d"]],
    ["an unselected leaf is appended", ["a"], "loose", ["a", "loose"]],
    ["a selected leaf is removed", ["loose", "e"], "loose", ["e"]],
  ])("%s", (_name, selected, clicked, expected) => {
    expect(toggledUnitSelection(page, selected, node(clicked), null)).toEqual(expected);
  });
});

describe("selectionUnits", () => {
  it("maps selected ids to their units once, leaving out missing, locked and locked-inside nodes", () => {
    const doc = docOf([
      ...page.nodes,
      rect("locked", { locked: true }),
      group("lockedGroup", { locked: true }),
      rect("insideLocked", { parentId: "lockedGroup" }),
    ]);
    expect(selectionUnits(doc, ["a", "b", "gone", "locked", "insideLocked", "loose", "operand"])).toEqual(["G", "loose", "bool"]);
    expect(selectionUnits(doc, ["a", "b"], "G")).toEqual(["a", "H"]);
  });
});

describe("selectedGroupOf", () => {
  it.each([
    ["the recorded group while its artwork is selected", ["d", "a", "b", "innerFrame"], "G", "G"],
    ["the recorded group selected alone", ["G"], "G", "G"],
    ["not once the selection differs from the artwork", ["a", "b"], "G", null],
    ["a lone selected group without a record", ["top"], null, "top"],
    ["a lone selected frame (a group kind)", ["F"], null, "F"],
    ["a lone leaf", ["loose"], null, null],
    ["a recorded id that is not a group", ["loose"], "loose", null],
  ])("%s", (_name, selected, recorded, expected) => {
    expect(selectedGroupOf(page, selected, recorded)?.id ?? null).toBe(expected);
  });
});

describe("selectAllIds", () => {
  it("takes every shown, unlocked node that is not a group", () => {
    const doc = docOf([
      rect("shown"),
      rect("hidden", { visible: false }),
      rect("locked", { locked: true }),
      group("g"),
      rect("child", { parentId: "g" }),
      frame("frameNode"),
      group("hiddenGroup", { visible: false }),
      rect("insideHidden", { parentId: "hiddenGroup" }),
      group("lockedGroup", { locked: true }),
      rect("insideLocked", { parentId: "lockedGroup" }),
      ellipse("last"),
    ]);
    expect(selectAllIds(doc)).toEqual(["shown", "child", "last"]);
  });
});

describe("idsWithinRect", () => {
  // A 100 × 20 bar turned 45° about (50, 50): its bounding box corner near
  // (8, 8) is empty, while its middle crosses (50, 50).
  const doc = docOf([
    rect("bar", { x: 0, y: 40, width: 100, height: 20, rotation: 45 }),
    ellipse("round", { x: 200, y: 200, width: 100, height: 100 }),
    ellipse("tilted", { x: 400, y: 0, width: 200, height: 40, rotation: 90 }),
    rect("hidden", { x: 0, y: 0, width: 1000, height: 1000, visible: false }),
    rect("locked", { x: 0, y: 0, width: 1000, height: 1000, locked: true }),
    group("g", { x: 0, y: 0, width: 1000, height: 1000 }),
    rect("unmeasured", { x: 700, y: 700, width: 0, height: 0 }),
  ]);
  it.each([
    ["a marquee over the empty corner of a turned box misses it", { x: 8, y: 8, width: 4, height: 4 }, []],
    ["a marquee over the turned box's middle catches it", { x: 48, y: 48, width: 4, height: 4 }, ["bar"]],
    ["a marquee over an ellipse's box corner misses it", { x: 200, y: 200, width: 12, height: 12 }, []],
    ["a marquee touching an ellipse's edge catches it", { x: 199, y: 240, width: 2, height: 20 }, ["round"]],
    ["a marquee inside an ellipse catches it", { x: 240, y: 240, width: 5, height: 5 }, ["round"]],
    ["a turned ellipse is tested in its turned place", { x: 495, y: -70, width: 10, height: 10 }, ["tilted"]],
    ["the unturned place of a turned ellipse is empty", { x: 410, y: 10, width: 20, height: 20 }, []],
    ["a marquee drawn up and to the left is normalised", { x: 52, y: 52, width: -4, height: -4 }, ["bar"]],
    ["a node of no size is caught at its point", { x: 690, y: 690, width: 20, height: 20 }, ["unmeasured"]],
    ["groups, hidden and locked nodes are never caught", { x: -10, y: -10, width: 2000, height: 2000 }, ["bar", "round", "tilted", "unmeasured"]],
  ])("%s", (_name, area, expected) => {
    expect(idsWithinRect(doc, area)).toEqual(expected);
  });
});

describe("existingSelection", () => {
  it("keeps ids that name a node, in order, once", () => {
    expect(existingSelection(page, ["d", "gone", "a", "d"])).toEqual(["d", "a"]);
  });
});

describe("damaged hierarchies", () => {
  it("finishes on a very deep parent chain and on a parent cycle", () => {
    const doc = deepAndCyclicDocument(20_000);
    const leaf = doc.nodes.find((n) => n.id === "leaf")!;
    expect(clickUnitOf(doc, leaf, null)).toBe("g19999");
    expect(clickUnitOf(doc, leaf, "g1")).toBe("g0");
    expect(unitSelectionIds(doc, doc.nodes.find((n) => n.id === "g19999")!)).toEqual(["leaf"]);
    expect(selectAllIds(doc)).toEqual(["leaf", "inLoop"]);
    expect(selectionUnits(doc, ["leaf", "inLoop"])).toEqual(["g19999", "inLoop"]);
    expect(unitSelectionIds(doc, doc.nodes.find((n) => n.id === "loopA")!)).toEqual(["inLoop"]);
  });
});

describe("a marquee tested among the index's candidates", () => {
  it("catches what the whole-document test catches, in document order, and nothing outside the candidates", () => {
    const nodes = [
      rect("a", { x: 0, y: 0, width: 50, height: 50 }),
      ellipse("round", { x: 100, y: 0, width: 100, height: 100 }),
      rect("turned", { x: 300, y: 0, width: 100, height: 100, rotation: 45 }),
      rect("hidden", { x: 10, y: 10, visible: false }),
      rect("locked", { x: 20, y: 20, locked: true }),
      rect("far", { x: 900, y: 900 }),
    ];
    const doc = docOf(nodes);
    const box = { x: -10, y: -10, width: 300, height: 105 };
    expect(idsWithinRectAmong(doc, [...doc.nodes].reverse(), box)).toEqual(idsWithinRect(doc, box));
    // An ellipse whose box corner alone is covered is not caught.
    expect(idsWithinRectAmong(doc, doc.nodes, { x: 190, y: 90, width: 5, height: 5 })).toEqual([]);
    expect(idsWithinRectAmong(doc, [doc.nodes[0]!], { x: -10, y: -10, width: 1000, height: 1000 })).toEqual(["a"]);
  });
});
