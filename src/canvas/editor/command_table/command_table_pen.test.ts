import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { beforeAll, describe, expect, it } from "vitest";
import { serialiseDocument } from "../../document_io";
import { loadGeometryKernel, type GeometryKernel } from "../../geometry_kernel/geometry_kernel";
import { whenGeometryKernelReady } from "../../geometry_kernel/ready_kernel";
import type { CanvasNode } from "../../nodes";
import { EditorEngine } from "../editor_engine";
import { corner, penNode } from "../pen/pen_fixture";
import { pageAnchorsOf, penAnchorsOf } from "../pen/pen_path";
import { docOf, rect } from "../selection/selection_fixture";
import { commandApplies, executeEditorCommand } from "./command_table";

// The pen path commands (simplify, smooth, reverse, close or open, join) on a
// real engine with the built geometry kernel: each changes the selected pen
// path in one tagged entry that one undo takes back, and each refuses, with
// no entry, what it does not apply to.

const MODULE_DIR = fileURLToPath(new URL("../../../../public/engine/", import.meta.url));
let kernel: GeometryKernel;
beforeAll(async () => {
  kernel = await whenGeometryKernelReady(() => loadGeometryKernel({ fetchBytes: async (url) => new Uint8Array(await readFile(MODULE_DIR + basename(url))).buffer }));
});

const box = { x: 10, y: 20, width: 100, height: 50 };
/** A zigzag with two anchors lying on straight runs, which simplify removes. */
const zigzag = (extra: Record<string, unknown> = {}) =>
  penNode("zig", [corner(0, 0), corner(25, 25), corner(50, 50), corner(75, 25), corner(100, 0)].map((a) => ({ ...a })), box, { stroke: "#000000", strokeWidth: 0, ...extra });
const closedTriangle = () => penNode("tri", [corner(0, 0), corner(100, 0), corner(50, 50, { close: true })], box);
const tail = () => penNode("tail", [corner(0, 0), corner(60, 40)], { x: 110, y: 20, width: 60, height: 40 });

function openEngine(nodes: CanvasNode[], selected: string[]): EditorEngine {
  const engine = new EditorEngine({ scheduleFrame: (cb) => (queueMicrotask(cb), () => {}) });
  engine.open(serialiseDocument(docOf(nodes)));
  engine.selectExactly(selected);
  return engine;
}

const nodeOf = (engine: EditorEngine, id: string) => engine.getDocument().nodes.find((n) => n.id === id);
const pagePoints = (engine: EditorEngine, id: string) => pageAnchorsOf(kernel, nodeOf(engine, id)!).map((a) => [Math.round(a.x * 1e6) / 1e6, Math.round(a.y * 1e6) / 1e6]);

describe("pen path commands", () => {
  it.each<[string, () => CanvasNode[], string[], string, (engine: EditorEngine) => unknown, unknown]>([
    ["simplify_path", () => [zigzag()], ["zig"], "zig", (e) => pagePoints(e, "zig"), [[10, 20], [60, 70], [110, 20]]],
    ["smooth_path", () => [zigzag()], ["zig"], "zig", (e) => penAnchorsOf(nodeOf(e, "zig")!).slice(1, -1).every((a) => a.in !== null && a.out !== null), true],
    ["reverse_path", () => [zigzag()], ["zig"], "zig", (e) => pagePoints(e, "zig")[0], [110, 20]],
    ["toggle_close_path", () => [zigzag()], ["zig"], "zig", (e) => penAnchorsOf(nodeOf(e, "zig")!).at(-1)!.close, true],
    ["toggle_close_path", () => [closedTriangle()], ["tri"], "tri", (e) => penAnchorsOf(nodeOf(e, "tri")!).some((a) => a.close), false],
    ["join_paths", () => [zigzag(), tail()], ["zig", "tail"], "zig", (e) => [e.getDocument().nodes.length, penAnchorsOf(nodeOf(e, "zig")!).length, e.getSelectedIds()], [1, 6, ["zig"]]],
  ])("%s changes the path in one tagged entry that one undo takes back", async (id, nodes, selected, target, read, expected) => {
    const engine = openEngine(nodes(), selected);
    const before = engine.getDocument();
    const entries = engine.getHistoryEntries().length;
    expect(commandApplies(engine, id)).toBe(true);
    expect(executeEditorCommand(engine, id)).toEqual({ ok: true, changed: true });
    expect(read(engine)).toEqual(expected);
    expect(engine.getHistoryEntries()).toHaveLength(entries + 1);
    expect(engine.getHistoryEntries().find((e) => e.active)).toMatchObject({ name: "editor.history.entry.pen", commandId: id });
    // Every anchor the command kept stays inside the node's box: it was stored rebased.
    const node = nodeOf(engine, target)!;
    for (const [x, y] of pagePoints(engine, target)) {
      expect(x!).toBeGreaterThanOrEqual(node.x - 1e-6);
      expect(y!).toBeLessThanOrEqual(node.y + node.height + 1e-6);
    }
    await engine.undo();
    expect(engine.getDocument().nodes).toEqual(before.nodes);
  });

  it.each<[string, string, () => CanvasNode[], string[]]>([
    ["simplify_path", "a locked path", () => [zigzag({ locked: true })], ["zig"]],
    ["simplify_path", "a path with nothing to remove", () => [closedTriangle()], ["tri"]],
    ["reverse_path", "a rectangle", () => [rect("r", { x: 0, y: 0, width: 10, height: 10 })], ["r"]],
    ["smooth_path", "two paths at once", () => [zigzag(), tail()], ["zig", "tail"]],
    ["toggle_close_path", "a locked path", () => [closedTriangle(), { ...zigzag(), locked: true } as CanvasNode], ["zig"]],
    ["join_paths", "one path", () => [zigzag(), tail()], ["zig"]],
    ["join_paths", "a path with a rectangle", () => [zigzag(), rect("r", { x: 0, y: 0, width: 10, height: 10 })], ["zig", "r"]],
    ["join_paths", "a locked path among them", () => [zigzag(), { ...tail(), locked: true } as CanvasNode], ["zig", "tail"]],
  ])("%s refuses %s with no entry", (id, _what, nodes, selected) => {
    const engine = openEngine(nodes(), selected);
    const before = engine.getDocument();
    const entries = engine.getHistoryEntries().length;
    expect(executeEditorCommand(engine, id)).toEqual({ ok: true, changed: false });
    expect(engine.getDocument()).toBe(before);
    expect(engine.getHistoryEntries()).toHaveLength(entries);
  });

  it("fails without a selection as every selection command does", () => {
    const engine = openEngine([zigzag()], []);
    expect(executeEditorCommand(engine, "reverse_path")).toMatchObject({ ok: false, code: "NO_SELECTION" });
  });
});
