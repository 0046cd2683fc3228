import { describe, expect, it } from "vitest";
import { dozazePathNode } from "../../nodes";
import { nodeHitsPoint } from "./point_hit";
import { ellipse, rect } from "./selection_fixture";

// Shapes 100 × 100 at the origin unless a case says otherwise; a click in an
// empty corner of the box must miss, a click on the drawn shape must hit.

const box = { x: 0, y: 0, width: 100, height: 100 };
const line = dozazePathNode([[0, 50], [200, 50]], "#ffffff", 2, 1, { line: true });

describe("a click tested on the node's own shape", () => {
  it.each([
    ["a rectangle, inside", rect("r", box), { x: 99, y: 1 }, 0, true],
    ["a rectangle, outside", rect("r", box), { x: 101, y: 50 }, 0, false],
    ["an ellipse, centre", ellipse("e", box), { x: 50, y: 50 }, 0, true],
    ["an ellipse, empty box corner", ellipse("e", box), { x: 5, y: 5 }, 0, false],
    ["an ellipse, just inside its rim", ellipse("e", box), { x: 50, y: 1 }, 0, true],
    ["a box turned 45°, corner of its page bounds", rect("r", { ...box, rotation: 45 }), { x: 2, y: 2 }, 0, false],
    ["a box turned 45°, its tip on the right", rect("r", { ...box, rotation: 45 }), { x: 119, y: 50 }, 0, true],
    ["a sheared box, the corner its slant leaves empty", rect("r", { ...box, shear: 40 }), { x: 95, y: 2 }, 0, false],
    ["a sheared box, the point its slant reaches", rect("r", { ...box, shear: 40 }), { x: 135, y: 95 }, 0, true],
    ["a thin line, on it", line, { x: 100, y: 50 }, 0, true],
    ["a thin line, 3 units off, with a 4-unit slop", line, { x: 100, y: 53 }, 4, true],
    ["a thin line, 6 units off, with a 4-unit slop", line, { x: 100, y: 56 }, 4, false],
    ["a hairline box, 3 units above, with a 4-unit slop", rect("r", { x: 0, y: 50, width: 100, height: 0.5 }), { x: 50, y: 47 }, 4, true],
    ["a wide box, 3 units above, with a 4-unit slop", rect("r", box), { x: 50, y: -3 }, 4, false],
  ])("%s", (_name, node, point, slop, hit) => {
    expect(nodeHitsPoint(node, point, slop)).toBe(hit);
  });
});
