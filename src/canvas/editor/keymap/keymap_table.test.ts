import { describe, expect, it } from "vitest";
import { bindingFor, chordOf, KEYMAP, referenceRows, type KeyInput } from "./keymap_table";

const key = (k: string, mods: Partial<KeyInput> = {}): KeyInput => ({ key: k, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods });

describe("the keymap decides what a key press runs", () => {
  it.each([
    [key("z", { ctrlKey: true, code: "KeyZ" }), false, "undo"],
    [key("Z", { ctrlKey: true, shiftKey: true, code: "KeyZ" }), false, "redo"],
    [key("z", { metaKey: true, shiftKey: true }), false, "redo"],
    [key("y", { ctrlKey: true }), false, "redo"],
    [key("d", { metaKey: true }), false, "duplicate"],
    [key("Delete"), false, "delete"],
    [key("Backspace"), false, "delete"],
    [key("!", { shiftKey: true, code: "Digit1" }), false, "zoomToFit"],
    [key("0", { ctrlKey: true, code: "Digit0" }), false, "zoomTo100"],
    [key(")", { shiftKey: true, code: "Digit0" }), false, "zoomTo100"],
    [key("@", { shiftKey: true, code: "Digit2" }), false, "zoomToSelection"],
    [key("'", { ctrlKey: true, code: "Quote" }), false, "toggleGrid"],
    [key(":", { ctrlKey: true, shiftKey: true, code: "Semicolon" }), false, "toggleSnapping"],
    [key('"', { metaKey: true, shiftKey: true, code: "Quote" }), false, "toggleSnapping"],
    [key("+", { ctrlKey: true, shiftKey: true, code: "Equal" }), false, "zoomIn"],
    [key("g", { ctrlKey: true, code: "KeyG" }), false, "group"],
    [key("G", { ctrlKey: true, shiftKey: true, code: "KeyG" }), false, "ungroup"],
    [key("g", { ctrlKey: true, altKey: true, code: "KeyG" }), false, "frameSelection"],
    [key("]", { code: "BracketRight" }), false, "bringForward"],
    [key("[", { ctrlKey: true, code: "BracketLeft" }), false, "sendToBack"],
    [key("L", { ctrlKey: true, shiftKey: true, code: "KeyL" }), false, "toggleLock"],
    [key("H", { shiftKey: true, code: "KeyH" }), false, "flipHorizontal"],
    [key("ArrowLeft", { shiftKey: true }), false, "nudge"],
    [key("5", { code: "Digit5" }), false, "opacityDigit"],
    [key("L", { shiftKey: true, code: "KeyL" }), false, "tool.arrow"],
    [key("k", { ctrlKey: true, code: "KeyK" }), true, "commandPalette"],
    [key("f", { metaKey: true, code: "KeyF" }), true, "findReplace"],
    // While typing, only the global keys act.
    [key("z", { ctrlKey: true, code: "KeyZ" }), true, null],
    [key("v", { code: "KeyV" }), true, null],
    // Left to the project files and the export: not bound here.
    [key("s", { ctrlKey: true, code: "KeyS" }), false, null],
    [key("S", { ctrlKey: true, shiftKey: true, code: "KeyS" }), false, null],
    [key("o", { ctrlKey: true, code: "KeyO" }), false, null],
    [key("E", { ctrlKey: true, shiftKey: true, code: "KeyE" }), false, null],
    [key("v", { ctrlKey: true, code: "KeyV" }), false, null],
    [key("c", { ctrlKey: true, shiftKey: true }), false, null],
    [key("Delete", { ctrlKey: true }), false, null],
  ] as const)("%o (typing %s) → %s", (input, typing, command) => {
    expect(bindingFor(input, typing)?.command ?? null).toBe(command);
  });

  it("no chord is bound twice in one context", () => {
    const seen = new Set<string>();
    const twice = KEYMAP.filter((b) => {
      const id = `${b.context} ${b.chord}`;
      const repeated = seen.has(id);
      seen.add(id);
      return repeated;
    });
    expect(twice).toEqual([]);
  });

  it("a chord without a physical code reads the shifted character as its key", () => {
    expect(chordOf(key("?", { shiftKey: true }))).toBe("Shift+/");
    expect(chordOf(key("a", { ctrlKey: true, altKey: true }))).toBe("Mod+Alt+A");
  });

  it("the reference lists each command once with all its chords, from the same table", () => {
    const edit = referenceRows("edit");
    expect(edit.find((r) => r.label === "editor.keys.redo")?.chords).toEqual(["Mod+Shift+Z", "Mod+Y"]);
    expect(new Set(edit.map((r) => r.label)).size).toBe(edit.length);
    expect(referenceRows("tools").map((r) => r.label)).toContain("editor.keys.text");
  });
});
