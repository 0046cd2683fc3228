import { imageHeaderSize, sniffImageMime } from "../../canvas/image_header";
import { invalidArgs, invalidArgument } from "./tool_errors";

// Where an agent's image comes from: an http(s) address fetched with a size
// cap and a time-out, or a data URL. The bytes must be a raster image this
// application draws (PNG, JPEG, GIF, WebP), recognised from the bytes
// themselves, never from what the sender claims.

export const IMAGE_MAX_BYTES = 20 * 1024 * 1024;
export const IMAGE_FETCH_TIMEOUT_MS = 15000;

export interface ImageBytes {
  readonly bytes: Uint8Array;
  readonly mime: ImageMime;
  readonly width: number;
  readonly height: number;
}

export type ImageMime = "image/png" | "image/jpeg" | "image/gif" | "image/webp";
const SUPPORTED_MIMES: ReadonlySet<string> = new Set<ImageMime>(["image/png", "image/jpeg", "image/gif", "image/webp"]);

/** The image type and pixel size read from the bytes' own header, or null when they are not a supported raster. */
export function sniffImage(b: Uint8Array): { mime: ImageMime; width: number; height: number } | null {
  const mime = sniffImageMime(b);
  if (!SUPPORTED_MIMES.has(mime)) return null;
  const size = imageHeaderSize(b, mime);
  return size && size.width > 0 && size.height > 0 ? { mime: mime as ImageMime, ...size } : null;
}

const DATA_URL = /^data:([^,;]*)((?:;[^,;]*)*?)(;base64)?,(.*)$/is;

function base64Bytes(text: string): Uint8Array {
  const binary = atob(text.replace(/\s+/g, ""));
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

function dataUrlBytes(url: string): Uint8Array {
  const match = DATA_URL.exec(url);
  if (!match) throw invalidArgument("url", "a well-formed data URL", url.slice(0, 64));
  const payload = match[4]!;
  // A base64 payload is four characters for three bytes; checked before decoding anything.
  const estimate = match[3] ? Math.floor((payload.length * 3) / 4) : payload.length;
  if (estimate > IMAGE_MAX_BYTES) throw tooLarge();
  try {
    return match[3] ? base64Bytes(payload) : new TextEncoder().encode(decodeURIComponent(payload));
  } catch {
    throw invalidArgument("url", "a well-formed data URL", url.slice(0, 64));
  }
}

const tooLarge = () => invalidArgs(`Invalid argument "url": expected an image of at most ${IMAGE_MAX_BYTES / (1024 * 1024)} MB`);

async function fetchBytes(url: string, signal: AbortSignal | undefined, fetchImpl: typeof fetch, timeoutMs: number): Promise<Uint8Array> {
  const timeout = AbortSignal.timeout(timeoutMs);
  const combined = signal ? AbortSignal.any([signal, timeout]) : timeout;
  let response: Response;
  try {
    response = await fetchImpl(url, { signal: combined, credentials: "omit", redirect: "follow", cache: "no-store" });
  } catch (error) {
    signal?.throwIfAborted();
    if (timeout.aborted) throw invalidArgs(`Could not fetch the image: no answer within ${timeoutMs / 1000} s`);
    // A page may read only pictures whose server allows it (CORS); the model is told what else works.
    throw invalidArgs(`Could not fetch the image: ${error instanceof Error ? error.message : String(error)} (a server that does not share its pictures with other sites cannot be read; pass the picture as a data URL instead)`);
  }
  if (!response.ok) throw invalidArgs(`Could not fetch the image (HTTP ${response.status})`);
  // A redirect may only lead to another http(s) address.
  if (response.url && !/^https?:/i.test(response.url)) throw invalidArgument("url", "an http(s) or data URL", response.url);
  const declared = Number(response.headers.get("content-length"));
  if (Number.isFinite(declared) && declared > IMAGE_MAX_BYTES) {
    void response.body?.cancel().catch(() => {});
    throw tooLarge();
  }
  const reader = response.body?.getReader();
  if (!reader) return new Uint8Array(await response.arrayBuffer());
  const chunks: Uint8Array[] = [];
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.byteLength;
      // The declared length may be absent or false: the count of what arrived is what holds.
      if (total > IMAGE_MAX_BYTES) {
        void reader.cancel().catch(() => {});
        throw tooLarge();
      }
      chunks.push(value);
    }
  } catch (error) {
    signal?.throwIfAborted();
    if (timeout.aborted) throw invalidArgs(`Could not fetch the image: no answer within ${timeoutMs / 1000} s`);
    throw error;
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.byteLength;
  }
  return out;
}

export interface ImageSourceOptions {
  readonly signal?: AbortSignal;
  readonly fetch?: typeof fetch;
  readonly timeoutMs?: number;
}

/** The image at an http(s) or data URL; any other scheme, a failed fetch or bytes of no supported raster is agentInvalidArgs. */
export async function readImageSource(url: string, options: ImageSourceOptions = {}): Promise<ImageBytes> {
  let scheme: string;
  try {
    scheme = new URL(url).protocol;
  } catch {
    throw invalidArgument("url", "an http(s) or data URL", url);
  }
  let bytes: Uint8Array;
  if (scheme === "data:") bytes = dataUrlBytes(url);
  else if (scheme === "http:" || scheme === "https:") bytes = await fetchBytes(url, options.signal, options.fetch ?? ((input, init) => fetch(input, init)), options.timeoutMs ?? IMAGE_FETCH_TIMEOUT_MS);
  else throw invalidArgument("url", "an http(s) or data URL", url);
  if (bytes.byteLength > IMAGE_MAX_BYTES) throw tooLarge();
  const image = sniffImage(bytes);
  if (!image) throw invalidArgs(`Invalid argument "url": expected a PNG, JPEG, GIF or WebP image`);
  return { bytes, ...image };
}

/** The bytes as a data URL of their sniffed type. */
export function imageDataUrl(image: ImageBytes): string {
  let binary = "";
  const step = 0x8000;
  for (let i = 0; i < image.bytes.length; i += step) binary += String.fromCharCode(...image.bytes.subarray(i, i + step));
  return `data:${image.mime};base64,${btoa(binary)}`;
}
