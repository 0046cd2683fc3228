import { IDBFactory } from "fake-indexeddb";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  AUTOSAVE_VERSIONS_KEPT,
  VERSION_CREATED_EVENT,
  VERSION_DATABASE_NAME,
  VERSION_DELETED_EVENT,
  VERSION_OBJECT_STORE,
  VersionStore,
  type SaveVersionRequest,
} from "./version_store";

const capture = { qelFile: '{"format":"qel-editor","version":2}', preview: "data:image/png;base64,AAAA", layerCount: 3 };

function request(overrides: Partial<SaveVersionRequest> = {}): SaveVersionRequest {
  return { documentId: "doc-a", ...capture, ...overrides };
}

interface Harness {
  store: VersionStore;
  events: [string, unknown][];
  factory: IDBFactory;
  clock: { time: number };
}

function harness(factory: IDBFactory | null = new IDBFactory()): Harness {
  const events: [string, unknown][] = [];
  const clock = { time: 1_700_000_000_000 };
  const store = new VersionStore({
    indexedDB: factory,
    now: () => clock.time,
    dispatch: (name, detail) => events.push([name, detail]),
  });
  return { store, events, factory: factory ?? new IDBFactory(), clock };
}

/** Reads what a second connection sees, so the test checks the database and not the store's memory. */
async function storedRecords(factory: IDBFactory): Promise<Record<string, unknown>[]> {
  const database = await new Promise<IDBDatabase>((resolve, reject) => {
    const open = factory.open(VERSION_DATABASE_NAME);
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  });
  const store = database.transaction(VERSION_OBJECT_STORE).objectStore(VERSION_OBJECT_STORE);
  const records = await new Promise<Record<string, unknown>[]>((resolve) => {
    const all = store.getAll();
    all.onsuccess = () => resolve(all.result as Record<string, unknown>[]);
  });
  database.close();
  return records;
}

afterEach(() => vi.restoreAllMocks());

describe("the version database", () => {
  it("is created with its store, key path and indexes", async () => {
    const { store, factory } = harness();
    await store.listVersions("doc-a");
    await store.close();
    const database = await new Promise<IDBDatabase>((resolve) => {
      const open = factory.open(VERSION_DATABASE_NAME);
      open.onsuccess = () => resolve(open.result);
    });
    expect(database.version).toBe(1);
    const objectStore = database.transaction(VERSION_OBJECT_STORE).objectStore(VERSION_OBJECT_STORE);
    expect(objectStore.keyPath).toBe("id");
    expect([...objectStore.indexNames].sort()).toEqual(["by_created", "by_document"]);
    expect(objectStore.index("by_document").keyPath).toBe("documentId");
    expect(objectStore.index("by_created").keyPath).toBe("createdAt");
    database.close();
  });
});

describe("saving a version", () => {
  it("stores the record with its fields and announces it", async () => {
    const { store, events, factory } = harness();
    const record = await store.saveVersion(request({ name: "  Before the client call  " }));
    expect(record).not.toBeNull();
    expect(record).toMatchObject({
      documentId: "doc-a",
      name: "Before the client call",
      createdAt: 1_700_000_000_000,
      qelFile: capture.qelFile,
      preview: capture.preview,
      layerCount: 3,
      autoSave: false,
    });
    expect(record?.id).toMatch(/^ver-1700000000000-[0-9a-z]{6}$/);
    expect(await storedRecords(factory)).toEqual([record]);
    expect(events).toEqual([[VERSION_CREATED_EVENT, { id: record?.id, documentId: "doc-a" }]]);
  });

  it.each([
    ["an empty name on a manual save", "", false, "Untitled version"],
    ["a blank name on a manual save", "   ", false, "Untitled version"],
    ["no name on an autosave", undefined, true, "Autosave"],
    ["a blank name on an autosave", " \t", true, "Autosave"],
    ["a given name on an autosave", "Nightly", true, "Nightly"],
  ])("names %s %j", async (_case, name, autoSave, expected) => {
    const { store } = harness();
    expect((await store.saveVersion(request({ name, autoSave })))?.name).toBe(expected);
  });

  it("gives saves within one millisecond distinct, increasing times and ids", async () => {
    const { store } = harness();
    const first = await store.saveVersion(request());
    const second = await store.saveVersion(request());
    const third = await store.saveVersion(request({ documentId: "doc-b" }));
    expect(second!.createdAt).toBeGreaterThan(first!.createdAt);
    expect(third!.createdAt).toBeGreaterThan(second!.createdAt);
    expect(new Set([first!.id, second!.id, third!.id]).size).toBe(3);
  });

  it("keeps binary project files byte for byte", async () => {
    const { store } = harness();
    const bytes = new Uint8Array([0x51, 0x45, 0x4c, 0, 255, 7]);
    const saved = await store.saveVersion(request({ qelFile: bytes }));
    const [listed] = await store.listVersions("doc-a");
    expect(listed?.id).toBe(saved?.id);
    expect(listed?.qelFile).toEqual(bytes);
  });

  it.each<[string, Partial<SaveVersionRequest>, string]>([
    ["no document", { documentId: "" }, "document"],
    ["no project file", { qelFile: undefined as unknown as string }, "project file"],
    ["an empty project file", { qelFile: "" }, "project file"],
    ["an empty binary project file", { qelFile: new Uint8Array() }, "project file"],
  ])("refuses a version with %s, logging and answering null", async (_case, overrides, reason) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { store, events } = harness();
    expect(await store.saveVersion(request(overrides))).toBeNull();
    expect(errors).toHaveBeenCalledWith("[QEL] Failed to save version:", expect.stringContaining(reason));
    expect(events).toEqual([]);
    expect(await store.listVersions("doc-a")).toEqual([]);
  });

  it("logs and answers null when the database refuses the record", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { store, events } = harness();
    // A function cannot be stored in the database, so the put fails there.
    const saved = await store.saveVersion(request({ preview: (() => "x") as unknown as string }));
    expect(saved).toBeNull();
    expect(errors.mock.calls[0]?.[0]).toBe("[QEL] Failed to save version:");
    expect(events).toEqual([]);
    expect(await store.listVersions("doc-a")).toEqual([]);
  });
});

describe("pruning autosaves", () => {
  it(`keeps the ${AUTOSAVE_VERSIONS_KEPT} newest autosaves of the document and every named version`, async () => {
    const { store, clock } = harness();
    const named = await store.saveVersion(request({ name: "Keep me" }));
    const other = await store.saveVersion(request({ documentId: "doc-b", autoSave: true }));
    const autosaves = [];
    for (let n = 0; n < AUTOSAVE_VERSIONS_KEPT + 5; n += 1) {
      clock.time += 60_000;
      autosaves.push(await store.saveVersion(request({ autoSave: true })));
    }
    const listed = await store.listVersions("doc-a");
    const listedAutosaves = listed.filter((record) => record.autoSave);
    expect(listedAutosaves.map((record) => record.id)).toEqual(
      autosaves
        .slice(-AUTOSAVE_VERSIONS_KEPT)
        .reverse()
        .map((record) => record?.id),
    );
    expect(listed.map((record) => record.id)).toContain(named?.id);
    expect((await store.listVersions("doc-b")).map((record) => record.id)).toEqual([other?.id]);
  });

  it("does not prune after a named save", async () => {
    const { store, clock } = harness();
    for (let n = 0; n < AUTOSAVE_VERSIONS_KEPT; n += 1) {
      clock.time += 1000;
      await store.saveVersion(request({ autoSave: true }));
    }
    for (let n = 0; n < 3; n += 1) await store.saveVersion(request({ name: `Named ${n}` }));
    expect(await store.listVersions("doc-a")).toHaveLength(AUTOSAVE_VERSIONS_KEPT + 3);
  });
});

describe("listing and deleting", () => {
  it("lists only the document's versions, newest first", async () => {
    const { store, clock } = harness();
    const times = [5_000, 1_000, 3_000];
    const ids: string[] = [];
    for (const time of times) {
      clock.time = time;
      ids.push((await store.saveVersion(request({ name: String(time) })))!.id);
    }
    await store.saveVersion(request({ documentId: "doc-b" }));
    const listed = await store.listVersions("doc-a");
    expect(listed.map((record) => record.name)).toEqual(["5000", "3000", "1000"]);
    expect(await store.listVersions("doc-none")).toEqual([]);
  });

  it("deletes a version, announces it, and answers false for one that is not there", async () => {
    const { store, events, factory } = harness();
    const kept = await store.saveVersion(request({ name: "Kept" }));
    const dropped = await store.saveVersion(request({ name: "Dropped" }));
    events.length = 0;
    expect(await store.deleteVersion(dropped!.id)).toBe(true);
    expect(events).toEqual([[VERSION_DELETED_EVENT, { id: dropped!.id }]]);
    expect(await store.deleteVersion(dropped!.id)).toBe(false);
    expect(events).toHaveLength(1);
    expect((await storedRecords(factory)).map((record) => record.id)).toEqual([kept!.id]);
  });

  it("survives a reload: a new store on the same database lists what the first saved", async () => {
    const factory = new IDBFactory();
    const first = harness(factory);
    const saved = await first.store.saveVersion(request({ name: "Persisted" }));
    await first.store.close();
    const second = harness(factory);
    expect(await second.store.listVersions("doc-a")).toEqual([saved]);
  });
});

describe("when the database cannot be opened", () => {
  it.each([
    ["there is no database in this page", () => null],
    [
      "the stored database is newer than this version of the application",
      () => {
        const factory = new IDBFactory();
        const newer = factory.open(VERSION_DATABASE_NAME, 2);
        newer.onsuccess = () => newer.result.close();
        return factory;
      },
    ],
    [
      "opening throws",
      () =>
        ({
          open() {
            throw new DOMException("The operation is insecure.", "SecurityError");
          },
        }) as unknown as IDBFactory,
    ],
  ])("keeps versions in memory for the session when %s", async (_case, makeFactory) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { store, events, clock } = harness(makeFactory());
    const saved = await store.saveVersion(request({ name: "In memory" }));
    expect(saved).not.toBeNull();
    expect(errors.mock.calls.filter((call) => call[0] === "[QEL] Could not open version store:")).toHaveLength(1);
    expect(events).toEqual([[VERSION_CREATED_EVENT, { id: saved!.id, documentId: "doc-a" }]]);

    for (let n = 0; n < AUTOSAVE_VERSIONS_KEPT + 2; n += 1) {
      clock.time += 1000;
      await store.saveVersion(request({ autoSave: true }));
    }
    const listed = await store.listVersions("doc-a");
    expect(listed.filter((record) => record.autoSave)).toHaveLength(AUTOSAVE_VERSIONS_KEPT);
    expect(listed.at(-1)?.id).toBe(saved!.id);

    expect(await store.deleteVersion(saved!.id)).toBe(true);
    expect((await store.listVersions("doc-a")).map((record) => record.id)).not.toContain(saved!.id);
    // The store tried once; it does not retry and log on every call.
    expect(errors.mock.calls.filter((call) => call[0] === "[QEL] Could not open version store:")).toHaveLength(1);
  });

  it("hands out copies, so editing a listed record does not change what is stored", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { store } = harness(null);
    const saved = await store.saveVersion(request({ name: "Original" }));
    saved!.name = "Edited";
    const [listed] = await store.listVersions("doc-a");
    listed!.name = "Edited again";
    expect((await store.listVersions("doc-a"))[0]?.name).toBe("Original");
  });
});
