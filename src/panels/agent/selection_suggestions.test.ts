import { describe, expect, it } from "vitest";
import { ellipse, frame, group, rect } from "../../canvas/editor/selection/selection_fixture";
import { dozazeTextNode, type CanvasNode } from "../../canvas/nodes";
import { selectionSuggestions, withSuggestion } from "./selection_suggestions";

const text = { ...dozazeTextNode(0, 0, "Hi"), id: "t" } as CanvasNode;
const image = { ...rect("i", { x: 0, y: 0, width: 10, height: 10 }), kind: "image" } as unknown as CanvasNode;

describe("selection suggestions", () => {
  it.each([
    ["nothing", [], []],
    ["an image", [image], ["referenceImage", "removeBackground", "restyle"]],
    ["a frame", [frame("f", { x: 0, y: 0, width: 10, height: 10 })], ["redesign", "layout", "palette"]],
    ["a group", [group("g", { x: 0, y: 0, width: 10, height: 10 })], ["redesign", "layout", "palette"]],
    ["text", [text], ["rewrite", "typography", "translate"]],
    ["shapes", [rect("r", { x: 0, y: 0, width: 1, height: 1 }), ellipse("e", { x: 0, y: 0, width: 1, height: 1 })], ["palette", "restyle", "layout"]],
    ["a mix", [text, rect("r", { x: 0, y: 0, width: 1, height: 1 })], ["layout", "unifyStyle", "redesign"]],
  ])("%s", (_name, selected, expected) => {
    expect(selectionSuggestions(selected as CanvasNode[])).toEqual(expected);
  });

  it.each([
    ["an empty draft", "", "Fix it.", "Fix it."],
    ["a draft gets a new line", "Make it blue  ", "Fix it.", "Make it blue\nFix it."],
    ["a text already there is not repeated", "Make it blue\nFix it.", "Fix it.", "Make it blue\nFix it."],
  ])("%s", (_name, draft, added, expected) => {
    expect(withSuggestion(draft, added)).toBe(expected);
  });
});
