// The Save, Save as and Open commands: their keys (Ctrl+S, Ctrl+Shift+S,
// Ctrl+O, with the browser's own meaning suppressed), the menu's events, and
// the project opener that files named on the command line go through.

import { dispatchAppEvent, onAppEvent } from "../../base/events/app_events";
import { logError } from "../../base/log/sanitize";
import type { EditorEngine } from "../../canvas/editor/editor_engine";
import { currentEditorEngine } from "../../canvas/editor/engine_registry";
import { t } from "../i18n/i18n";
import { placeImageFiles } from "../workspace/image_drop";
import { registerProjectOpener } from "../project_opener";
import { exportSnapshotPackage, openQelProject, saveQelProject, type OpenResult, type SaveResult } from "./project_files";
import { installProjectFilesAutomation } from "./project_files_automation";
import { projectKeyOf, startCrashRecovery } from "./crash_recovery";
import { startDraftCopies } from "./draft_copy_writer";
import { FILE_EXPORT_SNAPSHOT_EVENT, FILE_OPEN_EVENT, FILE_SAVE_AS_EVENT, FILE_SAVE_EVENT, PROJECT_OPENED_EVENT, PROJECT_SAVED_EVENT } from "./project_file_events";

export type ProjectFileCommand = "save" | "saveAs" | "open" | "snapshot";

/** The command a key press asks for, or null. */
export function projectFileCommandOfKey(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">): ProjectFileCommand | null {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
  const key = event.key.toLowerCase();
  if (key === "s") return event.shiftKey ? "saveAs" : "save";
  if (key === "o" && !event.shiftKey) return "open";
  return null;
}

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * A picture chosen with Open goes onto the focused page, as a dropped one
 * would; without an open page there is nowhere to put it.
 */
async function placePictureInEditor(picture: { bytes: Uint8Array; name: string }): Promise<void> {
  const engine = currentEditorEngine() as EditorEngine | null;
  if (!engine) throw new Error("bitmap-import-needs-editor");
  const doc = engine.getDocument();
  const file = { name: picture.name, size: picture.bytes.length, arrayBuffer: async () => picture.bytes.slice().buffer as ArrayBuffer };
  const { refused } = await placeImageFiles(engine, [file], { x: 0, y: 0, width: doc.width, height: doc.height }, null);
  if (refused.length > 0) throw new Error(`picture-refused:${picture.name}`);
}

/** Installs the commands once; returns the function that removes them. */
export function installProjectFileCommands(target: Window = window): () => void {
  // One file operation at a time: a second Ctrl+S while a dialog is open does nothing.
  let busy = false;
  const run = async (command: ProjectFileCommand): Promise<void> => {
    if (busy) return;
    busy = true;
    try {
      if (command === "open") {
        const result: OpenResult = await openQelProject({ onImageSource: placePictureInEditor });
        if ("success" in result) dispatchAppEvent(PROJECT_OPENED_EVENT, { fileName: result.fileName, filePath: result.filePath });
      } else if (command === "snapshot") {
        await exportSnapshotPackage();
      } else {
        const result: SaveResult = await saveQelProject({ saveAs: command === "saveAs" });
        if ("success" in result) dispatchAppEvent(PROJECT_SAVED_EVENT, { fileName: result.fileName, filePath: result.filePath });
      }
    } catch (error) {
      if (command === "open") {
        logError("Failed to open QEL document", error);
        target.alert(t("editor.openFailed"));
      } else {
        logError("[QEL] Save failed:", error);
        target.alert(`${t("save.failed")}\n${failureText(error)}`);
      }
    } finally {
      busy = false;
    }
  };

  const onKey = (event: KeyboardEvent) => {
    const command = projectFileCommandOfKey(event);
    if (!command) return;
    event.preventDefault();
    event.stopPropagation();
    if (!event.repeat) void run(command);
  };
  target.addEventListener("keydown", onKey, { capture: true });
  const offs = [
    onAppEvent(FILE_SAVE_EVENT, () => void run("save")),
    onAppEvent(FILE_SAVE_AS_EVENT, () => void run("saveAs")),
    onAppEvent(FILE_OPEN_EVENT, () => void run("open")),
    onAppEvent(FILE_EXPORT_SNAPSHOT_EVENT, () => void run("snapshot")),
  ];
  installProjectFilesAutomation(target);
  void startCrashRecovery(target).catch((error) => logError("[QEL] Crash recovery could not start:", error));
  startDraftCopies(target, projectKeyOf);
  registerProjectOpener(async (path) => {
    const result = await openQelProject({ fileOrPath: path });
    if ("success" in result) dispatchAppEvent(PROJECT_OPENED_EVENT, { fileName: result.fileName, filePath: result.filePath });
    return "success" in result;
  });
  return () => {
    target.removeEventListener("keydown", onKey, { capture: true });
    for (const off of offs) off();
    registerProjectOpener(null);
  };
}
