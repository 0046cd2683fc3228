import { describe, expect, it, vi } from "vitest";
import { VirtualWorkspace, type WorkspaceFile } from "../workspace/virtual_workspace";
import { buildLibraryList, createLibraryProject, duplicateName, entryLocation, loadLibraryList, newProjectName, type LibraryTab } from "./library_lists";
import { RecentFiles, type RecentFile, type RecentStorage } from "./recent_files";

function file(id: string, fields: Partial<WorkspaceFile> = {}): WorkspaceFile {
  const slash = id.indexOf("/");
  const name = slash < 0 ? id : id.slice(slash + 1);
  return { id, name, path: null, folder: slash < 0 ? null : id.slice(0, slash), extension: "qel", size: 1, updatedAt: 10, createdAt: 1, starred: false, trashed: false, trashedAt: null, category: "web", preview: null, ...fields };
}

function recent(name: string, fields: Partial<RecentFile> = {}): RecentFile {
  return { id: `r-${name}`, name, path: null, updatedAt: 5, createdAt: 1, preview: null, size: null, starred: false, trashed: false, trashedAt: null, category: "web", isDraft: false, folder: null, type: "design", ...fields };
}

const files = [
  file("Poster.qel", { updatedAt: 30, starred: true }),
  file("Work/Brief.qel", { updatedAt: 40 }),
  file("Old.qel", { trashed: true, trashedAt: 3 }),
];
const recents = [
  recent("Poster.qel"),
  recent("Disk.qel", { path: "/home/u/Disk.qel", updatedAt: 50, starred: true }),
  recent("Design1.qel", { isDraft: true, updatedAt: 20 }),
  recent("Gone.qel", { trashed: true, trashedAt: 4 }),
  recent("Old.qel", { id: "Old.qel", trashed: true }),
  // The recent entry of a trashed workspace file, known by its name only.
  recent("Old.qel", { trashed: true }),
];

describe("library lists", () => {
  it.each<[LibraryTab, string | null, string[]]>([
    // Workspace files first; a recent entry whose path, else "app:" + name, is listed already is left out.
    ["recents", null, ["r-Disk.qel", "Poster.qel", "r-Design1.qel"]],
    ["starred", null, ["r-Disk.qel", "Poster.qel"]],
    // The recent trash without the entry that names a listed file; newest first.
    ["trash", null, ["Old.qel", "r-Gone.qel"]],
    ["folder", "Work", ["Work/Brief.qel"]],
  ])("the %s tab (folder %j) lists %j", (tab, folder, ids) => {
    const tabRecents = tab === "trash" ? recents.filter((entry) => entry.trashed) : recents;
    const list = buildLibraryList({ tab, folder, files: tab === "trash" ? files.filter((f) => f.trashed) : files, recents: tabRecents });
    expect(list.map((entry) => entry.id)).toEqual(ids);
  });

  it("shows a recent draft only when no workspace file has its name", () => {
    const drafts = recents.filter((entry) => entry.isDraft);
    const without = buildLibraryList({ tab: "drafts", files: [], recents: drafts });
    expect(without.map((entry) => entry.name)).toEqual(["Design1.qel"]);
    expect(entryLocation(without[0]!)).toBe("appDraft");
    const withFile = buildLibraryList({ tab: "drafts", files: [file("Design1.qel")], recents: drafts });
    expect(withFile.map((entry) => [entry.name, entry.source])).toEqual([["Design1.qel", "workspace"]]);
  });

  it("lists every draft copy in the drafts tab, also those the recent list no longer names", async () => {
    const list = await loadLibraryList(
      {
        workspace: { scanFiles: async () => [] },
        recents: { listRecentFiles: () => [recent("Named.qel", { id: "key-1", isDraft: true })] },
        drafts: { listDraftCopies: async () => [{ id: "key-1", name: "Named.qel", savedAt: 9, size: 1 }, { id: "key-2", name: "Untitled.qel", savedAt: 8, size: 1 }, { id: "key-3", name: "Untitled.qel", savedAt: 7, size: 1 }] },
      },
      "drafts",
    );
    expect(list.map((entry) => [entry.id, entry.name, entryLocation(entry)])).toEqual([
      ["key-2", "Untitled.qel", "appDraft"],
      ["key-3", "Untitled.qel", "appDraft"],
      ["key-1", "Named.qel", "appDraft"],
    ]);
  });

  it("leaves out draft entries whose copy is gone", async () => {
    const list = await loadLibraryList(
      {
        workspace: { scanFiles: async () => [] },
        recents: { listRecentFiles: () => [recent("Kept.qel", { id: "key-1", isDraft: true }), recent("Gone.qel", { id: "key-2", isDraft: true }), recent("Disk.qel", { path: "/p/Disk.qel" })] },
        drafts: { listDraftCopies: async () => [{ id: "key-1", name: "Kept.qel", savedAt: 9, size: 1 }] },
      },
      "recents",
    );
    expect(list.map((entry) => entry.name).sort()).toEqual(["Disk.qel", "Kept.qel"]);
  });

  it.each([
    ["updatedAt", ["c", "b", "a"]],
    ["oldest", ["a", "b", "c"]],
    ["nameAsc", ["a", "b", "c"]],
    ["nameDesc", ["c", "b", "a"]],
  ] as const)("sorts by %s", (sort, names) => {
    const list = buildLibraryList({ tab: "recents", sort, files: [file("b", { updatedAt: 2 }), file("a", { updatedAt: 1 }), file("c", { updatedAt: 3 })], recents: [] });
    expect(list.map((entry) => entry.name)).toEqual(names);
  });

  it("labels where an entry lives", () => {
    const list = buildLibraryList({ tab: "recents", files, recents });
    expect(Object.fromEntries(list.map((entry) => [entry.name, entryLocation(entry)]))).toEqual({ "Disk.qel": "onDisk", "Poster.qel": "inApp", "Design1.qel": "appDraft" });
  });

  it("falls back to the recent list when the workspace scan fails", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const list = await loadLibraryList({ workspace: { scanFiles: () => Promise.reject(new Error("broken")) }, recents: { listRecentFiles: () => [recent("Only.qel")] } }, "recents");
    expect(list.map((entry) => entry.name)).toEqual(["Only.qel"]);
    expect(error.mock.calls.some((call) => String(call[0]).includes("reloadFiles failed with workspaceStorage"))).toBe(true);
    error.mockRestore();
  });
});

describe("new projects", () => {
  it.each([
    [[], "Design1.qel"],
    [["design1.qel"], "Design2.qel"],
    [["design1.qel", "design2.qel", "design3.qel"], "Design4.qel"],
  ])("among %j the new name is %s", (taken, expected) => {
    expect(newProjectName(new Set(taken))).toBe(expected);
  });

  it("creates Design1.qel then Design2.qel in the workspace and records both", async () => {
    const map = new Map<string, string>();
    const storage: RecentStorage = { getItem: (key) => map.get(key) ?? null, setItem: (key, value) => void map.set(key, value) };
    const sources = { workspace: new VirtualWorkspace({ indexedDB: null }), recents: new RecentFiles(() => storage) };
    const first = await createLibraryProject(sources, new Uint8Array([1]));
    const second = await createLibraryProject(sources, new Uint8Array([2]));
    expect([first.name, second.name]).toEqual(["Design1.qel", "Design2.qel"]);
    expect([...(await sources.workspace.readFileBytes("Design1.qel"))]).toEqual([1]);
    expect(sources.recents.listRecentFiles().map((entry) => entry.name).sort()).toEqual(["Design1.qel", "Design2.qel"]);
    const list = await loadLibraryList(sources, "recents");
    expect(list.map((entry) => entry.name).sort()).toEqual(["Design1.qel", "Design2.qel"]);
  });

  it("moves on when a name is taken between the scan and the write", async () => {
    const workspace = new VirtualWorkspace({ indexedDB: null });
    await workspace.writeFileBytes("Design1.qel", new Uint8Array([9]));
    const created = await createLibraryProject({ workspace: { scanFiles: async () => [], writeFileBytes: workspace.writeFileBytes.bind(workspace) }, recents: { listRecentFiles: () => [], addRecentFile: () => null } }, new Uint8Array([1]));
    expect(created).toMatchObject({ ok: true, name: "Design2.qel" });
    expect([...(await workspace.readFileBytes("Design1.qel"))]).toEqual([9]);
  });
});

describe("duplicate names", () => {
  it.each([
    ["Poster.qel", [], "Poster Copy.qel"],
    ["Spring poster.qel", [], "Springposter Copy.qel"],
    ["Poster.qel", ["poster copy.qel"], "PosterCopy2.qel"],
    ["Poster.qel", ["poster copy.qel", "postercopy2.qel"], "PosterCopy3.qel"],
  ])("the copy of %j among %j is %j", (original, taken, expected) => {
    expect(duplicateName(original, new Set(taken))).toBe(expected);
  });
});
