import { describe, expect, it } from "vitest";

import { CUSTOM_BLEND_MODES } from "../../base/wasm/engine_loader";
import { BLEND_MODES } from "../../canvas/blend_mode";
import { blendChoice } from "./custom_blend";

describe("the blend choice", () => {
  it.each([
    { mode: undefined, want: { kind: "normal" } },
    { mode: "normal", want: { kind: "normal" } },
    { mode: "pass-through", want: { kind: "normal" } },
    { mode: "source-over", want: { kind: "normal" } },
    { mode: "not-a-mode", want: { kind: "normal" } },
    { mode: "multiply", want: { kind: "native", operation: "multiply" } },
    { mode: "luminosity", want: { kind: "native", operation: "luminosity" } },
    { mode: "linear-burn", want: { kind: "custom", mode: "linear-burn" } },
    { mode: "dissolve", want: { kind: "custom", mode: "dissolve" } },
  ])("draws $mode as $want.kind", ({ mode, want }) => {
    expect(blendChoice(mode)).toEqual(want);
  });

  it("sends every stored mode the 2-D context lacks to the kernel, and only those", () => {
    const custom = BLEND_MODES.filter((mode) => blendChoice(mode).kind === "custom");
    expect([...custom].sort()).toEqual([...CUSTOM_BLEND_MODES].sort());
  });
});
