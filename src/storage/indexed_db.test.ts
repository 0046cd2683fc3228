import { IDBFactory } from "fake-indexeddb";
import { describe, expect, it, vi } from "vitest";
import { openDatabase, runTransaction, type DatabaseDefinition } from "./indexed_db";

const STORE = "items";

function definition(version: number, overrides: Partial<DatabaseDefinition> = {}): DatabaseDefinition {
  return {
    name: "test-db",
    version,
    upgrade: (database) => {
      if (!database.objectStoreNames.contains(STORE)) database.createObjectStore(STORE, { keyPath: "id" });
    },
    ...overrides,
  };
}

async function keys(database: IDBDatabase): Promise<IDBValidKey[]> {
  return runTransaction(database, STORE, "readonly", (transaction) => transaction.objectStore(STORE).getAllKeys());
}

describe("opening a database", () => {
  it("creates it, then upgrades it with the version it had; the older connection steps aside and is told", async () => {
    const factory = new IDBFactory();
    const upgrades: number[] = [];
    const closed = vi.fn();
    const first = await openDatabase(factory, definition(1, { upgrade: (db, old) => (upgrades.push(old), definition(1).upgrade(db, old, null!)), onClosedForUpgrade: closed }));
    await runTransaction(first, STORE, "readwrite", (transaction) => void transaction.objectStore(STORE).put({ id: "kept" }));
    const second = await openDatabase(factory, definition(2, { upgrade: (_db, old) => void upgrades.push(old) }));
    expect(upgrades).toEqual([0, 1]);
    expect(closed).toHaveBeenCalledTimes(1);
    expect(() => first.transaction(STORE, "readonly")).toThrow();
    expect(await keys(second)).toEqual(["kept"]);
    second.close();
  });

  it("fails instead of waiting when a connection that does not let go holds the older version", async () => {
    const factory = new IDBFactory();
    const holder = await new Promise<IDBDatabase>((resolve) => {
      const request = factory.open("test-db", 1);
      request.onupgradeneeded = () => request.result.createObjectStore(STORE, { keyPath: "id" });
      request.onsuccess = () => resolve(request.result);
    });
    await expect(openDatabase(factory, definition(2))).rejects.toThrow('IndexedDB open of "test-db" blocked by another connection');
    holder.close();
  });
});

describe("transactions", () => {
  it("resolve with the request's result once committed", async () => {
    const database = await openDatabase(new IDBFactory(), definition(1));
    await runTransaction(database, STORE, "readwrite", (transaction) => {
      transaction.objectStore(STORE).put({ id: "a", n: 1 });
      transaction.objectStore(STORE).put({ id: "b", n: 2 });
    });
    expect(await runTransaction(database, STORE, "readonly", (transaction) => transaction.objectStore(STORE).get("b"))).toEqual({ id: "b", n: 2 });
    database.close();
  });

  it.each([
    ["a request fails (a key added twice)", (store: IDBObjectStore) => {
      store.put({ id: "new" });
      store.add({ id: "a" });
    }, { name: "ConstraintError" }],
    ["the work throws", (store: IDBObjectStore) => {
      store.put({ id: "new" });
      throw new Error("work failed");
    }, { message: "work failed" }],
  ])("reject when %s, and write nothing", async (_name, work, error) => {
    const database = await openDatabase(new IDBFactory(), definition(1));
    await runTransaction(database, STORE, "readwrite", (transaction) => void transaction.objectStore(STORE).put({ id: "a" }));
    const failed = runTransaction(database, STORE, "readwrite", (transaction) => work(transaction.objectStore(STORE)));
    await expect(failed).rejects.toMatchObject(error);
    expect(await keys(database)).toEqual(["a"]);
    database.close();
  });
});
