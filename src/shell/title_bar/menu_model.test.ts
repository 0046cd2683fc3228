import { describe, expect, it } from "vitest";
import en from "../i18n/dictionaries/en";
import zh from "../i18n/dictionaries/zh";
import { APP_MENUS, availableMenus, chordText, type Menu } from "./menu_model";

const shape = (menus: Menu[]) => menus.map((m) => [m.id, m.entries.map((e) => (e ? e.action : "—"))]);

describe("the application menu", () => {
  it("lists only available entries, without stray separators or empty menus", () => {
    const available = new Set(["file:new", "export:png", "file:closeTab", "edit:undo", "help:about"]);
    expect(shape(availableMenus(APP_MENUS, (a) => available.has(a)))).toEqual([
      ["file", ["file:new", "—", "export:png", "—", "file:closeTab"]],
      ["edit", ["edit:undo"]],
      ["help", ["help:about"]],
    ]);
  });

  it("drops every menu when nothing is available", () => {
    expect(availableMenus(APP_MENUS, () => false)).toEqual([]);
  });

  it("names each action once", () => {
    const actions = APP_MENUS.flatMap((m) => m.entries.filter((e) => e !== null).map((e) => e!.action));
    expect(new Set(actions).size).toBe(actions.length);
  });

  it("has a label in every language for each entry", () => {
    const keys = APP_MENUS.flatMap((m) => [m.labelKey, ...m.entries.filter((e) => e !== null).map((e) => e!.labelKey)]);
    expect(keys.filter((key) => !en[key] || !zh[key])).toEqual([]);
  });

  it.each([
    ["Mod+Shift+S", false, "Ctrl+Shift+S"],
    ["Mod+Shift+S", true, "⌘⇧S"],
    ["Shift+1", false, "Shift+1"],
    ["Delete", true, "Delete"],
  ])("%s on Apple %s reads %j", (chord, apple, text) => {
    expect(chordText(chord, apple as boolean)).toBe(text);
  });
});
