import { afterEach, describe, expect, it, vi } from "vitest";
import { onAppEvent } from "../../base/events/app_events";
import { publishEditorHandle } from "../editor_handle";
import { EditorEngine } from "../../canvas/editor/editor_engine";
import { dozazeRectNode } from "../../canvas/nodes";
import { handleMenuAction, menuActionAvailable } from "./menu_actions";

afterEach(() => publishEditorHandle(null));

describe("menu actions", () => {
  it.each([
    ["help:onboarding", "qel:open-onboarding", undefined],
    ["file:new", "qel:file-new", undefined],
    ["file:open", "qel:file-open", undefined],
    ["file:save", "qel:file-save", undefined],
    ["file:saveAs", "qel:file-save-as", undefined],
    ["export:png", "qel:editor-export", { format: "png" }],
    ["export:svg", "qel:editor-export", { format: "svg" }],
    ["export:psd", "qel:editor-export", { format: "psd" }],
    ["edit:find", "qel:open-find-replace", undefined],
    ["edit:commandPalette", "qel:open-command-palette", undefined],
  ])("%s raises %s", (action, event, detail) => {
    const seen: unknown[] = [];
    const off = onAppEvent(event, (d) => seen.push(d));
    expect(handleMenuAction(action, { openFirstRun: vi.fn(), closeActiveDocument: vi.fn() })).toBe(true);
    off();
    expect(seen).toEqual([detail]);
  });

  it("drives the editor handle and the shell's own actions", () => {
    const viewport = { zoomToFit: vi.fn(), zoomToHundred: vi.fn(), zoomToRects: vi.fn(), toScreenPoint: vi.fn() };
    const editor = { undo: vi.fn(), redo: vi.fn(), getViewport: () => viewport };
    publishEditorHandle(editor);
    const context = { openFirstRun: vi.fn(), closeActiveDocument: vi.fn() };
    for (const action of ["edit:undo", "edit:redo", "view:fit", "view:actualSize", "help:first-run", "file:closeTab"]) {
      handleMenuAction(action, context);
    }
    expect(editor.undo).toHaveBeenCalledOnce();
    expect(editor.redo).toHaveBeenCalledOnce();
    expect(viewport.zoomToFit).toHaveBeenCalledOnce();
    expect(viewport.zoomToHundred).toHaveBeenCalledOnce();
    expect(context.openFirstRun).toHaveBeenCalledOnce();
    expect(context.closeActiveDocument).toHaveBeenCalledOnce();
  });

  it("ignores unknown names and works without an editor", () => {
    const context = { openFirstRun: vi.fn(), closeActiveDocument: vi.fn() };
    expect(handleMenuAction("file:format-disk", context)).toBe(false);
    expect(handleMenuAction("edit:undo", context)).toBe(true);
  });
});

describe("edit and object actions on the focused page", () => {
  function engineWith(): EditorEngine {
    const engine = new EditorEngine({ scheduleFrame: () => () => {} });
    engine.open({
      version: 2,
      width: 200,
      height: 200,
      backgroundColor: "#ffffff",
      nodes: [
        { ...dozazeRectNode(0, 0, 10, 10), id: "a" },
        { ...dozazeRectNode(0, 0, 10, 10), id: "b" },
        { ...dozazeRectNode(0, 0, 10, 10), id: "c", visible: false },
      ],
    });
    return engine;
  }
  const ids = (engine: EditorEngine) => engine.getDocument().nodes.map((n) => n.id);

  it.each<[string, string[], (engine: EditorEngine) => unknown, unknown]>([
    ["object:bringToFront", ["a"], ids, ["b", "c", "a"]],
    ["object:sendToBack", ["c"], ids, ["c", "a", "b"]],
    ["object:toggleLock", ["a", "b"], (e) => e.getDocument().nodes.map((n) => n.locked === true), [true, true, false]],
    // A mixed selection is hidden first.
    ["object:toggleVisible", ["b", "c"], (e) => e.getDocument().nodes.map((n) => n.visible !== false), [true, false, false]],
    ["object:toggleVisible", ["c"], (e) => e.getDocument().nodes.map((n) => n.visible !== false), [true, true, true]],
    ["edit:delete", ["b"], ids, ["a", "c"]],
    ["edit:duplicate", ["a"], (e) => e.getDocument().nodes.length, 4],
    ["command:group_selection", ["a", "b"], (e) => e.getDocument().nodes.map((n) => n.kind), ["group", "rect", "rect", "rect"]],
  ])("%s on %j makes one step", (action, selected, read, expected) => {
    const engine = engineWith();
    engine.selectExactly(selected);
    const before = engine.getHistoryEntries().length;
    const context = { closeActiveDocument: vi.fn(), editor: () => engine };
    expect(menuActionAvailable(action, context)).toBe(true);
    expect(handleMenuAction(action, context)).toBe(true);
    expect(read(engine)).toEqual(expected);
    expect(engine.getHistoryEntries()).toHaveLength(before + 1);
  });

  it.each<[string, string[], boolean]>([
    ["command:group_selection", [], false],
    ["command:group_selection", ["a", "b"], true],
    // One top-level layer has nothing to align to.
    ["command:align_left", ["a"], false],
    ["command:combine_union", ["a"], false],
    ["command:no_such_command", ["a"], false],
  ])("%s on %j is offered: %s", (action, selected, offered) => {
    const engine = engineWith();
    engine.selectExactly(selected);
    expect(menuActionAvailable(action, { closeActiveDocument: vi.fn(), editor: () => engine })).toBe(offered);
  });

  it("offers selection actions only with a selection, and editor actions only with an editor", () => {
    const engine = engineWith();
    expect(menuActionAvailable("object:bringToFront", { closeActiveDocument: vi.fn(), editor: () => engine })).toBe(false);
    expect(menuActionAvailable("edit:selectAll", { closeActiveDocument: vi.fn(), editor: () => engine })).toBe(true);
    expect(menuActionAvailable("edit:selectAll", { closeActiveDocument: vi.fn(), editor: () => null })).toBe(false);
  });
});

describe("which actions a menu offers", () => {
  it.each([
    ["file:save", "qel:file-save"],
    ["export:svg", "qel:editor-export"],
    ["help:about", "qel:open-about"],
  ])("%s is offered only while something listens for %s", (action, event) => {
    const context = { closeActiveDocument: vi.fn() };
    expect(menuActionAvailable(action, context)).toBe(false);
    const off = onAppEvent(event, () => undefined);
    expect(menuActionAvailable(action, context)).toBe(true);
    off();
  });

  it.each([
    ["help:first-run", { closeActiveDocument: vi.fn() }, false],
    ["help:first-run", { closeActiveDocument: vi.fn(), openFirstRun: vi.fn() }, true],
    ["file:closeTab", { closeActiveDocument: vi.fn(), hasActiveDocument: () => false }, false],
    ["view:fit", { closeActiveDocument: vi.fn() }, false],
    ["file:format-disk", { closeActiveDocument: vi.fn() }, false],
  ])("%s with %o is offered: %s", (action, context, offered) => {
    expect(menuActionAvailable(action, context)).toBe(offered);
  });
});
