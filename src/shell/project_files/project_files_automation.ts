// Hooks for end-to-end tests of saving and opening, present only when the
// page is marked for automation: put bytes into the asset store, read them
// back, add layers to the current page, and see what the commands did.

import { dispatchAppEvent, onAppEvent } from "../../base/events/app_events";
import { currentEditorEngine } from "../../canvas/editor/engine_registry";
import { designStore } from "../../canvas/editor/store/design_store";
import { freezeDeep } from "../../canvas/immutability";
import type { CanvasNode } from "../../canvas/nodes";
import { assetStore } from "../../storage/assets/asset_store";
import { parseQelFile } from "../../storage/project_file/qel_container";
import { virtualWorkspace } from "../../storage/workspace/virtual_workspace";
import { WorkspaceFileHandle } from "../../storage/workspace/workspace_file_handle";
import { PROJECT_OPENED_EVENT, PROJECT_SAVED_EVENT } from "./project_file_events";
import { lastPathSegment, saveQelProject, type SaveResult } from "./project_files";

export interface ProjectFilesAutomation {
  putImage(id: string, bytes: number[]): Promise<true>;
  /** The stored bytes and type of an asset, or null. */
  assetBytes(id: string): Promise<{ bytes: number[]; mime: string } | null>;
  /** Appends nodes to the current page as one history entry. */
  addNodes(nodes: unknown[]): boolean;
  /** The open projects: dirty or not, and the layer ids of each one's pages (the live editor's for the active one). */
  openProjects(): { dirty: boolean; fileName: string; layerIds: string[] }[];
  /** Saves the active project to `path` (granted to the host) as Save would once it has that path. */
  saveToPath(path: string): Promise<boolean>;
  /** Saves the active project into the workspace under `name` as Save does for a workspace project. */
  saveToWorkspace(name: string): Promise<boolean>;
  /** A workspace file's SHA-256 (hex) and its first page's layer ids, or the reason it cannot be read. */
  inspectWorkspaceFile(id: string): Promise<{ sha256: string; layerIds: string[] } | { error: string }>;
  /** Every save and open the commands finished, in order. */
  readonly events: { type: "saved" | "opened"; fileName: string; filePath: string | null }[];
}

declare global {
  interface Window {
    qelProjectFilesAutomation?: ProjectFilesAutomation;
  }
}

/** Tells the application of a finished save as the Save command does (crash drafts are dropped, the recent list follows). */
function savedAsCommand(result: SaveResult): boolean {
  if (!("success" in result)) return false;
  dispatchAppEvent(PROJECT_SAVED_EVENT, { fileName: result.fileName, filePath: result.filePath });
  return true;
}

export function installProjectFilesAutomation(target: Window = window): void {
  if (!target.__QEL_AUTOMATION__) return;
  const events: ProjectFilesAutomation["events"] = [];
  const record = (type: "saved" | "opened") => (detail: unknown) => events.push({ type, ...(detail as { fileName: string; filePath: string | null }) });
  onAppEvent(PROJECT_SAVED_EVENT, record("saved"));
  onAppEvent(PROJECT_OPENED_EVENT, record("opened"));
  target.qelProjectFilesAutomation = {
    putImage: (id, bytes) => assetStore.putImage(id, Uint8Array.from(bytes)),
    assetBytes: async (id) => {
      const found = (await assetStore.getAssets([id])).get(id);
      return found ? { bytes: [...found.bytes], mime: found.mime } : null;
    },
    addNodes: (nodes) => {
      const engine = currentEditorEngine();
      if (!engine) return false;
      const doc = engine.getDocument();
      engine.setDoc(freezeDeep({ ...doc, nodes: [...doc.nodes, ...(nodes as CanvasNode[])] }), { name: "Test layers" });
      return true;
    },
    openProjects: () => {
      const state = designStore.getState();
      return state.openDocuments.map((tab) => {
        const active = tab.id === state.activeDocumentId;
        const fields = active ? state : tab.saved!;
        const layerIds = fields.nodes.flatMap((page) => {
          const doc = (active ? state.editorPageDocumentReader?.(page.id) : null) ?? page.data.editorDoc;
          return doc.nodes.filter((n) => n.kind !== "group").map((n) => n.id);
        });
        return { dirty: fields.isDirty, fileName: fields.fileName, layerIds };
      });
    },
    saveToPath: async (path) => {
      designStore.setState({ filePath: path, fileName: lastPathSegment(path), fileHandle: null });
      return savedAsCommand(await saveQelProject({}));
    },
    saveToWorkspace: async (name) => {
      designStore.setState({ filePath: null, fileName: name, fileHandle: new WorkspaceFileHandle(virtualWorkspace, name, name, null) });
      return savedAsCommand(await saveQelProject({}));
    },
    inspectWorkspaceFile: async (id) => {
      try {
        const bytes = await virtualWorkspace.readFileBytes(id);
        const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes as BufferSource));
        const file = parseQelFile(bytes);
        const pages = (file.document as { pages?: { sceneDoc?: { nodes?: { id: string }[] } }[] }).pages ?? [];
        return { sha256: [...digest].map((b) => b.toString(16).padStart(2, "0")).join(""), layerIds: (pages[0]?.sceneDoc?.nodes ?? []).map((n) => n.id) };
      } catch (error) {
        return { error: error instanceof Error ? error.message : String(error) };
      }
    },
    events,
  };
}
