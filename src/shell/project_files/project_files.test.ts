import { describe, expect, it, vi } from "vitest";
import { registerEditorEngine } from "../../canvas/editor/engine_registry";
import { createDesignStore } from "../../canvas/editor/store/design_store";
import { onAppEvent } from "../../base/events/app_events";
import { HOST_OPEN_FILES_EVENT, projectOpener, registerProjectOpener } from "../project_opener";
import { projectFileCommandOfKey } from "./project_file_commands";
import { formatOfFileName, lastPathSegment, saveFileName, saveQelProject, safeNameSegment } from "./project_files";

describe("the name a project is saved under", () => {
  it.each<[string, string | null, string | null, string | null, string]>([
    ["the project's file name", "Poster.qel", null, "Page", "Poster.qel"],
    ["the page title when the project has no name", "", "Flyer", "Page", "Flyer.qel"],
    ["the primary page's label last", "", null, "poster", "poster.qel"],
    ["Untitled when nothing names it", null, null, "", "Untitled.qel"],
    ["a known extension replaced in any case", "Poster.SVG", null, null, "Poster.qel"],
    ["separators and a leading dot removed", "../../.hidden/evil.qel", null, null, "hiddenevil.qel"],
    ["control characters removed", "a\u0000b\u001fc.qel", null, null, "abc.qel"],
  ])("is %s", (_name, fileName, title, label, expected) => {
    expect(saveFileName(fileName, title, label, "qel")).toBe(expected);
  });

  it.each<[string, string]>([
    ["poster.svg", "svg"],
    ["poster.PSD", "psd"],
    ["poster.qel", "qel"],
    ["poster", "qel"],
  ])("%s asks for the %s format", (name, format) => {
    expect(formatOfFileName(name)).toBe(format);
  });

  it.each([
    ["/home/a/b.qel", "b.qel"],
    ["C:\\Users\\a\\b.qel", "b.qel"],
  ])("takes the last segment of %s", (path, name) => {
    expect(lastPathSegment(path)).toBe(name);
  });

  it("never leaves '..' or a leading dot in a name", () => {
    expect(safeNameSegment("...")).toBe("");
    expect(safeNameSegment("a..b")).toBe("a.b");
  });
});

describe("the file keys", () => {
  it.each<[Partial<KeyboardEvent>, string | null]>([
    [{ key: "s", ctrlKey: true }, "save"],
    [{ key: "S", ctrlKey: true, shiftKey: true }, "saveAs"],
    [{ key: "s", metaKey: true }, "save"],
    [{ key: "o", ctrlKey: true }, "open"],
    [{ key: "o", ctrlKey: true, shiftKey: true }, null],
    [{ key: "s", ctrlKey: true, altKey: true }, null],
    [{ key: "s" }, null],
  ])("%o runs %s", (event, command) => {
    expect(projectFileCommandOfKey({ key: "", ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...event } as KeyboardEvent)).toBe(command);
  });
});

describe("registering the project opener", () => {
  it("asks for the files the host holds, so files named at start-up open once it exists", () => {
    const asked: unknown[] = [];
    const off = onAppEvent(HOST_OPEN_FILES_EVENT, (detail) => asked.push(detail));
    const opener = async () => true;
    registerProjectOpener(opener);
    registerProjectOpener(null);
    off();
    expect(asked).toHaveLength(1);
    expect(projectOpener()).toBeNull();
  });
});

describe("a save that cannot keep every pixel", () => {
  it("fails with EDITOR_PIXEL_SAVE_FAILED and leaves the project dirty and unnamed", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const store = createDesignStore({ engineFor: () => null });
    store.getState().newQelProject();
    store.getState().setDirty(true);
    const page = store.getState().nodes[0]!;
    const unregister = registerEditorEngine(page.id, { getDocument: () => page.data.editorDoc, flushPendingWrites: async () => {}, hasUncommittedPixels: () => true } as never);
    try {
      await expect(saveQelProject({}, store)).rejects.toThrow("EDITOR_PIXEL_SAVE_FAILED");
    } finally {
      unregister();
      vi.restoreAllMocks();
    }
    expect(store.getState()).toMatchObject({ isDirty: true, fileName: "Untitled.qel", filePath: null });
  });
});
