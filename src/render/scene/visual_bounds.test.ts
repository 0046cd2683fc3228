import { describe, expect, it } from "vitest";

import { dozazeRectNode, type CanvasNode } from "../../canvas/nodes";
import { visualBounds } from "./visual_bounds";

// A 100 × 50 rectangle at (10, 20) with nothing painted outside it.
const base = (): CanvasNode => ({ ...dozazeRectNode(10, 20, 100, 50, "#999999", "transparent", 0) });
const grownBy = (d: number) => ({ minX: 10 - d, minY: 20 - d, maxX: 110 + d, maxY: 70 + d });

describe("visual bounds", () => {
  it.each([
    { case: "no stroke or shadow", fields: {}, grow: 0 },
    { case: "a stroke width with a visible stroke", fields: { stroke: "#000000", strokeWidth: 4 }, grow: 4 },
    { case: "a stroke width with no stroke paint", fields: { stroke: "transparent", strokeWidth: 4 }, grow: 0 },
    { case: "a stroke from the paint list", fields: { stroke: null, strokes: [{ stroke: "#ff0000", visible: true }], strokeWidth: 3 }, grow: 3 },
    { case: "the wider stroke effect", fields: { stroke: "#000", strokeWidth: 2, effects: { stroke: { enabled: true, width: 6 } } }, grow: 6 },
    { case: "a disabled stroke effect", fields: { effects: { stroke: { enabled: false, width: 6 } } }, grow: 0 },
    { case: "3 × the layer blur", fields: { layerBlur: 5 }, grow: 15 },
    { case: "a layer-blur entry larger than layerBlur", fields: { layerBlur: 1, effects: [{ type: "layer-blur", blur: 4 }] }, grow: 12 },
    { case: "a disabled layer-blur entry", fields: { effects: [{ type: "layer-blur", blur: 4, enabled: false }] }, grow: 0 },
    { case: "the node's shadow", fields: { shadow: { enabled: true, blur: 3, offsetX: -7, offsetY: 2 } }, grow: 13 },
    { case: "a disabled node shadow", fields: { shadow: { enabled: false, blur: 3 } }, grow: 0 },
    { case: "shadow offsets as x and y", fields: { effects: [{ type: "drop-shadow", blur: 1, spread: 2, x: 3, y: -9 }] }, grow: 13 },
    { case: "shadow offsets as offset.x and offset.y", fields: { effects: [{ type: "drop-shadow", blur: 0, offset: { x: 4, y: 1 } }] }, grow: 4 },
    { case: "the larger of shadow and glow effects", fields: { effects: { shadow: { enabled: true, blur: 8, offsetX: 4, offsetY: 4, spread: 0 }, glow: { enabled: true, blur: 12, spread: 2 } } }, grow: 26 },
    { case: "a disabled glow", fields: { effects: { glow: { enabled: false, blur: 12, spread: 2 } } }, grow: 0 },
    { case: "stroke and shadow together", fields: { stroke: "#000", strokeWidth: 2, layerBlur: 1, shadow: { blur: 2, offsetX: 1, offsetY: 1 } }, grow: 2 + 3 + 5 },
    { case: "non-finite values read as 0", fields: { stroke: "#000", strokeWidth: NaN, layerBlur: Infinity, shadow: { blur: "4" } }, grow: 0 },
  ])("$case", ({ fields, grow }) => {
    expect(visualBounds({ ...base(), ...fields })).toEqual(grownBy(grow));
  });

  it("takes the box of a perspective quad, of transformed corners, or of the rotated box", () => {
    const quad = [{ x: -5, y: 0 }, { x: 40, y: -3 }, { x: 50, y: 60 }, { x: 0, y: 70 }];
    expect(visualBounds({ ...base(), perspectiveQuad: quad })).toEqual({ minX: -5, minY: -3, maxX: 50, maxY: 70 });
    const corners = [{ x: 0, y: 0 }, { x: 0.5, y: 0 }, { x: 0.5, y: 0.5 }, { x: 0, y: 0.5 }];
    expect(visualBounds({ ...base(), perspectiveCorners: corners })).toEqual({ minX: 10, minY: 20, maxX: 60, maxY: 45 });
    const rotated = visualBounds({ ...base(), rotation: 90 });
    // A quarter turn about the centre (60, 45) swaps width and height.
    expect(rotated.minX).toBeCloseTo(35, 9);
    expect(rotated.maxX).toBeCloseTo(85, 9);
    expect(rotated.minY).toBeCloseTo(-5, 9);
    expect(rotated.maxY).toBeCloseTo(95, 9);
  });
});
