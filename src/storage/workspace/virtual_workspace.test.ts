import { IDBFactory } from "fake-indexeddb";
import { describe, expect, it } from "vitest";
import { openDatabase } from "../indexed_db";
import { VirtualWorkspace, WORKSPACE_DATABASE_NAME } from "./virtual_workspace";
import { firstFreeName, splitFileId } from "./workspace_names";

const bytes = (...values: number[]) => new Uint8Array(values);

/** A database workspace and a memory one (no factory): every behaviour holds in both. */
const backends: [string, () => { workspace: VirtualWorkspace; reopen: () => VirtualWorkspace }][] = [
  [
    "database",
    () => {
      const factory = new IDBFactory();
      let clock = 1000;
      const now = () => (clock += 10);
      return { workspace: new VirtualWorkspace({ indexedDB: factory, now }), reopen: () => new VirtualWorkspace({ indexedDB: factory, now }) };
    },
  ],
  [
    "memory",
    () => {
      let clock = 1000;
      const workspace = new VirtualWorkspace({ indexedDB: null, now: () => (clock += 10) });
      return { workspace, reopen: () => workspace };
    },
  ],
];

describe.each(backends)("the virtual workspace in %s", (_name, make) => {
  it.each([
    ["Poster", "Poster.qel", "qel"],
    ["notes.txt", "notes.txt.qel", "qel"],
    ["Logo.SVG", "Logo.SVG", "svg"],
    ["Hero banner.psd", "Hero banner.psd", "psd"],
  ])("writes %s as %s and reads its bytes back", async (given, stored, extension) => {
    const { workspace, reopen } = make();
    const written = await workspace.writeFileBytes(given, bytes(1, 2, 3));
    expect(written).toMatchObject({ ok: true, file: { id: stored, name: stored, extension, size: 3, folder: null, trashed: false } });
    expect([...(await reopen().readFileBytes(stored))]).toEqual([1, 2, 3]);
  });

  it.each(["a/b", "a\\b", " ", "..", "x\u0001y"])("refuses the file name %j as invalid_name", async (name) => {
    const { workspace } = make();
    expect(await workspace.writeFileBytes(name, bytes(1))).toEqual({ ok: false, error: "invalid_name" });
    expect(await workspace.scanFiles({ includeTrashed: true })).toEqual([]);
  });

  it("lists without bytes, filters, searches and sorts", async () => {
    const { workspace } = make();
    await workspace.writeFileBytes("Landing page", bytes(1));
    await workspace.writeFileBytes("admin metrics", bytes(1, 2));
    await workspace.writeFileBytes("zebra", bytes(1, 2, 3));
    await workspace.toggleStar("zebra.qel");
    const names = async (options: Parameters<VirtualWorkspace["scanFiles"]>[0]) => (await workspace.scanFiles(options)).map((file) => file.name);
    const all = await workspace.scanFiles();
    expect(all.every((file) => !("bytes" in file) && !("bytesKey" in file))).toBe(true);
    expect(all.map((file) => file.category).sort()).toEqual(["dashboard", "landing", "web"]);
    expect(await names({})).toEqual(["zebra.qel", "admin metrics.qel", "Landing page.qel"]);
    expect(await names({ sortBy: "name", sortOrder: "asc" })).toEqual(["admin metrics.qel", "Landing page.qel", "zebra.qel"]);
    expect(await names({ sortBy: "size", sortOrder: "asc" })).toEqual(["Landing page.qel", "admin metrics.qel", "zebra.qel"]);
    expect(await names({ starredOnly: true })).toEqual(["zebra.qel"]);
    expect(await names({ category: "all" })).toHaveLength(3);
    expect(await names({ category: "landing" })).toEqual(["Landing page.qel"]);
    // The search matches the category as well as the name.
    expect(await names({ search: "  DASHBOARD " })).toEqual(["admin metrics.qel"]);
  });

  it("moves into a folder under the -2 rule, creating the folder", async () => {
    const { workspace } = make();
    for (const folder of [null, "Work", null]) await workspace.writeFileBytes("a", bytes(1), { folder });
    expect(await workspace.moveToFolder("a.qel", "Work")).toMatchObject({ ok: true, file: { id: "Work/a-2.qel", name: "a-2.qel", folder: "Work" } });
    await workspace.writeFileBytes("a", bytes(2));
    expect(await workspace.moveToFolder("a.qel", " Work ")).toMatchObject({ ok: true, file: { id: "Work/a-3.qel" } });
    // Already there: unchanged.
    expect(await workspace.moveToFolder("Work/a.qel", "Work")).toMatchObject({ ok: true, file: { id: "Work/a.qel" } });
    expect(await workspace.listFolders()).toEqual([{ id: "Work", name: "Work", path: "Work" }]);
    expect(await workspace.moveToFolder("Work/a.qel", null)).toMatchObject({ ok: true, file: { id: "a.qel", folder: null } });
  });

  it.each([".hidden", "a/b", "a\\b", "x:y", "what?", "<x>", "a|b", '"q"', "*"])("refuses the folder %j as invalid_name", async (name) => {
    const { workspace } = make();
    await workspace.writeFileBytes("a", bytes(1));
    expect(await workspace.dozazeFolder(name)).toEqual({ ok: false, error: "invalid_name" });
    expect(await workspace.moveToFolder("a.qel", name)).toEqual({ ok: false, error: "invalid_name" });
  });

  it("creates folders once, and deleting one removes every file in it", async () => {
    const { workspace } = make();
    expect(await workspace.dozazeFolder(" Client ")).toMatchObject({ ok: true, folder: { name: "Client" } });
    expect(await workspace.dozazeFolder("Client")).toEqual({ ok: false, error: "already_exists" });
    await workspace.writeFileBytes("a", bytes(1), { folder: "Client" });
    await workspace.writeFileBytes("b", bytes(1), { folder: "Client" });
    await workspace.moveToTrash("Client/b.qel");
    await workspace.writeFileBytes("c", bytes(1));
    expect(await workspace.deleteFolder("Client")).toEqual({ ok: true, deletedCount: 2 });
    expect((await workspace.scanFiles({ includeTrashed: true })).map((file) => file.id)).toEqual(["c.qel"]);
    expect(await workspace.deleteFolder("Client")).toEqual({ ok: false, error: "directory_not_found" });
  });

  it("keeps two trashed files of one name and restores without replacing a live file", async () => {
    const { workspace } = make();
    await workspace.writeFileBytes("a", bytes(1));
    expect(await workspace.moveToTrash("a.qel")).toMatchObject({ ok: true, file: { id: "a.qel", trashed: true } });
    await workspace.writeFileBytes("a", bytes(2));
    expect(await workspace.moveToTrash("a.qel")).toMatchObject({ ok: true, file: { id: "a-2.qel", trashed: true } });
    expect((await workspace.scanFiles({ trashOnly: true })).map((file) => file.id).sort()).toEqual(["a-2.qel", "a.qel"]);
    expect([...(await workspace.readFileBytes("a-2.qel"))]).toEqual([2]);

    await workspace.writeFileBytes("a", bytes(3));
    const restored = await workspace.restoreFromTrash("a.qel");
    expect(restored).toMatchObject({ ok: true, file: { id: "a-2.qel", trashed: false, trashedAt: null } });
    expect([...(await workspace.readFileBytes("a.qel"))]).toEqual([3]);
    expect([...(await workspace.readFileBytes("a-2.qel"))]).toEqual([1]);
    expect(await workspace.restoreFromTrash("missing.qel")).toEqual({ ok: false, error: "File not found in trash" });
    expect(await workspace.emptyTrash()).toEqual({ ok: true, deletedCount: 1 });
    expect(await workspace.scanFiles({ trashOnly: true })).toEqual([]);
  });

  it("creates without replacing when asked, and replaces on a plain write", async () => {
    const { workspace } = make();
    await workspace.writeFileBytes("a", bytes(1));
    expect(await workspace.writeFileBytes("a.qel", bytes(2), { exclusive: true })).toEqual({ ok: false, error: "already_exists" });
    expect([...(await workspace.readFileBytes("a.qel"))]).toEqual([1]);
    expect(await workspace.writeFileBytes("a.qel", bytes(2))).toMatchObject({ ok: true });
    expect([...(await workspace.readFileBytes("a.qel"))]).toEqual([2]);
  });

  it("renames in place, refuses a taken name, and reports a missing file", async () => {
    const { workspace } = make();
    await workspace.writeFileBytes("a", bytes(1));
    await workspace.writeFileBytes("b", bytes(2));
    expect(await workspace.renameFile("a.qel", "b")).toEqual({ ok: false, error: "A file with this name already exists" });
    expect(await workspace.renameFile("a.qel", "a.qel")).toMatchObject({ ok: true, file: { id: "a.qel" } });
    expect(await workspace.renameFile("a.qel", " c ")).toMatchObject({ ok: true, file: { id: "c.qel", name: "c.qel" } });
    expect([...(await workspace.readFileBytes("c.qel"))]).toEqual([1]);
    await expect(workspace.readFileBytes("a.qel")).rejects.toThrow("File a.qel not found");
    expect(await workspace.renameFile("zzz.qel", "y")).toEqual({ ok: false, error: "file_not_found" });
  });

  it("tells subscribers what changed", async () => {
    const { workspace } = make();
    const seen: string[] = [];
    const off = workspace.subscribe((change) => seen.push(`${change.type}:${change.fileId}`));
    await workspace.writeFileBytes("a", bytes(1));
    await workspace.toggleStar("a.qel");
    await workspace.deletePermanently("a.qel");
    off();
    await workspace.writeFileBytes("b", bytes(1));
    expect(seen).toEqual(["dozaze:a.qel", "change:a.qel", "delete:a.qel"]);
  });
});

describe("the virtual workspace's database", () => {
  it("moves the bytes of version 2 records into their own store on upgrade", async () => {
    const factory = new IDBFactory();
    const old = await openDatabase(factory, {
      name: WORKSPACE_DATABASE_NAME,
      version: 2,
      upgrade: (database) => {
        for (const store of ["workspace_files", "workspace_trash", "workspace_folders"]) database.createObjectStore(store, { keyPath: "id" });
        database.createObjectStore("workspace_meta", { keyPath: "key" });
      },
    });
    await new Promise<void>((resolve) => {
      const transaction = old.transaction(["workspace_files"], "readwrite");
      transaction.objectStore("workspace_files").put({ id: "Old.qel", name: "Old.qel", size: 2, updatedAt: 5, createdAt: 5, starred: true, trashed: false, bytes: bytes(7, 8) });
      transaction.oncomplete = () => resolve();
    });
    old.close();
    const workspace = new VirtualWorkspace({ indexedDB: factory });
    expect(await workspace.scanFiles()).toMatchObject([{ id: "Old.qel", starred: true, category: "web", folder: null }]);
    expect([...(await workspace.readFileBytes("Old.qel"))]).toEqual([7, 8]);
  });

  it("falls back to memory when the database cannot be opened", async () => {
    const broken = { open: () => { throw new Error("no database here"); } } as unknown as IDBFactory;
    const workspace = new VirtualWorkspace({ indexedDB: broken });
    expect(await workspace.writeFileBytes("a", bytes(4))).toMatchObject({ ok: true });
    expect([...(await workspace.readFileBytes("a.qel"))]).toEqual([4]);
  });
});

describe("workspace names", () => {
  it.each([
    ["", null, ""],
    ["a.qel", null, "a.qel"],
    ["Work/a.qel", "Work", "a.qel"],
    ["Work/sub/a.qel", "Work", "sub/a.qel"],
    ["/home/u/a.qel", null, "a.qel"],
    ["C:/Users/a.qel", null, "a.qel"],
    ["C:\\Users\\a.qel", null, "a.qel"],
  ])("splits %j into folder %j and name %j", (id, folder, name) => {
    expect(splitFileId(id)).toEqual({ folder, name });
  });

  it.each([
    ["a.qel", [], "a.qel"],
    ["a.qel", ["a.qel"], "a-2.qel"],
    ["a.qel", ["a.qel", "a-2.qel"], "a-3.qel"],
    ["plain", ["plain"], "plain-2.qel"],
  ])("the first free name for %j among %j is %j", (name, taken, expected) => {
    expect(firstFreeName(name, (candidate) => (taken as string[]).includes(candidate))).toBe(expected);
  });
});
