import { describe, expect, it } from "vitest";
import { DESKTOP_WORKSPACE_META_KEY, DesktopWorkspace, type WorkspaceHost } from "./desktop_workspace";

const ROOT = "/home/me/Documents/QEL/Projects";

/**
 * The host's workspace commands over a map of paths, answering as the host
 * does (names only, the "-2" rule, no replacing); the host itself is checked
 * under Xvfb.
 */
function folderHost(paths: string[]): { host: WorkspaceHost; files: Map<string, Uint8Array> } {
  const files = new Map<string, Uint8Array>(paths.map((path) => [`${ROOT}/${path}`, new Uint8Array([1])]));
  const nameOf = (path: string) => path.slice(path.lastIndexOf("/") + 1);
  const host: WorkspaceHost = {
    folderPath: async () => ROOT,
    list: async (folder) => {
      const inside = [...files.keys()].filter((path) => path.startsWith(`${folder}/`)).map((path) => path.slice(folder.length + 1));
      return {
        files: inside.filter((rest) => !rest.includes("/")).map((name) => ({ name, size: 1, modifiedAt: 5 })),
        folders: [...new Set(inside.filter((rest) => rest.includes("/") && !rest.startsWith(".")).map((rest) => rest.split("/")[0]!))],
      };
    },
    rename: async (path, name) => {
      const next = `${path.slice(0, path.lastIndexOf("/"))}/${name}`;
      if (files.has(next)) throw new Error("already_exists");
      files.set(next, files.get(path)!);
      files.delete(path);
      return next;
    },
    move: async (path, folder) => {
      const name = nameOf(path);
      let next = `${folder}/${name}`;
      for (let n = 2; files.has(next); n += 1) next = `${folder}/${name.replace(/\.qel$/, "")}-${n}.qel`;
      files.set(next, files.get(path)!);
      files.delete(path);
      return next;
    },
    remove: async (path) => {
      if (!files.delete(path)) throw new Error("file_not_found");
    },
    read: async (path) => files.get(path)!,
    write: async (path, bytes) => void files.set(path, bytes),
  };
  return { host, files };
}

function memoryStorage() {
  const values = new Map<string, string>();
  return { values, storage: { getItem: (key: string) => values.get(key) ?? null, setItem: (key: string, value: string) => void values.set(key, value) } };
}

describe("desktop workspace", () => {
  it("lists the top of the folder and its first-level folders with ids, paths and folders", async () => {
    const { host } = folderHost(["Poster.qel", "Posters/Flyer.qel", ".trash/Old.qel"]);
    const workspace = new DesktopWorkspace({ host, storage: () => memoryStorage().storage });
    const files = await workspace.scanFiles({ sortBy: "name", sortOrder: "asc" });
    expect(files.map(({ id, path, folder, trashed }) => ({ id, path, folder, trashed }))).toEqual([
      { id: "Posters/Flyer.qel", path: `${ROOT}/Posters/Flyer.qel`, folder: "Posters", trashed: false },
      { id: "Poster.qel", path: `${ROOT}/Poster.qel`, folder: null, trashed: false },
    ]);
    expect((await workspace.scanFiles({ trashOnly: true })).map((file) => [file.id, file.trashed])).toEqual([[".trash/Old.qel", true]]);
    expect(await workspace.listFolders()).toEqual([{ id: "Posters", name: "Posters", path: "Posters" }]);
  });

  it("keeps a file's star through a rename, trash and restore, and puts it back in the folder it came from", async () => {
    const { host, files } = folderHost(["Posters/Flyer.qel", "Posters/Summer.qel", ".trash/Summer.qel"]);
    const { values, storage } = memoryStorage();
    const workspace = new DesktopWorkspace({ host, storage: () => storage, now: () => 77 });
    expect(await workspace.toggleStar("Posters/Flyer.qel")).toEqual({ ok: true, starred: true });

    const renamed = await workspace.renameFile("Posters/Flyer.qel", "Summer");
    expect(renamed).toEqual({ ok: false, error: "already_exists" });
    const moved = await workspace.renameFile("Posters/Flyer.qel", "Autumn");
    expect(moved.ok && [moved.file.id, moved.file.starred]).toEqual(["Posters/Autumn.qel", true]);

    const trashed = await workspace.moveToTrash("Posters/Summer.qel");
    expect(trashed.ok && [trashed.file.id, trashed.file.trashed, trashed.file.trashedAt]).toEqual([".trash/Summer-2.qel", true, 77]);
    expect(files.has(`${ROOT}/.trash/Summer.qel`)).toBe(true);

    const restored = await workspace.restoreFromTrash(".trash/Summer-2.qel");
    expect(restored.ok && [restored.file.id, restored.file.trashed, restored.file.trashedAt]).toEqual(["Posters/Summer-2.qel", false, null]);
    expect(JSON.parse(values.get(DESKTOP_WORKSPACE_META_KEY)!)).toEqual({ "Posters/Autumn.qel": { starred: true } });
    expect(await workspace.restoreFromTrash("Posters/Autumn.qel")).toEqual({ ok: false, error: "File not found in trash" });
  });

  it.each([
    ["a separator", "a/b", "invalid_name"],
    ["a backslash", "a\\b", "invalid_name"],
    ["nothing", "  ", "invalid_name"],
  ])("refuses a name with %s before asking the host", async (_case, name, error) => {
    const { host, files } = folderHost(["Poster.qel"]);
    const workspace = new DesktopWorkspace({ host, storage: () => memoryStorage().storage });
    expect(await workspace.renameFile("Poster.qel", name)).toEqual({ ok: false, error });
    expect(await workspace.writeFileBytes(name, new Uint8Array([2]))).toEqual({ ok: false, error });
    expect([...files.keys()]).toEqual([`${ROOT}/Poster.qel`]);
  });

  it("a record stored under a prototype key is never read as a file's", async () => {
    const { host } = folderHost(["constructor.qel"]);
    const { storage } = memoryStorage();
    storage.setItem(DESKTOP_WORKSPACE_META_KEY, '{"__proto__":{"starred":true}}');
    const workspace = new DesktopWorkspace({ host, storage: () => storage });
    const [file] = await workspace.scanFiles();
    expect(file?.starred).toBe(false);
  });

  it("an exclusive write never replaces a file, and empty trash deletes only the trash", async () => {
    const { host, files } = folderHost(["Design.qel", ".trash/A.qel", ".trash/B.qel"]);
    const workspace = new DesktopWorkspace({ host, storage: () => memoryStorage().storage });
    expect(await workspace.writeFileBytes("Design.qel", new Uint8Array([9]), { exclusive: true })).toEqual({ ok: false, error: "already_exists" });
    expect(files.get(`${ROOT}/Design.qel`)).toEqual(new Uint8Array([1]));
    expect(await workspace.emptyTrash()).toEqual({ ok: true, deletedCount: 2 });
    expect([...files.keys()]).toEqual([`${ROOT}/Design.qel`]);
  });
});
