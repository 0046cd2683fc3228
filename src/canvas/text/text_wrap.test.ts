import { describe, expect, it } from "vitest";

import { isCjkChar, wrapParagraph } from "./text_wrap";

// A fixed-advance font: 10 px per Latin character, 20 px per CJK character,
// so the expected lines follow from the box width by counting.
const measure = (text: string): number => Array.from(text).reduce((w, c) => w + (isCjkChar(c) ? 20 : 10), 0);

describe("wrapParagraph", () => {
  it.each([
    ["an empty paragraph is one empty line", "", 100, [""]],
    ["white space only is one empty line", "   ", 100, [""]],
    ["words join with one space while they fit", "aa  bb cc", 80, ["aa bb cc"]],
    ["a word that does not fit starts a new line", "aaa bbb ccc", 70, ["aaa bbb", "ccc"]],
    ["a word wider than the box breaks into characters", "abcdefghij", 40, ["abcd", "efgh", "ij"]],
    ["the last piece of a broken word takes the next word", "abcdef gh", 40, ["abcd", "ef", "gh"]],
    ["a box narrower than one character still gives one per line", "abc", 5, ["a", "b", "c"]],
    ["CJK text breaks between characters", "一二三四五六", 60, ["一二三", "四五六"]],
    ["a full-width comma never starts a line", "你好，世界", 30, ["你", "好，", "世", "界"]],
    ["closing punctuation stays on the line it closes", "一二三。四五", 60, ["一二三。", "四五"]],
    ["opening punctuation moves to the next line", "一二「三四", 60, ["一二", "「三四"]],
    ["Latin words inside CJK text stay whole", "中文abc中文", 60, ["中文", "abc中", "文"]],
    ["spaces at the start of a continuation line are skipped", "中文 中文", 40, ["中文", "中文"]],
    ["a Latin run too wide for the box is split into characters", "中abcdefgh", 40, ["中", "abcd", "efgh"]],
    ["closing Latin punctuation stays with its word even past the box", "abcd, ef", 40, ["abcd,", "ef"]],
  ])("%s", (_label, text, width, lines) => {
    expect(wrapParagraph(text, width, measure)).toEqual(lines);
  });

  // From two characters wide up; a one-character box must still put a lone bracket on a line.
  it("never ends a line with opening punctuation or starts one with closing punctuation", () => {
    const text = "他说：「我们（今天）去公园，好吗？」她答：“好！”";
    for (let width = 40; width <= 200; width += 10) {
      const lines = wrapParagraph(text, width, measure);
      expect(lines.join("")).toBe(text);
      for (const line of lines.slice(1)) expect("。，、；：？！）】〉》」』”’").not.toContain(line[0]);
      for (const line of lines.slice(0, -1)) expect("（【〈《「『“‘").not.toContain(line[line.length - 1]);
    }
  });
});
