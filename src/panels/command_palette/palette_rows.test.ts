import { describe, expect, it } from "vitest";
import { movedHighlight, paletteRows, ROW_HEIGHT, scrollToShow, visibleRowRange } from "./palette_rows";
import type { PaletteEntry } from "./palette_search";

const entry = (id: string): PaletteEntry => ({ id, kind: "action", group: "actions", sourceId: id, label: id, description: "", shortcut: null, keywords: [] });

describe("palette rows", () => {
  it("puts each section's heading before its entries and numbers entries across sections", () => {
    const rows = paletteRows([
      { name: "recent", entries: [entry("a")] },
      { name: "commands", entries: [entry("b"), entry("c")] },
    ]);
    expect(rows.map((r) => (r.kind === "heading" ? `#${r.section}` : `${r.entry.id}${r.position}`))).toEqual(["#recent", "a0", "#commands", "b1", "c2"]);
  });

  it.each<[number, number, number, { start: number; end: number }]>([
    [10_000, 0, 360, { start: 0, end: 16 }],
    [10_000, 320_000, 360, { start: 9996, end: 10_000 }],
    [10_000, 100 * ROW_HEIGHT + 5, 360, { start: 96, end: 116 }],
    [5, 0, 360, { start: 0, end: 5 }],
    [0, 0, 360, { start: 0, end: 0 }],
  ])("of %i rows scrolled to %i draws %j", (count, scrollTop, height, expected) => {
    expect(visibleRowRange(count, scrollTop, height)).toEqual(expected);
  });

  it.each<[number, number, number, number]>([
    [0, 0, 360, 0],
    [20, 0, 360, 20 * ROW_HEIGHT + ROW_HEIGHT - 360],
    [3, 10 * ROW_HEIGHT, 360, 3 * ROW_HEIGHT],
    [12, 5 * ROW_HEIGHT, 360, 5 * ROW_HEIGHT],
  ])("scrolls row %i from %i so that it shows, by the least move", (row, scrollTop, height, expected) => {
    expect(scrollToShow(row, scrollTop, height)).toBe(expected);
  });

  it.each<[string, number, number, number | null]>([
    ["ArrowDown", 2, 3, 0],
    ["ArrowUp", 0, 3, 2],
    ["ArrowDown", 0, 3, 1],
    ["Home", 2, 3, 0],
    ["End", 0, 3, 2],
    ["ArrowDown", 0, 0, null],
    ["a", 0, 3, null],
  ])("%s from %i of %i moves the highlight to %s", (key, from, count, expected) => {
    expect(movedHighlight(key, from, count)).toBe(expected);
  });
});
