import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { beforeAll, describe, expect, it } from "vitest";
import { serialiseDocument } from "../../document_io";
import { loadGeometryKernel } from "../../geometry_kernel/geometry_kernel";
import { whenGeometryKernelReady } from "../../geometry_kernel/ready_kernel";
import type { CanvasNode } from "../../nodes";
import { EditorEngine } from "../editor_engine";
import { docOf, rect } from "../selection/selection_fixture";
import { commandApplies, executeEditorCommand } from "./command_table";

// The commands that run the geometry kernel's path operations and the layout
// of the selection, on a real engine with the kernel loaded from its module.

const MODULE_DIR = fileURLToPath(new URL("../../../../public/engine/", import.meta.url));
beforeAll(async () => {
  await whenGeometryKernelReady(() => loadGeometryKernel({ forceScalar: true, fetchBytes: async (url) => new Uint8Array(await readFile(MODULE_DIR + basename(url))).buffer }));
});

function openEngine(nodes: CanvasNode[]): EditorEngine {
  const engine = new EditorEngine({ scheduleFrame: (cb) => (queueMicrotask(cb), () => {}) });
  engine.open(serialiseDocument(docOf(nodes)));
  return engine;
}

const squares = () => [rect("a", { x: 0, y: 0, width: 40, height: 40 }), rect("b", { x: 20, y: 30, width: 40, height: 40 }), rect("c", { x: 100, y: 10, width: 10, height: 60, stroke: "#000000", strokeWidth: 4 })];
const node = (engine: EditorEngine, id: string) => engine.getDocument().nodes.find((n) => n.id === id)!;
const current = (engine: EditorEngine) => engine.getHistoryEntries().find((e) => e.active)!;

describe("path and layout commands", () => {
  it.each<[string, string[], (engine: EditorEngine) => unknown, unknown, string]>([
    ["convert_to_path", ["a"], (e) => [node(e, "a").kind, node(e, "a").pen], ["path", true], "editor.history.entry.convertToPath"],
    ["expand_stroke", ["c"], (e) => [node(e, "c").kind, Math.round(node(e, "c").width)], ["path", 14], "editor.history.entry.expandStroke"],
    ["combine_union", ["a", "b"], (e) => e.getDocument().nodes.filter((n) => n.kind === "boolean").map((n) => n.operation), ["union"], "editor.history.entry.boolean"],
    ["align_left", ["a", "b", "c"], (e) => ["a", "b", "c"].map((id) => node(e, id).x), [0, 0, 0], "editor.history.entry.align"],
    ["align_bottom", ["a", "b"], (e) => ["a", "b"].map((id) => node(e, id).y + node(e, id).height), [70, 70], "editor.history.entry.align"],
    ["distribute_horizontal_spacing", ["a", "b", "c"], (e) => node(e, "b").x, 50, "editor.history.entry.align"],
  ])("%s makes one entry tagged with the command", (id, selection, read, expected, label) => {
    const engine = openEngine(squares());
    engine.selectExactly(selection);
    const before = engine.getHistoryEntries().length;
    expect(commandApplies(engine, id)).toBe(true);
    expect(executeEditorCommand(engine, id)).toEqual({ ok: true, changed: true });
    expect(read(engine)).toEqual(expected);
    expect(engine.getHistoryEntries()).toHaveLength(before + 1);
    expect(current(engine)).toMatchObject({ name: label, commandId: id });
  });

  it("grows and shrinks a closed pen path by 4 units a side, and refuses what is not one", () => {
    const engine = openEngine(squares());
    engine.selectExactly(["a"]);
    expect(commandApplies(engine, "outset_path")).toBe(false);
    expect(executeEditorCommand(engine, "outset_path")).toEqual({ ok: true, changed: false });
    executeEditorCommand(engine, "convert_to_path");
    expect(commandApplies(engine, "outset_path")).toBe(true);
    // After an offset the box also holds half the stroke, so the steps are measured between offsets.
    const size = () => [node(engine, "a").width, node(engine, "a").height].map((v) => Math.round(v * 1000) / 1000);
    const [w0] = size();
    executeEditorCommand(engine, "outset_path");
    const [w1, h1] = size();
    expect(w1! - w0!).toBeGreaterThanOrEqual(8);
    expect(current(engine).commandId).toBe("outset_path");
    executeEditorCommand(engine, "inset_path");
    expect(size()).toEqual([w1! - 8, h1! - 8]);
    executeEditorCommand(engine, "inset_path");
    expect(size()).toEqual([w1! - 16, h1! - 16]);
    expect(current(engine).commandId).toBe("inset_path");
  });

  it.each<[string, string[], Record<string, unknown>]>([
    ["expand_stroke", ["a"], {}],
    ["combine_union", ["a"], {}],
    ["combine_union", ["a", "b"], { locked: true }],
    ["align_left", ["a"], {}],
    ["distribute_horizontal_centres", ["a", "b"], {}],
    ["detach_text_from_path", ["a"], {}],
    ["attach_text_to_path", ["a", "b"], {}],
  ])("%s does not apply to %j (%j) and leaves no entry", (id, selection, fields) => {
    const engine = openEngine(squares().map((n) => ({ ...n, ...fields })));
    engine.selectExactly(selection);
    const entries = engine.getHistoryEntries();
    expect(commandApplies(engine, id)).toBe(false);
    expect(executeEditorCommand(engine, id)).toEqual({ ok: true, changed: false });
    expect(engine.getHistoryEntries()).toEqual(entries);
  });
});
