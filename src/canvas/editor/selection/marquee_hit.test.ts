import { describe, expect, it } from "vitest";
import type { CanvasNode } from "../../nodes";
import { nodeTouchesRect, polygonTouchesRect } from "./marquee_hit";
import { rect } from "./selection_fixture";

// Upright boxes are met box to box, without an outline: on a small integer grid, where edges and
// corners often coincide, that answer must be the outline test's for every pair.
describe("a marquee over upright boxes", () => {
  let seed = 99;
  const next = (n: number) => Math.floor(((seed = (seed * 1_103_515_245 + 12_345) % 2 ** 31) / 2 ** 31) * n);
  const cases = Array.from({ length: 400 }, () => {
    const fields: Record<string, unknown> = { x: next(10), y: next(10), width: next(5) - 1, height: next(5) - 1 };
    if (next(3) === 0) fields.flipH = true;
    if (next(4) === 0) fields.rotation = 0;
    return { node: rect("n", fields), area: { x: next(12) - 1, y: next(12) - 1, width: next(4), height: next(4) } };
  });
  const outline = (node: CanvasNode) => {
    const [x0, x1] = [node.x, node.x + node.width].sort((a, b) => a - b);
    const [y0, y1] = [node.y, node.y + node.height].sort((a, b) => a - b);
    return [{ x: x0!, y: y0! }, { x: x1!, y: y0! }, { x: x1!, y: y1! }, { x: x0!, y: y1! }];
  };
  it("meets exactly the rectangles its outline meets, edges and corners included", () => {
    const differing = cases.filter(({ node, area }) => nodeTouchesRect(node, area) !== polygonTouchesRect(outline(node), area));
    expect(differing).toEqual([]);
    // Both answers occur, so the comparison says something.
    expect(new Set(cases.map(({ node, area }) => nodeTouchesRect(node, area))).size).toBe(2);
  });

  it.each([
    ["a box turned a little is tested on its turned outline", { x: 0, y: 40, width: 100, height: 20, rotation: 45 }, { x: 8, y: 8, width: 4, height: 4 }, false],
    ["a sheared box is tested on its sheared outline", { x: 0, y: 0, width: 100, height: 100, shear: 45 }, { x: -40, y: 2, width: 4, height: 4 }, true],
    ["the top right corner of a sheared box's upright place is empty", { x: 0, y: 0, width: 100, height: 100, shear: 45 }, { x: 96, y: 2, width: 2, height: 2 }, false],
  ])("%s", (_name, fields, area, touches) => {
    expect(nodeTouchesRect(rect("n", fields), area)).toBe(touches);
  });
});
