// The bytes of bitmaps, masks, video and 3D model files under their asset ids,
// plus stored page documents, in the browser database "qel_design_db". When
// the database cannot be opened the store keeps everything in memory for the
// run, so the editor never stops working because storage is unavailable.
//
// Records hold the raw bytes and their MIME type (never base64 text): a data
// URL is made only where a caller asks for one.

import { logWarning } from "../../base/log/sanitize";
import { openDatabase, runTransaction } from "../indexed_db";
import { bytesToDataUrl, decodeBase64, normalizeMime, sniffImageMime, splitDataUrl } from "../data_url";

export const ASSET_DATABASE_NAME = "qel_design_db";
export const ASSET_DATABASE_VERSION = 1;
export const ASSET_OBJECT_STORE = "assets";
export const DOCUMENT_OBJECT_STORE = "documents";
export const DEFAULT_STORED_DOCUMENT_ID = "default";

export interface StoredAsset {
  id: string;
  bytes: Uint8Array;
  mime: string;
  updatedAt: number;
}

/** What can be put under an asset id. */
export type AssetValue = Blob | Uint8Array | string;

interface StoredDocumentRecord {
  id: string;
  doc: unknown;
  updatedAt: number;
}

interface AssetBackend {
  putAssets(records: readonly StoredAsset[]): Promise<void>;
  getAssets(ids: readonly string[]): Promise<Map<string, StoredAsset>>;
  deleteAssets(ids: readonly string[]): Promise<void>;
  putDocument(record: StoredDocumentRecord): Promise<void>;
  getDocument(id: string): Promise<StoredDocumentRecord | null>;
}

/** Asset ids are plain keys chosen by the application; anything else is refused before it is stored. */
export function isAssetId(id: unknown): id is string {
  return typeof id === "string" && id.length > 0 && id.length <= 200 && id !== "__proto__" && id !== "constructor" && id !== "prototype";
}

/** A fresh bitmap asset id: "img-" + a random UUID. */
export function newImageId(): string {
  return `img-${globalThis.crypto.randomUUID()}`;
}

/**
 * A blob of a data URL: the MIME type between "data:" and the first ";"
 * (default "image/png"); base64 content decoded, other content
 * percent-decoded; content that fails to decode is kept as its raw text.
 * Text without a comma becomes a plain-text blob of the whole text.
 */
export function dataUrlToBlob(text: string): Blob {
  const comma = text.indexOf(",");
  if (comma < 0) return new Blob([text], { type: "text/plain" });
  const parts = splitDataUrl(text);
  const header = text.slice(5, comma).split(";")[0]!.trim();
  const mime = header === "" ? "image/png" : normalizeMime(header);
  const payload = text.slice(comma + 1);
  if (parts?.base64) {
    try {
      return new Blob([decodeBase64(payload) as BlobPart], { type: mime });
    } catch {
      return new Blob([payload], { type: mime });
    }
  }
  try {
    return new Blob([decodeURIComponent(payload)], { type: mime });
  } catch {
    return new Blob([payload], { type: mime });
  }
}

async function assetRecord(id: string, value: AssetValue, now: number): Promise<StoredAsset> {
  if (value instanceof Uint8Array) return { id, bytes: value.slice(), mime: sniffImageMime(value), updatedAt: now };
  const blob = typeof value === "string" ? dataUrlToBlob(value) : value;
  if (!(blob instanceof Blob)) throw new Error(`asset-unsupported:${id}`);
  const bytes = new Uint8Array(await blob.arrayBuffer());
  const mime = blob.type === "" ? sniffImageMime(bytes) : normalizeMime(blob.type);
  return { id, bytes, mime, updatedAt: now };
}

function fromStored(raw: unknown): StoredAsset | null {
  if (raw === null || typeof raw !== "object") return null;
  const record = raw as Record<string, unknown>;
  if (typeof record.id !== "string") return null;
  const bytes = record.bytes instanceof Uint8Array ? record.bytes : record.bytes instanceof ArrayBuffer ? new Uint8Array(record.bytes) : null;
  if (!bytes) return null;
  return { id: record.id, bytes, mime: normalizeMime(record.mime), updatedAt: typeof record.updatedAt === "number" ? record.updatedAt : 0 };
}

class DatabaseBackend implements AssetBackend {
  constructor(private readonly database: IDBDatabase) {}

  async putAssets(records: readonly StoredAsset[]): Promise<void> {
    await runTransaction(this.database, ASSET_OBJECT_STORE, "readwrite", (transaction) => {
      const store = transaction.objectStore(ASSET_OBJECT_STORE);
      for (const record of records) store.put(record);
    });
  }

  async getAssets(ids: readonly string[]): Promise<Map<string, StoredAsset>> {
    const found = new Map<string, StoredAsset>();
    if (ids.length === 0) return found;
    await runTransaction(this.database, ASSET_OBJECT_STORE, "readonly", (transaction) => {
      const store = transaction.objectStore(ASSET_OBJECT_STORE);
      for (const id of ids) {
        const request = store.get(id);
        request.onsuccess = () => {
          const record = fromStored(request.result);
          if (record) found.set(id, record);
        };
      }
    });
    return found;
  }

  async deleteAssets(ids: readonly string[]): Promise<void> {
    if (ids.length === 0) return;
    await runTransaction(this.database, ASSET_OBJECT_STORE, "readwrite", (transaction) => {
      const store = transaction.objectStore(ASSET_OBJECT_STORE);
      for (const id of ids) store.delete(id);
    });
  }

  async putDocument(record: StoredDocumentRecord): Promise<void> {
    await runTransaction(this.database, DOCUMENT_OBJECT_STORE, "readwrite", (transaction) => {
      transaction.objectStore(DOCUMENT_OBJECT_STORE).put(record);
    });
  }

  async getDocument(id: string): Promise<StoredDocumentRecord | null> {
    const record = await runTransaction(this.database, DOCUMENT_OBJECT_STORE, "readonly", (transaction) =>
      transaction.objectStore(DOCUMENT_OBJECT_STORE).get(id),
    );
    return (record as StoredDocumentRecord | undefined) ?? null;
  }
}

/** Keys "asset:" + id and "doc:" + id; records are copied in and out, as the database would. */
class MemoryBackend implements AssetBackend {
  private readonly entries = new Map<string, StoredAsset | StoredDocumentRecord>();

  async putAssets(records: readonly StoredAsset[]): Promise<void> {
    for (const record of records) this.entries.set(`asset:${record.id}`, { ...record, bytes: record.bytes.slice() });
  }

  async getAssets(ids: readonly string[]): Promise<Map<string, StoredAsset>> {
    const found = new Map<string, StoredAsset>();
    for (const id of ids) {
      const record = this.entries.get(`asset:${id}`) as StoredAsset | undefined;
      if (record) found.set(id, { ...record, bytes: record.bytes.slice() });
    }
    return found;
  }

  async deleteAssets(ids: readonly string[]): Promise<void> {
    for (const id of ids) this.entries.delete(`asset:${id}`);
  }

  async putDocument(record: StoredDocumentRecord): Promise<void> {
    this.entries.set(`doc:${record.id}`, structuredClone(record));
  }

  async getDocument(id: string): Promise<StoredDocumentRecord | null> {
    const record = this.entries.get(`doc:${id}`) as StoredDocumentRecord | undefined;
    return record ? structuredClone(record) : null;
  }
}

export interface AssetStoreOptions {
  /** The database factory; null means the store lives in memory. */
  indexedDB?: IDBFactory | null;
  now?: () => number;
}

export class AssetStore {
  private readonly factory: () => IDBFactory | null;
  private readonly now: () => number;
  private backend: Promise<AssetBackend> | null = null;

  constructor(options: AssetStoreOptions = {}) {
    const given = options.indexedDB;
    this.factory = given === undefined ? () => (typeof globalThis.indexedDB === "undefined" ? null : globalThis.indexedDB) : () => given;
    this.now = options.now ?? Date.now;
  }

  private open(): Promise<AssetBackend> {
    this.backend ??= (async () => {
      try {
        const factory = this.factory();
        if (!factory) throw new Error("IndexedDB is not available");
        const database = await openDatabase(factory, {
          name: ASSET_DATABASE_NAME,
          version: ASSET_DATABASE_VERSION,
          upgrade: (db) => {
            if (!db.objectStoreNames.contains(ASSET_OBJECT_STORE)) db.createObjectStore(ASSET_OBJECT_STORE, { keyPath: "id" });
            if (!db.objectStoreNames.contains(DOCUMENT_OBJECT_STORE)) db.createObjectStore(DOCUMENT_OBJECT_STORE, { keyPath: "id" });
          },
          // Another tab upgraded the database: reopen on next use.
          onClosedForUpgrade: () => (this.backend = null),
        });
        return new DatabaseBackend(database);
      } catch (error) {
        logWarning("Failed to open IndexedDB, falling back to in-memory store:", error);
        return new MemoryBackend();
      }
    })();
    return this.backend;
  }

  /** Stores one asset; a data URL is decoded to its bytes first. Rejects with the database's error. */
  async putImage(id: string, value: AssetValue): Promise<true> {
    return this.putImages([[id, value]]);
  }

  /** Stores several assets in one transaction: all of them or none. */
  async putImages(entries: readonly (readonly [string, AssetValue])[]): Promise<true> {
    const now = this.now();
    const records: StoredAsset[] = [];
    for (const [id, value] of entries) {
      if (!isAssetId(id)) throw new Error(`asset-id-invalid:${String(id)}`);
      records.push(await assetRecord(id, value, now));
    }
    await (await this.open()).putAssets(records);
    return true;
  }

  /** The stored bytes and MIME types of the ids that exist; read errors answer an empty map. */
  async getAssets(ids: readonly string[]): Promise<Map<string, StoredAsset>> {
    try {
      return await (await this.open()).getAssets(ids.filter(isAssetId));
    } catch {
      return new Map();
    }
  }

  async getImageBlob(id: string): Promise<Blob | null> {
    return (await this.getImageBlobMap([id])).get(id) ?? null;
  }

  async getImageBlobMap(ids: readonly string[]): Promise<Map<string, Blob>> {
    const found = await this.getAssets(ids);
    return new Map([...found].map(([id, record]) => [id, new Blob([record.bytes as BlobPart], { type: record.mime })]));
  }

  async getImageDataUrl(id: string): Promise<string | null> {
    return (await this.getImageDataUrls([id])).get(id) ?? null;
  }

  async getImageDataUrls(ids: readonly string[]): Promise<Map<string, string>> {
    const found = await this.getAssets(ids);
    return new Map([...found].map(([id, record]) => [id, bytesToDataUrl(record.bytes, record.mime)]));
  }

  async deleteImage(id: string): Promise<boolean> {
    try {
      await (await this.open()).deleteAssets([id]);
      return true;
    } catch {
      return false;
    }
  }

  async deleteImages(ids: readonly string[]): Promise<true> {
    await (await this.open()).deleteAssets(ids);
    return true;
  }

  /** Stores a page document under its `id` (default "default"). */
  async saveDocument(doc: { id?: unknown }): Promise<void> {
    const id = typeof doc.id === "string" && doc.id !== "" ? doc.id : DEFAULT_STORED_DOCUMENT_ID;
    await (await this.open()).putDocument({ id, doc, updatedAt: this.now() });
  }

  async loadDocument(id = DEFAULT_STORED_DOCUMENT_ID): Promise<unknown> {
    try {
      return (await (await this.open()).getDocument(id))?.doc ?? null;
    } catch {
      return null;
    }
  }
}

/** The application's asset store. */
export const assetStore = new AssetStore();

export const putImage = (id: string, value: AssetValue) => assetStore.putImage(id, value);
export const putImages = (entries: readonly (readonly [string, AssetValue])[]) => assetStore.putImages(entries);
export const getImageBlob = (id: string) => assetStore.getImageBlob(id);
export const getImageBlobMap = (ids: readonly string[]) => assetStore.getImageBlobMap(ids);
export const getImageDataUrl = (id: string) => assetStore.getImageDataUrl(id);
export const getImageDataUrls = (ids: readonly string[]) => assetStore.getImageDataUrls(ids);
export const deleteImage = (id: string) => assetStore.deleteImage(id);
export const deleteImages = (ids: readonly string[]) => assetStore.deleteImages(ids);
