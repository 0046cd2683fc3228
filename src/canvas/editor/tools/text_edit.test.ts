import { describe, expect, it } from "vitest";
import { shiftedTextRuns } from "./text_edit";

const runs = (...spans: Array<[number, number, string]>) => spans.map(([start, end, tag]) => ({ start, end, style: { tag } }));
const spans = (out: ReturnType<typeof shiftedTextRuns>) => out.map((r) => [r.start, r.end, (r.style as { tag: string }).tag]);

describe("style runs follow an edit of the characters", () => {
  it.each([
    ["typing at the end of a run grows it", "HelloWorld", "HelloXWorld", runs([0, 5, "a"], [5, 10, "b"]), [[0, 6, "a"], [6, 11, "b"]]],
    ["typing at the very end grows the last run", "Hello", "Hello!", runs([0, 5, "a"]), [[0, 6, "a"]]],
    ["deleting inside a run shrinks it and shifts the rest", "HelloWorld", "HeloWorld", runs([0, 5, "a"], [5, 10, "b"]), [[0, 4, "a"], [4, 9, "b"]]],
    ["deleting a whole run drops it", "HelloWorld", "World", runs([0, 5, "a"], [5, 10, "b"]), [[0, 5, "b"]]],
    ["replacing across two runs keeps both ends", "HelloWorld", "HelXrld", runs([0, 5, "a"], [5, 10, "b"]), [[0, 4, "a"], [4, 7, "b"]]],
    ["an edit before every run moves them all", "ab cd", "xxab cd", runs([3, 5, "c"]), [[5, 7, "c"]]],
    ["malformed runs are dropped", "abc", "abcd", [{ start: "x", end: 2 }, ...runs([0, 3, "a"])], [[0, 4, "a"]]],
  ])("%s", (_name, before, after, input, expected) => {
    expect(spans(shiftedTextRuns(input, before, after))).toEqual(expected);
  });
});
