import { describe, expect, it } from "vitest";
import { readCliModels } from "./cli_models";

describe("models reported by the CLI bridge", () => {
  it.each([
    ["a full entry", { models: [{ id: "gpt-5", label: "GPT-5", supportedReasoningEfforts: ["low", "high"], defaultReasoningEffort: "high" }] }, [{ id: "gpt-5", label: "GPT-5", efforts: ["low", "high"], defaultEffort: "high" }]],
    ["a hostile id is left out", { models: [{ id: "gpt-5;touch pwned" }, { id: "ok-1" }] }, [{ id: "ok-1", label: "ok-1", efforts: [], defaultEffort: null }]],
    ["a hidden entry is skipped", { models: [{ id: "a", hidden: true }] }, []],
    ["efforts that are not plain fields go; a default outside the list is none", { models: [{ id: "m", supportedReasoningEfforts: ["low", "$(x)"], defaultReasoningEffort: "max" }] }, [{ id: "m", label: "m", efforts: ["low"], defaultEffort: null }]],
    ["no model list", { ok: true }, []],
    ["no answer", null, []],
  ])("%s", (_label, answer, expected) => {
    expect(readCliModels(answer)).toEqual(expected);
  });
});
