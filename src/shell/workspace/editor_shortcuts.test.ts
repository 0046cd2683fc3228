import { describe, expect, it } from "vitest";
import { shortcutFor, type KeyInput } from "./editor_shortcuts";

const key = (k: string, mods: Partial<KeyInput> = {}): KeyInput => ({ key: k, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods });

describe("editor shortcuts", () => {
  it.each([
    [key("z", { ctrlKey: true }), "undo"],
    [key("Z", { ctrlKey: true, shiftKey: true }), "redo"],
    [key("z", { metaKey: true, shiftKey: true }), "redo"],
    [key("y", { ctrlKey: true }), "redo"],
    [key("d", { metaKey: true }), "duplicate"],
    [key("Delete"), "delete"],
    [key("Backspace"), "delete"],
    [key("!", { shiftKey: true, code: "Digit1" }), "zoomToFit"],
    [key("0", { ctrlKey: true }), "zoomToHundred"],
    [key("@", { shiftKey: true, code: "Digit2" }), "zoomToSelection"],
    [key("'", { ctrlKey: true, code: "Quote" }), "toggleGrid"],
    [key(":", { ctrlKey: true, shiftKey: true, code: "Semicolon" }), "toggleSnapping"],
    [key('"', { metaKey: true, shiftKey: true, code: "Quote" }), "toggleSnapping"],
    [key("z"), null],
    [key("c", { ctrlKey: true, shiftKey: true }), null],
    [key("z", { ctrlKey: true, altKey: true }), null],
    [key("Delete", { ctrlKey: true }), null],
  ] as const)("%o → %s", (input, expected) => {
    expect(shortcutFor(input)).toBe(expected);
  });
});
