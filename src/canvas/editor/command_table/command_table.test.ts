import { describe, expect, it } from "vitest";
import { serialiseDocument } from "../../document_io";
import { EditorEngine } from "../editor_engine";
import { docOf, group, rect } from "../selection/selection_fixture";
import { commandApplies, editorCommand, editorCommands, executeEditorCommand } from "./command_table";

function openEngine(): EditorEngine {
  const engine = new EditorEngine({ scheduleFrame: (cb) => (queueMicrotask(cb), () => {}) });
  const nodes = [rect("a", { x: 0, fill: "#ff0000" }), rect("b", { x: 20, fill: "#ff0000" }), rect("c", { x: 40, fill: "#00ff00" }), group("g"), rect("g1", { parentId: "g" })];
  engine.open(serialiseDocument(docOf(nodes)));
  return engine;
}

const ids = (engine: EditorEngine) => engine.getDocument().nodes.map((n) => n.id);
const current = (engine: EditorEngine) => engine.getHistoryEntries().find((e) => e.active)!;

describe("running a command", () => {
  it.each<[string, string[], (engine: EditorEngine) => unknown, unknown, string]>([
    ["duplicate_selected", ["a"], (e) => ids(e).length, 6, "editor.history.entry.clipboard"],
    ["delete_selected", ["a", "b"], ids, ["c", "g", "g1"], "editor.history.entry.delete"],
    ["group_selection", ["a", "b"], (e) => e.getDocument().nodes.filter((n) => n.parentId === e.getSelectedId()).map((n) => n.id), ["a", "b"], "editor.history.entry.group"],
    ["ungroup_selection", ["g"], (e) => e.getDocument().nodes.find((n) => n.id === "g1")?.parentId ?? null, null, "editor.history.entry.group"],
    ["bring_to_front", ["a"], (e) => ids(e).filter((id) => !id.startsWith("g")), ["b", "c", "a"], "editor.history.entry.layerOrder"],
    ["send_to_back", ["c"], (e) => ids(e).slice(0, 3), ["c", "a", "b"], "editor.history.entry.layerOrder"],
    ["toggle_lock", ["b"], (e) => e.getDocument().nodes.filter((n) => n.locked === true).map((n) => n.id), ["b"], "editor.history.entry.layer"],
  ])("%s makes one entry labelled by the command and tagged with its id", (id, selection, read, expected, label) => {
    const engine = openEngine();
    engine.selectExactly(selection);
    const before = engine.getHistoryEntries().length;
    expect(executeEditorCommand(engine, id)).toEqual({ ok: true, changed: true });
    expect(read(engine)).toEqual(expected);
    expect(engine.getHistoryEntries()).toHaveLength(before + 1);
    expect(current(engine)).toMatchObject({ name: label, commandId: id, args: {} });
  });

  it("is undone in one step", async () => {
    const engine = openEngine();
    engine.selectExactly(["a", "b"]);
    executeEditorCommand(engine, "group_selection");
    await engine.undo();
    expect(ids(engine)).toEqual(["a", "b", "c", "g", "g1"]);
    expect(current(engine).commandId).toBeUndefined();
  });

  it("leaves no entry and no tag when nothing applies", () => {
    const engine = openEngine();
    engine.selectExactly(["a"]);
    const entries = engine.getHistoryEntries();
    // A single layer has nothing to group with, and the frontmost stays where it is after a first move.
    expect(executeEditorCommand(engine, "group_selection")).toEqual({ ok: true, changed: false });
    engine.selectExactly(["g"]);
    expect(executeEditorCommand(engine, "bring_to_front")).toEqual({ ok: true, changed: false });
    expect(engine.getHistoryEntries()).toEqual(entries);
  });

  it("runs a command of the selection without an entry", () => {
    const engine = openEngine();
    engine.selectExactly(["a"]);
    const entries = engine.getHistoryEntries().length;
    expect(executeEditorCommand(engine, "select_same", { criterion: "fill" })).toEqual({ ok: true, changed: true });
    expect(engine.getSelectedIds()).toEqual(["b", "a"]);
    expect(engine.getHistoryEntries()).toHaveLength(entries);
  });

  it.each<[string, EditorEngine | null | "disposed", string, Record<string, unknown>, string[], string]>([
    ["no editor", null, "delete_selected", {}, ["a"], "EDITOR_NOT_OPEN"],
    ["a closed editor", "disposed", "delete_selected", {}, ["a"], "EDITOR_NOT_OPEN"],
    ["an empty selection", undefined as never, "delete_selected", {}, [], "NO_SELECTION"],
    ["an unknown name", undefined as never, "make_coffee", {}, ["a"], "UNKNOWN_COMMAND"],
    ["a missing argument", undefined as never, "select_same", {}, ["a"], "INVALID_ARGUMENTS"],
    ["an argument of the wrong type", undefined as never, "select_same", { criterion: 3 }, ["a"], "INVALID_ARGUMENTS"],
    ["an argument outside its choices", undefined as never, "select_same", { criterion: "size" }, ["a"], "INVALID_ARGUMENTS"],
    ["a path operation before the geometry kernel has loaded", undefined as never, "convert_to_path", {}, ["a"], "GEOMETRY_NOT_READY"],
  ])("fails on %s with its code and changes nothing", (_name, given, id, args, selection, code) => {
    const engine = openEngine();
    engine.selectExactly(selection);
    const entries = engine.getHistoryEntries();
    const target = given === null ? null : given === "disposed" ? (engine.dispose(), engine) : engine;
    const result = executeEditorCommand(target, id, args);
    expect(result).toMatchObject({ ok: false, code });
    expect(result.ok === false && result.message.startsWith(code)).toBe(true);
    if (given !== "disposed") expect(engine.getHistoryEntries()).toEqual(entries);
  });
});

describe("the table", () => {
  it("names each command once, with a summary and a history label for every one that changes the document", () => {
    const all = editorCommands();
    expect(new Set(all.map((c) => c.id)).size).toBe(all.length);
    for (const c of all) expect(c.summary.length).toBeGreaterThan(0);
    expect(editorCommand("group_selection")?.historyLabel).toBe("editor.history.entry.group");
    expect(editorCommand("select_all")?.historyLabel).toBeUndefined();
  });

  it.each<[string, string[], boolean]>([
    ["group_selection", ["a"], false],
    ["group_selection", ["a", "b"], true],
    ["ungroup_selection", ["a"], false],
    ["ungroup_selection", ["g"], true],
    ["paste_properties", ["a"], false],
    ["delete_selected", [], false],
  ])("says whether %s applies to %j (%s)", (id, selection, applies) => {
    const engine = openEngine();
    engine.selectExactly(selection);
    expect(commandApplies(engine, id)).toBe(applies);
  });

  it("lets paste properties apply once properties are copied", () => {
    const engine = openEngine();
    engine.selectExactly(["a"]);
    executeEditorCommand(engine, "copy_properties");
    engine.selectExactly(["c"]);
    expect(commandApplies(engine, "paste_properties")).toBe(true);
    executeEditorCommand(engine, "paste_properties");
    expect(engine.getDocument().nodes.find((n) => n.id === "c")?.fill).toBe("#ff0000");
    expect(current(engine)).toMatchObject({ commandId: "paste_properties", name: "editor.history.entry.pasteStyle" });
  });
});
