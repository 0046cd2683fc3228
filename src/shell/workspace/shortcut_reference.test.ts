import { describe, expect, it } from "vitest";
import { chordLabel, chordsLabel } from "./shortcut_reference";

describe("a chord as the reference shows it", () => {
  it.each([
    ["Mod+Shift+Z", true, "⌘⇧Z"],
    ["Mod+Shift+Z", false, "Ctrl+Shift+Z"],
    ["Mod+=", false, "Ctrl+="],
    ["Shift+ArrowUp", true, "⇧↑"],
    ["Backspace", false, "Backspace"],
    ["Mod+Alt+\\", true, "⌘⌥\\"],
  ])("%s on an Apple system %s → %s", (chord, apple, shown) => {
    expect(chordLabel(chord, apple)).toBe(shown);
  });
});

describe("a row's chords", () => {
  it.each([
    [["Mod+Shift+Z", "Mod+Y"], "Ctrl+Shift+Z / Ctrl+Y"],
    [["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Shift+ArrowUp"], "↑ ↓ ← →"],
    [["1", "2", "3", "4", "5", "6", "7", "8", "9", "0"], "1 2 3 4 5 6 7 8 9 0"],
  ])("%o → %s", (chords, shown) => {
    expect(chordsLabel(chords, false)).toBe(shown);
  });
});
