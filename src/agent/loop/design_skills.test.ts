import { describe, expect, it } from "vitest";
import { BUILT_IN_SKILLS, chooseSkills, readSkills, skillFromMarkdown, skillsBlock, type DesignSkill } from "./design_skills";

const mine = (id: string, name = id): DesignSkill => ({ id, name, description: "", content: `${name} rules`, enabled: true });

describe("design skills", () => {
  it("has nine built-in skills, all enabled", () => {
    expect(BUILT_IN_SKILLS).toHaveLength(9);
    expect(BUILT_IN_SKILLS.every((entry) => entry.enabled && entry.id.startsWith("preset-"))).toBe(true);
  });

  it.each([
    ["unset", null, "built-in", null],
    ["a valid list", [mine("a"), { ...mine("b"), enabled: false }], ["a", "b"], null],
    ["not a list", "x", "built-in", "agent.skills.invalid"],
    ["a repeated id", [mine("a"), mine("a")], "built-in", "agent.skills.invalid"],
    ["an empty name", [{ ...mine("a"), name: " " }], "built-in", "agent.skills.invalid"],
    ["empty content", [{ ...mine("a"), content: "" }], "built-in", "agent.skills.invalid"],
    ["a name over 60 characters", [{ ...mine("a"), name: "n".repeat(61) }], "built-in", "agent.skills.invalid"],
    ["content over 12000 characters", [{ ...mine("a"), content: "c".repeat(12001) }], "built-in", "agent.skills.invalid"],
  ])("reads %s", (_name, value, ids, error) => {
    const read = readSkills(value);
    expect(read.error).toBe(error);
    expect(ids === "built-in" ? read.skills : read.skills.map((entry) => entry.id)).toEqual(ids === "built-in" ? BUILT_IN_SKILLS : ids);
  });

  it.each([
    ["front matter", "---\nname: Brand voice\ndescription: \"How we write\"\n---\n# Rules\nShort.", "x.md", { name: "Brand voice", description: "How we write", content: "# Rules\nShort." }],
    ["the file name", "Use grids.", "Grid rules.markdown", { name: "Grid rules", description: "", content: "Use grids." }],
    ["neither", "Body", ".skill", { name: "Untitled Skill", content: "Body" }],
  ])("imports Markdown with %s", (_name, text, file, expected) => {
    expect(skillFromMarkdown(text, file, "user-1")).toMatchObject({ id: "user-1", enabled: true, ...expected });
  });

  it.each([
    ["a poster takes the typography, poster and colour skills (ties in list order)", BUILT_IN_SKILLS, "Make a poster with a bold title", "poster", ["preset-typography", "preset-poster", "preset-colour"]],
    ["the user's own skill comes first", [...BUILT_IN_SKILLS, mine("brand")], "Make a poster", "poster", ["brand", "preset-poster", "preset-typography"]],
    ["naming a skill picks it", BUILT_IN_SKILLS, "Follow the data dashboards advice for this settings screen", "page", ["preset-dashboard", "preset-typography", "preset-spacing"]],
    ["three or fewer enabled are all used", [mine("a"), mine("b"), { ...mine("c"), enabled: false }], "anything", "page", ["a", "b"]],
    ["no request text, no skills", BUILT_IN_SKILLS, "  ", "page", []],
  ] as const)("%s", (_name, skills, request, archetype, expected) => {
    expect(chooseSkills(skills, request, archetype).map((entry) => entry.id)).toEqual(expected);
  });

  it("writes the block the system text carries", () => {
    expect(skillsBlock([{ id: "a", name: "Grid", description: "Columns", content: "Use 12.", enabled: true }])).toBe(
      "Active design skills (auto-selected for this task):\n\n### Skill: Grid — Columns\nUse 12.",
    );
    expect(skillsBlock([])).toBe("");
  });
});
