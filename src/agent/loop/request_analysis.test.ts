import { describe, expect, it } from "vitest";
import { analyseRequest, preJudgementBlock } from "./request_analysis";

describe("request analysis", () => {
  it.each([
    ["a login card of 400x300 is that size, centred", "Design a login card of 400x300", { archetype: "card", frame: { x: 400, y: 250, width: 400, height: 300 } }],
    ["a landing page is a long page at the origin", "Make a landing page for a coffee brand", { archetype: "page", frame: { x: 0, y: 0, width: 1440, height: 2400 } }],
    ["a landing page hero is one screen", "Make a landing page hero for a coffee brand", { archetype: "page", frame: { x: 0, y: 0, width: 1440, height: 960 } }],
    ["a card word on a dashboard is a page", "Create a dashboard with stat cards", { archetype: "page", frame: { width: 1440, height: 960 } }],
    ["a mobile screen is centred across", "Build an iPhone app screen for a music player", { archetype: "mobile", frame: { x: 405, y: 0, width: 390, height: 844 } }],
    ["a mobile feed is long", "Design a mobile feed for a news app", { archetype: "mobile", frame: { x: 405, y: 0, width: 390, height: 1400 } }],
    ["a poster", "Make a poster for a jazz night", { archetype: "poster", frame: { x: 0, y: 0, width: 900, height: 1200 }, stepBudget: "2-5 tool calls" }],
    ["a Chinese poster", "设计一张音乐节海报", { archetype: "poster" }],
    ["a slide", "Create a pitch deck title slide", { archetype: "slide", frame: { width: 1440, height: 810 } }],
    ["a light page", "A white editorial page about tea", { archetype: "page", polarity: "light" }],
    ["sizes are clamped", "A poster of 9999x100", { frame: { width: 2560, height: 160 } }],
    ["context lines do not count", "[Generation] kind=card\nUser-selected targets (snapshot): button\nMake a poster", { archetype: "poster" }],
  ])("%s", (_name, text, expected) => {
    expect(analyseRequest(text)).toMatchObject(expected);
  });

  it("briefs an empty canvas to build at once, and a model without vision not to loop on captures", () => {
    const block = preJudgementBlock(analyseRequest("Make a poster"), true, false);
    expect(block).toContain("the canvas is empty. Skip inspection and planning and build at once.");
    expect(block).toContain("poster frame 900x1200, suggested at (0, 0); dark polarity");
    expect(block).toContain("do not loop on capture_canvas");
    expect(preJudgementBlock(analyseRequest("Make a poster"), false, true)).not.toContain("capture_canvas");
  });
});
