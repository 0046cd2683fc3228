import { describe, expect, it } from "vitest";
import { EMPTY_TOOL_SOURCE, linkStart, type LinkBootFacts } from "./mcp_link_boot";

const browser: LinkBootFacts = { desktop: false, search: "", setting: null, provider: null };

describe("when the MCP link starts", () => {
  it.each<[string, Partial<LinkBootFacts>, ReturnType<typeof linkStart>]>([
    ["inside the desktop host", { desktop: true }, "now"],
    ["turned off, even inside the host", { desktop: true, setting: "off" }, "never"],
    ["turned on in a browser", { setting: "on" }, "now"],
    ["with ?mcp", { search: "?mcp" }, "now"],
    ["with ?no-ai=1", { search: "?a=1&no-ai=1" }, "now"],
    ["with ?embed but turned off", { search: "?embed", setting: "off" }, "never"],
    ["with a command-line agent provider", { provider: JSON.stringify("claude") }, "now"],
    ["with deepseek-harness", { provider: JSON.stringify("deepseek-harness") }, "now"],
    ["with an API provider", { provider: JSON.stringify("openai") }, "on-demand"],
    ["with a provider stored unquoted", { provider: "codex" }, "on-demand"],
    ["in a plain browser", {}, "on-demand"],
    ["with an unrelated query", { search: "?lang=en" }, "on-demand"],
  ])("%s: %s", (_, facts, expected) => {
    expect(linkStart({ ...browser, ...facts })).toBe(expected);
  });

  it("offers no tools yet and answers any call as an unknown tool", async () => {
    expect(EMPTY_TOOL_SOURCE.tools()).toEqual([]);
    await expect(EMPTY_TOOL_SOURCE.execute("build_layout", {}, new AbortController().signal)).rejects.toThrow("unknown tool: build_layout");
  });
});
