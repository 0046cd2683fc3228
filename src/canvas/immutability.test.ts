import { describe, expect, it } from "vitest";

import { dozazeRectNode, type CanvasDocument } from "./nodes";
import { applyStyle, dozazeStyle } from "./styles";

describe("immutability", () => {
  it("freezes what the model returns in development builds, so in-place changes throw", () => {
    const rect = dozazeRectNode(0, 0, 1, 1);
    expect(() => {
      (rect as { x: number }).x = 5;
    }).toThrow(TypeError);
    const doc = { version: 2, width: 1, height: 1, backgroundColor: "", nodes: [rect] } as CanvasDocument;
    const styled = dozazeStyle(doc, { type: "paint", value: { fill: "#ff0000" } });
    const applied = applyStyle(styled, rect.id, "paint", (styled.styles as { paint: { id: string }[] }).paint[0]!.id);
    expect(Object.isFrozen(applied.nodes)).toBe(true);
    expect(doc.nodes[0]).toBe(rect);
    expect(rect.fill).toBe("#999999");
  });
});
