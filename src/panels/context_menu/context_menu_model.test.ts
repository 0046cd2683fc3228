import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { fileURLToPath } from "node:url";
import { beforeAll, describe, expect, it } from "vitest";
import { serialiseDocument } from "../../canvas/document_io";
import { executeEditorCommand } from "../../canvas/editor/command_table/command_table";
import { loadGeometryKernel } from "../../canvas/geometry_kernel/geometry_kernel";
import { whenGeometryKernelReady } from "../../canvas/geometry_kernel/ready_kernel";
import { EditorEngine } from "../../canvas/editor/editor_engine";
import { docOf, group, rect } from "../../canvas/editor/selection/selection_fixture";
import { contextMenuGroups, menuPlacement, selectForMenu, type PenPathOperations } from "./context_menu_model";

const MODULE_DIR = fileURLToPath(new URL("../../../public/engine/", import.meta.url));
beforeAll(async () => {
  await whenGeometryKernelReady(() => loadGeometryKernel({ forceScalar: true, fetchBytes: async (url) => new Uint8Array(await readFile(MODULE_DIR + basename(url))).buffer }));
});

function openEngine(): EditorEngine {
  const engine = new EditorEngine({ scheduleFrame: (cb) => (queueMicrotask(cb), () => {}) });
  engine.open(serialiseDocument(docOf([rect("a"), rect("b", { x: 20 }), group("g", { x: 200 }), rect("g1", { parentId: "g", x: 200 }), rect("g2", { parentId: "g", x: 220 })])));
  return engine;
}

const layout = (engine: EditorEngine) => contextMenuGroups(engine).map((g) => [g.id, g.items.map((i) => (i.enabled ? i.id : `(${i.id})`))]);

describe("the context menu's groups", () => {
  it("offers, for one layer, editing, structure, select same, properties, arrangement and path in that order", () => {
    const engine = openEngine();
    engine.selectExactly(["a"]);
    expect(layout(engine)).toEqual([
      ["edit", ["cut", "duplicate", "delete"]],
      ["structure", ["frameSelection", "(group)", "(ungroup)"]],
      ["selectSame", ["selectSame.fill", "selectSame.stroke", "selectSame.font", "selectSame.kind"]],
      ["properties", ["copyProperties", "(pasteProperties)"]],
      ["arrange", ["bringForward", "(sendBackward)", "bringToFront", "(sendToBack)"]],
      ["path", ["convertToPath"]],
    ]);
  });

  it("enables group for two layers and ungroup for a group, and drops select same for more than one", () => {
    const engine = openEngine();
    engine.selectExactly(["a", "b"]);
    const two = Object.fromEntries(layout(engine));
    expect(two.structure).toEqual(["frameSelection", "group", "(ungroup)"]);
    expect(two.selectSame).toBeUndefined();
    engine.selectExactly(["g"]);
    expect(Object.fromEntries(layout(engine)).structure).toEqual(["frameSelection", "(group)", "ungroup"]);
  });

  it("enables paste properties once properties are copied", () => {
    const engine = openEngine();
    engine.selectExactly(["a"]);
    contextMenuGroups(engine).find((g) => g.id === "properties")!.items[0]!.run();
    engine.selectExactly(["b"]);
    expect(Object.fromEntries(layout(engine)).properties).toEqual(["copyProperties", "pasteProperties"]);
  });

  it("runs an item as the command's one tagged entry", () => {
    const engine = openEngine();
    engine.selectExactly(["a", "b"]);
    contextMenuGroups(engine).find((g) => g.id === "structure")!.items.find((i) => i.id === "group")!.run();
    const entry = engine.getHistoryEntries().find((e) => e.active)!;
    expect(entry).toMatchObject({ name: "editor.history.entry.group", commandId: "group_selection" });
  });

  it("adds a path group of what applies: the combine items for two rectangles", async () => {
    const engine = openEngine();
    engine.selectExactly(["a", "b"]);
    const path = contextMenuGroups(engine).find((g) => g.id === "path")!;
    expect(path.items.map((i) => i.id)).toEqual(["convertToPath", "union", "subtract", "intersect", "exclude"]);
    path.items.find((i) => i.id === "union")!.run();
    await Promise.resolve();
    expect(engine.getDocument().nodes.filter((n) => n.kind === "boolean")).toHaveLength(1);
    expect(engine.getHistoryEntries().find((e) => e.active)).toMatchObject({ name: "editor.history.entry.boolean", commandId: "combine_union" });
  });

  it("offers a closed pen path its own operations, outset and inset included, and runs them through the pen", async () => {
    const engine = openEngine();
    engine.selectExactly(["a"]);
    executeEditorCommand(engine, "convert_to_path");
    const calls: string[] = [];
    const pen: PenPathOperations = {
      simplifySelectedPath: () => (calls.push("simplify"), true),
      reverseSelectedPath: () => (calls.push("reverse"), true),
      toggleCloseSelectedPath: () => (calls.push("toggleClose"), true),
      joinSelectedPaths: () => (calls.push("join"), true),
    };
    const path = contextMenuGroups(engine, pen, "#ff8800").find((g) => g.id === "path")!;
    expect(path.items.map((i) => i.id)).toEqual(["simplifyPath", "reversePath", "openPath", "outsetPath", "insetPath", "pathToShape", "typeOnPath"]);
    for (const item of path.items.slice(0, 3)) item.run();
    expect(calls).toEqual(["simplify", "reverse", "toggleClose"]);
    // Path to shape fills with the colour the menu was given, as one tagged entry.
    path.items.find((i) => i.id === "pathToShape")!.run();
    await Promise.resolve();
    expect(engine.getDocument().nodes.find((n) => n.id === "a")).toMatchObject({ fill: "#ff8800", fillOpacity: 1 });
    expect(engine.getHistoryEntries().find((e) => e.active)).toMatchObject({ name: "editor.history.entry.fill", commandId: "path_to_shape", args: { colour: "#ff8800" } });
    // A second pen path selected with it: the two can be joined.
    engine.selectExactly(["b"]);
    executeEditorCommand(engine, "convert_to_path");
    engine.selectExactly(["a", "b"]);
    expect(contextMenuGroups(engine, pen).find((g) => g.id === "path")!.items[0]!.id).toBe("joinPaths");
  });

  it("leaves the path group out where nothing of it applies", () => {
    const engine = openEngine();
    engine.selectExactly(["g"]);
    expect(contextMenuGroups(engine).some((g) => g.id === "path")).toBe(false);
  });

  it("offers select all alone with nothing selected", () => {
    expect(layout(openEngine())).toEqual([["page", ["selectAll"]]]);
  });
});

describe("a secondary press", () => {
  const node = (engine: EditorEngine, id: string) => engine.getDocument().nodes.find((n) => n.id === id)!;

  it.each<[string, string[], string, string[]]>([
    ["on an unselected layer selects it", ["a"], "b", ["b"]],
    ["on a selected layer keeps the selection", ["a", "b"], "b", ["a", "b"]],
    ["on a layer inside an unselected group selects the group's unit", ["a"], "g1", ["g1", "g2"]],
  ])("%s", (_name, before, pressed, after) => {
    const engine = openEngine();
    engine.selectExactly(before);
    selectForMenu(engine, node(engine, pressed));
    expect([...engine.getSelectedIds()].sort()).toEqual(after);
  });

  it("on the empty board keeps the selection", () => {
    const engine = openEngine();
    engine.selectExactly(["a"]);
    selectForMenu(engine, null);
    expect(engine.getSelectedIds()).toEqual(["a"]);
  });
});

describe("menu placement", () => {
  const win = { width: 800, height: 600 };
  it.each<[string, [number, number], [number, number], { left: number; top: number; maxWidth: number; maxHeight: number }]>([
    ["at the pointer where it fits", [100, 100], [200, 300], { left: 100, top: 100, maxWidth: 784, maxHeight: 584 }],
    ["moved left and up to stay 8 px inside near the far corner", [750, 500], [200, 300], { left: 592, top: 292, maxWidth: 784, maxHeight: 584 }],
    ["kept 8 px from the near edges", [2, 3], [200, 300], { left: 8, top: 8, maxWidth: 784, maxHeight: 584 }],
    ["held to the window less 8 px a side when taller than it", [400, 300], [200, 900], { left: 400, top: 8, maxWidth: 784, maxHeight: 584 }],
  ])("%s", (_name, [x, y], [width, height], expected) => {
    expect(menuPlacement({ x, y }, { width, height }, win)).toEqual(expected);
  });
});
