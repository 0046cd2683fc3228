import { afterEach, describe, expect, it, vi } from "vitest";
import { onAppEvent } from "../base/events/app_events";
import { getSetting, setSetting } from "./settings/settings_store";
import { THEME_CHANGED_EVENT, applySavedTheme, getTheme, markDocumentTheme, setTheme, stagePalette, type ThemeTarget } from "./theme";

/** The document element as far as the theme mark goes. */
function fakeRoot(initialClasses: string[] = []) {
  const classes = new Set(initialClasses);
  const root: ThemeTarget = {
    dataset: {},
    classList: {
      toggle: (name: string, force?: boolean) => {
        const on = force ?? !classes.has(name);
        if (on) classes.add(name);
        else classes.delete(name);
        return on;
      },
    },
  };
  return { root, classes };
}

function installDocument(initialClasses: string[] = []) {
  const fake = fakeRoot(initialClasses);
  vi.stubGlobal("document", { documentElement: fake.root });
  return fake;
}

afterEach(() => {
  vi.unstubAllGlobals();
  setSetting("qel.editor.theme", null);
});

describe("theme", () => {
  it.each<[unknown, string]>([
    [null, "dark"],
    ["light", "light"],
    ["dark", "dark"],
    ["LIGHT", "dark"],
    [true, "dark"],
  ])("getTheme reads a stored %j as %s", (stored, expected) => {
    setSetting("qel.editor.theme", stored);
    expect(getTheme()).toBe(expected);
  });

  it.each<[unknown, "dark" | "light"]>([
    ["light", "light"],
    ["dark", "dark"],
    ["sepia", "dark"],
    [undefined, "dark"],
  ])("setTheme(%j) marks, stores and announces %s", (requested, expected) => {
    const { root, classes } = installDocument(["dark"]);
    const events: unknown[] = [];
    const off = onAppEvent(THEME_CHANGED_EVENT, (detail) => events.push(detail));
    expect(setTheme(requested)).toBe(expected);
    off();
    expect(root.dataset.theme).toBe(expected);
    expect([...classes]).toEqual([expected]);
    expect(getSetting("qel.editor.theme")).toBe(expected);
    expect(events).toEqual([{ theme: expected }]);
  });

  it("switching back and forth leaves exactly one theme class", () => {
    const { classes } = installDocument();
    setTheme("light");
    setTheme("dark");
    setTheme("light");
    expect([...classes]).toEqual(["light"]);
  });

  it.each<[unknown, "dark" | "light"]>([
    ["light", "light"],
    [null, "dark"],
    ["garbage", "dark"],
  ])("at start-up a stored %j applies the %s theme", (stored, expected) => {
    setSetting("qel.editor.theme", stored);
    const { root, classes } = installDocument(["dark"]);
    expect(applySavedTheme()).toBe(expected);
    expect(root.dataset.theme).toBe(expected);
    expect(classes.has(expected)).toBe(true);
    expect(classes.size).toBe(1);
  });

  it("marks nothing and does not fail without a document", () => {
    expect(() => markDocumentTheme("light", null)).not.toThrow();
    expect(setTheme("light")).toBe("light");
  });
});

describe("the stage's colours", () => {
  it.each([
    ["dark", "#525252", "#525252"],
    ["light", "#525252", "#e3e3e6"],
    ["light", "#FFFFFF", "#FFFFFF"],
    ["dark", "#123456", "#123456"],
  ] as const)("in the %s theme a board stored as %s shows %s", (theme, stored, shown) => {
    expect(stagePalette(theme).board(stored)).toBe(shown);
  });
});
