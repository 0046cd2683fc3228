import { ExportError } from "./export_errors";

// Exports travel between steps as bytes with a MIME type, and as data URLs
// where the format asks for one.

/** The MIME type and bytes of a base64 or percent-encoded data URL; EXPORT_DATA_INVALID for anything else. */
export function dataUrlBytes(url: string): { mime: string; bytes: Uint8Array } {
  const match = /^data:([^;,]*)((?:;[^;,]*)*),/i.exec(url);
  if (!match) throw new ExportError("EXPORT_DATA_INVALID", "not a data URL");
  const body = url.slice(match[0].length);
  const mime = match[1]!.toLowerCase() || "text/plain";
  if (/;base64/i.test(match[2]!)) {
    let binary: string;
    try {
      binary = atob(body);
    } catch {
      throw new ExportError("EXPORT_DATA_INVALID", "broken base64");
    }
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return { mime, bytes };
  }
  try {
    return { mime, bytes: new TextEncoder().encode(decodeURIComponent(body)) };
  } catch {
    throw new ExportError("EXPORT_DATA_INVALID", "broken percent encoding");
  }
}

export function bytesToBase64(bytes: Uint8Array): string {
  let out = "";
  // Chunks keep String.fromCharCode within the engines' argument limits.
  for (let i = 0; i < bytes.length; i += 0x8000) out += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(out);
}

export function bytesToDataUrl(bytes: Uint8Array, mime: string): string {
  return `data:${mime};base64,${bytesToBase64(bytes)}`;
}
