import { describe, expect, it } from "vitest";
import { docOf, frame, rect } from "../../canvas/editor/selection/selection_fixture";
import { tidyTurnFrames } from "./turn_tidy";

const before = docOf([frame("old", { x: 2000, y: 0, width: 100, height: 100, name: "Probe old" })]);
const layout = (doc: ReturnType<typeof docOf>) => doc.nodes.map((node) => `${node.id}<${node.parentId ?? "top"}`);

describe("tidying what a turn made", () => {
  it.each([
    [
      "a probe frame goes with its contents when another new frame remains",
      [frame("poster", { x: 0, y: 0, width: 900, height: 1200, name: "Poster" }), frame("p", { x: 1000, y: 0, width: 50, height: 50, name: "probe 1" }), rect("pr", { x: 1005, y: 5, width: 5, height: 5, parentId: "p" })],
      ["old<top", "poster<top"],
    ],
    [
      "scratch frames go until one new frame is left",
      [frame("a", { x: 0, y: 0, width: 10, height: 10, name: "Scratch" }), frame("b", { x: 50, y: 0, width: 10, height: 10, name: "TMP area" })],
      ["old<top", "b<top"],
    ],
    [
      "a single new scratch frame stays",
      [frame("a", { x: 0, y: 0, width: 10, height: 10, name: "debug" })],
      ["old<top", "a<top"],
    ],
    [
      "a new frame centred on a larger new frame goes into the smallest one holding it, painted last inside it",
      [
        frame("page", { x: 0, y: 0, width: 1000, height: 1000, name: "Page" }),
        frame("card", { x: 100, y: 100, width: 400, height: 400, name: "Card" }),
        rect("inCard", { x: 110, y: 110, width: 10, height: 10, parentId: "card" }),
        frame("badge", { x: 150, y: 150, width: 40, height: 40, name: "Badge" }),
      ],
      ["old<top", "page<top", "card<page", "inCard<card", "badge<card"],
    ],
    ["frames that already existed are left alone", [rect("r", { x: 0, y: 0, width: 10, height: 10 })], ["old<top", "r<top"]],
  ])("%s", (_name, added, expected) => {
    const after = docOf([...before.nodes, ...added]);
    expect(layout(tidyTurnFrames(before, after))).toEqual(expected);
  });

  it("returns the same document when there is nothing to tidy", () => {
    const after = docOf([...before.nodes, frame("one", { x: 0, y: 0, width: 10, height: 10, name: "One" })]);
    expect(tidyTurnFrames(before, after)).toBe(after);
  });
});
