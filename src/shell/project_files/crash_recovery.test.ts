import { IDBFactory } from "fake-indexeddb";
import { describe, expect, it } from "vitest";
import { createDesignStore, type DesignStore } from "../../canvas/editor/store/design_store";
import { dozazeRectNode } from "../../canvas/nodes";
import { CRASH_DRAFT_LOCAL_BUDGET, CRASH_LOCAL_STORAGE_PREFIX, CrashDraftStore } from "../../storage/drafts/crash_drafts";
import { CrashRecovery } from "./crash_recovery";

/** Puts a rectangle of the given width on the active project's first page, as an edit would. */
function draw(store: DesignStore, width: number): void {
  const state = store.getState();
  const page = state.nodes[0]!;
  const doc = { ...page.data.editorDoc, nodes: [...page.data.editorDoc.nodes, dozazeRectNode(0, 0, width, 10)] };
  store.setState({ nodes: [{ ...page, data: { ...page.data, editorDoc: doc } }, ...state.nodes.slice(1)] });
  state.setDirty(true);
}

function widths(store: DesignStore): number[] {
  return store.getState().nodes[0]!.data.editorDoc.nodes.map((n) => n.width).filter((w) => w < 1000);
}

function harness(factory = new IDBFactory(), enabled = () => true) {
  const store = createDesignStore({ engineFor: () => null });
  const drafts = new CrashDraftStore({ indexedDB: factory, localStorage: null });
  let n = 0;
  return { store, drafts, factory, recovery: new CrashRecovery({ store, drafts, enabled, newKey: () => `key-${++n}`, now: () => 1000 + n }) };
}

describe("crash recovery", () => {
  it("brings two unsaved projects with the same page id back separately, whole and dirty", async () => {
    const first = harness();
    first.store.getState().newQelProject();
    draw(first.store, 11);
    first.store.getState().beginDocument();
    first.store.getState().newQelProject();
    draw(first.store, 22);
    draw(first.store, 23);
    await first.recovery.flush();
    expect(new Set((await first.drafts.list()).map((d) => d.pageId))).toEqual(new Set(["page-1"]));

    const second = harness(first.factory);
    expect(await second.recovery.restore()).toBe(2);
    const state = second.store.getState();
    expect(state.openDocuments).toHaveLength(2);
    expect(state.isDirty).toBe(true);
    const restored = [widths(second.store)];
    second.store.getState().switchDocument(state.openDocuments[0]!.id);
    restored.push(widths(second.store));
    expect(restored.sort()).toEqual([[11], [22, 23]]);
  });

  it("drafts an edit the editor made before the first autosave, even before the project is marked dirty", async () => {
    const { store, drafts, recovery } = harness();
    store.getState().newQelProject();
    const stored = store.getState().nodes[0]!.data.editorDoc;
    const live = { ...stored, nodes: [dozazeRectNode(0, 0, 7, 7)] };
    store.getState().setEditorPageDocumentReader(() => live);
    await recovery.flush();
    expect((await drafts.list()).map((d) => (d.document.nodes as { width: number }[]).map((n) => n.width))).toEqual([[7]]);
  });

  it("drafts a project whose edit reached its page record before the first autosave, when it was seen at creation", async () => {
    const { store, drafts, recovery } = harness();
    store.subscribe(() => recovery.observe());
    store.getState().newQelProject();
    const state = store.getState();
    const page = state.nodes[0]!;
    // A tab switch copies the editor's document into the page record, leaving the dirty flag as it was.
    store.setState({ nodes: [{ ...page, data: { ...page.data, editorDoc: { ...page.data.editorDoc, nodes: [dozazeRectNode(0, 0, 9, 9)] } } }] });
    await recovery.flush();
    expect(await drafts.list()).toHaveLength(1);
  });

  it("writes nothing while the project is untouched, and only changed pages after", async () => {
    const { store, drafts, recovery } = harness();
    store.getState().newQelProject();
    await recovery.flush();
    expect(await drafts.list()).toEqual([]);
    draw(store, 5);
    await recovery.flush();
    const [written] = await drafts.list();
    await recovery.flush();
    expect((await drafts.list()).map((d) => d.savedAt)).toEqual([written!.savedAt]);
  });

  it("deletes a project's drafts once it is saved, and once its tab is closed", async () => {
    const { store, drafts, recovery } = harness();
    store.getState().newQelProject();
    draw(store, 5);
    await recovery.flush();
    await recovery.projectSaved(store.getState().activeDocumentId!);
    expect(await drafts.list()).toEqual([]);
    draw(store, 6);
    await recovery.flush();
    expect(await drafts.list()).toHaveLength(1);
    await store.getState().closeDocument(store.getState().activeDocumentId!, async () => true);
    await recovery.flush();
    expect(await drafts.list()).toEqual([]);
  });

  it("writes no drafts while the setting is off, and resumes when it is back on", async () => {
    let on = false;
    const { store, drafts, recovery } = harness(new IDBFactory(), () => on);
    store.getState().newQelProject();
    draw(store, 5);
    await recovery.flush();
    expect(await drafts.list()).toEqual([]);
    on = true;
    await recovery.flush();
    expect(await drafts.list()).toHaveLength(1);
  });
});

describe("crash drafts without a database", () => {
  it("keep a draft over the budget out of local storage, in memory for the run", async () => {
    const items = new Map<string, string>();
    const storage = {
      get length() {
        return items.size;
      },
      key: (i: number) => [...items.keys()][i] ?? null,
      getItem: (k: string) => items.get(k) ?? null,
      setItem: (k: string, v: string) => void items.set(k, v),
      removeItem: (k: string) => void items.delete(k),
      clear: () => items.clear(),
    } as Storage;
    const store = new CrashDraftStore({ indexedDB: null, localStorage: storage });
    const draft = (pageId: string, size: number) => ({ id: `k/${pageId}`, projectKey: "k", pageId, pageIndex: 0, pageLabel: "P", savedAt: 1, fileName: "a.qel", filePath: null, document: { text: "x".repeat(size) }, layout: null });
    await store.save([draft("small", 10), draft("big", CRASH_DRAFT_LOCAL_BUDGET)]);
    expect([...items.keys()]).toEqual([`${CRASH_LOCAL_STORAGE_PREFIX}k/small`]);
    expect((await store.list()).map((d) => d.pageId).sort()).toEqual(["big", "small"]);
  });
});
