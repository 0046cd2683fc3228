import { describe, expect, it } from "vitest";

import {
  getCircularArraySlotId,
  getGridArrayCellId,
  getLinearArraySlotId,
  MAX_ARRAY_COPIES,
  normalizeCircularArrayModifier,
  normalizeGridArrayModifier,
  normalizeLinearArrayModifier,
  validateModifiers,
} from "./modifiers";
import type { CanvasNode } from "./nodes";

const rect = { id: "r", kind: "rect", x: 0, y: 0, width: 1, height: 1 } as CanvasNode;
const model = { ...rect, id: "m", kind: "model3d" } as CanvasNode;
const linear = (fields: Record<string, unknown> = {}) => ({ id: "a", type: "linearArray", targetId: "r", count: 2, step: { x: 5, y: 0 }, ...fields });
const grid = (fields: Record<string, unknown> = {}) => ({ id: "g", type: "gridArray", targetId: "r", rows: 2, cols: 2, step: { x: 5, y: 5 }, ...fields });
const circular = (fields: Record<string, unknown> = {}) => ({ id: "c", type: "circularArray", targetId: "r", count: 2, radius: 10, startAngle: 0, arcSpan: 360, ...fields });

describe("modifier records", () => {
  it("normalises to the listed fields with step z and layers defaulted and tracks sorted", () => {
    expect(normalizeLinearArrayModifier({ ...linear({ id: " a ", extra: 1, enabled: false }), animations: [{ property: "step.x", keyframes: [{ time: 2, value: 1 }, { time: 1, value: 0, easing: "linear" }] }] })).toEqual({
      id: "a", type: "linearArray", targetId: "r", enabled: false, count: 2, step: { x: 5, y: 0, z: 0 },
      animations: [{ property: "step.x", keyframes: [{ time: 1, value: 0, easing: "linear" }, { time: 2, value: 1 }] }],
    });
    expect(normalizeGridArrayModifier(grid())).toMatchObject({ layers: 1, step: { z: 0 } });
  });

  it.each([
    ["enabled that is text", () => normalizeLinearArrayModifier(linear({ enabled: "yes" })), "Modifier enabled must be a boolean"],
    ["a record that is not one", () => normalizeLinearArrayModifier(null), "Modifier configuration must be an object"],
    ["a count of 1.5", () => normalizeLinearArrayModifier(linear({ count: 1.5 })), "Modifier count must be an integer >= 1"],
    ["a step without y", () => normalizeLinearArrayModifier(linear({ step: { x: 1 } })), "Modifier step.x and step.y must be finite numbers"],
    ["a z offset on a 2D node", () => normalizeLinearArrayModifier(linear({ step: { x: 1, y: 0, z: 2 } }), rect), 'Cannot apply 3D z-offset (2) to 2D target node "r"'],
    ["grid layers on a 2D node", () => normalizeGridArrayModifier(grid({ layers: 2 }), rect), 'Cannot apply 3D z-offset (0) or layers (2) to 2D target node "r"'],
    ["an arc span of 400", () => normalizeCircularArrayModifier(circular({ arcSpan: 400 })), "Modifier arcSpan must be between 0 and 360 degrees"],
    ["a negative radius keyframe", () => normalizeCircularArrayModifier(circular({ animations: [{ property: "radius", keyframes: [{ time: 0, value: -1 }] }] })), "Circular array radius keyframes must be >= 0, got -1"],
    ["an animated count", () => normalizeLinearArrayModifier(linear({ animations: [{ property: "count", keyframes: [] }] })), 'Cannot animate non-spacing modifier property "count". Counts remain static.'],
    ["an animated arc span", () => normalizeCircularArrayModifier(circular({ animations: [{ property: "arcSpan", keyframes: [] }] })), 'Cannot animate circular array property "arcSpan"; only radius and startAngle animate, while count and arcSpan stay static'],
    ["a mismatched circular target", () => normalizeCircularArrayModifier(circular(), model), 'Modifier targetId "r" does not match node "m"'],
  ])("refuses %s", (_label, run, message) => {
    expect(run).toThrow(message);
  });

  it("accepts depth on 3D targets", () => {
    expect(normalizeGridArrayModifier(grid({ targetId: "m", layers: 3, step: { x: 1, y: 1, z: 4 } }), model)).toMatchObject({ layers: 3, step: { z: 4 } });
  });

  it.each([
    ["a linear count above the limit", () => normalizeLinearArrayModifier(linear({ count: MAX_ARRAY_COPIES + 1 }))],
    ["a circular count above the limit", () => normalizeCircularArrayModifier(circular({ count: 1e9 }))],
    ["a grid of more cells than the limit", () => normalizeGridArrayModifier(grid({ rows: 101, cols: 100 }))],
    ["a grid whose cell count is not a safe integer", () => normalizeGridArrayModifier(grid({ rows: 2 ** 30, cols: 2 ** 30, layers: 2 ** 10 }))],
  ])("bounds the copies: refuses %s", (_label, run) => {
    expect(run).toThrow(/10000 copies|safe allocation bounds/);
  });

  it("accepts exactly the limit", () => {
    expect(normalizeLinearArrayModifier(linear({ count: MAX_ARRAY_COPIES })).count).toBe(MAX_ARRAY_COPIES);
  });
});

describe("validateModifiers", () => {
  const nodes = [rect, { ...rect, id: "s" } as CanvasNode];

  it.each([
    ["null", null, "Modifiers collection cannot be null"],
    ["a record", {}, "doc.modifiers must be an array"],
    ["a number entry", [3], "Modifier at index 0 must be an object"],
    ["an unknown type", [{ type: "spiral" }], 'Unsupported modifier type: "spiral" at index 0'],
    ["an empty id", [linear({ id: " " })], "Modifier at index 0 has empty or invalid id"],
    ["a repeated id", [linear(), linear({ targetId: "s" })], 'Duplicate modifier id detected: "a"'],
    ["a missing target", [linear({ targetId: "zz" })], 'Modifier target node not found: "zz" for modifier "a"'],
    ["two modifiers on one node", [linear(), circular()], 'Multiple linear array modifiers targeting the same node: "r"'],
    ["a derived id that exists", [linear({ count: 3 })], 'Derived slot ID collision: "r__arr_a_s2" matches an existing canonical node ID'],
    ["copies above the document limit", [linear({ id: "x", count: 6000 }), linear({ id: "y", targetId: "s", count: 6000 })], "at most 10000 copies"],
  ])("refuses %s", (_label, list, message) => {
    const withClash = [...nodes, { ...rect, id: "r__arr_a_s2" } as CanvasNode];
    expect(() => validateModifiers(list, withClash)).toThrow(message);
  });

  it("treats a missing list as empty", () => {
    expect(validateModifiers(undefined, nodes)).toEqual([]);
  });
});

describe("derived ids", () => {
  it("names slots and cells", () => {
    expect(getLinearArraySlotId("n", "m", 2)).toBe("n__arr_m_s2");
    expect(getCircularArraySlotId("n", "m", 0)).toBe("n__arr_m_s0");
    expect(getGridArrayCellId("n", "m", 1, 2)).toBe("n__grid_m_r1_c2_l0");
  });

  it.each([
    [() => getLinearArraySlotId("", "m", 1), "sourceId must be a non-empty string"],
    [() => getLinearArraySlotId("n", "m", 0), "slotIndex must be an integer >= 1"],
    [() => getCircularArraySlotId("n", "", 0), "modifierId must be a non-empty string"],
    [() => getGridArrayCellId("n", "m", 0, -1), "col must be an integer >= 0"],
  ])("validates its arguments (%#)", (run, message) => {
    expect(run).toThrow(message);
  });
});
