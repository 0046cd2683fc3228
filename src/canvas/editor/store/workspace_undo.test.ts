import { describe, expect, it } from "vitest";

import { dozazeDocument, dozazeRectNode } from "../../nodes";
import { registerEditorEngine } from "../engine_registry";
import { createDesignStore } from "./design_store";
import { InMemoryPageEngine, createTestWorkspace } from "./page_engine_double";
import type { WorkspaceActionRecord } from "./workspace_actions";
import { redoTargetOf, undoTargetOf } from "./workspace_undo";

const T = 1_000_000;

/** An editor whose entries were pushed at the given times, standing at `index`. */
function editorAt(times: number[], index = times.length - 1): InMemoryPageEngine {
  let now = times[0]!;
  const base = dozazeDocument(100, 100, "transparent", { canvasId: "page-1" });
  const engine = new InMemoryPageEngine(base, () => now);
  for (const [i, time] of times.entries()) {
    if (i === 0) continue;
    now = time;
    engine.setDoc({ ...base, nodes: [dozazeRectNode(i, i, 1, 1)] });
  }
  void engine.jumpToHistory(index);
  return engine;
}

const move = (pageId: string, timestamp = T): WorkspaceActionRecord => ({ actionId: "workflow.editor.moveArtboard", timestamp, pageId });
const shownPage1 = { editingNodeIds: ["page-1"], editingPresentationId: "deck-1" };

describe("undo routing", () => {
  it.each<[string, WorkspaceActionRecord[], InMemoryPageEngine | null, "workspace" | "editor"]>([
    ["an empty workspace stack goes to the editor", [], editorAt([T - 10, T - 5]), "editor"],
    ["an artboard move of a shown page, editor with nothing to undo", [move("page-1")], editorAt([T - 10]), "workspace"],
    ["an artboard move of a page not shown", [move("page-2")], editorAt([T - 10]), "editor"],
    ["an edit of the presentation being edited", [{ actionId: "workflow.presentation.edit", timestamp: T, presentationId: "deck-1" }], null, "workspace"],
    ["an edit of another presentation", [{ actionId: "workflow.presentation.edit", timestamp: T, presentationId: "deck-2" }], null, "editor"],
    ["a deletion whose page is shown", [{ actionId: "workflow.editor.deleteArtboard", timestamp: T, pageId: "page-1" }], null, "workspace"],
    ["a deletion with a shown previous page", [{ actionId: "workflow.editor.deleteArtboard", timestamp: T, pageId: "page-9", previousEditingNodeIds: ["page-9", "page-1"] }], null, "workspace"],
    // Deleting the page in view moves the view to another page; the deletion is still what was last done there.
    ["a deletion of the page that was in view", [{ actionId: "workflow.editor.deleteArtboard", timestamp: T, pageId: "page-9", previousEditingNodeIds: ["page-9"] }], editorAt([T - 10, T - 5]), "workspace"],
    ["a deletion with nothing of it shown", [{ actionId: "workflow.editor.deleteArtboard", timestamp: T, pageId: "page-9", previousEditingNodeIds: ["page-3"] }], null, "editor"],
    ["a component page with a shown previous page", [{ actionId: "workflow.editor.dozazeComponent", timestamp: T, previousEditingNodeIds: ["page-1"] }], null, "workspace"],
    ["a component page whose previous pages are hidden", [{ actionId: "workflow.editor.dozazeComponent", timestamp: T, previousEditingNodeIds: ["page-3"] }], null, "editor"],
    ["an unknown action", [{ actionId: "workflow.other", timestamp: T, pageId: "page-1" }], null, "editor"],
    ["only the last record counts", [move("page-1"), move("page-2")], null, "editor"],
    ["no focused editor", [move("page-1")], null, "workspace"],
    ["an editor entry earlier than the record", [move("page-1")], editorAt([T - 10, T - 5]), "workspace"],
    ["an editor entry at the record's time", [move("page-1")], editorAt([T - 10, T]), "workspace"],
    ["an editor entry later than the record", [move("page-1")], editorAt([T - 10, T + 1]), "editor"],
    ["a later entry that was undone past", [move("page-1")], editorAt([T - 10, T - 5, T + 1], 1), "workspace"],
  ])("%s", (_case, undoStack, editor, expected) => {
    expect(undoTargetOf({ ...shownPage1, undoStack }, editor)).toBe(expected);
  });
});

describe("redo routing", () => {
  it.each<[string, WorkspaceActionRecord[], InMemoryPageEngine | null, "workspace" | "editor"]>([
    ["an empty redo stack goes to the editor", [], editorAt([T - 10, T - 5], 0), "editor"],
    ["a record not shown goes to the editor", [move("page-2")], editorAt([T - 10]), "editor"],
    ["no focused editor", [move("page-1")], null, "workspace"],
    ["an editor with nothing to redo at index 0", [move("page-1")], editorAt([T - 10]), "workspace"],
    ["an editor opened after the record, with nothing to redo", [move("page-1")], editorAt([T + 50]), "workspace"],
    ["an editor with nothing to redo whose current entry is earlier", [move("page-1")], editorAt([T - 10, T - 5]), "workspace"],
    ["an editor with nothing to redo whose current entry is later", [move("page-1")], editorAt([T - 10, T + 5]), "editor"],
    ["a next entry later than the record, at index 0", [move("page-1")], editorAt([T - 10, T + 5], 0), "workspace"],
    ["a next entry at the record's time", [move("page-1")], editorAt([T - 10, T], 0), "workspace"],
    ["a next entry earlier than the record", [move("page-1")], editorAt([T - 10, T - 5], 0), "editor"],
    ["a next entry later, current entry earlier", [move("page-1")], editorAt([T - 10, T - 5, T + 5], 1), "workspace"],
    ["a next entry later, current entry later too", [move("page-1")], editorAt([T - 10, T + 2, T + 5], 1), "editor"],
  ])("%s", (_case, redoStack, editor, expected) => {
    expect(redoTargetOf({ ...shownPage1, redoStack }, editor)).toBe(expected);
  });
});

describe("undo and redo through the store", () => {
  it("interleaves artboard moves and editor edits in the order they happened", async () => {
    const { store, clock, openEditor } = createTestWorkspace();
    const editor = openEditor("page-1");
    const base = editor.getDocument();
    clock.now += 100;
    store.getState().moveEditorArtboard("page-1", 50, 60);
    clock.now += 100;
    const edited = { ...base, nodes: [dozazeRectNode(0, 0, 5, 5)] };
    editor.setDoc(edited);
    clock.now += 100;
    store.getState().moveEditorArtboard("page-1", 70, 80);

    const layout = () => store.getState().editorArtboardLayouts["page-1"];
    const steps: [string, unknown][] = [];
    while (store.getState().canUndo()) {
      const target = store.getState().undoTarget();
      await store.getState().undo();
      steps.push([target, target === "editor" ? editor.getDocument() === base : { ...layout()! }]);
    }
    expect(steps).toEqual([
      ["workspace", { x: 50, y: 60, width: 1200, height: 800 }],
      ["editor", true],
      ["workspace", { x: 0, y: 0, width: 1200, height: 800 }],
    ]);
    expect(await store.getState().undo()).toBe(false);

    const redone: string[] = [];
    while (store.getState().canRedo()) {
      redone.push(store.getState().redoTarget());
      await store.getState().redo();
    }
    expect(redone).toEqual(["workspace", "editor", "workspace"]);
    expect(layout()).toEqual({ x: 70, y: 80, width: 1200, height: 800 });
    expect(editor.getDocument()).toBe(edited);
  });

  it("calls a record's own undo and redo and moves it between the stacks", async () => {
    const { store } = createTestWorkspace();
    const calls: string[] = [];
    store.setState({
      undoStack: [{ actionId: "workflow.presentation.edit", timestamp: 1, presentationId: "deck", undo: () => void calls.push("undo"), redo: () => void calls.push("redo") }],
      editingPresentationId: "deck",
    });
    await store.getState().undo();
    expect(store.getState()).toMatchObject({ undoStack: [], redoStack: [{ actionId: "workflow.presentation.edit" }] });
    await store.getState().redo();
    expect(calls).toEqual(["undo", "redo"]);
    expect(store.getState().undoStack).toHaveLength(1);
  });

  it("a new workspace action ends the redo of earlier ones", async () => {
    const { store } = createTestWorkspace();
    store.getState().moveEditorArtboard("page-1", 10, 10);
    await store.getState().undo();
    expect(store.getState().canRedo()).toBe(true);
    store.getState().moveEditorArtboard("page-1", 20, 20);
    expect(store.getState().redoStack).toEqual([]);
    expect(store.getState().canRedo()).toBe(false);
  });

  it("finds the focused page's editor in the engine registry by default", async () => {
    const store = createDesignStore();
    store.getState().newQelProject();
    const editor = new InMemoryPageEngine(store.getState().nodes[0]!.data.editorDoc, Date.now);
    const unregister = registerEditorEngine("page-1", editor);
    try {
      editor.setDoc({ ...editor.getDocument(), nodes: [dozazeRectNode(0, 0, 1, 1)] });
      expect(store.getState().canUndo()).toBe(true);
      await store.getState().undo();
      expect(editor.getCurrentHistoryIndex()).toBe(0);
    } finally {
      unregister();
    }
  });
});
