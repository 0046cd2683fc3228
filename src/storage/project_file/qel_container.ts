// The project file on disk: the eight-byte signature "QELBIN01", a 32-bit
// little-endian header length N, N bytes of JSON header (the project record
// without its assets and preview, plus `assetIndex`), then the raw bytes of
// every asset one after another. Files are untrusted input: every length,
// offset, id and MIME type is checked before it is used.

import { bytesToDataUrl, decodeDataUrl, isBase64DataUrl, normalizeMime, sniffImageMime, splitDataUrl } from "../data_url";

export const QEL_BINARY_MAGIC = "QELBIN01";
export const PREVIEW_ASSET_ID = "__preview";
const MAGIC_BYTES = new TextEncoder().encode(QEL_BINARY_MAGIC);
const PREFIX = 12;

export const MAGIC_MISSING = "qel-binary-magic-missing";
export const HEADER_INVALID = "qel-binary-header-invalid";

/** Raw asset bytes with their MIME type, as the container holds them. */
export interface AssetBytes {
  bytes: Uint8Array;
  mime: string;
}

/** An asset value in a project record: a base64 data URL, or raw bytes (whose type is sniffed). */
export type QelAssetValue = string | Uint8Array | AssetBytes;

export type QelAssetMap = Record<string, QelAssetValue>;

/** A project file record; `assets` (version 2) or `images` (version 1) map ids to data URLs. */
export interface QelFileRecord {
  format: string;
  version: number;
  kind?: string;
  document: Record<string, unknown>;
  assets?: QelAssetMap;
  images?: QelAssetMap;
  preview?: string;
  [key: string]: unknown;
}

/** Ids are plain keys: never a key that reaches an object's prototype. */
const FORBIDDEN_IDS = new Set(["__proto__", "constructor", "prototype"]);

export function isPlainAssetId(id: string): boolean {
  return id.length > 0 && !FORBIDDEN_IDS.has(id);
}

export function isQelBinary(bytes: Uint8Array): boolean {
  if (!(bytes instanceof Uint8Array) || bytes.length < PREFIX) return false;
  for (let i = 0; i < MAGIC_BYTES.length; i += 1) if (bytes[i] !== MAGIC_BYTES[i]) return false;
  return true;
}

function isAssetBytes(value: unknown): value is AssetBytes {
  return value !== null && typeof value === "object" && (value as AssetBytes).bytes instanceof Uint8Array && typeof (value as AssetBytes).mime === "string";
}

function assetPayload(id: string, value: unknown): AssetBytes {
  if (value instanceof Uint8Array) return { bytes: value, mime: sniffImageMime(value) };
  if (isAssetBytes(value)) return { bytes: value.bytes, mime: normalizeMime(value.mime) };
  if (typeof value === "string") {
    if (!isBase64DataUrl(value)) throw new Error(`qel-asset-not-base64-data-url:${id}`);
    return decodeDataUrl(value)!;
  }
  throw new Error(`qel-asset-unsupported:${id}`);
}

/** The container bytes of a project record (the record itself is not changed). */
export function encodeQelBinary(record: QelFileRecord): Uint8Array {
  const header: Record<string, unknown> = { ...record };
  delete header.assets;
  delete header.images;
  delete header.preview;
  const map = (record.version === 1 ? record.images : record.assets) ?? {};
  const entries: [string, unknown][] = Object.entries(map);
  if (record.preview !== undefined && record.preview !== null) entries.push([PREVIEW_ASSET_ID, record.preview]);
  const index: Record<string, { offset: number; length: number; mime: string }> = {};
  const payloads: Uint8Array[] = [];
  let offset = 0;
  for (const [id, value] of entries) {
    if (!isPlainAssetId(id)) throw new Error(`qel-asset-unsupported:${id}`);
    const { bytes, mime } = assetPayload(id, value);
    index[id] = { offset, length: bytes.length, mime };
    payloads.push(bytes);
    offset += bytes.length;
  }
  header.assetIndex = index;
  const json = new TextEncoder().encode(JSON.stringify(header));
  const out = new Uint8Array(PREFIX + json.length + offset);
  out.set(MAGIC_BYTES, 0);
  new DataView(out.buffer).setUint32(8, json.length, true);
  out.set(json, PREFIX);
  let at = PREFIX + json.length;
  for (const bytes of payloads) {
    out.set(bytes, at);
    at += bytes.length;
  }
  return out;
}

/** What a container holds, with asset bytes left as bytes (no base64). */
export interface QelContainer {
  /** The header record without `assetIndex`. */
  header: Record<string, unknown>;
  /** Assets in index order, without the preview. */
  assets: Map<string, AssetBytes>;
  preview: AssetBytes | null;
}

function isIndexNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isSafeInteger(value) && value >= 0;
}

/** Reads a container; fails with a named error for anything that is not a sound one. */
export function readQelContainer(bytes: Uint8Array): QelContainer {
  if (!isQelBinary(bytes)) throw new Error(MAGIC_MISSING);
  const length = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getUint32(8, true);
  if (length > bytes.length - PREFIX) throw new Error(HEADER_INVALID);
  let parsed: unknown;
  try {
    parsed = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes.subarray(PREFIX, PREFIX + length)));
  } catch {
    throw new Error(HEADER_INVALID);
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) throw new Error(HEADER_INVALID);
  const header = parsed as Record<string, unknown>;
  const rawIndex = header.assetIndex ?? {};
  delete header.assetIndex;
  if (rawIndex === null || typeof rawIndex !== "object" || Array.isArray(rawIndex)) throw new Error(HEADER_INVALID);
  const base = PREFIX + length;
  const body = bytes.length - base;
  const spans: { id: string; offset: number; length: number; mime: string }[] = [];
  for (const id of Object.keys(rawIndex)) {
    if (!isPlainAssetId(id)) throw new Error(HEADER_INVALID);
    const entry = (rawIndex as Record<string, unknown>)[id];
    if (entry === null || typeof entry !== "object") throw new Error(HEADER_INVALID);
    const { offset, length: size, mime } = entry as Record<string, unknown>;
    if (!isIndexNumber(offset) || !isIndexNumber(size)) throw new Error(HEADER_INVALID);
    if (offset + size > body) throw new Error(`qel-asset-out-of-range:${id}`);
    spans.push({ id, offset, length: size, mime: normalizeMime(mime) });
  }
  const byOffset = [...spans].sort((a, b) => a.offset - b.offset || a.length - b.length);
  for (let i = 1; i < byOffset.length; i += 1) {
    const previous = byOffset[i - 1]!;
    const current = byOffset[i]!;
    if (current.length > 0 && previous.length > 0 && current.offset < previous.offset + previous.length) throw new Error(HEADER_INVALID);
  }
  const assets = new Map<string, AssetBytes>();
  let preview: AssetBytes | null = null;
  for (const span of spans) {
    const value = { bytes: bytes.subarray(base + span.offset, base + span.offset + span.length), mime: span.mime };
    if (span.id === PREVIEW_ASSET_ID) preview = value;
    else assets.set(span.id, value);
  }
  return { header, assets, preview };
}

/** The project record of a container, its assets as data URLs (under `images` for version 1). */
export function decodeQelBinary(bytes: Uint8Array): QelFileRecord {
  const { header, assets, preview } = readQelContainer(bytes);
  const map: Record<string, string> = {};
  for (const [id, asset] of assets) map[id] = bytesToDataUrl(asset.bytes, asset.mime);
  const record = { ...header } as QelFileRecord;
  if (record.version === 1) record.images = map;
  else record.assets = map;
  if (preview) record.preview = bytesToDataUrl(preview.bytes, preview.mime);
  return record;
}

function isDataUrlMap(value: unknown): boolean {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return false;
  return Object.entries(value).every(([id, v]) => isPlainAssetId(id) && (isAssetBytes(v) || (typeof v === "string" && splitDataUrl(v) !== null)));
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

/**
 * The project record with its legacy format name read as "qel-editor", or
 * null when the record is not a valid project file.
 */
export function validateQelFile(input: unknown): QelFileRecord | null {
  if (!isRecord(input)) return null;
  const record = { ...input, format: input.format === "qel" ? "qel-editor" : input.format } as QelFileRecord;
  if (record.format !== "qel-editor" || (record.version !== 1 && record.version !== 2) || !isRecord(record.document)) return null;
  if (record.version === 1 && !isDataUrlMap(record.images)) return null;
  if (record.version === 2) {
    if (record.kind !== "design" && record.kind !== "clip" && record.kind !== "model3d") return null;
    if (!isDataUrlMap(record.assets ?? record.images)) return null;
  }
  if (record.assets !== undefined && !isDataUrlMap(record.assets)) return null;
  if (record.images !== undefined && !isDataUrlMap(record.images)) return null;
  if (record.preview !== undefined && !(typeof record.preview === "string" && record.preview.startsWith("data:"))) return null;
  return record;
}

/** Decodes a project file given as a container or as JSON text, then validates it. */
export function parseQelFile(bytes: Uint8Array): QelFileRecord {
  let parsed: unknown;
  if (isQelBinary(bytes)) {
    const { header, assets, preview } = readQelContainer(bytes);
    const map: Record<string, AssetBytes> = Object.fromEntries(assets);
    parsed = { ...header, ...(header.version === 1 ? { images: map } : { assets: map }), ...(preview ? { preview: bytesToDataUrl(preview.bytes, preview.mime) } : {}) };
  } else {
    try {
      parsed = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
    } catch {
      throw new Error("Invalid .qel file format");
    }
  }
  const record = validateQelFile(parsed);
  if (!record) throw new Error("Invalid .qel file format");
  return record;
}
