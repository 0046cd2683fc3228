import { describe, expect, it } from "vitest";
import { EditorEngine } from "../editor_engine";
import { drawnBox, drawnLine } from "./draw_gesture";
import { bindingFor } from "../keymap/keymap_table";
import { toolAfterPress } from "./tool_table";

/** The tool a plain key press leaves, read through the keymap as the window does. */
const toolAfterKey = (key: string, active: string, previous: string | null) => {
  const command = bindingFor({ key, code: `Key${key.toUpperCase()}`, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false }, false)?.command ?? "";
  return command.startsWith("tool.") ? toolAfterPress(command.slice(5), active, previous) : null;
};

describe("the box and the line a drag draws", () => {
  const start = { x: 100, y: 100 };
  it.each([
    ["a plain drag", { x: 160, y: 130 }, false, false, { x: 100, y: 100, width: 60, height: 30 }],
    ["a drag up and left", { x: 40, y: 70 }, false, false, { x: 40, y: 70, width: 60, height: 30 }],
    ["Shift: square on the larger side", { x: 160, y: 130 }, true, false, { x: 100, y: 100, width: 60, height: 60 }],
    ["Shift up and left: square towards the pointer", { x: 90, y: 40 }, true, false, { x: 40, y: 40, width: 60, height: 60 }],
    ["Alt: from the centre", { x: 160, y: 130 }, false, true, { x: 40, y: 70, width: 120, height: 60 }],
    ["Shift and Alt: a square about the centre", { x: 160, y: 130 }, true, true, { x: 40, y: 40, width: 120, height: 120 }],
  ])("%s", (_name, current, constrain, fromCentre, box) => {
    expect(drawnBox(start, current, { constrain, fromCentre })).toEqual(box);
  });

  it.each([
    ["a plain drag", { x: 130, y: 110 }, false, false, [start, { x: 130, y: 110 }]],
    ["Shift near 45° snaps to 45°", { x: 200, y: 190 }, true, false, [start, { x: 100 + Math.hypot(100, 90) * Math.SQRT1_2, y: 100 + Math.hypot(100, 90) * Math.SQRT1_2 }]],
    ["Shift near horizontal snaps flat", { x: 200, y: 110 }, true, false, [start, { x: 100 + Math.hypot(100, 10), y: 100 }]],
    ["Alt: the press is the middle", { x: 130, y: 110 }, false, true, [{ x: 70, y: 90 }, { x: 130, y: 110 }]],
  ])("a line: %s", (_name, current, constrain, fromCentre, ends) => {
    const [a, b] = drawnLine(start, current, { constrain, fromCentre });
    const [ea, eb] = ends as [{ x: number; y: number }, { x: number; y: number }];
    for (const [got, want] of [[a, ea], [b, eb]] as const) {
      expect(got.x).toBeCloseTo(want.x, 6);
      expect(got.y).toBeCloseTo(want.y, 6);
    }
  });
});

describe("tool keys and the remembered tool", () => {
  it.each([
    ["R from select picks the rectangle", "r", "select", null, "rect"],
    ["O picks the ellipse", "O", "rect", "select", "ellipse"],
    ["the active tool's key returns to the remembered tool", "r", "rect", "ellipse", "ellipse"],
    ["the active tool's key with nothing remembered returns to select", "h", "hand", null, "select"],
    ["V always selects", "v", "select", "rect", "select"],
    ["A is select's second key", "a", "frame", "select", "select"],
    ["a key of no tool", "k", "select", null, null],
    ["a key of a tool not built yet", "b", "select", null, null],
    ["T picks the text tool", "t", "select", null, "text"],
  ])("%s", (_name, key, active, previous, next) => {
    expect(toolAfterKey(key, active, previous)).toBe(next);
  });

  it("the editor remembers the tool a change replaced and refuses unknown tools", () => {
    const engine = new EditorEngine();
    expect([engine.getTool(), engine.getPreviousTool()]).toEqual(["select", null]);
    expect(engine.setTool("rect")).toBe(true);
    expect(engine.setTool("rect")).toBe(true);
    expect([engine.getTool(), engine.getPreviousTool()]).toEqual(["rect", "select"]);
    expect(engine.setTool("teleport")).toBe(false);
    expect(engine.getTool()).toBe("rect");
    engine.setTool(toolAfterKey("r", engine.getTool(), engine.getPreviousTool())!);
    expect(engine.getTool()).toBe("select");
  });
});
