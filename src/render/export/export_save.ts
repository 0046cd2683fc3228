import { dispatchAppEvent } from "../../base/events/app_events";
import { invoke, isDesktopHost, writeFileBytes } from "../../base/host/host_bridge";
import type { ExportFile } from "./export_document";
import { saveDialogFileName } from "./export_formats";

// Where an export's files go: through the host's save dialog and its byte
// path, or as browser downloads. Several files (slices) ask the host for one
// folder instead of one dialog per file.

export const EXPORT_COMPLETE_EVENT = "qel:export-complete";

export interface SavedExport {
  /** The chosen path (several joined by ", "), or null for downloads. */
  readonly path: string | null;
  readonly name: string;
}

function download(file: ExportFile): void {
  const url = URL.createObjectURL(new Blob([file.bytes as BlobPart], { type: file.mime }));
  const link = document.createElement("a");
  link.href = url;
  link.download = file.name;
  link.rel = "noopener";
  link.style.display = "none";
  document.body.append(link);
  link.click();
  link.remove();
  // The download has taken its copy once the click is handled; a later revoke keeps slow engines safe.
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

/** The extension of a file name, for the dialog's proposal. */
const formatOf = (name: string) => name.slice(name.lastIndexOf(".") + 1);

/** Saves the files; null when the person cancelled the dialog (nothing is written then). */
export async function saveExportFiles(files: readonly ExportFile[], options: { title?: string } = {}): Promise<SavedExport | null> {
  if (files.length === 0) return null;
  const names = files.map((f) => f.name).join(", ");
  if (!isDesktopHost()) {
    for (const file of files) download(file);
    const saved = { path: null, name: names };
    dispatchAppEvent(EXPORT_COMPLETE_EVENT, saved);
    return saved;
  }
  let paths: string[];
  if (files.length === 1) {
    const file = files[0]!;
    const path = await invoke<string | null>("pick_save_file", { options: { default_name: saveDialogFileName(file.name, formatOf(file.name)), title: options.title ?? file.name } });
    if (typeof path !== "string" || path === "") return null;
    paths = [path];
  } else {
    const folder = await invoke<string | null>("pick_directory", { options: { prompt: options.title ?? "Choose a folder for the exported files" } });
    if (typeof folder !== "string" || folder === "") return null;
    paths = files.map((f) => `${folder.replace(/\/+$/, "")}/${f.name}`);
  }
  for (const [i, file] of files.entries()) await writeFileBytes(paths[i]!, file.bytes);
  const saved = { path: paths.join(", "), name: names };
  dispatchAppEvent(EXPORT_COMPLETE_EVENT, saved);
  return saved;
}
