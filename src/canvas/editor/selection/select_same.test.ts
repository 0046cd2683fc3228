import { describe, expect, it } from "vitest";

import { dozazeTextNode, type CanvasNode } from "../../nodes";
import { selectSameIds, type SelectSameCriterion } from "./select_same";
import { docOf, ellipse, group, rect } from "./selection_fixture";

const text = (id: string, fields: Record<string, unknown>): CanvasNode => ({ ...dozazeTextNode(0, 0, "Hi"), id, ...fields }) as CanvasNode;

const doc = docOf([
  rect("red", { fill: "#FF0000", stroke: "#000000" }),
  rect("redLower", { fill: "#ff0000", stroke: "#111111" }),
  ellipse("redFirstPaint", { fill: "#00ff00", fills: [{ fill: "#Ff0000", opacity: 1, visible: true }, { fill: "#0000ff" }] }),
  rect("greenWithRedSecond", { fill: "#00ff00", fills: [{ fill: "#00ff00" }, { fill: "#ff0000" }] }),
  rect("hiddenRed", { fill: "#ff0000", visible: false }),
  rect("lockedRed", { fill: "#ff0000", locked: true }),
  group("lockedGroup", { locked: true }),
  rect("redInLocked", { fill: "#ff0000", parentId: "lockedGroup" }),
  ellipse("blackStroke", { stroke: "#000000" }),
  text("title", { fontFamily: "Inter", fontSize: 24, fontWeight: "700" }),
  text("titleCase", { fontFamily: "inter", fontSize: 24, fontWeight: "700" }),
  text("lighter", { fontFamily: "Inter", fontSize: 24, fontWeight: "400" }),
  text("bigger", { fontFamily: "Inter", fontSize: 32, fontWeight: "700" }),
  group("g"),
  rect("noFill", { fill: undefined, stroke: null }),
]);

describe("selectSameIds", () => {
  it.each<[string, string, SelectSameCriterion, string[]]>([
    ["fill ignores case and reads the first paint; hidden and locked nodes stay out", "red", "fill", ["redLower", "redFirstPaint", "red"]],
    ["the primary stays last", "redFirstPaint", "fill", ["red", "redLower", "redFirstPaint"]],
    ["stroke ignores case", "blackStroke", "stroke", ["red", "blackStroke"]],
    ["font needs the same family (any case), size and weight", "title", "font", ["titleCase", "title"]],
    ["font on a non-text primary matches only itself", "red", "font", ["red"]],
    ["kind", "blackStroke", "kind", ["redFirstPaint", "blackStroke"]],
    ["kind on a group leaves locked groups out", "g", "kind", ["g"]],
    ["a primary without the property matches only itself", "noFill", "stroke", ["noFill"]],
  ])("%s", (_name, primary, criterion, expected) => {
    expect(selectSameIds(doc, primary, criterion)).toEqual(expected);
  });

  it("gives nothing for an unknown primary", () => {
    expect(selectSameIds(doc, "gone", "kind")).toEqual([]);
  });
});
