import { describe, expect, it } from "vitest";

import type { CanvasNode } from "./nodes";
import { normalizeInteraction, normalizePrototype } from "./prototype";

const node = (id: string, kind: string, fields: Record<string, unknown> = {}) => ({ id, kind, x: 0, y: 0, width: 1, height: 1, ...fields }) as CanvasNode;

describe("prototype", () => {
  const nodes = [node("f", "group", { isFrame: true }), node("b", "rect")];

  it.each([
    ["an overlay without a target", { sourceId: "b", action: "overlay" }],
    ["a source that names no node", { sourceId: "zz", targetId: "f" }],
    ["a target that names no node", { sourceId: "b", targetId: "zz" }],
    ["a source that is not text", { sourceId: 5 }],
  ])("drops %s", (_label, raw) => {
    expect(normalizeInteraction(raw, { nodes })).toBeNull();
  });

  it("defaults unknown values, clamps the duration and keeps the URL only for links", () => {
    expect(normalizeInteraction({ id: "i", sourceId: "b", action: "openLink", url: ` ${"u".repeat(3000)} `, trigger: "hover", duration: 2500, targetId: "f" }, { nodes })).toEqual({
      id: "i", sourceId: "b", trigger: "click", action: "openLink", targetId: "f", url: "u".repeat(2048), transition: "instant", easing: "ease-out", duration: 2000,
    });
  });

  it("keeps at most 200 interactions and a start frame only when it is a frame", () => {
    const interactions = Array.from({ length: 201 }, (_, i) => ({ id: `i${i}`, sourceId: "b", action: "back" }));
    const p = normalizePrototype({ startFrameId: "b", interactions }, { nodes });
    expect(p.interactions).toHaveLength(200);
    expect(p).not.toHaveProperty("startFrameId");
    expect(normalizePrototype({ startFrameId: "f" }, { nodes }).startFrameId).toBe("f");
  });
});
