import { IDBFactory } from "fake-indexeddb";
import { afterEach, describe, expect, it, vi } from "vitest";
import { VersionStore, type VersionCapture, type VersionRecord } from "../../storage/versions/version_store";
import { nameFieldAction, VersionsController, type VersionsAdapter } from "./versions_controller";

interface TestDocument extends VersionsAdapter {
  capture(): VersionCapture;
  restored: VersionRecord[];
  addLayer(): void;
  failCapture: boolean;
  failRestore: boolean;
}

/** The document side: what a save captures, and the versions it was asked to restore. */
function documentAdapter(documentId = "doc-a"): TestDocument {
  const restored: VersionRecord[] = [];
  let layerCount = 1;
  const adapter: TestDocument = {
    documentId,
    restored,
    failCapture: false,
    failRestore: false,
    addLayer() {
      layerCount += 1;
    },
    capture() {
      if (adapter.failCapture) throw new Error("the page could not be drawn");
      return { qelFile: JSON.stringify({ layers: layerCount }), preview: null, layerCount };
    },
    async restore(record) {
      if (adapter.failRestore) throw new Error("the file did not load");
      restored.push(record);
    },
  };
  return adapter;
}

function clockedStore(factory = new IDBFactory()) {
  const clock = { time: Date.UTC(2026, 2, 14, 12) };
  return { store: new VersionStore({ indexedDB: factory, now: () => clock.time }), clock, factory };
}

const stops: (() => void)[] = [];

function started(controller: VersionsController): VersionsController {
  stops.push(controller.start());
  return controller;
}

afterEach(() => {
  for (const stop of stops.splice(0)) stop();
  vi.restoreAllMocks();
});

describe("the versions tab", () => {
  it("saves the current state under the typed name, clears the name and lists the version first", async () => {
    const { store, clock } = clockedStore();
    const adapter = documentAdapter();
    await store.saveVersion({ documentId: "doc-a", name: "Earlier", ...adapter.capture() });
    const controller = started(new VersionsController(adapter, store));
    await controller.refresh();
    adapter.addLayer();
    clock.time += 60_000;
    controller.setDraftName("  With the new layer ");
    const saved = await controller.saveVersion();
    const state = controller.getSnapshot();
    expect(saved?.name).toBe("With the new layer");
    expect(saved?.layerCount).toBe(2);
    expect(saved?.autoSave).toBe(false);
    expect(state.draftName).toBe("");
    expect(state.versions.map((record) => record.name)).toEqual(["With the new layer", "Earlier"]);
  });

  it("names an unnamed version as the store does", async () => {
    const { store } = clockedStore();
    const controller = started(new VersionsController(documentAdapter(), store));
    await controller.saveVersion();
    expect(controller.getSnapshot().versions.map((record) => record.name)).toEqual(["Untitled version"]);
  });

  it("keeps the typed name and shows an error when the state cannot be captured", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { store } = clockedStore();
    const adapter = documentAdapter();
    adapter.failCapture = true;
    const controller = started(new VersionsController(adapter, store));
    controller.setDraftName("Important");
    expect(await controller.saveVersion()).toBeNull();
    expect(controller.getSnapshot()).toMatchObject({ draftName: "Important", saving: false, error: "editor.history.saveVersionFailed" });
    expect(await store.listVersions("doc-a")).toEqual([]);
  });

  it("makes one version when save is asked for twice before the first finishes", async () => {
    const { store } = clockedStore();
    const controller = started(new VersionsController(documentAdapter(), store));
    await Promise.all([controller.saveVersion(), controller.saveVersion()]);
    expect(await store.listVersions("doc-a")).toHaveLength(1);
  });

  it("follows versions saved and deleted elsewhere for its document only", async () => {
    const factory = new IDBFactory();
    const mine = clockedStore(factory);
    const elsewhere = clockedStore(factory);
    const controller = started(new VersionsController(documentAdapter("doc-a"), mine.store));
    await controller.refresh();
    const listed = new Promise<void>((resolve) => {
      const stop = controller.subscribe(() => {
        if (controller.getSnapshot().versions.length === 1) {
          stop();
          resolve();
        }
      });
    });
    await elsewhere.store.saveVersion({ documentId: "doc-b", ...documentAdapter("doc-b").capture() });
    const autosave = await elsewhere.store.saveVersion({ documentId: "doc-a", autoSave: true, ...documentAdapter().capture() });
    await listed;
    expect(controller.getSnapshot().versions.map((record) => record.id)).toEqual([autosave?.id]);

    const emptied = new Promise<void>((resolve) => {
      const stop = controller.subscribe(() => {
        if (controller.getSnapshot().versions.length === 0) {
          stop();
          resolve();
        }
      });
    });
    await elsewhere.store.deleteVersion(autosave!.id);
    await emptied;
  });

  it("restores through the document and reports a restore that fails", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { store } = clockedStore();
    const adapter = documentAdapter();
    const controller = started(new VersionsController(adapter, store));
    const saved = await controller.saveVersion();
    expect(await controller.restore(saved!)).toBe(true);
    expect(adapter.restored.map((record) => record.id)).toEqual([saved!.id]);
    adapter.failRestore = true;
    expect(await controller.restore(saved!)).toBe(false);
    expect(controller.getSnapshot().error).toBe("editor.history.restoreVersionFailed");
  });

  it("deletes a version and reports one that was already gone", async () => {
    const { store } = clockedStore();
    const controller = started(new VersionsController(documentAdapter(), store));
    const saved = await controller.saveVersion();
    expect(await controller.deleteVersion(saved!.id)).toBe(true);
    expect(controller.getSnapshot()).toMatchObject({ versions: [], error: null, loaded: true });
    expect(await controller.deleteVersion(saved!.id)).toBe(false);
    expect(controller.getSnapshot().error).toBe("editor.history.deleteVersionFailed");
  });

  it("drops a listing that finishes after the tab was closed", async () => {
    const { store } = clockedStore();
    await store.saveVersion({ documentId: "doc-a", ...documentAdapter().capture() });
    const controller = new VersionsController(documentAdapter(), store);
    const stop = controller.start();
    stop();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(controller.getSnapshot()).toMatchObject({ versions: [], loaded: false });
  });
});

describe("the version name field", () => {
  it.each<[string, boolean, ReturnType<typeof nameFieldAction>]>([
    ["Enter", false, "save"],
    ["Escape", false, "cancel"],
    ["a", false, null],
    ["Tab", false, null],
    ["Enter", true, null],
  ])("maps %s (composing: %s) to %j", (key, composing, action) => {
    expect(nameFieldAction(key, composing)).toBe(action);
  });
});
