import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { docOf, rect } from "../selection/selection_fixture";
import { EditorEngine } from "../editor_engine";
import { opacityFromDigits, PendingKeyEdits } from "./pending_key_edit";

function editor() {
  const engine = new EditorEngine({ scheduleFrame: () => () => {} });
  engine.setDoc(docOf([rect("a", { x: 0, y: 0 }), rect("b", { x: 50, y: 0 })]), { name: "setup" });
  engine.selectExactly(["a"]);
  return { engine, keys: new PendingKeyEdits(engine) };
}
const nodeOf = (engine: EditorEngine, id: string) => engine.getDocument().nodes.find((n) => n.id === id)!;
const labels = (engine: EditorEngine) => engine.getHistoryEntries().map((e) => e.name);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("a nudge", () => {
  it("held for 20 repeats moves 20 units and makes one entry on release", () => {
    const { engine, keys } = editor();
    const before = labels(engine).length;
    for (let i = 0; i < 20; i++) keys.nudgeBy(new Set(["a"]), 1, 0);
    expect(labels(engine).length).toBe(before);
    keys.commitNudge();
    expect(nodeOf(engine, "a").x).toBe(20);
    expect(labels(engine).slice(before)).toEqual(["editor.history.entry.transform"]);
  });

  it("undo before the arrow's release first commits the nudge, then undoes it, not the entry before", async () => {
    const { engine, keys } = editor();
    keys.nudgeBy(new Set(["a"]), 10, 0);
    // What the workspace does before any history move.
    keys.commitAll();
    await engine.undo();
    expect(nodeOf(engine, "a").x).toBe(0);
    expect(engine.getDocument().nodes).toHaveLength(2);
    await engine.redo();
    expect(nodeOf(engine, "a").x).toBe(10);
  });
});

describe("opacity digits", () => {
  it.each([
    ["5", 0.5],
    ["0", 1],
    ["50", 0.5],
    ["05", 0.05],
    ["00", 1],
    ["1", 0.1],
  ])("%s gives %s", (digits, opacity) => {
    expect(opacityFromDigits(digits)).toBe(opacity);
  });

  it.each([
    ["5 then 0 within 800 ms is 50 %, one entry", [["5", 0], ["0", 300]], 0.5, 1],
    ["5 alone is 50 %", [["5", 0]], 0.5, 1],
    ["0 alone is 100 %", [["0", 0]], 1, 1],
    ["5, then 2 after 900 ms, are two edits", [["5", 0], ["2", 900]], 0.2, 2],
  ] as const)("%s", (_name, presses, opacity, entries) => {
    const { engine, keys } = editor();
    const before = labels(engine).length;
    for (const [digit, wait] of presses) {
      vi.advanceTimersByTime(wait);
      keys.typeOpacityDigit(["a"], digit);
    }
    vi.advanceTimersByTime(1000);
    expect(nodeOf(engine, "a").opacity).toBe(opacity);
    expect(labels(engine).slice(before)).toEqual(Array(entries).fill("editor.history.entry.layer"));
  });
});
