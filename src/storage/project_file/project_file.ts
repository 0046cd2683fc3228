// Building a project file from the open project, and turning a read project
// file back into pages. Asset bytes travel as bytes: the asset store's records
// go into the container as they are, and an opened file's assets go into the
// store without ever becoming base64 text.

import { deserialiseDocument, serialiseDocument } from "../../canvas/document_io";
import { dozazeDocument, type CanvasDocument } from "../../canvas/nodes";
import { DEFAULT_CAMERA, DEFAULT_WORKSPACE_BACKGROUND, newPageId, pageRecord, type Camera, type PageRecord, type Rect } from "../../canvas/pages";
import type { LoadedProject } from "../../canvas/editor/store/project_load";
import { bytesToDataUrl, decodeDataUrl } from "../data_url";
import type { StoredAsset } from "../assets/asset_store";
import { documentAssetIds, nameTransientPictures, type DocumentKind } from "./document_assets";
import { isPlainAssetId, type AssetBytes, type QelAssetValue, type QelFileRecord } from "./qel_container";

type AnyRecord = Record<string, unknown>;

export const EDITOR_PIXEL_SAVE_FAILED = "EDITOR_PIXEL_SAVE_FAILED";

/** The part of the asset store that building and opening files use. */
export interface AssetAccess {
  getAssets(ids: readonly string[]): Promise<Map<string, StoredAsset>>;
  putImages(entries: readonly (readonly [string, Uint8Array | Blob | string])[]): Promise<true>;
  deleteImages(ids: readonly string[]): Promise<true>;
}

/** Reads the bytes behind a "blob:" or "file:" URL. */
export type PictureUrlReader = (url: string) => Promise<AssetBytes>;

export interface UnreadableAsset {
  id: string;
  error: unknown;
}

export interface CollectedAssets {
  assets: Record<string, AssetBytes>;
  /** Assets the document needs that could not be read; the caller asks before saving without them. */
  unreadable: UnreadableAsset[];
}

export interface CollectOptions {
  store: Pick<AssetAccess, "getAssets">;
  /** Pictures known only by a transient URL, by asset id. */
  pictures?: ReadonlyMap<string, string>;
  readUrl?: PictureUrlReader;
}

function isRecord(value: unknown): value is AnyRecord {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function fileAsset(value: QelAssetValue | undefined): AssetBytes | null {
  if (value === undefined) return null;
  if (value instanceof Uint8Array) return { bytes: value, mime: "application/octet-stream" };
  if (typeof value === "string") {
    try {
      return decodeDataUrl(value);
    } catch {
      return null;
    }
  }
  return value;
}

/**
 * The bytes of every asset the document needs: from the given file's maps,
 * else the asset store, else the transient URL the picture was drawn from.
 */
export async function collectDocumentAssets(doc: unknown, kind: DocumentKind = "design", file: QelFileRecord | null, options: CollectOptions): Promise<CollectedAssets> {
  const ids = documentAssetIds(doc, kind).filter(isPlainAssetId);
  const assets: Record<string, AssetBytes> = {};
  const unreadable: UnreadableAsset[] = [];
  const missing: string[] = [];
  for (const id of ids) {
    const own = fileAsset(file?.images?.[id] ?? file?.assets?.[id]);
    if (own) assets[id] = own;
    else missing.push(id);
  }
  let stored = new Map<string, StoredAsset>();
  try {
    stored = await options.store.getAssets(missing);
  } catch {
    // Every missing asset is reported below.
  }
  for (const id of missing) {
    const record = stored.get(id);
    if (record) {
      assets[id] = { bytes: record.bytes, mime: record.mime };
      continue;
    }
    const url = options.pictures?.get(id);
    try {
      if (!url || !options.readUrl) throw Object.assign(new Error(`asset-unavailable:${id}`), { code: "asset-unavailable" });
      assets[id] = await options.readUrl(url);
    } catch (error) {
      console.warn(`[QEL] Asset ${id} missing or unreadable during package:`, error);
      unreadable.push({ id, error });
    }
  }
  // Keep the order of first appearance whatever the source.
  const ordered: Record<string, AssetBytes> = {};
  for (const id of ids) if (assets[id]) ordered[id] = assets[id];
  return { assets: ordered, unreadable };
}

/** One asset as a data URL: from the file, else the store; fails with "asset-unavailable:" + id. */
export async function readRequiredAsset(id: string, file: QelFileRecord | null, store: Pick<AssetAccess, "getAssets">): Promise<string> {
  const own = fileAsset(file?.images?.[id] ?? file?.assets?.[id]);
  if (own) return bytesToDataUrl(own.bytes, own.mime);
  let record: StoredAsset | undefined;
  try {
    record = (await store.getAssets([id])).get(id);
  } catch {
    record = undefined;
  }
  if (!record) throw Object.assign(new Error(`asset-unavailable:${id}`), { code: "asset-unavailable" });
  return bytesToDataUrl(record.bytes, record.mime);
}

export interface BuildQelFileOptions extends CollectOptions {
  kind?: DocumentKind | null;
  version?: 1 | 2 | null;
  preview?: string | null;
}

/** A project file record with every asset the document needs (version 2 unless asked otherwise). */
export async function buildQelFile(document: AnyRecord, options: BuildQelFileOptions): Promise<{ file: QelFileRecord; unreadable: UnreadableAsset[] }> {
  const legacy = !options.kind && !options.version && document.kind === undefined;
  const kind = options.kind ?? "design";
  const { assets, unreadable } = await collectDocumentAssets(document, legacy ? "design" : kind, null, options);
  const preview = options.preview ? { preview: options.preview } : {};
  const file: QelFileRecord = legacy
    ? { format: "qel-editor", version: 1, document, images: assets, assets, ...preview }
    : { format: "qel-editor", version: 2, kind, document, assets, images: assets, ...preview };
  return { file, unreadable };
}

/** What an editor offers to saving: flushing its pending work and its live page. */
export interface SavableEditor {
  getDocument(): CanvasDocument;
  flushPendingToolCommit?(): boolean;
  /** Flushes pixels held outside the document (paint layers, masks). */
  flushPendingWrites?(): Promise<void> | void;
  hasUncommittedPixels?(): boolean;
}

/**
 * Commits an editor's pending change and flushes its pending pixel work;
 * fails with "EDITOR_PIXEL_SAVE_FAILED" when pixels remain unpersisted.
 */
export async function flushEditorPendingWrites(editor: SavableEditor): Promise<void> {
  editor.flushPendingToolCommit?.();
  try {
    await editor.flushPendingWrites?.();
  } catch (error) {
    throw Object.assign(new Error(EDITOR_PIXEL_SAVE_FAILED), { cause: error });
  }
  if (editor.hasUncommittedPixels?.()) throw new Error(EDITOR_PIXEL_SAVE_FAILED);
}

/** The parts of the design store that a saved project is made from. */
export interface ProjectSnapshot {
  nodes: readonly PageRecord[];
  editingNodeId: string;
  editorArtboardLayouts: Readonly<Record<string, Rect>>;
  editorCamera: Camera;
  canvasBackgroundColor: string;
}

export interface BuildProjectOptions extends Omit<CollectOptions, "pictures"> {
  editorFor: (pageId: string) => SavableEditor | null;
  /** Names a picture drawn from a transient URL; the same URL gets the same id. */
  idForUrl: (url: string) => string;
  preview?: string | null;
  /** Flush editors first (saving does; draft copies take what the pages hold now). */
  flushEditors?: boolean;
}

export interface BuiltProject {
  file: QelFileRecord;
  composite: AnyRecord;
  primaryPageId: string | null;
  unreadable: UnreadableAsset[];
}

const EMPTY_PRIMARY = { version: 1, width: 1200, height: 800, nodes: [] };

/** The project file of the open project: every page, its layout and camera, and all assets. */
export async function buildProjectQelFile(project: ProjectSnapshot, options: BuildProjectOptions): Promise<BuiltProject> {
  const pictures = new Map<string, string>();
  const entries: AnyRecord[] = [];
  for (const page of project.nodes) {
    const editor = options.editorFor(page.id);
    if (editor && options.flushEditors !== false) await flushEditorPendingWrites(editor);
    const live = editor?.getDocument() ?? page.data.editorDoc;
    const named = nameTransientPictures(live, options.idForUrl);
    for (const picture of named.pictures) pictures.set(picture.id, picture.url);
    entries.push({
      id: page.id,
      label: page.data.label || "Page",
      canvasType: page.data.canvasType || "design",
      sceneDoc: serialiseDocument(named.doc),
      layout: project.editorArtboardLayouts[page.id] ?? null,
    });
  }
  const primaryIndex = Math.max(0, entries.findIndex((entry) => entry.id === project.editingNodeId));
  const primary = entries[primaryIndex];
  const composite: AnyRecord = {
    ...((primary?.sceneDoc as AnyRecord | undefined) ?? EMPTY_PRIMARY),
    pages: entries,
    canvasBackgroundColor: project.canvasBackgroundColor,
    editorArtboardLayouts: { ...project.editorArtboardLayouts },
    editorCamera: { ...project.editorCamera },
    editingNodeId: (primary?.id as string | undefined) ?? "",
  };
  const { file, unreadable } = await buildQelFile(composite, { ...options, kind: "design", version: 2, pictures, preview: options.preview ?? null });
  return { file, composite, primaryPageId: (primary?.id as string | undefined) ?? null, unreadable };
}

/**
 * Puts a file's assets into the asset store in one transaction and answers
 * the operation that undoes it (new ids deleted, replaced ones restored).
 */
export async function hydrateQelImages(files: readonly QelFileRecord[], store: AssetAccess): Promise<() => Promise<void>> {
  const merged = new Map<string, AssetBytes>();
  for (const file of files) {
    for (const id of documentAssetIds(file.document, (file.kind as DocumentKind | undefined) ?? "design")) {
      if (file.images?.[id] === undefined && file.assets?.[id] === undefined) console.warn(`[QEL] Warning: asset ${id} not found in .qel package`);
    }
    for (const map of [file.images, file.assets]) {
      for (const [id, value] of Object.entries(map ?? {})) {
        if (merged.has(id) || !isPlainAssetId(id)) continue;
        const asset = fileAsset(value);
        if (asset) merged.set(id, asset);
      }
    }
  }
  const ids = [...merged.keys()];
  const before = await store.getAssets(ids);
  await store.putImages([...merged].map(([id, asset]) => [id, new Blob([asset.bytes as BlobPart], { type: asset.mime })] as const));
  return async () => {
    const added = ids.filter((id) => !before.has(id));
    const errors: unknown[] = [];
    try {
      await store.deleteImages(added);
      if (before.size > 0) await store.putImages([...before].map(([id, record]) => [id, new Blob([record.bytes as BlobPart], { type: record.mime })] as const));
    } catch (error) {
      errors.push(error);
    }
    if (errors.length > 0) throw new AggregateError(errors, "asset-import-rollback-failed");
  };
}

function isRect(value: unknown): value is Rect {
  return isRecord(value) && [value.x, value.y, value.width, value.height].every((n) => typeof n === "number" && Number.isFinite(n));
}

/** The pages of a read project file, ready for the design store. */
export function projectFromQelFile(file: QelFileRecord, identity: { fileName?: string; filePath?: string | null; fileHandle?: unknown } = {}): LoadedProject {
  const composite = file.document;
  const rawPages = Array.isArray(composite.pages) ? composite.pages.filter(isRecord) : [];
  const sources = rawPages.length > 0 ? rawPages : [{ id: "page-1", label: "Page", sceneDoc: composite }];
  const layouts: Record<string, Rect> = {};
  const storedLayouts = isRecord(composite.editorArtboardLayouts) ? composite.editorArtboardLayouts : {};
  const ids = new Set<string>();
  const idMap = new Map<string, string>();
  const nodes: PageRecord[] = sources.map((entry) => {
    const stored = isRecord(entry.sceneDoc) ? entry.sceneDoc : isRecord(entry.document) ? entry.document : entry;
    const doc = deserialiseDocument(stored) ?? dozazeDocument(1200, 800);
    // A missing or repeated page id gets a fresh one, so every page stays reachable.
    const given = typeof entry.id === "string" && entry.id !== "" && !ids.has(entry.id) && isPlainAssetId(entry.id) ? entry.id : newPageId();
    ids.add(given);
    if (typeof entry.id === "string" && !idMap.has(entry.id)) idMap.set(entry.id, given);
    const layout = Object.hasOwn(storedLayouts, String(entry.id)) ? storedLayouts[String(entry.id)] : entry.layout;
    if (isRect(layout)) layouts[given] = { x: layout.x, y: layout.y, width: layout.width, height: layout.height };
    const label = typeof entry.label === "string" && entry.label !== "" ? entry.label : "Page";
    return pageRecord(given, label, doc);
  });
  const camera = isRecord(composite.editorCamera) ? composite.editorCamera : null;
  const editing = typeof composite.editingNodeId === "string" ? idMap.get(composite.editingNodeId) : undefined;
  return {
    nodes,
    editorArtboardLayouts: layouts,
    editorCamera: camera && [camera.panX, camera.panY, camera.zoom].every((n) => typeof n === "number" && Number.isFinite(n)) ? (camera as unknown as Camera) : { ...DEFAULT_CAMERA },
    canvasBackgroundColor: typeof composite.canvasBackgroundColor === "string" ? composite.canvasBackgroundColor : DEFAULT_WORKSPACE_BACKGROUND,
    ...(editing ? { editingNodeId: editing } : {}),
    fileName: identity.fileName ?? "Untitled.qel",
    filePath: identity.filePath ?? null,
    fileHandle: identity.fileHandle ?? null,
  };
}
