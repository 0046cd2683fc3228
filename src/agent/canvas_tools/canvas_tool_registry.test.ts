import { afterEach, describe, expect, it, vi } from "vitest";
import { onAppEvent } from "../../base/events/app_events";
import { registerEditorEngine } from "../../canvas/editor/engine_registry";
import { setCanvasToolHost } from "./canvas_editor";
import { openToolEditor } from "./canvas_tool_fixture";
import { CANVAS_TOOL_SCHEMAS, EXECUTORS, canvasToolNames, executeCanvasTool } from "./canvas_tool_registry";

afterEach(() => {
  setCanvasToolHost({});
  vi.useRealTimers();
});

describe("the registry", () => {
  it("lists each built tool once, in the catalogue's order, with an executor for every schema", () => {
    const listed = CANVAS_TOOL_SCHEMAS.map((schema) => schema.function.name);
    expect(listed.slice(0, 16)).toEqual([
      "build_layout", "describe_selection", "inspect_layer_tree", "mutate_layer_layout", "mutate_layer_style", "mutate_layer_text", "mutate_auto_layout", "batch_mutate_layers", "dozaze_shape", "delete_layers",
      "duplicate_layer", "fork_frame", "select_layers", "group_layers", "reorder_layer", "rename_layer",
    ]);
    expect(new Set(listed).size).toBe(listed.length);
    expect([...EXECUTORS.keys()].sort()).toEqual([...listed].sort());
    expect(canvasToolNames()).toEqual(listed);
    expect(canvasToolNames()).toBe(canvasToolNames());
    expect(Object.isFrozen(CANVAS_TOOL_SCHEMAS[0]!.function.parameters)).toBe(true);
  });

  it.each(CANVAS_TOOL_SCHEMAS.map((schema) => [schema.function.name, schema] as const))("%s has the function-calling form", (_name, schema) => {
    expect(schema.type).toBe("function");
    expect(schema.function.description.length).toBeGreaterThan(10);
    expect(schema.function.parameters.type).toBe("object");
    for (const required of schema.function.parameters.required ?? []) expect(schema.function.parameters.properties).toHaveProperty(required);
  });
});

describe("dispatch", () => {
  it.each([
    ["an unknown tool", "paint_mona_lisa", {}, "unknown tool: paint_mona_lisa"],
    ["arguments as JSON text", "rename_layer", '{"layerId":"badge","name":"Chip"}', null],
    ["unparsable text, which travels as raw", "rename_layer", "rename badge please", 'agentInvalidArgs: Invalid argument "layerId": expected a non-empty string, got undefined'],
    ["a missing string", "rename_layer", { layerId: "badge" }, 'agentInvalidArgs: Invalid argument "name": expected a non-empty string, got undefined'],
    ["an empty string", "rename_layer", { layerId: "badge", name: "" }, 'agentInvalidArgs: Invalid argument "name": expected a non-empty string, got ""'],
    ["a number that is not finite", "dozaze_shape", { kind: "rect", x: "10", y: 0, width: 5, height: 5 }, 'agentInvalidArgs: Invalid argument "x": expected a finite number, got "10"'],
    ["a non-string where a string may be", "find_layers", { name: 7 }, 'agentInvalidArgs: Invalid argument "name": expected a string, got 7'],
    ["too few ids", "group_layers", { layerIds: ["badge"] }, 'agentInvalidArgs: Invalid argument "layerIds": expected an array of at least 2 id(s), got ["badge"]'],
    ["a blank id", "delete_layers", { layerIds: ["badge", " "] }, 'agentInvalidArgs: Invalid argument "layerIds": expected non-empty string ids, got ["badge"," "]'],
    ["a patch field out of range", "mutate_layer_layout", { layerId: "badge", patch: { x: 200001 } }, 'agentInvalidArgs: Invalid field "patch.x": expected a finite number in [-100000, 100000], got 200001'],
    ["a patch sizing outside its set", "mutate_layer_layout", { layerId: "badge", patch: { layoutWidth: "grow" } }, 'agentInvalidArgs: Invalid field "patch.layoutWidth": expected fixed, hug or fill, got "grow"'],
    ["a fill that is no paint", "mutate_layer_style", { layerId: "badge", patch: { fill: "blueish" } }, 'agentInvalidArgs: Invalid field "patch.fill": expected an editor color or gradient string, got "blueish"'],
    ["a layer that does not exist", "rename_layer", { layerId: "ghost", name: "x" }, 'agentNodeNotFound: Layer "ghost" does not exist'],
  ])("%s", async (_case, name, args, error) => {
    const editor = openToolEditor();
    const before = editor.getDocument();
    const call = executeCanvasTool(name, args, { editor });
    if (error === null) {
      await expect(call).resolves.toMatchObject({ ok: true });
    } else {
      await expect(call).rejects.toThrow(error);
      await call.catch((e: Error) => expect(e.message).toBe(error));
      expect(editor.getDocument()).toBe(before);
    }
  });

  it("raises the abort of an already aborted call before doing anything", async () => {
    const editor = openToolEditor();
    const controller = new AbortController();
    controller.abort(new Error("stopped by the user"));
    await expect(executeCanvasTool("rename_layer", { layerId: "badge", name: "x" }, { editor, signal: controller.signal })).rejects.toThrow("stopped by the user");
    await expect(executeCanvasTool("no_such_tool", {}, { editor, signal: controller.signal })).rejects.toThrow("stopped by the user");
    expect(editor.getHistoryEntries()).toHaveLength(1);
  });

  it("asks the shell for a design when no editor is open and fails agentNoEditor after 2500 ms", async () => {
    vi.useFakeTimers();
    const openDesignForAgent = vi.fn();
    setCanvasToolHost({ openDesignForAgent });
    const call = executeCanvasTool("describe_selection", {});
    const outcome = call.then(() => "resolved", (e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(2400);
    expect(openDesignForAgent).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(200);
    expect(await outcome).toBe("agentNoEditor: No editor is open");
  });

  it("stops waiting for an editor when the call is aborted", async () => {
    vi.useFakeTimers();
    const controller = new AbortController();
    const call = executeCanvasTool("describe_selection", {}, { signal: controller.signal });
    const outcome = call.then(() => "resolved", (e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(100);
    controller.abort(new Error("panel closed"));
    await vi.advanceTimersByTimeAsync(100);
    expect(await outcome).toBe("panel closed");
  });

  it("uses the editor that registers while it waits", async () => {
    vi.useFakeTimers();
    const editor = openToolEditor();
    let unregister = () => {};
    setCanvasToolHost({ openDesignForAgent: () => setTimeout(() => (unregister = registerEditorEngine("page-1", editor)), 300) });
    editor.selectExactly(["badge"]);
    const call = executeCanvasTool("describe_selection", {});
    await vi.advanceTimersByTimeAsync(400);
    await expect(call).resolves.toEqual({ selectedId: "badge", selectedIds: ["badge"] });
    unregister();
  });

  it("moves the agent's cursor for tools with a status, outlines the layer a result names, and announces a mutated layer", async () => {
    const editor = openToolEditor();
    const showAgentPresence = vi.fn();
    const highlightLayer = vi.fn();
    setCanvasToolHost({ showAgentPresence, highlightLayer });
    const made = (await executeCanvasTool("dozaze_shape", { kind: "text", x: 5, y: 6, width: 70, height: 20, text: "Hi" }, { editor })) as { layerId: string };
    expect(showAgentPresence).toHaveBeenLastCalledWith({ statusKey: "agent.canvas.writingText", box: { x: 5, y: 6, width: 70, height: 20 } });
    expect(highlightLayer).toHaveBeenLastCalledWith(made.layerId);
    const focus = vi.fn();
    const stop = onAppEvent("qel:agent-focus-node", focus);
    await executeCanvasTool("mutate_layer_style", { layerId: "badge", patch: { opacity: 0.5 } }, { editor });
    await expect(executeCanvasTool("mutate_layer_layout", { layerId: "badge", patch: { x: "far" } }, { editor })).rejects.toThrow("agentInvalidArgs");
    stop();
    expect(showAgentPresence).toHaveBeenLastCalledWith({ statusKey: "agent.canvas.updatingLayout", layerId: "badge" });
    expect(focus.mock.calls).toEqual([[{ layerId: "badge", status: "agent.canvas.updatingStyle", patch: { opacity: 0.5 } }]]);
    expect(highlightLayer).toHaveBeenCalledTimes(1);
  });
});
