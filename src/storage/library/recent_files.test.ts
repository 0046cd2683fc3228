import { describe, expect, it, vi } from "vitest";
import { RECENT_FILES_KEY, RecentFiles, categoryFromName, type RecentStorage } from "./recent_files";

function memoryStorage(): RecentStorage & { map: Map<string, string> } {
  const map = new Map<string, string>();
  return { map, getItem: (key) => map.get(key) ?? null, setItem: (key, value) => void map.set(key, value) };
}

function makeList() {
  const storage = memoryStorage();
  let clock = 100;
  const removed: string[] = [];
  const list = new RecentFiles(() => storage, (entry) => void removed.push(entry.name), () => (clock += 1));
  return { storage, list, removed };
}

describe("the recent list", () => {
  it("moves a listed path to the top, keeping its id, creation time and star", () => {
    const { list } = makeList();
    const first = list.addRecentFile({ path: "/p/a.qel" })!;
    list.addRecentFile({ path: "/p/b.qel" });
    list.updateRecentFile("/p/a.qel", { starred: true });
    const again = list.addRecentFile({ path: "/p/a.qel", size: 9 })!;
    expect(again).toMatchObject({ id: first.id, createdAt: first.createdAt, starred: true, name: "a.qel", size: 9 });
    expect(again.updatedAt).toBeGreaterThan(first.updatedAt);
    expect(list.listRecentFiles().map((entry) => entry.name)).toEqual(["a.qel", "b.qel"]);
  });

  it("keeps at most 50 entries, the oldest pushed out", () => {
    const { list } = makeList();
    for (let n = 1; n <= 51; n += 1) list.addRecentFile({ path: `/p/${n}.qel` });
    const names = list.listRecentFiles().map((entry) => entry.name);
    expect(names).toHaveLength(50);
    expect(names[0]).toBe("51.qel");
    expect(names).not.toContain("1.qel");
  });

  it("matches pathless entries by name unless told to keep them, and never lets one replace an entry with a path", () => {
    const { list } = makeList();
    list.addRecentFile({ name: "Draft.qel", isDraft: true });
    list.addRecentFile({ name: "Draft.qel", isDraft: true });
    expect(list.listRecentFiles()).toHaveLength(1);
    list.addRecentFile({ name: "Draft.qel", preservePathless: true });
    expect(list.listRecentFiles()).toHaveLength(2);
    list.addRecentFile({ path: "/disk/Draft.qel" });
    list.addRecentFile({ name: "Draft.qel" });
    expect(list.listRecentFiles().filter((entry) => entry.path === "/disk/Draft.qel")).toHaveLength(1);
    expect(list.addRecentFile({})).toBeNull();
  });

  it("never stores a picture in local storage", () => {
    const { list, storage } = makeList();
    list.addRecentFile({ path: "/p/a.qel", preview: `data:image/png;base64,${"A".repeat(100_000)}` });
    expect(storage.map.get(RECENT_FILES_KEY)!.length).toBeLessThan(1000);
  });

  it("removing a pathless entry deletes its draft copy; removing one with a path does not", () => {
    const { list, removed } = makeList();
    list.addRecentFile({ name: "Loose.qel", isDraft: true });
    list.addRecentFile({ path: "/p/Kept.qel" });
    list.removeRecentFile("Loose.qel");
    list.removeRecentFile("/p/Kept.qel");
    expect(removed).toEqual(["Loose.qel"]);
    expect(list.listRecentFiles({ includeTrashed: true })).toEqual([]);
  });

  it("trashes, restores and empties the trash by id, path or name", () => {
    const { list, removed } = makeList();
    const a = list.addRecentFile({ path: "/p/a.qel" })!;
    list.addRecentFile({ name: "b.qel" });
    list.trashRecentFile(a.id);
    list.trashRecentFile("b.qel");
    expect(list.listRecentFiles()).toEqual([]);
    expect(list.listRecentTrash().map((entry) => entry.name).sort()).toEqual(["a.qel", "b.qel"]);
    expect(list.listRecentTrash()[0]!.trashedAt).not.toBeNull();
    list.restoreRecentFile("/p/a.qel");
    expect(list.listRecentFiles()).toMatchObject([{ name: "a.qel", trashed: false, trashedAt: null }]);
    expect(list.emptyRecentTrash()).toEqual([]);
    expect(list.listRecentFiles({ includeTrashed: true }).map((entry) => entry.name)).toEqual(["a.qel"]);
    expect(removed).toEqual(["b.qel"]);
  });

  it.each([
    ["Poster", "Poster.qel"],
    ["  Poster.qel  ", "Poster.qel"],
    ["Poster.QEL", "Poster.QEL"],
  ])("renames to %j as %j", (given, expected) => {
    const { list } = makeList();
    list.addRecentFile({ name: "Old.qel" });
    expect(list.renameRecentFile("Old.qel", given)?.name).toBe(expected);
    expect(list.renameRecentFile(expected, "   ")).toBeNull();
  });

  it("filters drafts, stars, categories and searches, and sorts by name", () => {
    const { list } = makeList();
    list.addRecentFile({ path: "/p/Zeta.qel", category: "slides" });
    list.addRecentFile({ name: "alpha.qel", isDraft: true });
    list.updateRecentFile("/p/Zeta.qel", { starred: true, folder: "Work" });
    expect(list.listRecentFiles({ sortBy: "name", sortOrder: "asc" }).map((entry) => entry.name)).toEqual(["alpha.qel", "Zeta.qel"]);
    expect(list.listRecentStarred().map((entry) => entry.name)).toEqual(["Zeta.qel"]);
    expect(list.listRecentDrafts().map((entry) => entry.name)).toEqual(["alpha.qel"]);
    expect(list.listRecentFiles({ category: "slides" }).map((entry) => entry.name)).toEqual(["Zeta.qel"]);
    expect(list.listRecentFiles({ search: "SLI" }).map((entry) => entry.name)).toEqual(["Zeta.qel"]);
  });

  it("reads a broken or missing store as an empty list and logs the failure", () => {
    const storage = memoryStorage();
    storage.map.set(RECENT_FILES_KEY, "{not json");
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(new RecentFiles(() => storage).listRecentFiles()).toEqual([]);
    expect(error.mock.calls.some((call) => String(call[0]).includes("[QEL] Failed to read recent files from storage:"))).toBe(true);
    error.mockRestore();
    expect(new RecentFiles(() => null).addRecentFile({ name: "a.qel" })).toBeNull();
  });
});

describe("categories from names", () => {
  it.each([
    ["Hero section", "landing"],
    ["iOS onboarding", "mobile"],
    ["Pitch deck", "slides"],
    ["CRM overview", "dashboard"],
    ["Poster", "web"],
    // The first rule that matches wins: "home" before "app".
    ["Home app", "landing"],
  ])("%j is %j", (name, category) => {
    expect(categoryFromName(name)).toBe(category);
  });
});
