import { describe, expect, it } from "vitest";
import { penAnchorBounds } from "../../canvas/nodes";
import { iconKey, iconPathData, loadIconSet, type IconShape } from "./icon_set";
import { parseSvgPath } from "./svg_path_data";

// Icon elements written as one path: each element's outline covers the box it
// covers in SVG.

const boundsOf = (shape: IconShape) => {
  const r = penAnchorBounds(parseSvgPath(iconPathData(shape))).rect();
  return [r.x, r.y, r.width, r.height].map((v) => Math.round(v * 1e6) / 1e6);
};

describe("icon set", () => {
  it.each<[string, IconShape, number[]]>([
    ["a rounded rectangle", [["rect", { x: 3, y: 3, width: 18, height: 18, rx: "2" }]], [3, 3, 18, 18]],
    ["a circle", [["circle", { cx: "12", cy: "12", r: "10" }]], [2, 2, 20, 20]],
    ["an ellipse", [["ellipse", { cx: 12, cy: 5, rx: 9, ry: 3 }]], [3, 2, 18, 6]],
    ["a line", [["line", { x1: 4, y1: 20, x2: 20, y2: 4 }]], [4, 4, 16, 16]],
    ["a polyline and a path together", [["polyline", { points: "1 2, 5 6 9 2" }], ["path", { d: "M12 20h4" }]], [1, 2, 15, 18]],
  ])("draws %s over its own box", (_name, shape, bounds) => {
    expect(boundsOf(shape)).toEqual(bounds);
  });

  it("closes a polygon and a rounded rectangle", () => {
    expect(iconPathData([["polygon", { points: "0 0 4 0 2 3" }]])).toBe("M 0 0 L 4 0 L 2 3 Z");
    expect(parseSvgPath(iconPathData([["rect", { x: 0, y: 0, width: 10, height: 10, rx: 2 }]])).at(-1)?.close).toBe(true);
  });

  it("finds icons by any spelling of their name", async () => {
    const icons = await loadIconSet();
    expect(icons.get(iconKey("arrow-right"))).toBe(icons.get(iconKey("ArrowRight")));
    expect(icons.get(iconKey("arrow_right"))).toBeDefined();
    expect(icons.has(iconKey("spark"))).toBe(false);
  });
});
