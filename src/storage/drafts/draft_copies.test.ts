import { IDBFactory } from "fake-indexeddb";
import { describe, expect, it, vi } from "vitest";
import { DRAFT_UPDATED_EVENT, DraftCopyStore } from "./draft_copies";

describe("draft copies", () => {
  it("keeps two unsaved projects of one name apart, lists them newest first and deletes one", async () => {
    const factory = new IDBFactory();
    let clock = 0;
    const events: unknown[] = [];
    const store = new DraftCopyStore({ indexedDB: factory, now: () => (clock += 1), dispatch: (name, detail) => events.push([name, detail]) });
    expect(await store.saveDraftCopy("key-a", new Uint8Array([1, 2]), "Untitled.qel")).toBe(true);
    expect(await store.saveDraftCopy("key-b", new Uint8Array([3]), "Untitled.qel")).toBe(true);
    expect(events).toEqual([
      [DRAFT_UPDATED_EVENT, { id: "key-a", name: "Untitled.qel" }],
      [DRAFT_UPDATED_EVENT, { id: "key-b", name: "Untitled.qel" }],
    ]);
    const reopened = new DraftCopyStore({ indexedDB: factory });
    expect(await reopened.listDraftCopies()).toEqual([
      { id: "key-b", name: "Untitled.qel", savedAt: 2, size: 1 },
      { id: "key-a", name: "Untitled.qel", savedAt: 1, size: 2 },
    ]);
    expect(await reopened.loadDraftCopy("key-a")).toEqual({ bytes: new Uint8Array([1, 2]), name: "Untitled.qel", savedAt: 1 });
    expect(await reopened.deleteDraftCopy("key-a")).toBe(true);
    expect(await reopened.loadDraftCopy("key-a")).toBeNull();
    expect((await reopened.listDraftCopies()).map((copy) => copy.id)).toEqual(["key-b"]);
  });

  it("reports failure without a database", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const broken = { open: () => { throw new Error("no database"); } } as unknown as IDBFactory;
    for (const store of [new DraftCopyStore({ indexedDB: null }), new DraftCopyStore({ indexedDB: broken })]) {
      expect(await store.saveDraftCopy("k", new Uint8Array([1]), "a.qel")).toBe(false);
      expect(await store.loadDraftCopy("k")).toBeNull();
      expect(await store.listDraftCopies()).toEqual([]);
      expect(await store.deleteDraftCopy("k")).toBe(false);
    }
    expect(error.mock.calls.some((call) => String(call[0]).includes("[QEL] Could not open the draft store:"))).toBe(true);
    error.mockRestore();
  });
});
