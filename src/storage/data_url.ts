// Bytes as text and back: base64 (RFC 4648 with "=" padding) and data URLs.
// Inputs come from files and the page, so every decoder checks what it reads
// and fails with a named error instead of guessing.

export const INVALID_BASE64_LENGTH = "invalid base64 length";
export const INVALID_BASE64_CHARACTER = "invalid base64 character";
import { OCTET_STREAM } from "../canvas/image_header";

// Callers of the storage layer find the byte sniffing here too.
export { OCTET_STREAM, sniffImageMime } from "../canvas/image_header";

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const DECODE = new Int16Array(128).fill(-1);
for (let i = 0; i < ALPHABET.length; i += 1) DECODE[ALPHABET.charCodeAt(i)] = i;

export function encodeBase64(bytes: Uint8Array): string {
  // btoa on a binary string in chunks: far faster than building the text a character at a time.
  const CHUNK = 0x6000;
  const parts: string[] = [];
  for (let start = 0; start < bytes.length; start += CHUNK) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(start, start + CHUNK) as unknown as number[]));
  }
  return btoa(parts.join(""));
}

/** Decodes base64 text; padding is optional, anything outside the alphabet fails. */
export function decodeBase64(text: string): Uint8Array {
  let end = text.length;
  if (end > 0 && text.charCodeAt(end - 1) === 61) end -= 1;
  if (end > 0 && text.charCodeAt(end - 1) === 61) end -= 1;
  // Padding, when present, must make the text a whole number of quads.
  if (end !== text.length && text.length % 4 !== 0) throw new Error(INVALID_BASE64_LENGTH);
  if (end % 4 === 1) throw new Error(INVALID_BASE64_LENGTH);
  const out = new Uint8Array(Math.floor((end * 3) / 4));
  let o = 0;
  let i = 0;
  const sextet = (index: number): number => {
    const code = text.charCodeAt(index);
    const value = code < 128 ? DECODE[code]! : -1;
    if (value < 0) throw new Error(INVALID_BASE64_CHARACTER);
    return value;
  };
  for (; i + 4 <= end; i += 4) {
    const n = (sextet(i) << 18) | (sextet(i + 1) << 12) | (sextet(i + 2) << 6) | sextet(i + 3);
    out[o++] = n >> 16;
    out[o++] = (n >> 8) & 255;
    out[o++] = n & 255;
  }
  const rest = end - i;
  if (rest === 2) {
    const n = (sextet(i) << 18) | (sextet(i + 1) << 12);
    out[o++] = n >> 16;
  } else if (rest === 3) {
    const n = (sextet(i) << 18) | (sextet(i + 1) << 12) | (sextet(i + 2) << 6);
    out[o++] = n >> 16;
    out[o++] = (n >> 8) & 255;
  }
  return out;
}

const MIME_PATTERN = /^[a-z0-9][a-z0-9!#$&^_.+-]{0,126}\/[a-z0-9][a-z0-9!#$&^_.+-]{0,126}$/;

/** A MIME type of the form type/subtype (lower-cased), else "application/octet-stream". */
export function normalizeMime(value: unknown): string {
  if (typeof value !== "string") return OCTET_STREAM;
  const mime = value.trim().toLowerCase();
  return MIME_PATTERN.test(mime) ? mime : OCTET_STREAM;
}

export interface DataUrlParts {
  mime: string;
  /** True when the payload is base64; false for percent-encoded text. */
  base64: boolean;
  /** The payload after the comma, still encoded. */
  payload: string;
}

/** Splits "data:<mime>[;params][;base64],<payload>"; null for any other text. */
export function splitDataUrl(text: unknown): DataUrlParts | null {
  if (typeof text !== "string" || text.slice(0, 5).toLowerCase() !== "data:") return null;
  const comma = text.indexOf(",");
  if (comma < 0) return null;
  const params = text.slice(5, comma).split(";");
  const base64 = params.length > 1 && params[params.length - 1]!.trim().toLowerCase() === "base64";
  const mime = params[0]!.trim() === "" ? "text/plain" : params[0]!;
  return { mime: normalizeMime(mime), base64, payload: text.slice(comma + 1) };
}

export function isBase64DataUrl(text: unknown): boolean {
  return splitDataUrl(text)?.base64 === true;
}

/**
 * The bytes and MIME type of any data URL, base64 or percent-encoded; null
 * for text that is not a data URL. Broken base64 or percent escapes throw.
 */
export function decodeDataUrl(text: unknown): { mime: string; bytes: Uint8Array } | null {
  const parts = splitDataUrl(text);
  if (!parts) return null;
  if (parts.base64) return { mime: parts.mime, bytes: decodeBase64(parts.payload) };
  return { mime: parts.mime, bytes: new TextEncoder().encode(decodeURIComponent(parts.payload)) };
}

export function bytesToDataUrl(bytes: Uint8Array, mime: string): string {
  return `data:${normalizeMime(mime)};base64,${encodeBase64(bytes)}`;
}

