import { IDBFactory } from "fake-indexeddb";
import { describe, expect, it } from "vitest";
import { createDesignStore, type DesignStore } from "../../canvas/editor/store/design_store";
import { dozazeRectNode } from "../../canvas/nodes";
import { DraftCopyStore } from "../../storage/drafts/draft_copies";
import { RecentFiles, type RecentStorage } from "../../storage/library/recent_files";
import { DraftCopyWriter } from "./draft_copy_writer";

function draw(store: DesignStore, width: number): void {
  const state = store.getState();
  const page = state.nodes[0]!;
  const doc = { ...page.data.editorDoc, nodes: [...page.data.editorDoc.nodes, dozazeRectNode(0, 0, width, 10)] };
  store.setState({ nodes: [{ ...page, data: { ...page.data, editorDoc: doc } }, ...state.nodes.slice(1)] });
}

function harness() {
  const store = createDesignStore({ engineFor: () => null });
  const drafts = new DraftCopyStore({ indexedDB: new IDBFactory(), dispatch: () => {} });
  const map = new Map<string, string>();
  const storage: RecentStorage = { getItem: (key) => map.get(key) ?? null, setItem: (key, value) => void map.set(key, value) };
  const recents = new RecentFiles(() => storage, (entry) => void drafts.deleteDraftCopy(entry.id));
  const keys = new Map<string, string>();
  const keyOf = (documentId: string) => {
    if (!keys.has(documentId)) keys.set(documentId, `key-${keys.size + 1}`);
    return keys.get(documentId)!;
  };
  let builds = 0;
  const bytesOf = async (s: DesignStore) => {
    builds += 1;
    return new TextEncoder().encode(JSON.stringify(s.getState().nodes.map((page) => page.data.editorDoc.nodes.length)));
  };
  const writer = new DraftCopyWriter({ store, drafts, recents, keyOf, bytesOf });
  return { store, drafts, recents, writer, builds: () => builds };
}

describe("draft copies of unsaved projects", () => {
  it("writes each unsaved project under its own key, again only after a change, and lists each as a draft", async () => {
    const { store, drafts, recents, writer, builds } = harness();
    store.getState().newQelProject();
    // A project as it was made is no draft yet.
    await writer.write();
    expect(builds()).toBe(0);
    draw(store, 10);
    await writer.write();
    await writer.write();
    expect(builds()).toBe(1);
    store.getState().beginDocument();
    store.getState().newQelProject();
    await writer.write();
    draw(store, 20);
    draw(store, 30);
    await writer.write();
    const copies = await drafts.listDraftCopies();
    expect(copies.map((copy) => [copy.id, copy.name]).sort()).toEqual([
      ["key-1", "Untitled.qel"],
      ["key-2", "Untitled.qel"],
    ]);
    expect(new TextDecoder().decode((await drafts.loadDraftCopy("key-2"))!.bytes)).toBe("[2]");
    expect(recents.listRecentDrafts().map((entry) => [entry.id, entry.isDraft]).sort()).toEqual([
      ["key-1", true],
      ["key-2", true],
    ]);
  });

  it("writes nothing for a project with a file, and a save drops the copy and its entry", async () => {
    const { store, drafts, recents, writer } = harness();
    store.getState().newQelProject();
    await writer.write();
    draw(store, 10);
    await writer.write();
    expect(await drafts.listDraftCopies()).toHaveLength(1);
    store.setState({ filePath: "/p/Poster.qel", fileName: "Poster.qel" });
    writer.saved(store.getState().activeDocumentId!);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(await drafts.listDraftCopies()).toEqual([]);
    expect(recents.listRecentFiles({ includeTrashed: true })).toEqual([]);
    draw(store, 40);
    await writer.write();
    expect(await drafts.listDraftCopies()).toEqual([]);
  });

  it("drops the copy once the project gets a file without a save (a workspace file made for it)", async () => {
    const { store, drafts, writer } = harness();
    store.getState().newQelProject();
    await writer.write();
    draw(store, 10);
    await writer.write();
    expect(await drafts.listDraftCopies()).toHaveLength(1);
    store.setState({ fileHandle: { name: "Design1.qel" }, fileName: "Design1.qel" });
    await writer.write();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(await drafts.listDraftCopies()).toEqual([]);
  });

  it("leaves no copy of a project that gets its file while its copy is written, even when another tab opens at once", async () => {
    const { store, drafts, recents } = harness();
    let building: () => void = () => {};
    const built = new Promise<void>((resolve) => (building = resolve));
    let started: () => void = () => {};
    const startedBuilding = new Promise<void>((resolve) => (started = resolve));
    // The copy's bytes are built slowly, as a big project's are.
    const bytesOf = async () => {
      started();
      await built;
      return new Uint8Array([1, 2, 3]);
    };
    const writer = new DraftCopyWriter({ store, drafts, recents, keyOf: (id) => `key-${id}`, bytesOf });
    store.getState().newQelProject();
    writer.observe();
    draw(store, 10);
    const writing = writer.write();
    await startedBuilding;
    // The workspace file is made meanwhile; every store change is observed, as the app does.
    store.setState({ fileHandle: { name: "Design2.qel" }, fileName: "Design2.qel" });
    writer.observe();
    building();
    await writing;
    store.getState().beginDocument();
    store.getState().newQelProject();
    writer.observe();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(await drafts.listDraftCopies()).toEqual([]);
    expect(recents.listRecentFiles({ includeTrashed: true }).filter((entry) => entry.isDraft)).toEqual([]);
  });

  it("drops a copy written before the project got its file as soon as it gets it, before its tab is left", async () => {
    const { store, drafts, recents, writer } = harness();
    store.getState().newQelProject();
    await writer.write();
    draw(store, 10);
    await writer.write();
    expect(await drafts.listDraftCopies()).toHaveLength(1);
    store.setState({ fileHandle: { name: "Design3.qel" }, fileName: "Design3.qel" });
    writer.observe();
    store.getState().beginDocument();
    store.getState().newQelProject();
    writer.observe();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(await drafts.listDraftCopies()).toEqual([]);
    expect(recents.listRecentFiles({ includeTrashed: true }).filter((entry) => entry.isDraft)).toEqual([]);
  });
});
