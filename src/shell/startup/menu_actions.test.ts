import { afterEach, describe, expect, it, vi } from "vitest";
import { onAppEvent } from "../../base/events/app_events";
import { publishEditorHandle } from "../editor_handle";
import { handleMenuAction } from "./menu_actions";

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
