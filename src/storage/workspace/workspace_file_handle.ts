// The file identity of a project kept in the workspace: Save writes it back
// there under its id, in the desktop window and in a browser alike.

import type { VirtualWorkspace, WorkspaceFile } from "./virtual_workspace";

export class WorkspaceFileHandle {
  constructor(
    readonly workspace: Pick<VirtualWorkspace, "writeFileBytes">,
    readonly id: string,
    readonly name: string,
    readonly folder: string | null,
  ) {}

  static of(workspace: Pick<VirtualWorkspace, "writeFileBytes">, file: Pick<WorkspaceFile, "id" | "name" | "folder">): WorkspaceFileHandle {
    return new WorkspaceFileHandle(workspace, file.id, file.name, file.folder);
  }

  /** Replaces the file's bytes (and its cover); the handle of the written file, which keeps the same id. */
  async write(bytes: Uint8Array, preview: string | null): Promise<WorkspaceFileHandle> {
    const written = await this.workspace.writeFileBytes(this.name, bytes, { folder: this.folder, preview });
    if (!written.ok) throw new Error(written.error);
    return WorkspaceFileHandle.of(this.workspace, written.file);
  }
}
