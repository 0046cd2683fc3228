import { describe, expect, it } from "vitest";
import { WorkspaceFileHandle } from "../../storage/workspace/workspace_file_handle";
import { followRenamedFile } from "./library_actions";

const workspace = { writeFileBytes: async () => ({ ok: false as const, error: "unused" }) };
const renamed = { id: "Posters/Summer.qel", name: "Summer.qel", path: null, folder: "Posters" };

describe("a design follows its renamed workspace file", () => {
  it.each([
    ["kept in the workspace under the entry's id", { fileName: "Spring.qel", filePath: null, fileHandle: new WorkspaceFileHandle(workspace, "Posters/Spring.qel", "Spring.qel", "Posters") }, { id: "Posters/Spring.qel", path: null }, true],
    ["kept in the workspace under another id", { fileName: "Spring.qel", filePath: null, fileHandle: new WorkspaceFileHandle(workspace, "Spring.qel", "Spring.qel", null) }, { id: "Posters/Spring.qel", path: null }, false],
    ["opened from another path", { fileName: "Spring.qel", filePath: "/elsewhere/Spring.qel", fileHandle: null }, { id: "Spring.qel", path: "/w/Spring.qel" }, false],
    ["never saved", { fileName: "Untitled.qel", filePath: null, fileHandle: null }, { id: "Untitled.qel", path: null }, false],
  ])("a design %s", (_case, fields, entry, follows) => {
    const change = followRenamedFile(fields, entry, renamed);
    if (!follows) return expect(change).toEqual({});
    expect(change.fileName).toBe("Summer.qel");
    const handle = change.fileHandle as WorkspaceFileHandle;
    expect([handle.id, handle.name, handle.folder, handle.workspace]).toEqual(["Posters/Summer.qel", "Summer.qel", "Posters", workspace]);
  });

  it("a design opened from the file's path takes the new path", () => {
    const change = followRenamedFile({ fileName: "Spring.qel", filePath: "/w/Spring.qel", fileHandle: null }, { id: "Spring.qel", path: "/w/Spring.qel" }, { id: "Summer.qel", name: "Summer.qel", path: "/w/Summer.qel", folder: null });
    expect(change).toEqual({ fileName: "Summer.qel", filePath: "/w/Summer.qel" });
  });
});
