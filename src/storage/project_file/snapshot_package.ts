// The snapshot package: a ZIP archive holding the project file
// ("document.qel"), a manifest and the preview picture. Archives are read by
// this module's own central-directory walk: every count, offset and size is
// bounded before use, entries inflate in slices with the output counted as it
// grows (declared sizes are not trusted), each CRC-32 is checked, and
// encryption, multi-disk and ZIP64 archives are refused. Any breakage is the
// one error "Invalid snapshot package".

import { Inflate, zipSync } from "fflate";

export const INVALID_SNAPSHOT = "Invalid snapshot package";
export const MAX_SNAPSHOT_ENTRIES = 1000;
/** Inflated bytes one package may yield in all. */
export const MAX_SNAPSHOT_INFLATED = 1024 * 1024 * 1024;
const MAX_MANIFEST_BYTES = 1024 * 1024;
const INFLATE_SLICE = 16 * 1024;

export interface SnapshotManifest {
  format: "qel-snapshot";
  version: 1;
  name: string;
  createdAt: string;
  appVersion?: string;
}

export interface SnapshotContents {
  /** The project's file name: the manifest's name + ".qel", else the project entry's last segment. */
  name: string;
  project: Uint8Array;
  manifest: Record<string, unknown> | null;
  preview: Uint8Array | null;
}

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

export function crc32(bytes: Uint8Array): number {
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; i += 1) crc = CRC_TABLE[(crc ^ bytes[i]!) & 0xff]! ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

function fail(): never {
  throw new Error(INVALID_SNAPSHOT);
}

interface CentralEntry {
  name: string;
  method: number;
  crc: number;
  compressedSize: number;
  size: number;
  localOffset: number;
}

export function isZipBytes(bytes: Uint8Array): boolean {
  return bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 0x03 && bytes[3] === 0x04;
}

function centralDirectory(bytes: Uint8Array): CentralEntry[] {
  if (bytes.length < 22 || !isZipBytes(bytes)) fail();
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let end = -1;
  for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 22 - 0xffff); at -= 1) {
    if (view.getUint32(at, true) === 0x06054b50) {
      end = at;
      break;
    }
  }
  if (end < 0) fail();
  const disk = view.getUint16(end + 4, true);
  const cdDisk = view.getUint16(end + 6, true);
  const onDisk = view.getUint16(end + 8, true);
  const count = view.getUint16(end + 10, true);
  const cdSize = view.getUint32(end + 12, true);
  const cdOffset = view.getUint32(end + 16, true);
  if (disk !== 0 || cdDisk !== 0 || onDisk !== count) fail();
  if (count > MAX_SNAPSHOT_ENTRIES || cdOffset + cdSize > end) fail();
  const entries: CentralEntry[] = [];
  let at = cdOffset;
  const decoder = new TextDecoder("utf-8", { fatal: false });
  for (let i = 0; i < count; i += 1) {
    if (at + 46 > end || view.getUint32(at, true) !== 0x02014b50) fail();
    const flags = view.getUint16(at + 8, true);
    const method = view.getUint16(at + 10, true);
    const crc = view.getUint32(at + 16, true);
    const compressedSize = view.getUint32(at + 20, true);
    const size = view.getUint32(at + 24, true);
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const entryDisk = view.getUint16(at + 34, true);
    const localOffset = view.getUint32(at + 42, true);
    // Encrypted entries (flag bit 0, or strong encryption bit 6), other disks and ZIP64 sizes are refused.
    if (flags & 0x41 || entryDisk !== 0 || compressedSize === 0xffffffff || size === 0xffffffff || localOffset === 0xffffffff) fail();
    if (method !== 0 && method !== 8) fail();
    const next = at + 46 + nameLength + extraLength + commentLength;
    if (next > end) fail();
    entries.push({ name: decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength)), method, crc, compressedSize, size, localOffset });
    at = next;
  }
  return entries;
}

/**
 * The entry's bytes, inflated in slices with the output bounded by `budget`
 * and by the size the entry declares (more output than declared fails anyway,
 * so a bomb that understates its size stops at once); the CRC-32 must match.
 */
function entryBytes(bytes: Uint8Array, entry: CentralEntry, budget: number): Uint8Array {
  if (entry.size > budget) fail();
  const limit = Math.min(budget, entry.size);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const at = entry.localOffset;
  if (at + 30 > bytes.length || view.getUint32(at, true) !== 0x04034b50) fail();
  if (view.getUint16(at + 6, true) & 0x41) fail();
  const start = at + 30 + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
  const stop = start + entry.compressedSize;
  if (stop > bytes.length) fail();
  const data = bytes.subarray(start, stop);
  let out: Uint8Array;
  if (entry.method === 0) {
    if (data.length > budget) fail();
    out = data;
  } else {
    const chunks: Uint8Array[] = [];
    let total = 0;
    let ended = false;
    const inflater = new Inflate((chunk, final) => {
      total += chunk.length;
      if (total > limit) fail();
      chunks.push(chunk);
      if (final) ended = true;
    });
    try {
      for (let from = 0; from < data.length; from += INFLATE_SLICE) inflater.push(data.subarray(from, from + INFLATE_SLICE), from + INFLATE_SLICE >= data.length);
      if (data.length === 0) inflater.push(new Uint8Array(0), true);
    } catch {
      fail();
    }
    if (!ended) fail();
    out = new Uint8Array(total);
    let o = 0;
    for (const chunk of chunks) {
      out.set(chunk, o);
      o += chunk.length;
    }
  }
  if (out.length !== entry.size || crc32(out) !== entry.crc) fail();
  return out;
}

/** One safe file-name segment: no separators, control characters, ".." or leading dot. */
function nameSegment(name: string): string {
  // eslint-disable-next-line no-control-regex
  let out = name.replace(/[\u0000-\u001f\u007f/\\]/g, "").replace(/\.\.+/g, ".").trim();
  while (out.startsWith(".")) out = out.slice(1);
  return out.slice(0, 200);
}

/** Reads a snapshot package; fails with "Invalid snapshot package" for anything that is not a sound one. */
export function readSnapshotPackage(bytes: Uint8Array, { maxInflated = MAX_SNAPSHOT_INFLATED }: { maxInflated?: number } = {}): SnapshotContents {
  const entries = centralDirectory(bytes);
  const files = entries.filter((e) => !e.name.endsWith("/"));
  const project = files.find((e) => e.name === "document.qel") ?? files.find((e) => e.name.toLowerCase().endsWith(".qel"));
  if (!project) fail();
  let budget = maxInflated;
  const projectBytes = entryBytes(bytes, project, budget);
  budget -= projectBytes.length;
  let manifest: Record<string, unknown> | null = null;
  const manifestEntry = files.find((e) => e.name === "manifest.json");
  if (manifestEntry) {
    try {
      const parsed = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(entryBytes(bytes, manifestEntry, Math.min(budget, MAX_MANIFEST_BYTES))));
      if (parsed !== null && typeof parsed === "object" && !Array.isArray(parsed)) manifest = parsed as Record<string, unknown>;
    } catch {
      // A broken manifest counts as absent.
      manifest = null;
    }
  }
  const previewEntry = files.find((e) => e.name === "preview.png");
  let preview: Uint8Array | null = null;
  if (previewEntry) {
    try {
      preview = entryBytes(bytes, previewEntry, budget);
    } catch {
      preview = null;
    }
  }
  const manifestName = typeof manifest?.name === "string" ? nameSegment(manifest.name.trim()) : "";
  const name = manifestName !== "" ? `${manifestName}.qel` : nameSegment(project.name.split("/").pop() ?? "") || "Untitled.qel";
  return { name, project: projectBytes, manifest, preview };
}

/** The package's bytes: the project file stored, the manifest deflated, the preview stored when there is one. */
export function writeSnapshotPackage(project: Uint8Array, manifest: SnapshotManifest, preview: Uint8Array | null): Uint8Array {
  const entries: Record<string, [Uint8Array, { level: 0 | 6 }]> = {
    "document.qel": [project, { level: 0 }],
    "manifest.json": [new TextEncoder().encode(`${JSON.stringify(manifest, null, 2)}\n`), { level: 6 }],
  };
  if (preview) entries["preview.png"] = [preview, { level: 0 }];
  return zipSync(entries);
}
