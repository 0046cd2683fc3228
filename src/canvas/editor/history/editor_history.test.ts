import { describe, expect, it } from "vitest";
import { dozazeDocument, dozazeRectNode, type CanvasDocument } from "../../nodes";
import type { HistorySnapshot } from "../editor_types";
import { ActionScopes, actionRecord, registerCommandAction, toolHistoryLabel } from "./action_registry";
import { EditorHistory, HISTORY_LIMIT, snapshotsEqual, UnreadableHistoryEntryError } from "./editor_history";
import { GESTURE_ALREADY_ACTIVE, GESTURE_KEY_REQUIRED } from "./gesture_transaction";
import { EditorSnapshotContractError, validateSnapshot } from "./snapshot_contract";

function snap(doc: CanvasDocument, selectedIds: string[] = []): HistorySnapshot {
  return { doc, pixelSelection: null, selectedIds, selectedGroupId: null };
}

function docs(count: number): CanvasDocument[] {
  const base = dozazeDocument(100, 100);
  return Array.from({ length: count }, (_, i) => ({ ...base, nodes: [dozazeRectNode(i, 0, 10, 10)] }));
}

describe("history push rules", () => {
  it("keeps at most the limit of entries; the oldest leaves and the new first entry cannot be undone past", () => {
    const [open, ...edits] = docs(HISTORY_LIMIT + 1);
    const history = new EditorHistory();
    history.reset(snap(open!));
    for (const [i, doc] of edits.entries()) history.push(snap(doc), `edit ${i + 1}`);
    const names = history.list().map((e) => e.name);
    expect(names).toHaveLength(HISTORY_LIMIT);
    expect(names[0]).toBe("edit 1");
    expect(names.at(-1)).toBe(`edit ${HISTORY_LIMIT}`);
    expect(history.currentIndex).toBe(HISTORY_LIMIT - 1);
    history.jump(0);
    expect(history.canUndo()).toBe(false);
    expect(history.undo()).toBeNull();
  });

  it("skips a push of the unchanged state, by document and selection", () => {
    const [a, b] = docs(2);
    const history = new EditorHistory();
    history.reset(snap(a!, ["x"]));
    expect(history.push(snap(a!, ["x"]), "same")).toBe(false);
    expect(history.push(snap(a!, ["y"]), "selection differs")).toBe(true);
    expect(history.push(snap(b!, ["y"]), "document differs")).toBe(true);
    expect(history.list()).toHaveLength(3);
  });

  it("drops redo entries when a new state is pushed after undo", () => {
    const [a, b, c, d] = docs(4);
    const history = new EditorHistory();
    history.reset(snap(a!));
    history.push(snap(b!), "b");
    history.push(snap(c!), "c");
    history.undo();
    history.undo();
    history.push(snap(d!), "d");
    expect(history.list().map((e) => e.name)).toEqual(["editor.history.entry.open", "d"]);
    expect(history.canRedo()).toBe(false);
  });

  it("ignores pushes while muted (also across a pending promise) or inside a batch", async () => {
    const [a, b, c, d] = docs(4);
    const history = new EditorHistory();
    history.reset(snap(a!));
    expect(history.mute(() => history.push(snap(b!), "muted"))).toBe(false);
    let release!: () => void;
    const pending = history.mute(() => new Promise<void>((resolve) => (release = resolve)));
    expect(history.push(snap(b!), "while promise runs")).toBe(false);
    release();
    await pending;
    expect(history.beginBatch()).toBe(1);
    expect(history.beginBatch()).toBe(2);
    expect(history.push(snap(c!), "batched")).toBe(false);
    history.endBatch();
    expect(history.push(snap(c!), "still batched")).toBe(false);
    history.endBatch();
    expect(history.push(snap(d!), "after")).toBe(true);
    expect(() => history.mute(() => { throw new Error("boom"); })).toThrow("boom");
    expect(history.isRecording).toBe(true);
    expect(history.list().map((e) => e.name)).toEqual(["editor.history.entry.open", "after"]);
  });

  it("names entries h_<time>_<index at push>", () => {
    const [a, b] = docs(2);
    const history = new EditorHistory({ now: () => 1234 });
    history.reset(snap(a!));
    history.push(snap(b!), "b");
    expect(history.list().map((e) => e.id)).toEqual(["h_1234_0", "h_1234_1"]);
  });

  it.each([
    ["same object", (s: HistorySnapshot) => s, true],
    ["same doc, equal ids in a new list", (s: HistorySnapshot) => ({ ...s, selectedIds: [...s.selectedIds] }), true],
    ["middle id differs", (s: HistorySnapshot) => ({ ...s, selectedIds: ["a", "x", "c"] }), false],
    ["pixel selection added", (s: HistorySnapshot) => ({ ...s, pixelSelection: { contoursRef: "contours-1" } }), false],
    ["other document object", (s: HistorySnapshot) => ({ ...s, doc: { ...s.doc } }), false],
  ])("snapshot equality: %s", (_name, change, equal) => {
    const base = snap(docs(1)[0]!, ["a", "b", "c"]);
    expect(snapshotsEqual(base, change(base))).toBe(equal);
  });
});

describe("moving through the history", () => {
  it("reads the target entry before moving; a reader that throws leaves the index and names the entry", () => {
    const [a, b, c] = docs(3);
    const history = new EditorHistory();
    history.reset(snap(a!));
    history.push(snap(b!), "b");
    history.push(snap(c!), "c");
    const refuse = () => {
      throw new Error("unreadable");
    };
    expect(() => history.undo(refuse)).toThrow('History entry 1 ("b") cannot be restored: unreadable');
    expect(history.currentIndex).toBe(2);
    expect(() => history.jump(0, refuse)).toThrow('History entry 0 ("editor.history.entry.open") cannot be restored: unreadable');
    expect(history.currentIndex).toBe(2);
    expect(history.undo((s) => (typeof s === "string" ? null : s.doc))).toBe(b);
    expect(history.currentIndex).toBe(1);
    expect(() => history.redo(refuse)).toThrow(UnreadableHistoryEntryError);
    expect(history.currentIndex).toBe(1);
  });
});

describe("gesture transactions", () => {
  it("pushes once on commit only when changed, and refuses a second key", () => {
    const [a, b] = docs(2);
    const history = new EditorHistory();
    history.reset(snap(a!));
    expect(() => history.gestures.begin("", {})).toThrow(GESTURE_KEY_REQUIRED);
    expect(history.gestures.begin("drag", { name: "editor.history.entry.transform", getSnapshot: () => snap(b!) })).toBe(true);
    expect(history.gestures.begin("drag", {})).toBe(false);
    expect(() => history.gestures.begin("other", {})).toThrow(GESTURE_ALREADY_ACTIVE);
    expect(history.gestures.markChanged("other")).toBe(false);
    expect(history.gestures.commit("other")).toBe(false);
    expect(history.gestures.markChanged("drag")).toBe(true);
    expect(history.gestures.commit("drag")).toBe(true);
    expect(history.list().at(-1)?.name).toBe("editor.history.entry.transform");

    expect(history.gestures.begin("tap", { snapshot: snap(a!) })).toBe(true);
    expect(history.gestures.commit("tap")).toBe(false);
    expect(history.gestures.begin("cancelled", { snapshot: snap(a!) })).toBe(true);
    history.gestures.markChanged("cancelled");
    expect(history.gestures.cancel("cancelled")).toBe(true);
    expect(history.list()).toHaveLength(2);
  });
});

describe("snapshot contract", () => {
  const doc = docs(1)[0]!;
  it.each([
    ["not JSON", "{nope", /^\[EditorSnapshotContractError:design\] Snapshot string is not valid JSON: /],
    ["a number", 42, /^\[EditorSnapshotContractError:design\] Snapshot must be an object or JSON string, got number$/],
    ["missing pixel selection and doc fields", { doc: { nodes: [] } }, /^\[EditorSnapshotContractError:design\] Snapshot violates document contract: missing required fields: \[pixelSelection, doc\.version, doc\.width, doc\.height, doc\.backgroundColor\]$/],
    ["nodes not a list", { doc: { ...doc, nodes: {} }, pixelSelection: null }, /^\[EditorSnapshotContractError:design\] Snapshot violates document contract: errors: \[doc\.nodes must be an array, got object\]$/],
  ])("refuses %s", (_name, value, message) => {
    let error: unknown;
    try {
      validateSnapshot(value);
    } catch (e) {
      error = e;
    }
    expect(error).toBeInstanceOf(EditorSnapshotContractError);
    expect((error as Error).name).toBe("EditorSnapshotContractError");
    expect((error as Error).message).toMatch(message);
  });

  it("accepts JSON text, a bare document in text, and refuses other domains with a type error", () => {
    expect(validateSnapshot(JSON.stringify(snap(doc))).doc).toEqual(JSON.parse(JSON.stringify(doc)));
    expect(validateSnapshot(JSON.stringify(doc)).pixelSelection).toBeNull();
    expect(() => validateSnapshot(snap(doc), "raster")).toThrow(TypeError);
    expect(() => validateSnapshot(snap(doc), "raster")).toThrow(/^\[EditorSnapshotContractError\] Unknown domain "raster"; expected "design"$/);
    const missing = (() => { try { validateSnapshot({ doc }); } catch (e) { return e as EditorSnapshotContractError; } })();
    expect(missing?.missingFields).toEqual(["pixelSelection"]);
  });

  it("re-validates on push when the history is built with validation", () => {
    const history = new EditorHistory({ validate: true });
    expect(() => history.reset({ doc: { nodes: [] } } as unknown as HistorySnapshot)).toThrow(EditorSnapshotContractError);
  });
});

describe("action registry and scopes", () => {
  it("labels from the outermost action that has one; unknown ids are atomic editor actions", () => {
    const scopes = new ActionScopes();
    const label = scopes.run("editor.document.set", () => scopes.run("editor.layer.add", () => scopes.run("editor.group.change", () => scopes.outermostLabel())));
    expect(label).toBe("editor.history.entry.addLayer");
    expect(scopes.depth).toBe(0);
    expect(actionRecord("editor.something.new")).toEqual({ actionId: "editor.something.new", domain: "editor", userAction: "editor.something.new", boundary: "atomic", source: "editor" });
    expect(actionRecord("editor.pointer.transform").boundary).toBe("gesture");
    expect(registerCommandAction("brush_stroke", "editor.history.entry.brush").boundary).toBe("gesture");
    expect(registerCommandAction("set_fill", "Fill").boundary).toBe("atomic");
    expect(actionRecord("editor.command.set_fill").historyLabel).toBe("Fill");
    expect(toolHistoryLabel("star")).toBe("editor.history.entry.shape");
    expect(toolHistoryLabel("unknown_tool")).toBeNull();
  });

  it("pops the scope when a reducer throws or a promise settles, and requires a reducer", async () => {
    const scopes = new ActionScopes();
    expect(() => scopes.run("editor.layer.add", () => { throw new Error("reducer failed"); })).toThrow("reducer failed");
    expect(scopes.depth).toBe(0);
    const running = scopes.run("editor.layer.add", () => Promise.reject(new Error("later")));
    expect(scopes.outermostLabel()).toBe("editor.history.entry.addLayer");
    await expect(running).rejects.toThrow("later");
    expect(scopes.depth).toBe(0);
    expect(() => scopes.run("editor.layer.add", undefined as unknown as () => void)).toThrow("Undo action editor.layer.add requires an editor reducer");
  });
});
