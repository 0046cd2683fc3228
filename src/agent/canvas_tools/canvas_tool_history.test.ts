import { beforeAll, describe, expect, it } from "vitest";
import { historyNames, openToolEditor, preloadGeometryKernel, textToolTestDocument } from "./canvas_tool_fixture";
import { executeCanvasTool } from "./canvas_tool_registry";

// Every mutating tool is one undoable step: one entry under its fixed label,
// and one undo puts back the document as it was before the call.

const MUTATIONS = [
  ["rename_layer", { layerId: "badge", name: "Chip" }, "AI: Rename Layer"],
  ["delete_layers", { layerIds: ["cluster"] }, "AI: Delete layers"],
  ["dozaze_frame", { x: 40, y: 40, width: 100, height: 100, layout: "vertical", gap: 4 }, "AI: Dozaze frame"],
  ["dozaze_shape", { kind: "text", x: 0, y: 0, width: 80, height: 20, text: "Hello" }, "AI: Dozaze shape"],
  ["mutate_layer_layout", { layerId: "hero", patch: { x: 10, width: 500 } }, "editor.history.entry.transform"],
  ["mutate_layer_style", { layerId: "button", patch: { cornerRadius: 8, effects: { shadow: { blur: 12 } } } }, "AI: Mutate Layer Style"],
  ["duplicate_layer", { layerId: "hero" }, "editor.history.entry.clipboard"],
  ["group_layers", { layerIds: ["badge", "pinned"], name: "Pair" }, "AI: Group Layers"],
  ["ungroup_layers", { groupId: "hero" }, "AI: Ungroup Layers"],
  ["reorder_layer", { layerId: "badge", position: "back" }, "editor.history.entry.layerOrder"],
  ["align_layers", { layerIds: ["hero", "badge"], align: "right" }, "AI: Align Layers"],
  ["distribute_layers", { layerIds: ["hero", "cluster", "badge"], axis: "horizontal", spacing: 5 }, "AI: Distribute Layers"],
  ["batch_mutate_layers", { mutations: [{ type: "layout", layerId: "badge", patch: { width: 30 } }, { type: "style", layerId: "hero", patch: { cornerRadius: 4 } }] }, "AI: Batch Mutate Layers"],
  ["dozaze_path", { d: "M0 0 C 10 0 20 10 20 20" }, "AI: Dozaze path"],
  ["boolean_combine", { operation: "union", layerIds: ["badge", "dot"] }, "editor.history.entry.boolean"],
  ["set_constraints", { layerIds: ["button"], horizontal: "center", vertical: "scale" }, "agent.constraints"],
  ["fork_frame", { frameId: "hero", direction: "bottom" }, "AI: Fork frame hero"],
  ["dozaze_comment", { x: 1, y: 2, body: "Check the contrast" }, "editor.history.entry.comments"],
  ["dozaze_style", { type: "effect", name: "Lift", value: { effects: { shadow: { blur: 4 } } } }, "AI: Dozaze style"],
  ["mutate_layer_text", { layerId: "caption", patch: { text: "Spring sale", fontSize: 40 } }, "AI: Mutate Layer Text"],
  ["set_text_range_style", { layerId: "caption", start: 0, end: 3, style: { fill: "#ff0000" } }, "AI: Set text range style"],
  ["mutate_auto_layout", { layerId: "hero", config: { enabled: true, direction: "vertical", gap: 8 } }, "AI: Mutate Auto Layout"],
  ["dozaze_icon", { icon: "heart", x: 0, y: 0, size: 32 }, "AI: Insert icon heart"],
  ["place_image", { url: "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==" }, "AI: Place image"],
  ["edit_path_nodes", { layerId: "curve", ops: [{ op: "move", index: 1, dx: 10 }] }, "AI: Edit path nodes"],
  ["apply_style", { layerId: "badge", styleId: "paint:brand", type: "paint" }, "AI: Apply style"],
  ["build_layout", { nodes: [{ type: "frame", name: "Card", x: 2000, y: 0, width: 200, height: 100, children: [{ type: "text", name: "Title", x: 2010, y: 10, width: 100, height: 20 }] }] }, "editor.history.entry.addLayer"],
  ["reply_comment", { commentId: "thread", body: "Done" }, "editor.history.entry.comments"],
  ["resolve_comment", { commentId: "thread", resolved: true }, "editor.history.entry.comments"],
  ["delete_comment", { commentId: "thread" }, "editor.history.entry.comments"],
  ["resize_document", { width: 1440, height: 900 }, "Resize document"],
] as const;

beforeAll(preloadGeometryKernel);

describe("one history entry per mutating tool", () => {
  it.each(MUTATIONS)("%s", async (tool, args, label) => {
    const editor = openToolEditor(textToolTestDocument());
    const before = editor.getDocument();
    await executeCanvasTool(tool, args, { editor });
    expect(historyNames(editor)).toEqual(["editor.history.entry.open", label]);
    expect(editor.getDocument()).not.toEqual(before);
    await executeCanvasTool("undo", {}, { editor });
    expect(editor.getDocument()).toEqual(before);
    await executeCanvasTool("redo", {}, { editor });
    expect(historyNames(editor)).toEqual(["editor.history.entry.open", label]);
    expect(editor.getDocument()).not.toEqual(before);
  });

  it("undoes and redoes several steps in one call", async () => {
    const editor = openToolEditor();
    const start = editor.getDocument();
    await executeCanvasTool("rename_layer", { layerId: "badge", name: "One" }, { editor });
    await executeCanvasTool("rename_layer", { layerId: "badge", name: "Two" }, { editor });
    const after = editor.getDocument();
    expect(await executeCanvasTool("undo", { steps: 2 }, { editor })).toEqual({ ok: true, steps: 2 });
    expect(editor.getDocument()).toEqual(start);
    await executeCanvasTool("redo", { steps: 2 }, { editor });
    expect(editor.getDocument()).toEqual(after);
  });
});
