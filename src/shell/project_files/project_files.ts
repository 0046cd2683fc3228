// Saving and opening project files: in the desktop host through its save and
// open dialogs and its byte path; in a browser through the file pickers, with
// a download and a file input where those are missing.

import { invoke, isDesktopHost, readFileBytes, writeFileBytes } from "../../base/host/host_bridge";
import { logError, logWarning } from "../../base/log/sanitize";
import { editorEngineFor } from "../../canvas/editor/engine_registry";
import { designStore, type DesignStore } from "../../canvas/editor/store/design_store";
import type { CanvasDocument } from "../../canvas/nodes";
import { assetStore, newImageId } from "../../storage/assets/asset_store";
import { bytesToDataUrl, decodeDataUrl, sniffImageMime } from "../../storage/data_url";
import { buildProjectQelFile, hydrateQelImages, projectFromQelFile, type SavableEditor, type UnreadableAsset } from "../../storage/project_file/project_file";
import { encodeQelBinary, parseQelFile } from "../../storage/project_file/qel_container";
import { isZipBytes, readSnapshotPackage, writeSnapshotPackage } from "../../storage/project_file/snapshot_package";
import { createLibraryProject } from "../../storage/library/library_lists";
import { coverStore } from "../../storage/library/cover_store";
import { recentFiles } from "../../storage/library/recent_files";
import { virtualWorkspace } from "../../storage/workspace/virtual_workspace";
import { WorkspaceFileHandle } from "../../storage/workspace/workspace_file_handle";
import { withProjectLoading } from "./project_loading";
import { APP_VERSION } from "../app_version";
import { encodeCanvas } from "../../render/export/raster_encode";
import { pageExportRect, renderForExport, urlBitmapLoader, type BitmapLoader } from "../../render/export/export_render";
import { t } from "../i18n/i18n";

export type SaveFormat = "qel" | "svg" | "psd" | "fig" | "pen";

export interface SaveOptions {
  saveAs?: boolean;
  formatOverride?: SaveFormat | null;
  pageTitle?: string | null;
}

export type SaveResult = { success: true; filePath: string | null; fileName: string } | { canceled: true };
export type OpenResult = { success: true; fileName: string; filePath: string | null; kind?: "image" } | { canceled: true };

export const SAVE_FORMATS: Readonly<Record<SaveFormat, { extension: string; mime: string; description: string }>> = {
  qel: { extension: ".qel", mime: "application/octet-stream", description: "QEL Dozaze Document" },
  svg: { extension: ".svg", mime: "image/svg+xml", description: "SVG" },
  fig: { extension: ".fig", mime: "application/octet-stream", description: "Figma" },
  pen: { extension: ".pen", mime: "application/json", description: "Pen" },
  psd: { extension: ".psd", mime: "image/vnd.adobe.photoshop", description: "Photoshop" },
};

export const OPEN_EXTENSIONS = ["qel", "zip", "json", "psd", "fig", "svg", "pen", "png", "jpg", "jpeg", "webp", "gif", "bmp", "avif", "ico"] as const;
const IMAGE_EXTENSION = /\.(png|jpe?g|webp|gif|bmp|avif|ico)$/i;
const KNOWN_EXTENSION = /\.(qel|svg|psd|fig|pen)$/i;

/** The format a project's file name asks for: its extension, else the project file. */
export function formatOfFileName(name: string): SaveFormat {
  const match = /\.(svg|psd|fig|pen)$/i.exec(name);
  return match ? (match[1]!.toLowerCase() as SaveFormat) : "qel";
}

/**
 * The name to save under: the project's file name, else the page title, else
 * the primary page's label (default "Untitled"), with any known extension
 * replaced by the format's. Names from files become one safe file-name
 * segment: no separators, control characters, ".." or leading dot.
 */
export function saveFileName(fileName: string | null | undefined, pageTitle: string | null | undefined, pageLabel: string | null | undefined, format: SaveFormat): string {
  const base = fileName?.trim() || (pageTitle?.trim() ? `${pageTitle.trim()}.qel` : `${pageLabel?.trim() || "Untitled"}.qel`);
  return `${safeNameSegment(base.replace(KNOWN_EXTENSION, "")) || "Untitled"}${SAVE_FORMATS[format].extension}`;
}

export function safeNameSegment(name: string): string {
  // eslint-disable-next-line no-control-regex
  let out = name.replace(/[\u0000-\u001f\u007f/\\]/g, "").replace(/\.\.+/g, ".").trim();
  while (out.startsWith(".")) out = out.slice(1);
  return out.slice(0, 200);
}

/** The last segment of a path, whichever separator it uses. */
export function lastPathSegment(path: string): string {
  return path.split(/[\\/]/).filter(Boolean).pop() ?? path;
}

/** The suggested save path; with no native workspace folder known here, the bare name. */
export function resolveWorkspaceDefaultSavePath(name: string): string {
  return name;
}

// One asset id per transient picture URL for the run, so saving twice never stores a picture twice.
const idsByUrl = new Map<string, string>();
function idForUrl(url: string): string {
  let id = idsByUrl.get(url);
  if (!id) {
    id = newImageId();
    idsByUrl.set(url, id);
  }
  return id;
}

/** The bytes behind a "blob:" URL (fetched) or a "file:" URL (read through the host). */
async function readPictureUrl(url: string): Promise<{ bytes: Uint8Array; mime: string }> {
  if (url.slice(0, 5).toLowerCase() === "file:" && isDesktopHost()) {
    const bytes = await readFileBytes(decodeURIComponent(new URL(url).pathname));
    return { bytes, mime: sniffImageMime(bytes) };
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`picture-unreadable:${response.status}`);
  const bytes = new Uint8Array(await response.arrayBuffer());
  const type = response.headers.get("Content-Type");
  return { bytes, mime: type && type !== "" ? type : sniffImageMime(bytes) };
}

function savableEditor(pageId: string): SavableEditor | null {
  return (editorEngineFor(pageId) as unknown as SavableEditor | null) ?? null;
}

/** The longer side of a saved preview, in pixels: small enough for every list that shows it. */
export const PREVIEW_MAX_SIDE = 512;

/** Pictures for the preview: the asset store's bytes first, then the picture's own URL. */
const previewBitmaps: BitmapLoader = async (key, node) => {
  const blob = await assetStore.getImageBlob(key);
  if (!blob) return urlBitmapLoader(key, node);
  const image = await createImageBitmap(blob);
  return { image, width: image.width, height: image.height };
};

/** A PNG of the edited page at most PREVIEW_MAX_SIDE pixels long, or null when it cannot be made. */
async function projectPreview(state: ReturnType<DesignStore["getState"]>): Promise<string | null> {
  try {
    const page = state.nodes.find((p) => p.id === state.editingNodeId) ?? state.nodes[0];
    if (!page) return null;
    const doc = savableEditor(page.id)?.getDocument() ?? page.data.editorDoc;
    const rect = pageExportRect(doc);
    const scale = Math.min(1, PREVIEW_MAX_SIDE / Math.max(rect.width, rect.height, 1));
    const render = await renderForExport({ doc, rect, scale, background: null, loadBitmap: previewBitmaps, timeoutMs: 3000 });
    const blob = await encodeCanvas(render.canvas, "png");
    return bytesToDataUrl(new Uint8Array(await blob.arrayBuffer()), "image/png");
  } catch (error) {
    logWarning("[QEL] Failed to generate preview PNG for .qel", error);
    return null;
  }
}

/** Asks before saving without assets that could not be read; true to save anyway. */
function confirmUnreadable(unreadable: readonly UnreadableAsset[]): boolean {
  if (unreadable.length === 0) return true;
  const lines = unreadable.map((asset) => `• ${t("save.loss.asset", { id: asset.id })}`);
  return window.confirm([t("save.loss.intro"), ...lines, "", t("save.loss.confirm")].join("\n"));
}

interface FileHandleLike {
  name: string;
  createWritable(): Promise<{ write(data: BlobPart): Promise<void>; close(): Promise<void> }>;
}

type SavePicker = (options: unknown) => Promise<FileHandleLike>;
type OpenPicker = (options: unknown) => Promise<Array<{ getFile(): Promise<File>; name: string }>>;

function isAbort(error: unknown): boolean {
  return error instanceof DOMException && error.name === "AbortError";
}

function download(bytes: Uint8Array, name: string, mime: string): void {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: mime }));
  const anchor = document.createElement("a");
  anchor.href = url;
  anchor.download = name;
  anchor.style.display = "none";
  document.body.appendChild(anchor);
  anchor.click();
  anchor.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

/** Saves the active project as a project file. Formats other than the project file have no writer yet. */
export async function saveQelProject(options: SaveOptions = {}, store: DesignStore = designStore): Promise<SaveResult> {
  const state = store.getState();
  if (state.activeDocumentId === null || state.nodes.length === 0) throw new Error("save-needs-document");
  const exportCopy = options.formatOverride != null;
  const format = options.formatOverride ?? formatOfFileName(state.fileName);
  if (!(format in SAVE_FORMATS) || format !== "qel") throw new Error("unsupported-save-format");
  const documentId = state.activeDocumentId;

  // Fails with EDITOR_PIXEL_SAVE_FAILED before anything is written, so the project stays dirty.
  const preview = await projectPreview(state);
  const built = await buildProjectQelFile(state, { store: assetStore, readUrl: readPictureUrl, editorFor: savableEditor, idForUrl, preview });
  if (!confirmUnreadable(built.unreadable)) return { canceled: true };
  const bytes = encodeQelBinary(built.file);
  const primaryLabel = state.nodes.find((page) => page.id === built.primaryPageId)?.data.label;
  const name = saveFileName(exportCopy ? null : state.fileName, options.pageTitle, primaryLabel, format);
  const saveFormat = SAVE_FORMATS[format];

  let filePath: string | null = null;
  let fileName = name;
  let fileHandle: unknown = state.fileHandle;
  // A project kept in the workspace is saved back there, in the desktop window and in a browser alike.
  const workspaceHandle = !options.saveAs && !exportCopy && state.fileHandle instanceof WorkspaceFileHandle ? state.fileHandle : null;
  if (workspaceHandle) {
    fileHandle = await workspaceHandle.write(bytes, built.file.preview ?? null);
    fileName = workspaceHandle.name;
  } else if (isDesktopHost()) {
    filePath = !options.saveAs && !exportCopy ? state.filePath : null;
    if (!filePath) {
      filePath = await invoke<string | null>("pick_save_file", { options: { default_name: resolveWorkspaceDefaultSavePath(name) } });
      if (!filePath) return { canceled: true };
    }
    await writeFileBytes(filePath, bytes);
    fileName = lastPathSegment(filePath);
  } else {
    const picker = (window as unknown as { showSaveFilePicker?: SavePicker }).showSaveFilePicker;
    let handle = !options.saveAs && !exportCopy ? (state.fileHandle as FileHandleLike | null) : null;
    let written = false;
    if (!handle && picker) {
      try {
        handle = await picker({ suggestedName: name, types: [{ description: `${saveFormat.description} (*${saveFormat.extension})`, accept: { "application/json": [saveFormat.extension] } }] });
      } catch (error) {
        if (isAbort(error)) return { canceled: true };
        logWarning("[QEL] showSaveFilePicker failed, falling back to download:", error);
        handle = null;
      }
    }
    if (handle) {
      const writable = await handle.createWritable();
      await writable.write(bytes as BlobPart);
      await writable.close();
      fileName = handle.name;
      fileHandle = handle;
      written = true;
    }
    if (!written) {
      download(bytes, name, saveFormat.mime);
      fileHandle = null;
    }
  }

  // The user may have switched tabs while the dialog was open: only the saved document changes identity.
  if (!exportCopy && store.getState().activeDocumentId === documentId) {
    store.setState({ fileName, filePath, fileHandle });
    store.getState().setDirty(false);
    rememberRecent(fileName, filePath, fileHandle, bytes.byteLength);
    // Awaited (it never fails the save): a window closed right after saving still has the cover.
    if (filePath) await coverStore.put(filePath, built.file.preview);
    for (const page of store.getState().nodes) (editorEngineFor(page.id) as unknown as { markApplied?(): void } | null)?.markApplied?.();
  }
  return { success: true, filePath, fileName };
}

interface PickedSource {
  bytes: Uint8Array;
  name: string;
  path: string | null;
  handle: unknown;
  file?: File;
}

function pickWithInput(): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = OPEN_EXTENSIONS.map((ext) => `.${ext}`).join(",");
    input.style.display = "none";
    input.addEventListener("change", () => {
      resolve(input.files?.[0] ?? null);
      input.remove();
    });
    input.addEventListener("cancel", () => {
      resolve(null);
      input.remove();
    });
    document.body.appendChild(input);
    input.click();
  });
}

async function pickSource(): Promise<PickedSource | null> {
  if (isDesktopHost()) {
    const path = await invoke<string | null>("pick_open_file", {
      options: { prompt: "Open file", filters: [{ name: "QEL Dozaze Document / PSD / Figma / SVG / Pen / Images", extensions: [...OPEN_EXTENSIONS] }] },
    });
    if (!path) return null;
    return { bytes: await readFileBytes(path), name: lastPathSegment(path), path, handle: null };
  }
  const picker = (window as unknown as { showOpenFilePicker?: OpenPicker }).showOpenFilePicker;
  if (picker) {
    try {
      const [handle] = await picker({ multiple: false, types: [{ description: "QEL Dozaze Document / PSD / Figma / SVG / Pen / Images", accept: { "application/octet-stream": OPEN_EXTENSIONS.map((ext) => `.${ext}`) } }] });
      if (!handle) return null;
      const file = await handle.getFile();
      return { bytes: new Uint8Array(await file.arrayBuffer()), name: file.name, path: null, handle, file };
    } catch (error) {
      if (isAbort(error)) return null;
      logWarning("[QEL] showOpenFilePicker failed, falling back to input:", error);
    }
  }
  const file = await pickWithInput();
  if (!file) return null;
  return { bytes: new Uint8Array(await file.arrayBuffer()), name: file.name, path: null, handle: null, file };
}

/** Whether the active document is the untouched project the application started with. */
function isPristine(store: DesignStore): boolean {
  const state = store.getState();
  const live = (pageId: string, stored: CanvasDocument) => state.editorPageDocumentReader?.(pageId) ?? stored;
  return state.activeDocumentId !== null && !state.isDirty && state.filePath === null && state.nodes.length <= 1 && state.nodes.every((page) => live(page.id, page.data.editorDoc).nodes.length <= 1);
}

export interface OpenOptions {
  /** A path (read through the host) or a file object; the open dialog or picker otherwise. */
  fileOrPath?: string | File | null;
  /** Receives a picture file; without it a picture cannot be opened. */
  onImageSource?: ((file: { bytes: Uint8Array; name: string; path: string | null }) => void | Promise<void>) | null;
  /** The identity a project given as a file object keeps (a workspace file's handle). */
  fileHandle?: unknown;
}

/**
 * Files kept by path and workspace files go into the recent list; a file
 * saved through a browser's picker or download has no address the list could
 * open it by again.
 */
function rememberRecent(name: string, path: string | null, handle: unknown, size: number | null): void {
  if (path) recentFiles.addRecentFile({ name, path, size });
  else if (handle instanceof WorkspaceFileHandle) recentFiles.addRecentFile({ name, path: null, size });
}

/**
 * Opens a project file as a new open document (replacing the untouched start
 * project). The loading text shows from the moment the source is chosen: a
 * browser's file chooser may never report a cancel, and the text must never
 * cover the page waiting for it.
 */
export async function openQelProject(options: OpenOptions = {}, store: DesignStore = designStore): Promise<OpenResult> {
  const given = options.fileOrPath ?? null;
  if (typeof given === "string") return withProjectLoading("loading.openingDocument", async () => openSource({ bytes: await readFileBytes(given), name: lastPathSegment(given), path: given, handle: null }, options, store));
  if (given) return withProjectLoading("loading.openingDocument", async () => openSource({ bytes: new Uint8Array(await given.arrayBuffer()), name: given.name || "Untitled.qel", path: null, handle: options.fileHandle ?? null, file: given }, options, store));
  const source = await pickSource();
  if (!source) return { canceled: true };
  return withProjectLoading("loading.openingDocument", () => openSource(source, options, store));
}

async function openSource(source: PickedSource, options: OpenOptions, store: DesignStore): Promise<OpenResult> {

  if (IMAGE_EXTENSION.test(source.name)) {
    if (!options.onImageSource) throw new Error("bitmap-import-needs-editor");
    await options.onImageSource({ bytes: source.bytes, name: source.name, path: source.path });
    return { success: true, kind: "image", fileName: source.name, filePath: source.path };
  }
  if (/\.(svg|psd|fig|pen)$/i.test(source.name)) throw new Error("unsupported-open-format");
  // A project from a snapshot or a .json keeps no path, so Save never writes a bare container over it.
  let keepsIdentity = !/\.json$/i.test(source.name);
  let projectBytes = source.bytes;
  let projectName = source.name;
  if (/\.zip$/i.test(source.name) || isZipBytes(source.bytes)) {
    const snapshot = readSnapshotPackage(source.bytes);
    projectBytes = snapshot.project;
    projectName = snapshot.name;
    keepsIdentity = false;
  }

  const file = parseQelFile(projectBytes);
  const rollback = await hydrateQelImages([file], assetStore);
  const fileName = `${safeNameSegment(projectName.replace(/\.(json|qel)$/i, "")) || "Untitled"}.qel`;
  const project = projectFromQelFile(file, { fileName, filePath: keepsIdentity ? source.path : null, fileHandle: keepsIdentity ? source.handle : null });
  try {
    if (!isPristine(store)) store.getState().beginDocument();
    store.getState().loadQelProject(project);
  } catch (error) {
    await rollback().catch((rollbackError) => logError("[QEL] Asset import rollback failed:", rollbackError));
    throw error;
  }
  if (keepsIdentity) rememberRecent(fileName, source.path, source.handle, projectBytes.byteLength);
  if (keepsIdentity && source.path) void coverStore.put(source.path, file.preview);
  return { success: true, fileName, filePath: project.filePath ?? null };
}

export type NewWorkspaceProject = { inWorkspace: true; fileName: string } | { inWorkspace: false; fileName: string; error: string };

/**
 * Starts a new blank project kept in the workspace, named "Design1.qel" or
 * the next free "Design<n>.qel". When the workspace cannot take it the
 * project stays in memory under that name, and the recent list shows it as a
 * draft.
 */
export async function newWorkspaceProject(store: DesignStore = designStore): Promise<NewWorkspaceProject> {
  store.getState().beginDocument();
  store.getState().newQelProject();
  const documentId = store.getState().activeDocumentId;
  const built = await buildProjectQelFile(store.getState(), { store: assetStore, readUrl: readPictureUrl, editorFor: savableEditor, idForUrl, flushEditors: false });
  const created = await createLibraryProject({ workspace: virtualWorkspace, recents: recentFiles }, encodeQelBinary(built.file));
  if (store.getState().activeDocumentId !== documentId) return created.ok ? { inWorkspace: true, fileName: created.name } : { inWorkspace: false, fileName: created.name, error: created.error };
  if (created.ok) {
    store.setState({ fileName: created.name, filePath: null, fileHandle: WorkspaceFileHandle.of(virtualWorkspace, created.file) });
    return { inWorkspace: true, fileName: created.name };
  }
  logError("[QEL] workspaceStorage.writeFileBytes failed, fallback to memory project:", created.error);
  store.setState({ fileName: created.name });
  recentFiles.addRecentFile({ name: created.name, path: null, isDraft: true });
  return { inWorkspace: false, fileName: created.name, error: created.error };
}

/**
 * The active project as a project file, from what its pages hold now (the
 * editors are not flushed) and without a cover: a draft copy's bytes.
 */
export async function draftCopyBytes(store: DesignStore = designStore): Promise<Uint8Array> {
  const built = await buildProjectQelFile(store.getState(), { store: assetStore, readUrl: readPictureUrl, editorFor: savableEditor, idForUrl, flushEditors: false });
  return encodeQelBinary(built.file);
}

/** Writes the open project as a snapshot package; the project's name, path and dirty state stay as they are. */
export async function exportSnapshotPackage(store: DesignStore = designStore): Promise<SaveResult> {
  const state = store.getState();
  if (state.activeDocumentId === null || state.nodes.length === 0) throw new Error("snapshot-needs-document");
  const built = await buildProjectQelFile(state, { store: assetStore, readUrl: readPictureUrl, editorFor: savableEditor, idForUrl, preview: await projectPreview(state) });
  if (!confirmUnreadable(built.unreadable)) return { canceled: true };
  const name = safeNameSegment(state.fileName.replace(/\.qel$/i, "")) || "Untitled";
  let preview: Uint8Array | null = null;
  try {
    preview = built.file.preview ? (decodeDataUrl(built.file.preview)?.bytes ?? null) : null;
  } catch {
    preview = null;
  }
  const bytes = writeSnapshotPackage(
    encodeQelBinary(built.file),
    { format: "qel-snapshot", version: 1, name, createdAt: new Date().toISOString(), appVersion: APP_VERSION },
    preview,
  );
  const fileName = `${name}.zip`;
  if (isDesktopHost()) {
    const filePath = await invoke<string | null>("pick_save_file", { options: { default_name: fileName } });
    if (!filePath) return { canceled: true };
    await writeFileBytes(filePath, bytes);
    return { success: true, filePath, fileName: lastPathSegment(filePath) };
  }
  download(bytes, fileName, "application/zip");
  return { success: true, filePath: null, fileName };
}
