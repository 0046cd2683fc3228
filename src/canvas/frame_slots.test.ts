import { describe, expect, it } from "vitest";

import { addSlotName, normalizeSlot, removeSlotName } from "./frame_slots";
import { dozazeGroupNode } from "./nodes";

describe("frame slots", () => {
  it("reads a single name as a list, trims and de-duplicates, and stores null when empty", () => {
    expect(normalizeSlot(" Card ")).toEqual(["Card"]);
    expect(normalizeSlot(["A", " A", "", 3])).toEqual(["A"]);
    const frame = dozazeGroupNode(0, 0, 1, 1);
    const one = addSlotName(frame, "Button");
    expect(addSlotName(one, " Button ")).toBe(one);
    expect(removeSlotName(one, "Button").slot).toBeNull();
  });
});
