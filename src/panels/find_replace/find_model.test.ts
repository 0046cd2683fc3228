import { describe, expect, it } from "vitest";
import { docOf, rect } from "../../canvas/editor/selection/selection_fixture";
import { dozazeTextNode, type CanvasNode } from "../../canvas/nodes";
import { clampedCurrent, findMatches, replaceAll, replaceOne, runsAfterReplacement, steppedCurrent, wholeWordApplies, type FindOptions } from "./find_model";

const text = (id: string, body: string, fields: Record<string, unknown> = {}): CanvasNode => ({ ...dozazeTextNode(0, 0, body), id, text: body, ...fields }) as CanvasNode;
const plain: FindOptions = { matchCase: false, wholeWord: false };
const textsOf = (doc: ReturnType<typeof docOf> | null) => doc?.nodes.filter((n) => n.kind === "text").map((n) => n.text);

describe("finding", () => {
  it.each<[string, string, string, FindOptions, Array<[number, number]>]>([
    ["a dot between letters is a dot", "a.c abc a.c", "a.c", plain, [[0, 3], [8, 11]]],
    ["pattern characters are literal", "(x+y)* [z]", "(x+y)*", plain, [[0, 6]]],
    ["case is ignored unless asked for", "Cat cat CAT", "cat", plain, [[0, 3], [4, 7], [8, 11]]],
    ["match case keeps only the same letters", "Cat cat CAT", "cat", { matchCase: true, wholeWord: false }, [[4, 7]]],
    ["whole word finds the word, not the letters inside a longer one", "the cat sat on concat", "cat", { matchCase: false, wholeWord: true }, [[4, 7]]],
    ["whole word is ignored for a query with a hyphen", "re-do undo-re-do", "re-do", { matchCase: false, wholeWord: true }, [[0, 5], [11, 16]]],
    ["whole word counts letters of any script and digits as word characters", "猫cat cat2 cat", "cat", { matchCase: false, wholeWord: true }, [[10, 13]]],
    ["matches do not overlap", "aaaa", "aa", plain, [[0, 2], [2, 4]]],
    ["an empty query finds nothing", "abc", "", plain, []],
    ["a query over 4000 characters finds nothing", "a".repeat(5000), "a".repeat(4001), plain, []],
  ])("%s", (_name, body, query, options, expected) => {
    const found = findMatches(docOf([text("t", body)]), query, options);
    expect(found.map((m) => [m.start, m.end])).toEqual(expected);
    for (const m of found) expect(body.slice(m.start, m.end).toLowerCase()).toBe(m.text.toLowerCase());
  });

  it("searches only text layers, in node order, numbering matches across them", () => {
    const doc = docOf([text("b", "one cat"), rect("r", { name: "cat" }), text("a", "cat, cat")]);
    expect(findMatches(doc, "cat", plain).map((m) => [m.nodeId, m.start, m.matchIndex])).toEqual([
      ["b", 4, 0],
      ["a", 0, 1],
      ["a", 5, 2],
    ]);
  });

  it.each<[string, boolean]>([["cat", true], ["snake_case", true], ["猫2", true], ["re-do", false], ["a b", false], ["a.c", false]])("whole word applies to %j: %s", (query, applies) => {
    expect(wholeWordApplies(query)).toBe(applies);
  });

  it.each<[number, number, number, number]>([
    [5, 3, 1, 0],
    [0, 3, -1, 2],
    [1, 3, 1, 2],
  ])("steps from %i of %i by %i to %i", (current, total, step, expected) => {
    expect(steppedCurrent(current, total, step as 1 | -1)).toBe(expected);
  });

  it("keeps the current match in range as results shrink", () => {
    expect([clampedCurrent(4, 2), clampedCurrent(1, 0), clampedCurrent(-1, 3)]).toEqual([1, -1, 0]);
  });
});

describe("replacing", () => {
  it("replaces every occurrence of a letter by two of itself once, without looping", () => {
    const doc = docOf([text("t", "banana")]);
    expect(textsOf(replaceAll(doc, findMatches(doc, "a", plain), "aa"))).toEqual(["baanaanaa"]);
  });

  it("replaces across layers from the last match to the first in each, with a longer and a shorter text", () => {
    const doc = docOf([text("a", "x.x.x"), text("b", "..x..")]);
    const matches = findMatches(doc, ".", plain);
    expect(textsOf(replaceAll(doc, matches, " dot "))).toEqual(["x dot x dot x", " dot  dot x dot  dot "]);
    expect(textsOf(replaceAll(doc, matches, ""))).toEqual(["xxx", "x"]);
  });

  it("replaces one match only while the layer still holds it at the same place", () => {
    const doc = docOf([text("t", "red and red")]);
    const [, second] = findMatches(doc, "red", plain);
    expect(textsOf(replaceOne(doc, second!, "blue"))).toEqual(["red and blue"]);
    // The layer was edited elsewhere: the match moved two characters on.
    const edited = docOf([text("t", "a red and red")]);
    expect(replaceOne(edited, second!, "blue")).toBeNull();
    expect(replaceAll(edited, [second!], "blue")).toBeNull();
  });

  it("leaves locked text layers as they are", () => {
    const doc = docOf([text("open", "cat"), text("locked", "cat", { locked: true })]);
    const matches = findMatches(doc, "cat", plain);
    expect(matches).toHaveLength(2);
    expect(textsOf(replaceAll(doc, matches, "dog"))).toEqual(["dog", "cat"]);
    expect(replaceOne(doc, matches[1]!, "dog")).toBeNull();
    expect(replaceAll(doc, [matches[1]!], "dog")).toBeNull();
  });

  it("sets nothing when no text changes", () => {
    const doc = docOf([text("t", "cat")]);
    expect(replaceAll(doc, findMatches(doc, "cat", plain), "cat")).toBeNull();
    expect(replaceAll(doc, [], "dog")).toBeNull();
  });
});

describe("style runs through a replacement", () => {
  const bold = { fontWeight: 700 };
  const red = { fill: "#ff0000" };

  it.each<[string, Array<{ start: number; end: number }>, number, number, number, Array<[number, number]>]>([
    ["a run before the stretch stays", [{ start: 0, end: 2 }], 4, 6, 5, [[0, 2]]],
    ["a run after the stretch shifts by the change in length", [{ start: 8, end: 10 }], 4, 6, 5, [[11, 13]]],
    ["a run covering the stretch grows over the replacement", [{ start: 2, end: 8 }], 4, 6, 5, [[2, 11]]],
    ["a run ending inside the stretch takes the whole replacement", [{ start: 0, end: 5 }], 4, 6, 5, [[0, 9]]],
    ["a run starting inside the stretch starts after the replacement", [{ start: 5, end: 9 }], 4, 6, 5, [[9, 12]]],
    ["a run wholly inside a shorter stretch is gone", [{ start: 4, end: 6 }], 3, 7, 0, []],
    ["a run exactly over the stretch keeps it", [{ start: 4, end: 6 }], 4, 6, 1, [[4, 5]]],
  ])("%s", (_name, runs, start, end, length, expected) => {
    expect(runsAfterReplacement(runs, start, end, length).map((r) => [(r as { start: number }).start, (r as { end: number }).end])).toEqual(expected);
  });

  it("keeps each run on the same characters through a replace all", () => {
    // "cat" styled bold over the first word, "dog" red over the last.
    const doc = docOf([text("t", "cat and cat and dog", { textRuns: [{ start: 0, end: 3, style: bold }, { start: 16, end: 19, style: red }] })]);
    const next = replaceAll(doc, findMatches(doc, "cat", plain), "tiger")!;
    const node = next.nodes[0]!;
    expect(node.text).toBe("tiger and tiger and dog");
    expect(node.textRuns).toEqual([{ start: 0, end: 5, style: bold }, { start: 20, end: 23, style: red }]);
    const runs = node.textRuns as Array<{ start: number; end: number }>;
    expect(runs.map((r) => (node.text as string).slice(r.start, r.end))).toEqual(["tiger", "dog"]);
  });
});
